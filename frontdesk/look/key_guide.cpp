#include "look/key_guide.h"

#include <QDialog>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

#include "common/paths.h"
#include "look/geometry.h"
#include "look/palette.h"
#include "ui_kit/kit.h"

namespace frontdesk::look {

QSize fit_guide_picture(QSize picture) {
  if (picture.width() <= 520 && picture.height() <= 620) return picture;
  return picture.scaled(520, 620, Qt::KeepAspectRatio);
}

QImage lanczos_resized(const QImage& image, QSize size) {
  if (image.isNull() || size == image.size() || size.isEmpty()) return image;
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  const cv::Mat from(rgba.height(), rgba.width(), CV_8UC4, rgba.bits(), static_cast<std::size_t>(rgba.bytesPerLine()));
  cv::Mat to;
  cv::resize(from, to, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_LANCZOS4);
  return QImage(to.data, to.cols, to.rows, static_cast<qsizetype>(to.step), QImage::Format_RGBA8888).copy();
}

QDialog* show_key_guide(QWidget* parent, const std::filesystem::path& default_image,
                        const std::optional<std::filesystem::path>& image_path, const std::optional<std::string>& text,
                        const std::string& title) {
  const Palette& p = run_palette();
  std::filesystem::path path = image_path.value_or(default_image);
  QSize size = fit_dialog_size(QSize(560, 800), screen_size_of(parent));
  QDialog* dlg = ui_kit::dialog(parent, QString::fromStdString(title), size.width(), size.height());
  ui_kit::header(dlg, QString::fromStdString(title), {}, QString::fromUtf8("⌨"));
  auto* layout = static_cast<QVBoxLayout*>(dlg->layout());
  auto* note = new QLabel(QString::fromStdString(text.value_or(QUICK_CONFIG_GUIDE_TEXT)), dlg);
  note->setWordWrap(true);
  // The text wraps at 520 px, inside the margins below.
  note->setMaximumWidth(520 + 2 * 18);
  note->setFont(ui_kit::cached_font(dlg, QString::fromStdString(p.UI_FONT), 13));
  note->setStyleSheet(QString("QLabel{color:%1;}").arg(QString::fromStdString(p.TXT_SECOND)));
  note->setContentsMargins(18, 0, 18, 10);
  layout->addWidget(note);

  auto muted = [&](const QString& s) {
    auto* label = new QLabel(s, dlg);
    label->setFont(ui_kit::cached_font(dlg, QString::fromStdString(p.UI_FONT), 11));
    label->setStyleSheet(QString("QLabel{color:%1;}").arg(QString::fromStdString(p.TXT_MUTED)));
    label->setContentsMargins(16, 0, 16, 12);
    layout->addWidget(label);
  };
  std::error_code ec;
  if (!path.empty() && std::filesystem::exists(path, ec)) {
    QImageReader reader(QString::fromStdString(common::path_utf8(path)));
    QImage image = reader.read();
    if (image.isNull()) {
      muted("(示意图加载失败: " + reader.errorString() + ")");
    } else {
      QSize fitted = fit_guide_picture(image.size());
      auto* picture = new QLabel(dlg);
      picture->setObjectName("guidePicture");
      picture->setPixmap(QPixmap::fromImage(lanczos_resized(image, fitted)));
      picture->setContentsMargins(16, 0, 16, 12);
      picture->setAlignment(Qt::AlignCenter);
      layout->addWidget(picture);
    }
  } else {
    muted("(示意图待补充)");
  }
  layout->addStretch(1);
  QWidget* bar = ui_kit::footer(dlg);
  ui_kit::button(
      bar, "关闭", [dlg] { ui_kit::close(dlg); }, "primary", 90);
  ui_kit::show_dialog(dlg);
  return dlg;
}

}  // namespace frontdesk::look
