#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>

#include <opencv2/imgproc.hpp>

#include "look/key_guide.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

using namespace frontdesk::look;

namespace {

TEST(KeyGuide, PictureFitsWithoutGrowing) {
  EXPECT_EQ(fit_guide_picture(QSize(1040, 1240)), QSize(520, 620));
  EXPECT_EQ(fit_guide_picture(QSize(1000, 500)), QSize(520, 260));
  EXPECT_EQ(fit_guide_picture(QSize(300, 200)), QSize(300, 200));
}

// The picture is shrunk with the Lanczos filter: a fine stripe pattern keeps
// the ringing the filter gives, which a nearest or linear shrink has not.
TEST(KeyGuide, APictureIsShrunkWithTheLanczosFilter) {
  QImage stripes(1040, 1240, QImage::Format_RGBA8888);
  for (int y = 0; y < stripes.height(); ++y)
    for (int x = 0; x < stripes.width(); ++x)
      stripes.setPixelColor(x, y, (x / 3) % 2 ? QColor(250, 250, 250) : QColor(10, 10, 10));
  const QImage got = lanczos_resized(stripes, QSize(520, 620));
  ASSERT_EQ(got.size(), QSize(520, 620));
  QImage rgba = stripes.convertToFormat(QImage::Format_RGBA8888);
  const cv::Mat from(rgba.height(), rgba.width(), CV_8UC4, rgba.bits(), static_cast<std::size_t>(rgba.bytesPerLine()));
  cv::Mat want;
  cv::resize(from, want, cv::Size(520, 620), 0, 0, cv::INTER_LANCZOS4);
  int differ = 0;
  for (int x = 0; x < 520; ++x) differ += got.pixelColor(x, 300).red() != want.at<cv::Vec4b>(300, x)[0];
  EXPECT_EQ(differ, 0);
  const QImage linear = stripes.scaled(520, 620, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int same_as_linear = 0;
  for (int x = 0; x < 520; ++x) same_as_linear += got.pixelColor(x, 300) == linear.pixelColor(x, 300);
  EXPECT_LT(same_as_linear, 520);
  EXPECT_EQ(lanczos_resized(stripes, stripes.size()), stripes);
}

bool has_text(QDialog* dlg, const QString& text) {
  for (QLabel* l : dlg->findChildren<QLabel*>())
    if (l->text().startsWith(text)) return true;
  return false;
}

TEST(KeyGuide, PictureMissingOrBrokenIsNoted) {
  fdtest::qt_app();
  testkit::TempDir dir;
  QDialog* none = show_key_guide(nullptr, dir / "missing.png");
  EXPECT_TRUE(has_text(none, "(示意图待补充)"));
  EXPECT_EQ(none->windowTitle(), "按键摆放示意图");
  EXPECT_TRUE(has_text(none, "按键摆放示意图"));
  delete none;
  QDialog* titled = show_key_guide(nullptr, dir / "missing.png", std::nullopt, std::string("自定义"), "装备按键");
  EXPECT_EQ(titled->windowTitle(), "装备按键");
  EXPECT_TRUE(has_text(titled, "装备按键"));
  EXPECT_TRUE(has_text(titled, "自定义"));
  delete titled;
  auto broken = dir.write("broken.png", "not a picture");
  QDialog* bad = show_key_guide(nullptr, broken);
  EXPECT_TRUE(has_text(bad, "(示意图加载失败: "));
  delete bad;
  QImage image(1000, 500, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(QString::fromStdString((dir / "guide.png").string())));
  QDialog* good = show_key_guide(nullptr, dir / "guide.png");
  auto* picture = good->findChild<QLabel*>("guidePicture");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixmap().size(), QSize(520, 260));
  EXPECT_TRUE(has_text(good, QString::fromUtf8(QUICK_CONFIG_GUIDE_TEXT)));
  // The instructions wrap at 520 px of text, as wide as the picture.
  for (QLabel* l : good->findChildren<QLabel*>())
    if (l->text() == QString::fromUtf8(QUICK_CONFIG_GUIDE_TEXT)) {
      const QMargins m = l->contentsMargins();
      EXPECT_EQ(l->maximumWidth() - m.left() - m.right(), 520);
    }
  std::filesystem::create_directories("shots");
  good->grab().save("shots/key_guide.png");
  delete good;
}

}  // namespace
