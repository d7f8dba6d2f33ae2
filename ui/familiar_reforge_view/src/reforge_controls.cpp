#include "familiar_reforge_view/reforge_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "familiar_reforge_view/bar_canvas.h"
#include "os_bridge/platform.h"
#include "side_by_side.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"

namespace familiar_reforge_view {
namespace fr = familiar_reforge;
using ui_kit::qs;

namespace {

bool valid(std::optional<double> cur, std::optional<double> cap) { return fr::detail::_valid_attr_pair(cur, cap); }

std::string pct(double v) { return fmt::format("{:.2f}%", v); }

std::string rjust(const std::string& s, std::size_t n) {
  return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

// A number as typed in the pace entries, read the same on the start button
// and on the toggle key.
std::string typed(const QLineEdit* entry) { return entry->text().toStdString(); }

std::optional<double> typed_real(const QLineEdit* entry) { return common::parse_float(typed(entry)); }

// Digits too many for a count are still a count: the largest one.
std::optional<long long> typed_whole(const QLineEdit* entry) { return common::parse_int_saturated(typed(entry)); }

}  // namespace

// ---- the bar

BarCanvas::BarCanvas(QWidget* parent) : QWidget(parent) {
  setFixedHeight(6);
  setMinimumWidth(40);
}

void BarCanvas::set_look(const std::string& bg, const std::string& fill, const std::string& border,
                         std::optional<double> progress, int border_width) {
  border_width_ = border_width;
  bg_ = QColor(qs(bg));
  fill_ = QColor(qs(fill));
  border_ = QColor(qs(border));
  progress_ = progress;
  update();
}

void BarCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = std::max(40, width()), h = std::max(6, height());
  p.fillRect(rect(), bg_);
  p.setPen(QPen(border_, border_width_));
  p.setBrush(QColor("#182942"));
  p.drawRect(1, 1, w - 3, h - 3);
  if (!progress_ || *progress_ <= 0) return;
  const double f = std::max(0.0, (w - 4) * std::clamp(*progress_, 0.0, 1.0));
  if (f < 2) return;
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRect(QRectF(2, 2, f, h - 4));
}

// ---- reading

void FamiliarReforgeWindow::read_now() {
  if (reading_ || closing_) return;
  if (common::strip(host_.pet_target_title().value_or("")).empty()) {
    lbl_read_->setText(qs("请先在上方选择模拟器窗口"));
    lbl_read_->setStyleSheet(qs("color:" + colour("TXT_WARN", "#f2c661") + ";"));
    return;
  }
  if (const auto reason = host_.ocr_unavailable()) {
    lbl_read_->setText(qs("OCR 不可用: " + *reason));
    lbl_read_->setStyleSheet(qs("color:" + colour("DANGER", "#c4392f") + ";"));
    return;
  }
  reading_ = true;
  btn_read_->setEnabled(false);
  btn_read_->setText(qs("读取中…"));
  lbl_read_->setText(qs("识别中…"));
  lbl_read_->setStyleSheet(qs("color:" + colour("TXT_MUTED", "#6b7280") + ";"));
  // The result waits for the next tick.
  QPointer<FamiliarReforgeWindow> self(this);
  host_.read_pet_async([self](ReadResult r) {
    if (self) self->pending_read_ = std::move(r);
  });
}

void FamiliarReforgeWindow::_apply_attrs(const fr::Attrs& attrs) {
  if (closing_ || attrs.empty()) return;
  for (std::size_t i = 0; i < attrs.size() && i < attr_rows_.size(); ++i) {
    AttrRow& row = attr_rows_[i];
    const auto& a = attrs[i];
    if (valid(a.cur, a.cap)) {
      row.cur_val = a.cur;
      row.cap_val = a.cap;
      row.tier = a.tier;
      row.progress = a.progress ? a.progress : fr::calc_tier_progress(a.cur, a.cap, a.tier);
      row.unreadable = false;
      row.cur->setText(qs(pct(*a.cur)));
      row.cur->setFont(ui_kit::cached_font(this, "Consolas", 13, "bold"));
      row.cur->setStyleSheet("color:#ffffff;background:transparent;");
      row.cap->setText(qs("/ " + pct(*a.cap)));
    } else {
      row.cur_val = row.cap_val = row.progress = std::nullopt;
      row.tier.reset();
      row.unreadable = true;
      row.cur->setText(qs("读不出"));
      row.cur->setFont(ui_kit::cached_font(this, qs(colour("UI_FONT", "Microsoft YaHei")), 12, "bold"));
      row.cur->setStyleSheet("color:#c8cdd8;background:transparent;");
      row.cap->setText(qs("—"));
    }
  }
  _sync_bar_styles();
}

void FamiliarReforgeWindow::_read_done(const ReadResult& data) {
  reading_ = false;
  if (closing_) return;
  btn_read_->setEnabled(true);
  btn_read_->setText(qs("重新读取"));
  if (data.error) {
    lbl_read_->setText(qs(data.error->empty() ? std::string("读取失败") : *data.error));
    lbl_read_->setStyleSheet(qs("color:" + colour("DANGER", "#c4392f") + ";"));
    // Capture needs the screen-recording permission only on macOS.
    if (os_bridge::is_mac() && data.error->find("屏幕录制") != std::string::npos) {
      QPointer<FamiliarReforgeWindow> self(this);
      host_.guide_permission("hotkey", "宠物洗炼（前台模式）", this, [self] {
        if (self) self->_enable_background_from_guide();
      });
    }
    return;
  }
  _apply_attrs(data.attrs);
  low_stone_preview_ = data.low;
  lbl_low_->setText(qs("低级洗炼石 " + (data.low ? std::to_string(*data.low) : std::string("读不出"))));
  lbl_high_->setText(qs("高级洗炼石 " + (data.high ? std::to_string(*data.high) : std::string("读不出"))));
  int readable = 0;
  for (const auto& r : attr_rows_)
    if (!r.unreadable && r.cur_val) ++readable;
  if (readable == 0 && !data.low && !data.high) {
    lbl_read_->setText(qs("未识别到宠物洗炼界面，请确认已打开洗炼页并勾选后台模式"));
    lbl_read_->setStyleSheet(qs("color:" + colour("TXT_WARN", "#f2c661") + ";"));
    host_.log("[宠物洗炼] 未识别到属性与洗炼石，请确认模拟器已停在宠物洗炼界面并开启后台模式");
  } else {
    lbl_read_->setText(qs("更新于 " + common::clock_text(common::now(), "%H:%M:%S")));
    lbl_read_->setStyleSheet(qs("color:" + colour("TXT_MUTED", "#6b7280") + ";"));
  }
  _update_status_strip(host_.pet_active(), host_.pet_stats());
}

void FamiliarReforgeWindow::_tick() {
  if (closing_ || hidden_) return;
  if (pending_read_) {
    const ReadResult r = std::move(*pending_read_);
    pending_read_.reset();
    try {
      _read_done(r);
    } catch (const std::exception& e) {
      host_.log(std::string("FamiliarReforgeWindow._drain_read: ") + e.what());
    }
  }
  try {
    _refresh_stats();
  } catch (const std::exception& e) {
    host_.log(std::string("FamiliarReforgeWindow._refresh_stats: ") + e.what());
  }
}

// ---- picks and tier

std::vector<int> FamiliarReforgeWindow::_picked() const {
  std::vector<int> out;
  for (int i = 0; i < 6; ++i)
    if (picks_[i]) out.push_back(i);
  return out;
}

void FamiliarReforgeWindow::_on_bar_click(int idx) {
  if (closing_ || idx < 0 || idx >= 6) return;
  const int need = mode_need(mode_);
  if (need == 1) {
    if (picks_[idx] && _picked().size() == 1) {
      picks_[idx] = false;
      pick_order_.clear();
    } else {
      picks_.fill(false);
      picks_[idx] = true;
      pick_order_ = {idx};
    }
  } else if (picks_[idx]) {
    picks_[idx] = false;
    std::erase(pick_order_, idx);
  } else {
    while (static_cast<int>(pick_order_.size()) >= need) {
      picks_[pick_order_.front()] = false;
      pick_order_.erase(pick_order_.begin());
    }
    picks_[idx] = true;
    pick_order_.push_back(idx);
  }
  _refresh_hint();
  _sync_bar_styles();
}

void FamiliarReforgeWindow::set_mode(const std::string& mode) {
  mode_ = mode;
  if (auto* b = mode_button(mode)) b->setChecked(true);
  _refresh_hint();
}

void FamiliarReforgeWindow::_on_mode_change() {
  const int need = mode_need(mode_);
  if (static_cast<int>(pick_order_.size()) > need) {
    pick_order_.resize(need);
    picks_.fill(false);
    for (int i : pick_order_) picks_[i] = true;
  }
  _refresh_hint();
  _sync_bar_styles();
  _update_status_strip(host_.pet_active(), host_.pet_stats());
}

void FamiliarReforgeWindow::_select_target_tier(const std::string& tier) {
  target_tier_ = fr::normalize_target_tier(tier);
  _refresh_target_buttons();
  _sync_bar_styles();
  _update_status_strip(host_.pet_active(), host_.pet_stats());
}

void FamiliarReforgeWindow::_refresh_target_buttons() {
  if (closing_ || tier_buttons_.empty()) return;
  const std::string cur = fr::normalize_target_tier(target_tier_);
  for (const auto& [t, b] : tier_buttons_) {
    const TierStyle& s = tier_style(t);
    std::string css;
    // Both looks lay the text out without the program's button padding, as
    // the 52 px face holds "✓ 橙满" only then.
    if (t == cur)
      css = "QPushButton{background:" + std::string(s.badge_bg) + ";color:" + std::string(s.badge_fg) +
            ";border:2px solid #ffffff;border-radius:6px;padding:0;}QPushButton:hover{background:" +
            std::string(s.hover) + ";}";
    else
      css = secondary_look(colour("TXT_SECOND", "#9ca3af"), 6);
    b->setText(qs(t == cur ? "✓ " + std::string(s.label) : std::string(s.label)));
    b->setStyleSheet(qs(css));
  }
  target_desc_lbl_->setText(qs(target_desc(cur)));
}

std::string FamiliarReforgeWindow::secondary_look(const std::string& text_colour, int radius, bool bordered) const {
  const std::string border = bordered ? "1px solid " + colour("BTN_SEC_BORDER", "#3a4254") : std::string("none");
  return "QPushButton{background:" + colour("BTN_SEC", "#262c3a") + ";color:" + text_colour + ";border:" + border +
         ";border-radius:" + std::to_string(radius) +
         "px;padding:0;}QPushButton:hover{background:" + colour("BTN_SEC_HOVER", "#2f3646") + ";}";
}

void FamiliarReforgeWindow::style_row(int i, bool picked, bool reached) {
  AttrRow& row = attr_rows_[i];
  const bool ok = valid(row.cur_val, row.cap_val);
  const TierStyle& s = tier_style(ok ? row.tier : std::nullopt);
  const std::string border = picked ? "#ffffff" : std::string(s.border);
  const int width = picked ? 2 : 1;
  row.frame->setStyleSheet(qs("#pet_bar{background:" + std::string(s.bg) + ";border:" + std::to_string(width) +
                              "px solid " + border + ";border-radius:7px;}"));
  // The blocks keep their place from the bar's edge whatever the border.
  row.frame->layout()->setContentsMargins(8 - width, 3 - width, 8 - width, 3 - width);
  row.sel->setText(qs(picked ? "✓" : "○"));
  row.sel->setStyleSheet(qs(std::string("background:transparent;color:") + (picked ? "#ffffff" : "#b8c4d8") + ";"));
  row.badge->setText(qs(!ok && row.unreadable ? "—" : std::string(s.label)));
  row.badge->setStyleSheet(
      qs("background:" + std::string(s.badge_bg) + ";color:" + std::string(s.badge_fg) + ";border-radius:5px;"));
  row.goal->setText(qs(reached ? " 已达标 " : ""));
  row.goal->setStyleSheet(qs(std::string("color:#8ff0b3;border-radius:4px;padding:0 4px;background:") +
                             (reached ? "#1f5e3b" : "transparent") + ";"));
  row.canvas->set_look(std::string(s.bg), std::string(s.bar_fill), std::string(s.bar_border),
                       ok ? row.progress : std::nullopt, ok && row.tier == fr::TIER_ORANGE_MAX ? 2 : 1);
}

void FamiliarReforgeWindow::_sync_bar_styles() {
  if (closing_ || attr_rows_.empty()) return;
  const std::string target = fr::normalize_target_tier(target_tier_);
  for (int i = 0; i < static_cast<int>(attr_rows_.size()); ++i) {
    const AttrRow& row = attr_rows_[i];
    bool reached = false;
    if (valid(row.cur_val, row.cap_val)) {
      fr::AttrRecord rec;
      rec.cur = row.cur_val;
      rec.cap = row.cap_val;
      rec.tier = row.tier;
      reached = fr::row_reached_target(&rec, target);
    }
    style_row(i, picks_[i], reached);
  }
}

void FamiliarReforgeWindow::_refresh_hint() {
  if (!mode_hint_) return;
  const int need = mode_need(mode_);
  const auto picks = _picked();
  if (static_cast<int>(picks.size()) == need) {
    std::vector<std::string> names;
    for (int i : picks) names.emplace_back(PET_ATTR_NAMES[i]);
    mode_hint_->setText(qs("已选：" + common::join(names, "、")));
    mode_hint_->setStyleSheet(qs("color:" + colour("TXT_OK", "#4ade80") + ";"));
  } else {
    mode_hint_->setText(qs("需要勾选 " + std::to_string(need) + " 条，当前 " + std::to_string(picks.size()) + " 条"));
    mode_hint_->setStyleSheet(qs("color:" + colour("TXT_WARN", "#f2c661") + ";"));
  }
}

// ---- preferences

std::optional<Json> FamiliarReforgeWindow::_collect() {
  const int need = mode_need(mode_);
  const auto picks = _picked();
  if (static_cast<int>(picks.size()) != need) {
    warn(mode_ + " 需要勾选 " + std::to_string(need) + " 条属性，当前勾选了 " + std::to_string(picks.size()) + " 条。");
    return std::nullopt;
  }
  auto delay = typed_real(e_delay_);
  if (!delay) {
    warn("结果等待时间必须是数字");
    return std::nullopt;
  }
  if (*delay < 0) {
    warn("结果等待时间不能为负数");
    return std::nullopt;
  }
  // A real number, truncated toward zero (3.9 is 3, -0.5 is 0); an infinite
  // one has no whole number, and one beyond the counter's range is no limit.
  const auto read_limit = typed_real(e_max_);
  if (!read_limit || !std::isfinite(*read_limit)) {
    warn("最多洗炼次数必须是整数");
    return std::nullopt;
  }
  const double whole = std::trunc(*read_limit);
  if (whole < 0) {
    warn("最多洗炼次数不能为负数");
    return std::nullopt;
  }
  const long long limit =
      whole >= 9223372036854775808.0 ? std::numeric_limits<long long>::max() : static_cast<long long>(whole);
  Json p = Json::object();
  p["pet_mode"] = mode_;
  p["pet_picks"] = picks;
  p["pet_target_tier"] = fr::normalize_target_tier(target_tier_);
  p["pet_delay"] = *delay;
  p["pet_max_rolls"] = limit;
  p["background"] = bg_check_->isChecked();
  std::string title = common::strip(selected_pet_window_title_.value_or(""));
  if (title.empty()) {
    Json s = host_.pet_settings();
    if (s.is_object() && s.contains("pet_window_title") && s["pet_window_title"].is_string())
      title = common::strip(s["pet_window_title"].get<std::string>());
  }
  p["pet_window_title"] = title;
  return p;
}

void FamiliarReforgeWindow::_save_prefs(const Json& params) {
  Json merged = host_.pet_settings();
  if (!merged.is_object()) merged = Json::object();
  for (auto it = params.begin(); it != params.end(); ++it) merged[it.key()] = it.value();
  host_.set_pet_settings(merged);
  host_.save_settings();
}

void FamiliarReforgeWindow::_load_prefs() {
  Json p = host_.pet_settings();
  if (!p.is_object()) p = Json::object();
  if (p.contains("pet_mode") && p["pet_mode"].is_string()) {
    const std::string m = p["pet_mode"].get<std::string>();
    for (const auto& [k, n] : PET_MODES)
      if (k == m) set_mode(m);
  }
  target_tier_ = fr::normalize_target_tier_setting(p.contains("pet_target_tier") ? p["pet_target_tier"] : Json());
  pick_order_.clear();
  picks_.fill(false);
  if (p.contains("pet_picks") && p["pet_picks"].is_array())
    for (const auto& v : p["pet_picks"])
      // A row index as the record holds one: true and false are rows 1 and 0.
      if (const std::optional<long long> n = common::json_stored_int(v)) {
        const long long i = *n;
        if (i >= 0 && i < 6 && !picks_[i]) {
          picks_[i] = true;
          pick_order_.push_back(static_cast<int>(i));
        }
      }
  // A stored value's text form, 1.0 with its point; the roll limit, a whole
  // number, past 64 bits by its digits. No value leaves the entry as built.
  if (p.contains("pet_delay") && !p["pet_delay"].is_null()) e_delay_->setText(qs(common::python_text(p["pet_delay"])));
  if (p.contains("pet_max_rolls") && !p["pet_max_rolls"].is_null())
    e_max_->setText(qs(common::stored_number_text(p["pet_max_rolls"])));
  bg_check_->setChecked(p.contains("background") && p["background"].is_boolean() && p["background"].get<bool>());
  saved_pet_window_title_ = p.contains("pet_window_title") && p["pet_window_title"].is_string()
                                ? common::strip(p["pet_window_title"].get<std::string>())
                                : "";
}

void FamiliarReforgeWindow::_toggle_background() {
  const bool on = bg_check_->isChecked();
  Json prefs = host_.pet_settings();
  if (!prefs.is_object()) prefs = Json::object();
  prefs["background"] = on;
  prefs["background_explicit"] = true;
  host_.set_pet_settings(prefs);
  host_.forget_bg_failures();
  if (!on) host_.pet_reset_bg_cache();
  host_.save_settings();
  host_.log(on ? "[宠物洗炼] 后台模式已开启" : "[宠物洗炼] 后台模式已关闭");
}

void FamiliarReforgeWindow::_enable_background_from_guide() {
  if (closing_) return;
  try {
    bg_check_->setChecked(true);
    _toggle_background();
    read_now();
  } catch (const std::exception&) {
    // The guide's choice is a convenience: the user can still tick the box.
  }
}

// ---- start and stop

void FamiliarReforgeWindow::_start() {
  std::optional<Json> params = _collect();
  if (!params) return;
  if (common::strip(host_.pet_target_title().value_or("")).empty()) {
    warn("请先在上方选择模拟器窗口");
    return;
  }
  if (host_.pet_active()) {
    info("洗炼已在进行中");
    return;
  }
  _save_prefs(*params);
  Json run = *params;
  run["_from_ui"] = true;
  if (host_.start_familiar_reforge(run)) {
    btn_start_->setEnabled(false);
    btn_stop_->setEnabled(true);
  }
}

void FamiliarReforgeWindow::start_from_hotkey() {
  const int need = mode_need(mode_);
  const auto picks = _picked();
  if (static_cast<int>(picks.size()) != need) {
    const std::string msg =
        mode_ + " 需要勾选 " + std::to_string(need) + " 条属性，当前 " + std::to_string(picks.size()) + " 条";
    host_.log("[宠物洗炼] 启停键: " + msg);
    _flash_state(msg, colour("TXT_WARN", "#f2c661"));
    return;
  }
  if (common::strip(host_.pet_target_title().value_or("")).empty()) {
    host_.log("[宠物洗炼] 启停键: 请先在洗炼窗口选择模拟器窗口");
    _flash_state("请先选择模拟器窗口", colour("TXT_WARN", "#f2c661"));
    return;
  }
  auto delay = typed_real(e_delay_);
  auto limit = common::strip(typed(e_max_)).empty() ? std::optional<long long>(0) : typed_whole(e_max_);
  if (!delay || !limit) {
    host_.log("[宠物洗炼] 启停键: 节奏/次数填的不是数字");
    _flash_state("节奏或次数填的不是数字", colour("DANGER", "#c4392f"));
    return;
  }
  Json p = Json::object();
  p["pet_mode"] = mode_;
  p["pet_picks"] = picks;
  p["pet_target_tier"] = fr::normalize_target_tier(target_tier_);
  p["pet_delay"] = std::max(0.0, *delay);
  p["pet_max_rolls"] = std::max(0LL, *limit);
  p["background"] = bg_check_->isChecked();
  std::string title = common::strip(selected_pet_window_title_.value_or(""));
  if (title.empty()) {
    Json s = host_.pet_settings();
    if (s.is_object() && s.contains("pet_window_title") && s["pet_window_title"].is_string())
      title = common::strip(s["pet_window_title"].get<std::string>());
  }
  p["pet_window_title"] = title;
  _save_prefs(p);
  Json run = p;
  run["_from_ui"] = false;
  // The buttons follow the run at the next status refresh.
  host_.start_familiar_reforge(run);
}

void FamiliarReforgeWindow::_stop() {
  if (host_.pet_active()) host_.stop_familiar_reforge();
}

void FamiliarReforgeWindow::_flash_state(const std::string& text, const std::string& color) {
  lbl_state_->setText(qs(text));
  lbl_state_->setStyleSheet(qs("color:" + color + ";background:transparent;"));
}

// ---- toggle key

void FamiliarReforgeWindow::show_hk_label() {
  if (hk_value_.empty()) {
    lbl_hk_->setText(qs("未设置"));
    lbl_hk_->setStyleSheet(qs("color:" + colour("TXT_MUTED", "#6b7280") + ";"));
  } else {
    lbl_hk_->setText(qs(common::to_upper(hk_value_)));
    lbl_hk_->setStyleSheet(qs("color:" + colour("ACCENT_TEXT", "#60a5fa") + ";"));
  }
}

void FamiliarReforgeWindow::end_recording() {
  std::shared_ptr<Recording> r = std::move(recording_);
  recording_.reset();
  if (!r) return;
  std::lock_guard<std::mutex> lock(r->mutex);
  r->done = true;
  if (r->handle && r->keyboard) {
    try {
      r->keyboard->unhook(*r->handle);
    } catch (...) {
    }
  }
  r->handle.reset();
}

bool FamiliarReforgeWindow::recording_listens() const {
  if (!recording_) return false;
  std::lock_guard<std::mutex> lock(recording_->mutex);
  return !recording_->done;
}

void FamiliarReforgeWindow::_record_hotkey() {
  if (recording_) return;
  os_bridge::KeyboardModule* kb = host_.keyboard();
  if (!kb) {
    host_.log("[宠物洗炼] 无法录制快捷键: 没有键盘服务");
    return;
  }
  auto rec = std::make_shared<Recording>();
  rec->keyboard = kb;
  recording_ = rec;
  btn_hk_->setText(qs("请按键"));
  ui_kit::set_button_kind(btn_hk_, "danger");
  lbl_hk_->setText(qs("录制中"));
  lbl_hk_->setStyleSheet(qs("color:" + colour("TXT_WARN", "#f2c661") + ";"));
  QPointer<FamiliarReforgeWindow> self(this);
  ReforgeHost* host = &host_;
  try {
    std::weak_ptr<Recording> weak = rec;
    os_bridge::KeyHandle handle = kb->hook([weak, self, host](const os_bridge::KeyEvent& e) {
      if (e.event_type != "down") return;
      auto r = weak.lock();
      if (!r) return;
      {
        std::lock_guard<std::mutex> lock(r->mutex);
        if (r->done) return;
        r->done = true;
        // A handle stored already is removed here; one that arrives later
        // is removed by the recorder as soon as hook() returns.
        if (r->handle && r->keyboard) {
          try {
            r->keyboard->unhook(*r->handle);
          } catch (...) {
          }
          r->handle.reset();
        }
      }
      const std::string name = e.name;
      host->post([self, r, name] {
        if (self && self->recording_ == r) self->_finish_record(name);
      });
    });
    std::lock_guard<std::mutex> lock(rec->mutex);
    if (rec->done) {
      kb->unhook(handle);
    } else {
      rec->handle = handle;
    }
  } catch (const std::exception& e) {
    end_recording();
    host_.log(std::string("[宠物洗炼] 无法录制快捷键: ") + e.what());
    btn_hk_->setText(qs("点击设置"));
    ui_kit::set_button_kind(btn_hk_, "primary");
    show_hk_label();
  }
}

void FamiliarReforgeWindow::_finish_record(const std::string& name) {
  end_recording();
  btn_hk_->setText(qs("点击设置"));
  ui_kit::set_button_kind(btn_hk_, "primary");
  const std::string key = common::to_lower(name);
  if (key.empty() || key == "esc") {
    show_hk_label();
    return;
  }
  hk_value_ = key;
  show_hk_label();
  host_.set_pet_hotkey(key);
  host_.guide_permission("hotkey", "宠物洗炼启停键 (" + common::to_upper(key) + ")", this, {});
}

// A recording under way goes on: its key, when one comes, is the new one.
void FamiliarReforgeWindow::_clear_hotkey() {
  hk_value_.clear();
  show_hk_label();
  host_.set_pet_hotkey("");
}

// ---- the run view

void FamiliarReforgeWindow::_update_status_strip(bool running, const std::optional<PetStats>& st) {
  if (!status_strip_) return;
  const std::string target = fr::normalize_target_tier(target_tier_);
  const std::string target_lbl = fr::tier_label(target).value_or(target);
  const double now_ts = common::now();
  // A record without a start time has run for nothing yet.
  double dur_s = 0;
  if (st && st->started != 0) dur_s = (running ? now_ts : st->ended.value_or(now_ts)) - st->started;
  const std::string dur = ui_kit::format_duration(std::max(0.0, dur_s));
  ui_kit::StatusItem state;
  if (running)
    state = {"运行中", "已运行 " + dur, "TXT_OK"};
  else if (st && st->stop_msg && !st->stop_msg->empty())
    state = {st->goal_reached ? "已达标" : "已停止", *st->stop_msg + " · " + dur,
             st->goal_reached ? "TXT_OK" : "TXT_WARN"};
  else if (st)
    state = {"已停止", "用时 " + dur, "TXT_SECOND"};
  else
    state = {"就绪", mode_ + " · 目标【" + target_lbl + "】", "TXT_PRIMARY"};
  ui_kit::StatusItem rolls, stones, best;
  if (st) {
    std::string rate;
    if (st->rolls > 0)
      rate = " · " + std::to_string(static_cast<long long>(common::round_half_even(st->replaced * 100.0 / st->rolls))) +
             "%";
    rolls = {std::to_string(st->rolls) + " 次", "替换 " + std::to_string(st->replaced) + " 次" + rate, "TXT_PRIMARY"};
    const std::optional<long long> now_s = st->stones ? st->stones : low_stone_preview_;
    const long long used = st->stones_start && now_s ? std::max(0LL, *st->stones_start - *now_s) : 0;
    stones = {"消耗 " + std::to_string(used), now_s ? "剩余 " + std::to_string(*now_s) + " 颗" : "待读取",
              "TXT_PRIMARY"};
    if (st->best)
      best = {fmt::format("{:+.2f}%", st->best->total),
              "第 " + std::to_string(st->best->roll) + " 次 · 目标【" + target_lbl + "】",
              st->best->total > 0 ? "TXT_OK" : "TXT_PRIMARY"};
    else
      best = {"—", "目标【" + target_lbl + "】", "TXT_SECOND"};
  } else {
    rolls = {"0 次", "替换 0 次", "TXT_PRIMARY"};
    stones = {"消耗 0", low_stone_preview_ ? "剩余 " + std::to_string(*low_stone_preview_) + " 颗" : "待读取",
              "TXT_PRIMARY"};
    best = {"—", "目标【" + target_lbl + "】", "TXT_SECOND"};
  }
  status_strip_->update({state, rolls, stones, best}, running,
                        running ? std::vector<std::string>{"state"} : std::vector<std::string>{});
}

namespace {

// A pick's attribute name; a row past the six names is "第 n 行" where it
// must have one, and nothing in the history's legend.
std::string attr_name(int i) {
  return i >= 0 && i < static_cast<int>(std::size(PET_ATTR_NAMES)) ? std::string(PET_ATTR_NAMES[i]) : std::string();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> FamiliarReforgeWindow::history_rows(const PetStats& st) {
  constexpr std::size_t COL = 9;
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::string> legend;
  for (int i : st.picks) legend.push_back("#" + std::to_string(i + 1) + "=" + attr_name(i));
  lines.emplace_back(common::join(legend, "\u3000") + "\u3000(YES=已替换)", "legend");
  std::string head = "   n";
  for (int i : st.picks) head += rjust("#" + std::to_string(i + 1), COL);
  head += rjust("TOTAL", COL) + "   ==>";
  lines.emplace_back(head, "head");
  lines.emplace_back(std::string(head.size(), '-'), "head");
  if (st.history.empty()) lines.emplace_back("(暂无记录)", "");
  const std::size_t from = st.history.size() > HISTORY_MAX ? st.history.size() - HISTORY_MAX : 0;
  for (std::size_t k = from; k < st.history.size(); ++k) {
    const RollEntry& e = st.history[k];
    std::string line = rjust(std::to_string(e.roll), 4) + " ";
    for (const auto& d : e.deltas) line += rjust(d ? fmt::format("{:+.2f}%", *d) : std::string("  n/a"), COL);
    line += rjust(e.total ? fmt::format("{:+.2f}%", *e.total) : std::string("  n/a"), COL);
    line += e.replace ? "  YES" : "   no";
    const char* tag = e.replace ? "rep" : e.total && *e.total > 0 ? "up" : e.total && *e.total < 0 ? "down" : "";
    lines.emplace_back(std::move(line), tag);
  }
  return lines;
}

std::string FamiliarReforgeWindow::history_signature(const PetStats& st) {
  std::string sig = fmt::format("{}|", st.started);
  for (int i : st.picks) sig += std::to_string(i) + ",";
  sig += fmt::format("|{}", st.history.size());
  if (!st.history.empty()) {
    const RollEntry& e = st.history.back();
    sig += fmt::format("|{}|", e.roll);
    for (const auto& d : e.deltas) sig += d ? fmt::format("{},", *d) : std::string("none,");
    sig += e.replace ? "|1" : "|0";
  }
  return sig;
}

void FamiliarReforgeWindow::_refresh_stats() {
  const bool running = host_.pet_active();
  btn_start_->setEnabled(!running);
  btn_stop_->setEnabled(running);
  btn_start_->setText(qs(running ? "洗炼中" : "开始洗炼"));
  const std::optional<PetStats> st = host_.pet_stats();
  _update_status_strip(running, st);
  if (!st) {
    lbl_state_->setText(qs("就绪"));
    lbl_state_->setStyleSheet(qs("color:" + colour("TXT_SECOND", "#9ca3af") + ";"));
    return;
  }
  // The bars follow a newly stored reading only: the same list again is no news.
  if (st->attrs && (!last_stats_attrs_ || *last_stats_attrs_ != std::make_pair(st->started, st->attrs_version))) {
    last_stats_attrs_ = std::make_pair(st->started, st->attrs_version);
    _apply_attrs(*st->attrs);
    if (st->attrs_updated_at && !st->attrs_updated_at->empty()) {
      lbl_read_->setText(qs("更新于 " + *st->attrs_updated_at));
      lbl_read_->setStyleSheet(qs("color:" + colour("TXT_MUTED", "#6b7280") + ";"));
    }
  }
  // The state line: running wins over a stop message of the same record.
  if (running) {
    lbl_state_->setText(qs("▶ 洗炼进行中"));
    lbl_state_->setStyleSheet(qs("color:" + colour("TXT_OK", "#4ade80") + ";"));
  } else if (st->stop_msg && !st->stop_msg->empty()) {
    lbl_state_->setText(qs(*st->stop_msg));
    lbl_state_->setStyleSheet(
        qs("color:" + (st->goal_reached ? colour("TXT_OK", "#4ade80") : colour("TXT_WARN", "#f2c661")) + ";"));
  } else {
    lbl_state_->setText(qs("■ 已停止"));
    lbl_state_->setStyleSheet(qs("color:" + colour("TXT_SECOND", "#9ca3af") + ";"));
  }
  if (running && st->stones) {
    low_stone_preview_ = st->stones;
    lbl_low_->setText(qs("低级洗炼石 " + std::to_string(*st->stones)));
  }
  // The gain rows, rebuilt when the picks change; their values every pass.
  if (st->picks != gain_picks_) {
    for (QWidget* w : gain_box_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    gain_labels.clear();
    gain_empty_lbl_ = nullptr;
    gain_picks_ = st->picks;
  }
  if (!st->picks.empty() && gain_empty_lbl_) {
    delete gain_empty_lbl_;
    gain_empty_lbl_ = nullptr;
  }
  for (int i : st->picks) {
    if (!gain_labels.count(i)) {
      const std::string shown = attr_name(i).empty() ? "第" + std::to_string(i + 1) + "行" : attr_name(i);
      auto* name = new QLabel(qs(shown));
      name->setFont(ui_kit::cached_font(this, qs(colour("UI_FONT", "Microsoft YaHei")), 13));
      name->setStyleSheet(qs("color:" + colour("TXT_PRIMARY", "#e5e7eb") + ";"));
      auto* value = new QLabel("+0.00%");
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      value->setFont(ui_kit::cached_font(this, "Consolas", 14));
      auto* row = new detail::SideBySide(gain_box_, name, value);
      row->setContentsMargins(0, 2, 0, 2);
      gain_layout_->addWidget(row);
      gain_labels[i] = value;
    }
    auto it = st->gain.find(i);
    const double g = it == st->gain.end() ? 0.0 : it->second;
    QLabel* l = gain_labels[i];
    l->setText(qs(fmt::format("{:+.2f}%", g)));
    l->setStyleSheet(qs("color:" +
                        (g > 0   ? colour("TXT_OK", "#4ade80")
                         : g < 0 ? std::string("#c98484")
                                 : colour("TXT_SECOND", "#9ca3af")) +
                        ";"));
  }
  lbl_best_->setText(st->best ? qs(fmt::format("最佳: 第 {} 次 {:+.2f}%", st->best->roll, st->best->total))
                              : QString());
  lbl_best_->setStyleSheet(qs("color:" + colour("TXT_SECOND", "#9ca3af") + ";"));
  // The history, redrawn only when it changed, the reader's place kept.
  const std::string sig = history_signature(*st);
  if (sig == last_hist_sig_) return;
  const bool same_session = last_stats_started_ && *last_stats_started_ == st->started;
  QScrollBar* bar = hist_box_->verticalScrollBar();
  double prev_top = 0.0, prev_bot = 1.0;
  if (const int span = bar->maximum() - bar->minimum() + bar->pageStep(); span > 0) {
    prev_top = static_cast<double>(bar->value() - bar->minimum()) / span;
    prev_bot = static_cast<double>(bar->value() - bar->minimum() + bar->pageStep()) / span;
  }
  const bool was_at_bottom = !same_session || prev_bot >= 0.98;
  hist_follow_ = was_at_bottom;
  _write_history(history_rows(*st));
  last_hist_sig_ = sig;
  last_stats_started_ = st->started;
  ui_kit::settle_text_layout(hist_box_);
  if (was_at_bottom) {
    bar->setValue(bar->maximum());
  } else {
    const int span = bar->maximum() - bar->minimum() + bar->pageStep();
    bar->setValue(bar->minimum() + static_cast<int>(std::lround(prev_top * span)));
  }
}

void FamiliarReforgeWindow::_write_history(const std::vector<std::pair<std::string, std::string>>& lines) {
  if (!hist_box_) return;
  hist_box_->clear();
  QTextCursor cursor(hist_box_->document());
  bool first = true;
  for (const auto& [text, tag] : lines) {
    QTextBlockFormat block;
    QTextCharFormat chars;
    if (auto it = hist_tags_.find(tag); it != hist_tags_.end()) {
      chars = it->second.chars;
      block.setBottomMargin(it->second.below);
    }
    if (first)
      cursor.setBlockFormat(block);
    else
      cursor.insertBlock(block);
    first = false;
    cursor.insertText(qs(text), chars);
  }
}

}  // namespace familiar_reforge_view
