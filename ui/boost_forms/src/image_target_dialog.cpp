#include "boost_forms/image_target_dialog.h"

#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "boost_forms/key_recorder.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

std::string text_of(const Record& r, const char* key) {
  auto it = r.find(key);
  return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The action an old record without text stands for.
std::string macro_of(const Record& r) {
  if (r.contains("macro")) return text_of(r, "macro");
  if (text_of(r, "action") == "click") return "click";
  return "key " + text_of(r, "key");
}

bool picture_name(const QString& path) {
  QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "png" || suffix == "jpg" || suffix == "jpeg" || suffix == "bmp";
}

}  // namespace

Record default_cruise() { return Record{{"enabled", true}, {"interval", 0.1}, {"mode", "鼠标点击"}, {"keys", "n,m"}}; }

ImageTargetDialog::ImageTargetDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, MacroCheck check,
                                     const std::optional<Record>& existing)
    : QDialog(parent), check_(std::move(check)) {
  setObjectName("imageTargetDialog");
  setWindowTitle(existing ? "编辑图片目标" : "添加图片目标");
  setMinimumWidth(460);
  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(20, 18, 20, 16);
  body->setSpacing(12);
  auto* form = new QFormLayout();
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setHorizontalSpacing(12);
  form->setVerticalSpacing(10);
  name_ = new QLineEdit(this);
  name_->setObjectName("targetName");
  name_->setPlaceholderText("例如：领取按钮");
  form->addRow("名称", name_);

  auto* image_row = new QHBoxLayout();
  image_ = new QLineEdit(this);
  image_->setObjectName("targetImage");
  image_->setPlaceholderText("按钮截图 (PNG / JPG / BMP)");
  auto* browse = new QPushButton("浏览…", this);
  browse->setObjectName("browseImage");
  connect(browse, &QPushButton::clicked, this, [this] {
    QString picked = pick_image
                         ? pick_image()
                         : QFileDialog::getOpenFileName(this, "选择按钮截图", {}, "图片 (*.png *.jpg *.jpeg *.bmp)");
    if (!picked.isEmpty()) image_->setText(picked);
  });
  image_row->addWidget(image_, 1);
  image_row->addWidget(browse);
  form->addRow("按钮截图", image_row);

  macro_ = new QLineEdit(this);
  macro_->setObjectName("targetMacro");
  macro_->setPlaceholderText(QString::fromUtf8(MACRO_EXAMPLE.data(), static_cast<int>(MACRO_EXAMPLE.size())));
  form->addRow("执行动作", macro_);

  cooldown_ = new QDoubleSpinBox(this);
  cooldown_->setObjectName("targetCooldown");
  cooldown_->setRange(0.0, 3600.0);
  cooldown_->setDecimals(1);
  cooldown_->setSingleStep(0.5);
  cooldown_->setSuffix(" 秒");
  cooldown_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  cooldown_->setValue(DEFAULT_COOLDOWN);
  // The program's sheet styles line edits only; the box takes their look.
  cooldown_->setStyleSheet(QString("QDoubleSpinBox{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                                   "padding:2px 6px;}")
                               .arg(QString::fromStdString(ui_kit::palette_value("GLASS_CARD2", "#262b36")),
                                    QString::fromStdString(ui_kit::palette_value("TXT_PRIMARY", "#e8eaf0")),
                                    QString::fromStdString(ui_kit::palette_value("BTN_SEC_BORDER", "#3a4150"))));
  form->addRow("冷却", cooldown_);

  hotkey_ = new KeyRecorder(this, keyboard);
  form->addRow("启停快捷键", hotkey_);
  body->addLayout(form);

  auto* hint =
      new QLabel("动作以英文逗号分隔：click 点击目标，clickrel x y 按窗口比例点击，key k 按键，wait s 等待秒数", this);
  hint->setWordWrap(true);
  hint->setObjectName("macroHint");
  body->addWidget(hint);
  error_ = new QLabel(this);
  error_->setObjectName("dialogError");
  error_->setStyleSheet("color: #e5484d;");
  error_->setWordWrap(true);
  error_->hide();
  body->addWidget(error_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton("取消", this);
  cancel->setObjectName("cancelButton");
  auto* save = new QPushButton("保存", this);
  save->setObjectName("saveButton");
  save->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  body->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, [this] {
    if (try_save()) accept();
  });

  if (existing) {
    name_->setText(QString::fromStdString(text_of(*existing, "name")));
    image_->setText(QString::fromStdString(text_of(*existing, "image_path")));
    macro_->setText(QString::fromStdString(macro_of(*existing)));
    if (auto it = existing->find("cooldown"); it != existing->end() && it->is_number())
      cooldown_->setValue(it->get<double>());
    hotkey_->set(text_of(*existing, "hotkey"));
  } else {
    macro_->setText("click");
  }
}

std::optional<Record> ImageTargetDialog::try_save() {
  auto refuse = [this](const QString& why) {
    error_->setText(why);
    error_->show();
    return std::optional<Record>();
  };
  QString name = name_->text().trimmed();
  if (name.isEmpty()) return refuse("请填写目标名称");
  QString image = image_->text().trimmed();
  if (image.isEmpty()) return refuse("请选择按钮截图");
  if (!picture_name(image)) return refuse("按钮截图须为 PNG、JPG 或 BMP 图片");
  if (!QFileInfo(image).isFile()) return refuse("找不到按钮截图: " + image);
  std::string macro = macro_->text().trimmed().toStdString();
  if (macro.empty()) return refuse("请填写执行动作");
  if (check_) {
    if (std::string why = check_(macro); !why.empty()) return refuse(QString::fromStdString("动作无效: " + why));
  }
  double cooldown = cooldown_->value();
  if (!(cooldown > 0.0)) return refuse("冷却须大于 0 秒");
  Record r;
  r["name"] = name.toStdString();
  r["type"] = "image";
  r["image_path"] = image.toStdString();
  r["macro"] = macro;
  r["cooldown"] = cooldown;
  r["enabled"] = true;
  r["hotkey"] = hotkey_->get();
  error_->hide();
  result_ = r;
  return r;
}

}  // namespace boost_forms
