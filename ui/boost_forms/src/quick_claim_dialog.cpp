#include "boost_forms/quick_claim_dialog.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "boost_forms/bear_dialog.h"
#include "boost_forms/accel_targets.h"
#include "boost_forms/accel_window.h"
#include "boost_forms/form_message.h"
#include "boost_forms/key_recorder.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "os_bridge/ui_fonts.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

using ui_kit::qs;

std::string pal(const char* name, const char* fallback) { return ui_kit::palette_value(name, fallback); }

QFrame* card(QWidget* parent) {
  auto* c = new QFrame(parent);
  c->setObjectName("claimCard");
  c->setStyleSheet(qs("QFrame#claimCard{background:" + pal("GLASS_CARD", "#1b1f27") + ";border-radius:8px;}"));
  auto* l = new QVBoxLayout(c);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return c;
}

std::optional<double> number(const QLineEdit* e) { return common::parse_float(e->text().toStdString()); }

// Calls back on every key release in the watched entries, whatever the key did.
class KeyReleaseWatch : public QObject {
 public:
  KeyReleaseWatch(QObject* parent, std::function<void()> on_release)
      : QObject(parent), on_release_(std::move(on_release)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease && on_release_) on_release_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> on_release_;
};

// The entry's text as stored: whole numbers as digits, decimals with a point.
Record entry_record(const QLineEdit* e, const Record& fallback, bool whole) {
  std::string t = common::strip(e->text().toStdString());
  if (whole) {
    if (auto n = common::parse_int(t)) return *n;
    // Digits past the integers are that count all the same, held as the
    // number they spell: the estimate, the builder and the stored defaults
    // read the count typed.
    if (auto digits = common::whole_number_digits(t)) return *digits;
    return fallback;
  }
  if (auto v = number(e)) return *v;
  return fallback;
}

}  // namespace

QuickClaimDialog::QuickClaimDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, QuickClaimServices services,
                                   const Record& initial, Record defaults, std::function<void(Record)> on_save_)
    : HotkeyCruiseMixin(keyboard),
      AccelerationWindow(parent),
      on_save(std::move(on_save_)),
      services_(std::move(services)),
      initial_(defaults.is_object() ? defaults : Record::object()),
      defaults_(std::move(defaults)) {
  // The dialog's own copy: the built-in table is never changed.
  if (initial.is_object()) common::update_members(initial_, initial);
  setObjectName("quickClaimDialog");
  setWindowTitle("堡垒配置");
  setStyleSheet(qs("QDialog#quickClaimDialog{background:" + pal("BG_BASE", "#12151b") + ";}"));
  _show_acceleration_dialog(
      this,
      [this] {
        // The user may change the height, never the width.
        setFixedWidth(width());
        _build();
      },
      560, 780);
}

void QuickClaimDialog::_build() {
  const QFont fnt = form_font(this, 12);
  const QFont fnt_b = form_font(this, 13, true);
  const QFont fnt_s = form_font(this, 11);
  const QFont mono = ui_kit::cached_font(this, qs(os_bridge::default_mono_font()), 11);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 14, 14, 12);
  outer->setSpacing(0);
  _build_header(outer, fnt_s);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("claimScroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet("QScrollArea{background:transparent;}");
  auto* body = new QWidget(scroll);
  body->setObjectName("claimBody");
  body->setStyleSheet("QWidget#claimBody{background:transparent;}");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto label = [&](QWidget* parent, const QString& t) {
    auto* l = form_label(parent, t, 12);
    l->setFont(fnt);
    return l;
  };
  col->addSpacing(4);
  col->addWidget(label(body, "目标名称:"));
  col->addSpacing(2);
  e_name = new QLineEdit(body);
  e_name->setObjectName("claimName");
  e_name->setFont(fnt);
  col->addWidget(e_name);
  // A target without a cruise block starts with the default one.
  std::optional<Record> cruise = stored_cruise(initial_);
  _build_hotkey_cruise_section(body, stored_hotkey(initial_, ""),
                               cruise ? cruise : std::optional<Record>(default_cruise()), true);
  col->addSpacing(10);
  col->addWidget(label(body, "堡垒出征按钮截图："));
  col->addSpacing(2);
  auto* img_row = new QHBoxLayout();
  img_row->setSpacing(6);
  e_img = new QLineEdit(body);
  e_img->setReadOnly(true);
  e_img->setObjectName("claimImage");
  e_img->setFont(fnt);
  img_row->addWidget(e_img, 1);
  auto* browse = ui_kit::button(
      body, "浏览…", [this] { _select_image(); }, "secondary", 80);
  browse->setObjectName("browseImage");
  browse->setFont(fnt);
  img_row->addWidget(browse);
  col->addLayout(img_row);
  col->addSpacing(4);
  auto* tip =
      form_label(body, "建议只截出征按钮；模拟器窗口缩放或改分辨率后，按新尺寸重新截一张。", 11, false, "TXT_MUTED");
  tip->setObjectName("claimTip");
  tip->setWordWrap(true);
  tip->setMaximumWidth(500);
  col->addWidget(tip);

  auto section_title = [&](const QString& t) {
    col->addSpacing(12);
    col->addWidget(form_label(body, t, 13, true));
    col->addSpacing(2);
  };
  section_title("按键设置");
  QFrame* kf = card(body);
  auto* kl = static_cast<QVBoxLayout*>(kf->layout());
  e_key_a = _key_row(kf, kl, "出征/加速键 A", false);
  e_key_b = _key_row(kf, kl, "加速键 B", false);
  e_key_w = _key_row(kf, kl, "加速界面键", true);
  col->addSpacing(2);
  col->addWidget(kf);

  section_title("时间与循环");
  QFrame* tf = card(body);
  auto* tl = static_cast<QVBoxLayout*>(tf->layout());
  auto* presets = new QHBoxLayout();
  presets->setContentsMargins(10, 8, 10, 0);
  presets->setSpacing(6);
  presets->addWidget(label(tf, "速度预设:"));
  for (const SpeedPreset& p : SPEED_PRESETS) {
    std::string name = p.name;
    auto* b = ui_kit::button(
        tf, qs(name), [this, name] { _apply_speed_preset(name); }, "primary", 58);
    b->setObjectName(qs("preset_" + name));
    b->setFont(fnt);
    b->setFixedHeight(28);
    presets->addWidget(b);
  }
  presets->addStretch(1);
  tl->addLayout(presets);
  delay_after_click = new QCheckBox("启用点击后延迟", tf);
  delay_after_click->setObjectName("delayAfterClick");
  delay_after_click->setFont(fnt);
  auto padded = [](QWidget* w) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(w);
    return row;
  };
  tl->addSpacing(8);
  tl->addLayout(padded(delay_after_click));
  e_t1 = _kv_row(tf, tl, "点击后延迟 (秒)", initial_.value("t_after_click", Record()), false);
  e_t2 = _kv_row(tf, tl, "第一次出征后延迟 (秒)", initial_.value("t_after_first_march", Record()), false);
  e_t3 = _kv_row(tf, tl, "加速界面打开后延迟 (秒)", initial_.value("t_after_open_panel", Record()), false);
  e_t4 = _kv_row(tf, tl, "加速按键间隔 (秒)", initial_.value("t_accel", Record()), false);
  e_cycles = _kv_row(tf, tl, "加速循环次数", initial_.value("cycles", Record()), false);
  e_cool = _kv_row(tf, tl, "目标冷却时间 (秒)", initial_.value("cooldown", Record()), true);
  test_mode = new QCheckBox("配置测试：只打开加速界面，不执行加速按键", tf);
  test_mode->setObjectName("testMode");
  test_mode->setFont(fnt);
  tl->addLayout(padded(test_mode));
  tl->addSpacing(8);
  col->addSpacing(2);
  col->addWidget(tf);

  section_title("生成的宏 (实时预览)");
  preview = new QPlainTextEdit(body);
  preview->setObjectName("claimPreview");
  preview->setReadOnly(true);
  preview->setFixedHeight(90);
  preview->setFont(mono);
  preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  preview->setWordWrapMode(QTextOption::WordWrap);
  preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  col->addSpacing(2);
  col->addWidget(preview);
  col->addSpacing(4);
  preview_info = form_label(body, "", 11, false, "TXT_MUTED");
  preview_info->setObjectName("claimPreviewInfo");
  col->addWidget(preview_info);
  col->addSpacing(8);
  col->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  _build_buttons(outer, fnt, fnt_b);
  fill(initial_);
  // Wired after the fields are filled: the preview is built once, below.
  connect(delay_after_click, &QCheckBox::toggled, this, [this] { _refresh_preview(); });
  auto* release = new KeyReleaseWatch(this, [this] { _refresh_preview(); });
  for (QLineEdit* e : {e_t1, e_t2, e_t3, e_t4, e_cycles}) e->installEventFilter(release);
  connect(test_mode, &QCheckBox::toggled, this, [this] { _refresh_test_mode(); });
  _refresh_test_mode();
}

// The guide on top: where the three keys go, and the picture that shows it.
void QuickClaimDialog::_build_header(QVBoxLayout* outer, const QFont& fnt_s) {
  auto* hdr = new QFrame(this);
  hdr->setObjectName("claimHeader");
  hdr->setStyleSheet(qs("QFrame#claimHeader{background:" + pal("WARN_BG", "#2a2414") + ";border:1px solid " +
                        pal("WARN_BORDER", "#5a4a1c") + ";border-radius:10px;}"));
  auto* hl = new QVBoxLayout(hdr);
  hl->setContentsMargins(16, 10, 16, 10);
  hl->setSpacing(0);
  auto* title = form_label(hdr, "堡垒配置向导", 15, true, "TXT_WARN");
  title->setObjectName("claimTitle");
  hl->addWidget(title, 0, Qt::AlignHCenter);
  hl->addSpacing(6);
  auto* guide = form_label(hdr,
                           "请自行在模拟器添加三个模拟按键，拖动到英雄界面的出征按钮、加速界面按钮、二阶加速按钮（和"
                           "英雄出征按钮相同）上。",
                           11);
  guide->setObjectName("claimGuide");
  guide->setWordWrap(true);
  guide->setMaximumWidth(500);
  guide->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  hl->addWidget(guide);
  hl->addSpacing(6);
  auto* guide_button = ui_kit::button(
      hdr, "查看按键摆放示意图",
      [this] {
        if (services_.show_key_guide) services_.show_key_guide(this);
      },
      "primary", 150);
  guide_button->setObjectName("keyGuideButton");
  guide_button->setFont(fnt_s);
  guide_button->setFixedHeight(28);
  hl->addWidget(guide_button, 0, Qt::AlignHCenter);
  outer->addWidget(hdr);
  outer->addSpacing(8);
}

// Reset at the left; cancel and OK at the right.
void QuickClaimDialog::_build_buttons(QVBoxLayout* outer, const QFont& fnt, const QFont& fnt_b) {
  auto* bf = new QHBoxLayout();
  bf->setSpacing(0);
  auto* reset = ui_kit::button(
      this, "恢复默认值", [this] { _reset_defaults(); }, "secondary", 110);
  reset->setObjectName("resetDefaults");
  reset->setFont(fnt);
  bf->addWidget(reset);
  bf->addStretch(1);
  auto* cancel = ui_kit::button(
      this, "取消", [this] { destroy(); }, "secondary", 80);
  cancel->setObjectName("cancelButton");
  cancel->setFont(fnt);
  auto* ok = ui_kit::button(
      this, "确定", [this] { _ok(); }, "primary", 90);
  ok->setObjectName("okButton");
  ok->setFont(fnt_b);
  bf->addWidget(cancel);
  bf->addSpacing(10);
  bf->addWidget(ok);
  bf->addSpacing(5);
  outer->addSpacing(12);
  outer->addLayout(bf);
}

namespace {

// One row of a card: the label 170 wide, then the field.
void labelled_row(QWidget* parent, QBoxLayout* column, const QString& label, QWidget* field, bool last) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(0);
  auto* l = form_label(parent, label, 12);
  l->setFixedWidth(170);
  row->addWidget(l);
  row->addSpacing(4);
  row->addWidget(field);
  row->addSpacing(8);
  row->addStretch(1);
  column->addSpacing(last ? 8 : 6);
  column->addLayout(row);
  if (last) column->addSpacing(8);
}

}  // namespace

QLineEdit* QuickClaimDialog::_kv_row(QWidget* parent, QBoxLayout* column, const QString& label, const Record& value,
                                     bool last) {
  auto* e = new QLineEdit(qs(own_text(value)), parent);
  e->setFont(form_font(parent, 12));
  e->setFixedWidth(80);
  labelled_row(parent, column, label, e, last);
  return e;
}

KeyRecorder* QuickClaimDialog::_key_row(QWidget* parent, QBoxLayout* column, const QString& label, bool last) {
  auto* r = new KeyRecorder(parent, section_keyboard(), "", false, 70, [this] { _refresh_preview(); });
  labelled_row(parent, column, label, r, last);
  return r;
}

void QuickClaimDialog::fill(const Record& p) {
  auto str = [&](const char* k) { return p.contains(k) && p[k].is_string() ? p[k].get<std::string>() : std::string(); };
  e_name->setText(qs(str("name")));
  image_path = str("image_path");
  reference_size = p.contains("reference_size") ? p["reference_size"] : Record();
  _show_image_name();
  e_key_a->set(str("key_march_a"));
  e_key_b->set(str("key_march_b"));
  e_key_w->set(str("key_open_panel"));
  delay_after_click->setChecked(!p.contains("delay_after_click_enabled") || p["delay_after_click_enabled"] == true);
  test_mode->setChecked(p.contains("test_open_panel_only") && p["test_open_panel_only"] == true);
}

void QuickClaimDialog::_show_image_name() {
  QString shown = "尚未选择截图";
  if (!image_path.empty()) {
    const std::filesystem::path path = common::utf8_path(image_path);
    const QString name = qs(common::path_utf8(path.filename()));
    std::error_code ec;
    shown = std::filesystem::is_regular_file(path, ec) ? name : "文件不存在：" + name;
  }
  e_img->setText(shown);
}

void QuickClaimDialog::_select_image() {
  QString picked =
      pick_image ? pick_image() : ui_kit::open_file_name(this, "选择堡垒出征按钮截图", {}, CLAIM_PICTURE_FILTER);
  if (picked.isEmpty()) return;
  image_path = picked.toStdString();
  // The old size belongs to the old picture: the matcher would scale this one for a frame it was not cut from.
  reference_size = Record();
  _show_image_name();
}

void QuickClaimDialog::_apply_speed_preset(const std::string& name) {
  const SpeedPreset* preset = nullptr;
  for (const SpeedPreset& p : SPEED_PRESETS)
    if (name == p.name) preset = &p;
  // A name the table does not hold changes nothing.
  if (!preset) return;
  e_t1->setText(qs(number_text(preset->t_after_click)));
  e_t2->setText(qs(number_text(preset->t_after_first_march)));
  _refresh_preview();
}

void QuickClaimDialog::_reset_defaults() {
  // The built-in values; the name, the screenshot, the hotkey and the cruise block stay.
  auto str = [&](const char* k) {
    return defaults_.contains(k) && defaults_[k].is_string() ? defaults_[k].get<std::string>() : std::string();
  };
  auto num = [&](const char* k) { return qs(entry_number(defaults_.value(k, Record()))); };
  e_key_a->set(str("key_march_a"));
  e_key_b->set(str("key_march_b"));
  e_key_w->set(str("key_open_panel"));
  const bool delay = !defaults_.contains("delay_after_click_enabled") || defaults_["delay_after_click_enabled"] == true;
  const bool test = defaults_.contains("test_open_panel_only") && defaults_["test_open_panel_only"] == true;
  {
    const QSignalBlocker a(delay_after_click), b(test_mode);
    delay_after_click->setChecked(delay);
    e_t1->setText(num("t_after_click"));
    e_t2->setText(num("t_after_first_march"));
    e_t3->setText(num("t_after_open_panel"));
    e_t4->setText(num("t_accel"));
    e_cycles->setText(num("cycles"));
    e_cool->setText(num("cooldown"));
    test_mode->setChecked(test);
  }
  _refresh_test_mode();
}

void QuickClaimDialog::_refresh_test_mode() {
  bool test = test_mode->isChecked();
  e_t4->setEnabled(!test);
  e_cycles->setEnabled(!test);
  _refresh_preview();
}

Record QuickClaimDialog::_collect() const {
  // A fresh record: keys the dialog was opened with and does not show stay
  // out, and an emptied name or key falls back to the built-in one.
  auto or_else = [](std::string text, const char* fallback) { return text.empty() ? std::string(fallback) : text; };
  auto key = [&](const KeyRecorder* r, const char* fallback) {
    return common::to_lower(or_else(common::strip(r->get()), fallback));
  };
  Record p = Record::object();
  p["name"] = or_else(common::strip(e_name->text().toStdString()), "堡垒配置");
  p["image_path"] = image_path;
  p["reference_size"] = reference_size;
  p["key_march_a"] = key(e_key_a, "n");
  p["key_march_b"] = key(e_key_b, "m");
  p["key_open_panel"] = key(e_key_w, "w");
  p["delay_after_click_enabled"] = delay_after_click->isChecked();
  p["t_after_click"] = entry_record(e_t1, defaults_.value("t_after_click", Record()), false);
  p["t_after_first_march"] = entry_record(e_t2, defaults_.value("t_after_first_march", Record()), false);
  p["t_after_open_panel"] = entry_record(e_t3, defaults_.value("t_after_open_panel", Record()), false);
  p["t_accel"] = entry_record(e_t4, defaults_.value("t_accel", Record()), false);
  p["cycles"] = entry_record(e_cycles, defaults_.value("cycles", Record()), true);
  p["cooldown"] = entry_record(e_cool, defaults_.value("cooldown", Record()), false);
  p["test_open_panel_only"] = test_mode->isChecked();
  auto [hotkey, cruise] = _collect_hotkey_cruise();
  p["hotkey"] = hotkey;
  p["cruise"] = cruise;
  return p;
}

double QuickClaimDialog::_estimate_seconds(const Record& p) {
  auto d = [&](const char* k) { return p.contains(k) && p[k].is_number() ? p[k].get<double>() : 0.0; };
  bool delay = !p.contains("delay_after_click_enabled") || p["delay_after_click_enabled"] == true;
  double s = (delay ? d("t_after_click") : 0.0) + d("t_after_first_march") + d("t_after_open_panel");
  if (p.contains("test_open_panel_only") && p["test_open_panel_only"] == true) return s;
  // A count past the integers is held as its digits.
  double cycles = d("cycles");
  if (p.contains("cycles") && p["cycles"].is_string())
    cycles = common::parse_float(p["cycles"].get<std::string>()).value_or(0.0);
  return s + 2 * cycles * d("t_accel");
}

void QuickClaimDialog::_refresh_preview() {
  Record p = _collect();
  std::string shown;
  try {
    shown = services_.build_macro ? services_.build_macro(p) : std::string();
  } catch (const std::exception& e) {
    shown = std::string("[预览错误] ") + e.what();
  }
  preview->setPlainText(qs(shown));
  std::size_t n = std::count(shown.begin(), shown.end(), ',') + 1;
  preview_info->setText(qs(fmt::format("共 {} 条指令 · 字符长度 {} · 预计耗时 ≈ {:.1f} 秒", n,
                                       qs(shown).toUcs4().size(), _estimate_seconds(p))));
}

std::optional<std::string> QuickClaimDialog::_validate_key(const std::string& key, const std::string& label) const {
  std::string k = common::to_lower(common::strip(key));
  if (k.empty()) return label + " 不能为空";
  bool known = std::find(services_.key_names.begin(), services_.key_names.end(), k) != services_.key_names.end();
  if (!known) {
    std::vector<std::string> names = services_.key_names;
    std::sort(names.begin(), names.end());
    return label + " \"" + k + "\" 不在支持列表里。\n\n支持的键: " + common::join(names, ", ");
  }
  return std::nullopt;
}

void QuickClaimDialog::_ok() {
  auto warn = [this](const std::string& t) { ui_kit::messagebox::showwarning("提示", qs(t), this); };
  std::error_code ec;
  if (image_path.empty() || !std::filesystem::is_regular_file(common::utf8_path(image_path), ec))
    return warn("请先上传有效的堡垒出征按钮截图。");
  if (services_.template_ok && !services_.template_ok(image_path)) return warn("无法读取该截图，请重新选择图片。");
  if (common::strip(e_name->text().toStdString()).empty()) return warn("目标名称不能为空");
  bool test = test_mode->isChecked();
  std::vector<std::pair<KeyRecorder*, std::string>> keys{{e_key_a, "出征/加速键 A"}, {e_key_w, "加速界面键"}};
  if (!test) keys.emplace_back(e_key_b, "加速键 B");
  for (auto& [rec, label] : keys)
    if (auto why = _validate_key(rec->get(), label)) return warn(*why);
  std::vector<std::pair<QLineEdit*, std::string>> times;
  if (delay_after_click->isChecked()) times.emplace_back(e_t1, "点击后延迟");
  times.emplace_back(e_t2, "第一次出征后延迟");
  times.emplace_back(e_t3, "加速界面延迟");
  if (!test) times.emplace_back(e_t4, "加速按键间隔");
  times.emplace_back(e_cool, "冷却时间");
  std::vector<std::pair<double, std::string>> values;
  for (auto& [e, label] : times) {
    auto v = number(e);
    if (!v) return warn("时间必须是数字");
    values.emplace_back(*v, label);
  }
  for (auto& [v, label] : values)
    if (!std::isfinite(v) || v < 0) return warn(label + " 必须是非负的有限数字");
  long long cycles = 0;
  std::string cycles_text;
  if (!test) {
    // Digits past the integers are still a count, asked about as typed.
    const std::string typed = common::strip(e_cycles->text().toStdString());
    auto n = common::parse_int_saturated(typed);
    if (!n) return warn("循环次数必须是整数");
    if (*n < 1) return warn("循环次数至少为 1");
    cycles = *n;
    cycles_text = common::whole_number_digits(typed).value_or(typed);
  }
  if (!test && cycles > 200 &&
      !ui_kit::messagebox::askyesno("确认", qs("循环次数 " + cycles_text + " 较大,会生成很长的宏,确定?"), this))
    return;
  Record p = _collect();
  result_ = p;
  _finish(on_save, std::move(p));
}

}  // namespace boost_forms
