#include "boost_forms/image_target_dialog.h"

#include <algorithm>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "boost_forms/accel_window.h"
#include "boost_forms/form_message.h"
#include "boost_forms/key_recorder.h"
#include "common/json_values.h"
#include "common/paths.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

using ui_kit::qs;

std::string text_of(const Record& r, const char* key) {
  auto it = r.find(key);
  return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The action an old record without text stands for; other actions give none.
std::string macro_of(const Record& r) {
  if (r.contains("macro")) return text_of(r, "macro");
  const std::string action = text_of(r, "action");
  if (action == "click") return "click";
  if (action == "key") {
    auto key = r.find("key");
    if (key == r.end() || key->is_null()) return "key ";
    return "key " + (key->is_string() ? key->get<std::string>() : key->dump());
  }
  return "";
}

QString base_name(const std::string& path) { return qs(common::path_utf8(common::utf8_path(path).filename())); }

QLabel* section(QWidget* parent, const QString& text) {
  QLabel* l = form_label(parent, text, 12);
  l->setContentsMargins(0, 8, 0, 2);
  return l;
}

}  // namespace

ImageTargetDialog::ImageTargetDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, MacroCheck check,
                                     const std::optional<Record>& existing)
    : QDialog(parent), check_(std::move(check)) {
  if (existing && existing->is_object() && !existing->empty()) existing_ = existing;
  setObjectName("imageTargetDialog");
  setWindowTitle(existing_ ? "编辑目标" : "添加监控目标");
  setFixedWidth(450);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(qs("QDialog#imageTargetDialog{background:" + ui_kit::palette_value("BG_BASE", "#12151b") + ";}"));
  ui_kit::apply_hooks(this);
  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(20, 6, 20, 14);
  body->setSpacing(0);

  body->addWidget(section(this, "目标名称:"));
  name_ = new QLineEdit(this);
  name_->setObjectName("targetName");
  name_->setPlaceholderText("例: 出征按钮");
  body->addWidget(name_);

  body->addWidget(section(this, "目标图片:"));
  auto* image_row = new QHBoxLayout();
  image_row->setSpacing(5);
  image_ = new QLineEdit(this);
  image_->setObjectName("targetImage");
  image_->setPlaceholderText("选择按钮截图...");
  image_->setEnabled(false);
  auto* browse = new QPushButton("浏览...", this);
  browse->setObjectName("browseImage");
  browse->setFixedWidth(60);
  connect(browse, &QPushButton::clicked, this, [this] { _sel_img(); });
  image_row->addWidget(image_, 1);
  image_row->addWidget(browse);
  body->addLayout(image_row);
  auto* warn = form_label(this, "改了窗口大小/分辨率后需重新截图上传。", 10, false, "TXT_WARN");
  warn->setObjectName("imageHint");
  warn->setWordWrap(true);
  warn->setContentsMargins(0, 4, 0, 0);
  body->addWidget(warn);

  body->addWidget(section(this, "执行指令 (逗号分隔):"));
  macro_ = new QLineEdit(this);
  macro_->setObjectName("targetMacro");
  macro_->setPlaceholderText(qs("例: " + std::string(MACRO_EXAMPLE)));
  body->addWidget(macro_);
  auto* help = form_label(this, qs(std::string(MACRO_HELP)), 11, false, "TXT_MUTED");
  help->setObjectName("macroHelp");
  help->setContentsMargins(0, 4, 0, 0);
  body->addWidget(help);

  body->addWidget(section(this, "启停快捷键:"));
  hotkey_ = new KeyRecorder(this, keyboard);
  body->addWidget(hotkey_);

  body->addSpacing(15);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  buttons->addStretch(1);
  ok_ = ui_kit::button(
      this, "确定",
      [this] {
        if (try_save()) accept();
      },
      "primary", 80);
  ok_->setObjectName("okButton");
  auto* cancel = ui_kit::button(
      this, "取消", [this] { reject(); }, "secondary", 80);
  cancel->setObjectName("cancelButton");
  // Return confirms nothing: the dialog has no default button.
  for (QPushButton* b : {ok_, cancel}) b->setAutoDefault(false);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  body->addLayout(buttons);

  if (existing_) {
    name_->setText(qs(text_of(*existing_, "name")));
    image_path_ = text_of(*existing_, "image_path");
    if (!image_path_.empty()) image_->setText(base_name(image_path_));
    macro_->setText(qs(macro_of(*existing_)));
    hotkey_->set(text_of(*existing_, "hotkey"));
  }
  // 450 × 400 as asked, taller only where this machine's fonts need it.
  setFixedSize(450, std::max(400, sizeHint().height()));
}

void ImageTargetDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ImageTargetDialog::_sel_img() {
  QString picked = pick_image
                       ? pick_image()
                       : ui_kit::open_file_name(this, "选择要匹配的图片", {}, "Image files (*.png *.jpg *.jpeg *.bmp)");
  if (picked.isEmpty()) return;
  image_path_ = picked.toStdString();
  image_->setText(base_name(image_path_));
}

std::optional<Record> ImageTargetDialog::try_save() {
  auto refuse = [this](const QString& why) {
    show_message(this, QMessageBox::Warning, "提示", why);
    return std::optional<Record>();
  };
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return refuse("名称不能为空");
  if (image_path_.empty()) return refuse("请选择要匹配的图片");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(common::utf8_path(image_path_), ec))
    return refuse("找不到图片: " + base_name(image_path_));
  const std::string macro = macro_->text().trimmed().toStdString();
  if (macro.empty()) return refuse("请输入执行指令");
  if (check_) {
    if (std::string why = check_(macro); !why.empty()) return refuse(qs("执行指令无效: " + why));
  }
  Record r;
  r["name"] = name.toStdString();
  r["type"] = "image";
  r["image_path"] = image_path_;
  r["macro"] = macro;
  // Not asked (nothing reads it): an edited target keeps its own.
  r["cooldown"] = existing_ && existing_->contains("cooldown") ? (*existing_)["cooldown"] : Record(DEFAULT_COOLDOWN);
  // A switched-off target stays off: editing is not switching on.
  bool on = true;
  if (existing_) {
    auto it = existing_->find("enabled");
    on = it == existing_->end() || common::json_truthy(*it);
  }
  r["enabled"] = on;
  r["hotkey"] = hotkey_->get();
  result_ = r;
  return r;
}

}  // namespace boost_forms
