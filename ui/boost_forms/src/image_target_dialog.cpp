#include "boost_forms/image_target_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

#include "boost_forms/accel_window.h"
#include "boost_forms/form_message.h"
#include "common/paths.h"
#include "common/text.h"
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
  if (auto macro = r.find("macro"); macro != r.end()) return own_text(*macro);
  const std::string action = text_of(r, "action");
  if (action == "click") return "click";
  if (action == "key") {
    auto key = r.find("key");
    return "key " + (key == r.end() ? std::string() : own_text(*key));
  }
  return "";
}

QString base_name(const std::string& path) { return qs(common::path_utf8(common::utf8_path(path).filename())); }

QLabel* section(QWidget* parent, const QString& text) {
  QLabel* l = form_label(parent, text, 12);
  l->setContentsMargins(0, 8, 0, 2);
  return l;
}

// The stored cooldown as the field shows it: 3.0, 2, 1.5.
QString cooldown_text(const Record& r) {
  auto it = r.find("cooldown");
  return qs(it == r.end() ? number_text(DEFAULT_COOLDOWN) : own_text(*it));
}

}  // namespace

ImageTargetDialog::ImageTargetDialog(QWidget* parent, const std::optional<Record>& existing) : QDialog(parent) {
  if (existing && existing->is_object() && !existing->empty()) existing_ = existing;
  setObjectName("imageTargetDialog");
  setWindowTitle(existing_ ? "编辑目标" : "添加监控目标");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(qs("QDialog#imageTargetDialog{background:" + ui_kit::palette_value("BG_BASE", "#12151b") + ";}"));
  ui_kit::apply_hooks(this);
  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(20, 0, 20, 0);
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
  // The program's button padding would leave "浏览..." too little of 60 px.
  browse->setStyleSheet("QPushButton{padding:0;}");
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

  body->addWidget(section(this, "冷却时间 (秒):"));
  cooldown_ = new QLineEdit(this);
  cooldown_->setObjectName("targetCooldown");
  cooldown_->setPlaceholderText(qs(number_text(DEFAULT_COOLDOWN)));
  cooldown_->setText(qs(number_text(DEFAULT_COOLDOWN)));
  body->addWidget(cooldown_);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 15, 5, 15);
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
  ui_kit::no_return_buttons(this);
  // Every entry and button in the form's size 12.
  for (QWidget* w : std::initializer_list<QWidget*>{name_, image_, macro_, cooldown_, browse, ok_, cancel})
    w->setFont(form_font(this, 12));
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  body->addLayout(buttons);
  body->addStretch(1);

  if (existing_) {
    name_->setText(qs(text_of(*existing_, "name")));
    image_path_ = text_of(*existing_, "image_path");
    if (!image_path_.empty()) image_->setText(base_name(image_path_));
    macro_->setText(qs(macro_of(*existing_)));
    cooldown_->setText(cooldown_text(*existing_));
  }
  setFixedSize(450, 400);
}

void ImageTargetDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ImageTargetDialog::_sel_img() {
  QString picked =
      pick_image ? pick_image()
                 : ui_kit::open_file_name(nullptr, "选择要匹配的图片", {}, "Image files (*.png *.jpg *.jpeg *.bmp)");
  if (picked.isEmpty()) return;
  image_path_ = picked.toStdString();
  image_->setText(base_name(image_path_));
}

std::optional<Record> ImageTargetDialog::try_save() {
  auto refuse = [this](const QString& why) {
    ui_kit::messagebox::showwarning("提示", why, this);
    return std::optional<Record>();
  };
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return refuse("名称不能为空");
  if (image_path_.empty()) return refuse("请选择要匹配的图片");
  const std::string macro = macro_->text().trimmed().toStdString();
  if (macro.empty()) return refuse("请输入执行指令");
  const std::optional<double> cooldown = common::parse_float(cooldown_->text().toStdString());
  if (!cooldown) return refuse("冷却时间必须是数字");
  Record r;
  r["name"] = name.toStdString();
  r["type"] = "image";
  r["image_path"] = image_path_;
  r["macro"] = macro;
  r["cooldown"] = *cooldown;
  r["enabled"] = true;
  result_ = r;
  return r;
}

}  // namespace boost_forms
