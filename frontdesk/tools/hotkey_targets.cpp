#include "tools/hotkey_targets.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "boost_forms/tool_records.h"
#include "common/paths.h"
#include "common/text.h"
#include "os_bridge/window_process.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "runtime/hardware_input.h"
#include "runtime/input_automation.h"
#include "runtime/robust_click.h"
#include "tools/accel_channel.h"
#include "tools/accel_matchers.h"
#include "tools/claim_preset.h"
#include "warp_finder/settings_values.h"
#include "common/json_values.h"

namespace frontdesk::tools {

namespace {

// The tools whose runs hold a stop event of their own.
bool accel_kind(std::string_view kind) {
  return kind == "frost" || kind == "fortress" || kind == "castle" || kind == "teleport";
}

std::string hotkey_of(const TargetRecord& t) { return common::to_lower(common::strip(field_text(t, "hotkey"))); }

bool enabled_of(const TargetRecord& t) {
  auto it = t.find("enabled");
  return it != t.end() && it->is_boolean() && it->get<bool>();
}

// Cut toward zero; 0 for a text that is no number.
long long offset_value(const std::string& text) {
  try {
    const double v = std::trunc(warp_finder::to_real(warp_finder::Settings(text), "offset"));
    // No whole number for these.
    if (!std::isfinite(v)) return 0;
    // Past 64 bits the largest: the click lands on the desktop's edge alike.
    constexpr double BOUND = 0x1p63;
    if (v >= BOUND) return std::numeric_limits<long long>::max();
    if (v < -BOUND) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
  } catch (const std::invalid_argument&) {
    return 0;
  }
}

}  // namespace

std::optional<double> cruise_interval(const TargetRecord& cruise) {
  if (!cruise.is_object() || !cruise.contains("interval")) return 0.1;
  const std::optional<double> s = common::json_float(cruise["interval"]);
  if (!s) return 0.1;
  if (!std::isfinite(*s) || *s < 0.0) return std::nullopt;
  return s;
}

std::vector<std::string> cruise_keys(const TargetRecord& cruise) {
  std::vector<std::string> out;
  for (const std::string& piece : common::split(field_text(cruise, "keys"), ",")) {
    std::string k = common::to_lower(common::strip(piece));
    if (!k.empty()) out.push_back(k);
  }
  return out;
}

std::string window_label(const CandidateWindow& w) { return fmt::format("{}  ({}x{})", w.title, w.width, w.height); }

std::string score_percent(double score) { return fmt::format("{}%", common::round_half_even_int(score * 100.0)); }

HotkeyTargets::HotkeyTargets(std::filesystem::path config_file, os_bridge::KeyboardModule& keyboard, HotkeyHost host)
    : config_file_(std::move(config_file)), keyboard_(keyboard), host_(std::move(host)) {}

HotkeyTargets::~HotkeyTargets() {
  closing_.request_stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run_) run_->stop.request_stop();
    run_.reset();
  }
  is_monitoring_ = false;
  join_finished();
}

void HotkeyTargets::close_tools() {
  _stop_active();
  closing_.request_stop();
  join_finished();
  // A close that did not end the program (an update that failed to start)
  // leaves the tools as they were.
  closing_.reset();
}

void HotkeyTargets::say(const std::string& line) const {
  if (host_.log) host_.log(line);
}

void HotkeyTargets::status(const std::string& text, bool running, bool warn) {
  show_status(text, warn ? "TXT_WARN" : "TXT_OK", running);
}

void HotkeyTargets::show_status(const std::string& text, const std::string& color, bool running) {
  if (!host_.set_status) return;
  auto set = host_.set_status;
  if (host_.post) {
    host_.post(0, [set, text, color, running] { set(text, color, running); });
  } else {
    set(text, color, running);
  }
}

// ---- the list and its file

std::vector<std::string> HotkeyTargets::_load_targets() {
  TargetLoad load = load_target_file(config_file_);
  targets = std::move(load.list.targets);
  retired_ = std::move(load.list.retired);
  const bool refused = !load.list.refused.empty();
  // A refused file is a fault the user may report: the error log keeps it.
  if (refused) _record_gui_error("读取快捷配置", std::make_exception_ptr(std::runtime_error(load.list.refused)));
  std::optional<std::string> preset_failure;
  // The first run starts from the quick-claim preset in the assets folder,
  // when one is packaged. After a refused file the seeding runs as well and
  // meets the file still there, before it is moved aside.
  if (!load.file_existed || refused) preset_failure = seed_from_preset();
  set_refused_file_aside(load, config_file_);
  may_save_ = load.may_save;
  std::vector<std::string> lines = load.notices;
  for (const std::string& line : load.notices) say(line);
  if (preset_failure) {
    if (host_.run_log) host_.run_log(*preset_failure);
    lines.push_back(*preset_failure);
  }
  return lines;
}

std::optional<std::string> HotkeyTargets::seed_from_preset() {
  const std::string preset_name = std::string("assets/") + CLAIM_PRESET_FILE;
  std::optional<std::filesystem::path> preset = resource_path(preset_name);
  std::error_code ec;
  if (!preset || !std::filesystem::is_regular_file(*preset, ec)) return std::nullopt;
  try {
    TargetRecord seeded = _read_claim_preset(*preset, config_file_.parent_path());
    // Created only where nothing is: a file already there is the system's
    // "exists" error.
    if (std::filesystem::exists(config_file_, ec))
      throw std::system_error(std::make_error_code(std::errc::file_exists));
    common::TaskResult r = save_target_file(config_file_, {seeded}, {});
    if (!r.ok) throw std::runtime_error(r.message);
    targets = {seeded};
  } catch (const std::exception& e) {
    return std::string("[抢首占] 无法载入发布预设: ") + e.what();
  }
  return std::nullopt;
}

bool HotkeyTargets::_save_targets() {
  if (!may_save_) {
    say("保存配置失败: 原配置文件无法读取也无法移开，未覆盖它");
    return false;
  }
  common::TaskResult r = save_target_file(config_file_, targets, retired_);
  if (!r.ok) say(r.message);
  return r.ok;
}

void HotkeyTargets::changed() {
  _save_targets();
  if (host_.render) host_.render();
  _bind_all_hotkeys();
}

std::string HotkeyTargets::_toggle_target(const std::string& name, bool on) {
  std::string kept;
  for (TargetRecord& t : targets) {
    if (field_text(t, "name") != name) continue;
    t["enabled"] = on;
    kept = common::strip(field_text(t, "hotkey"));
  }
  // The switch has restyled its own card: no rebuild, so a card of the same
  // name keeps its look until the next one.
  _save_targets();
  _bind_all_hotkeys();
  return kept;
}

void HotkeyTargets::add_target(TargetRecord record) {
  std::string name = shown_text(record, "name");
  targets.push_back(std::move(record));
  changed();
  say("已添加目标: " + name);
}

void HotkeyTargets::edit_target(std::size_t index, const TargetRecord& record) {
  if (index >= targets.size()) return;
  // The dialog's record replaces the old one whole: keys it does not carry
  // (a start key, a trigger) are gone.
  targets[index] = record;
  changed();
  say("已修改目标: " + shown_text(targets[index], "name"));
}

void HotkeyTargets::delete_target(std::optional<std::size_t> index, const std::string& name) {
  // A running tool of the target goes on: only its key is gone after the
  // re-binding.
  if (index && *index < targets.size()) targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(*index));
  changed();
  say("已删除目标: " + name);
}

// ---- keys

void HotkeyTargets::_bind_all_hotkeys() {
  if (keyboard_.offers_attach_tk_root()) {
    // The in-app binding is attached by the window wiring; nothing here.
  }
  try {
    keyboard_.unhook_all();
  } catch (...) {
  }
  hotkey_map_.clear();
  auto owner_of = [&](const std::string& key) -> const std::string* {
    for (const auto& [k, owner] : hotkey_map_)
      if (k == key) return &owner;
    return nullptr;
  };
  std::vector<std::pair<std::string, std::string>> switched_off;
  for (const TargetRecord& t : targets) {
    std::string hk = hotkey_of(t);
    std::string name = field_text(t, "name");
    if (!enabled_of(t)) {
      if (!hk.empty()) switched_off.emplace_back(name, hk);
      continue;
    }
    if (hk.empty()) continue;
    if (const std::string* owner = owner_of(hk)) {
      say(fmt::format("[警告] 快捷键 {} 被多个目标占用，\"{}\" 未绑定（已分配给 \"{}\"）", common::to_upper(hk), name,
                      *owner));
      continue;
    }
    try {
      auto handle = keyboard_.add_hotkey(hk, _hk_guard([this, name] { _on_hotkey(name); }));
      if (!handle) throw std::runtime_error("无法识别的按键");
      hotkey_map_.emplace_back(hk, name);
    } catch (const std::exception& e) {
      say(fmt::format("[警告] 快捷键 {} 绑定失败: {}", common::to_upper(hk), e.what()));
    }
  }
  std::string pk = common::to_lower(common::strip(pet_hotkey));
  if (!pk.empty()) {
    if (const std::string* owner = owner_of(pk)) {
      say(fmt::format("[警告] 宠物洗炼启停键 {} 与 \"{}\" 冲突，未绑定", common::to_upper(pk), *owner));
    } else {
      try {
        auto toggle = pet_toggle;
        auto handle = keyboard_.add_hotkey(pk, _hk_guard(
                                                   [toggle] {
                                                     if (toggle) toggle();
                                                   },
                                                   pet_title));
        if (!handle) throw std::runtime_error("无法识别的按键");
        hotkey_map_.emplace_back(pk, "宠物洗炼启停");
      } catch (const std::exception& e) {
        say(fmt::format("[警告] 宠物洗炼启停键 {} 绑定失败: {}", common::to_upper(pk), e.what()));
      }
    }
  }
  if (!hotkey_map_.empty()) {
    std::vector<std::string> entries;
    for (const auto& [k, owner] : hotkey_map_) entries.push_back(common::to_upper(k) + "→" + owner);
    say("已绑定快捷键: " + common::join(entries, ", "));
  }
  for (const auto& [name, hk] : switched_off)
    say(fmt::format("[提示] \"{}\" 设了快捷键 {} 但未勾选，不会生效；请在监控目标列表勾选它", name,
                    common::to_upper(hk)));
}

std::function<void()> HotkeyTargets::_hk_guard(std::function<void()> fn, std::function<std::string()> title_getter) {
  return [this, fn = std::move(fn), title_getter = std::move(title_getter)] {
    std::optional<std::string> title;
    if (title_getter) {
      try {
        title = title_getter();
      } catch (...) {
        return;
      }
    }
    if (!_emulator_focused(title)) return;
    auto press = [this, fn] {
      if (host_.after_checks)
        host_.after_checks(fn);
      else
        fn();
    };
    if (host_.post) {
      host_.post(0, press);
    } else {
      press();
    }
  };
}

bool HotkeyTargets::_emulator_focused(const std::optional<std::string>& title) const {
  std::string t = common::strip(title ? *title : selected_window_title());
  // With no window chosen every key acts; a query that fails keeps the keys usable.
  if (t.empty()) return true;
  try {
    return os_bridge::is_window_focused_by_title(t);
  } catch (...) {
    return true;
  }
}

void HotkeyTargets::_on_hotkey(const std::string& target_name) {
  for (const TargetRecord& t : targets) {
    if (field_text(t, "name") == target_name) {
      TargetRecord copy = t;
      _activate_target(copy);
      return;
    }
  }
}

void HotkeyTargets::_activate_target(const TargetRecord& t) {
  if (host_.mining_running && host_.mining_running()) {
    if (host_.warn) host_.warn("提示", "请先停止自动采矿");
    return;
  }
  std::optional<TargetRecord> active = active_target();
  if (active && field_text(*active, "name") == field_text(t, "name")) {
    _stop_active();
    return;
  }
  if (active) _stop_active();
  if (common::strip(selected_window_title()).empty()) {
    if (host_.warn) host_.warn("提示", "请先选择模拟器窗口");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = std::make_shared<Run>();
    run_->target = t;
  }
  std::string kind = field_text(t, "_macro_kind");
  if (auto it = tools_.find(kind); it != tools_.end() && it->second) {
    std::shared_ptr<Run> run;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      run = run_;
    }
    it->second(run);
    return;
  }
  // Kinds whose tool runs without watching a button; none plugged in yet.
  if (kind == "equip" || kind == "bear" || kind == "teleport" || kind == "castle") {
    say(fmt::format("[提示] \"{}\" 的工具尚未接入本程序", shown_text(t, "name")));
    std::lock_guard<std::mutex> lock(mutex_);
    run_.reset();
    return;
  }
  _start_monitor(t);
}

void HotkeyTargets::_stop_active() {
  std::shared_ptr<Run> prev;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    prev = std::move(run_);
    run_.reset();
  }
  if (prev) prev->stop.request_stop();
  // Only the acceleration runs end on their stop; a macro or an equipment
  // swap goes on to its end, which clears the flag.
  if (prev && accel_kind(field_text(prev->target, "_macro_kind"))) macro_running_ = false;
  is_monitoring_ = false;
  cruise_active_ = false;
  cruise_brake_ = true;
  // Every run stops, not only the hotkey tools; none of them is waited for.
  if (host_.stop_pet_refine) host_.stop_pet_refine();
  if (host_.stop_mining) host_.stop_mining();
  if (host_.stop_beast_rallies) host_.stop_beast_rallies();
  bear_active_ = false;
  if (prev) say(fmt::format("已停止: \"{}\"", shown_text(prev->target, "name")));
  if (host_.set_status) host_.set_status(std::string(STATUS_READY), "TXT_OK", false);
}

std::optional<TargetRecord> HotkeyTargets::active_target() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!run_) return std::nullopt;
  return run_->target;
}

// ---- the window choice

void HotkeyTargets::_refresh_wins(bool show_empty) {
  std::vector<CandidateWindow> found;
  try {
    found = host_.list_windows ? host_.list_windows() : list_windows();
  } catch (const std::exception& e) {
    _record_gui_error("刷新窗口列表");
    say(std::string("[窗口] 刷新窗口列表失败: ") + e.what());
    return;
  }
  if (found.empty()) {
    if (show_empty && host_.info) {
      host_.info("提示", "未检测到可用窗口，请先打开模拟器");
    } else if (!show_empty) {
      say("未检测到可用窗口，请先打开模拟器");
    }
    return;
  }
  window_list_ = std::move(found);
  // Every refresh chooses the first window of the list.
  _on_win_sel(window_label(window_list_.front()));
  say(fmt::format("检测到 {} 个可用窗口", window_list_.size()));
}

void HotkeyTargets::_on_win_sel(const std::string& choice) {
  if (window_list_.empty()) return;
  std::size_t index = 0;
  for (std::size_t i = 0; i < window_list_.size(); ++i) {
    if (window_label(window_list_[i]) == choice) {
      index = i;
      break;
    }
  }
  set_selected_window_title(window_list_[index].title);
  for (const auto& listener : window_listeners_) listener(window_list_[index].title);
  // The log centre tags the lines that follow with this window.
  say("已选择窗口: " + window_list_[index].title);
}

void HotkeyTargets::on_window_chosen(std::function<void(const std::string& title)> listener) {
  if (listener) window_listeners_.push_back(std::move(listener));
}

std::vector<std::string> HotkeyTargets::window_labels() const {
  std::vector<std::string> out;
  for (const auto& w : window_list_) out.push_back(window_label(w));
  return out;
}

std::optional<std::string> HotkeyTargets::selected_window_label() const {
  const std::string chosen = selected_window_title();
  if (chosen.empty()) return std::nullopt;
  for (const auto& w : window_list_)
    if (w.title == chosen) return window_label(w);
  return std::nullopt;
}

std::string HotkeyTargets::selected_window_title() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return selected_window_title_;
}

void HotkeyTargets::set_selected_window_title(std::string title) {
  std::lock_guard<std::mutex> lock(mutex_);
  selected_window_title_ = std::move(title);
}

// ---- the monitor

std::pair<long long, long long> HotkeyTargets::_get_click_offset() const {
  if (!host_.offset_texts) return {0, 0};
  auto [x, y] = host_.offset_texts();
  return {offset_value(x), offset_value(y)};
}

void HotkeyTargets::_start_monitor(const TargetRecord& t) {
  std::string name = field_text(t, "name");
  std::string kind = field_text(t, "_macro_kind");
  bool builtin = kind == "frost" || kind == "fortress";
  const char* asset = builtin ? (kind == "frost" ? FROST_TEMPLATE : FORTRESS_TEMPLATE) : nullptr;
  std::optional<std::filesystem::path> path;
  if (builtin) {
    // The built-in button whatever picture the target names.
    path =
        accel_matchers_ ? std::optional<std::filesystem::path>(accel_matchers_->resource(asset)) : resource_path(asset);
  } else if (std::string p = field_text(t, "image_path"); !p.empty()) {
    path = common::utf8_path(p);
  }
  auto clear_own = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run_ && field_text(run_->target, "name") == name) run_.reset();
  };
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) {
    if (host_.warn)
      // No package holds the built-in pictures: asking for it again would
      // be untrue, so the box names the file it lacks.
      host_.warn("提示", "目标「" + name + "」缺少按钮模板。" +
                             (builtin ? "安装包不含 " + std::string(asset) + "。" : "请编辑目标并重新选择按钮截图。"));
    clear_own();
    return;
  }
  std::shared_ptr<ImageMatcher> m = _make_image_matcher(t, common::path_utf8(*path));
  if (!m || !m->ok()) {
    say("[错误] 无法加载图片: " + common::path_utf8(*path));
    clear_own();
    return;
  }
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    run = run_;
  }
  if (!run) return;
  begin_watch(run);
  status("▶ 运行中 · 监控 " + name, true);
  say(fmt::format("开始监控: \"{}\" [{}]", name, m->label()));
  const TriggerKind* own = nullptr;
  if (auto it = trigger_actions_.find(kind); it != trigger_actions_.end()) own = &it->second;
  start_cruise(run, own ? own->input_lock : nullptr);
  if (own && own->on_start) own->on_start(run);
  std::lock_guard<std::mutex> lock(mutex_);
  threads_.emplace_back([this, run, m] { monitor_thread(run, m); });
}

void HotkeyTargets::begin_watch(const RunHandle& run) {
  is_monitoring_ = true;
  cruise_brake_ = false;
  set_macro_running(run, false);
  std::lock_guard<std::mutex> lock(mutex_);
  last_triggered_[field_text(run->target, "name")] = 0.0;
}

void HotkeyTargets::set_macro_running(const RunHandle& run, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  macro_running_ = on;
  macro_owner_ = run;
}

void HotkeyTargets::start_cruise(const RunHandle& run, std::mutex* input_lock) {
  const TargetRecord& t = run->target;
  TargetRecord cruise = t.contains("cruise") && t["cruise"].is_object() ? t["cruise"] : TargetRecord::object();
  bool cruise_on = cruise.contains("enabled") && common::json_truthy(cruise["enabled"]);
  if (cruise_on && !cruise_interval(cruise)) {
    say("[警告] 巡航连点间隔无效（须为有限且不小于 0 的秒数），本次不连点");
    cruise_on = false;
  }
  if (!cruise_on) return;
  std::lock_guard<std::mutex> lock(mutex_);
  cruise_active_ = true;
  run->cruise = true;
  if (field_text(cruise, "mode") == "键盘按键") {
    std::string keys = field_text(cruise, "keys");
    say("巡航连点开启 [键盘: " + (keys.empty() ? std::string("(空)") : keys) + "]");
  } else {
    say("巡航连点开启 [鼠标点击]");
  }
  threads_.emplace_back([this, run, cruise, input_lock] { _cruise_loop(run, cruise, input_lock); });
}

void HotkeyTargets::watch_fired(const RunHandle& run) {
  const std::string name = field_text(run->target, "name");
  // Taken before the brake: the cruise thread clears the flag itself as soon
  // as it sees the brake, and the line would then be lost.
  const bool cruise_was_on = cruise_active_.exchange(false);
  cruise_brake_ = true;
  set_macro_running(run, true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_triggered_[name] = common::now();
  }
  count_trigger();
  is_monitoring_ = false;
  if (cruise_was_on) say("检测到目标，巡航连点已自动停止");
  status("▶ 运行中 · 执行宏…", true, true);
  say("检测到目标，监控已自动停止");
}

std::optional<double> HotkeyTargets::last_triggered(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = last_triggered_.find(name);
  if (it == last_triggered_.end()) return std::nullopt;
  return it->second;
}

void HotkeyTargets::_cruise_loop(std::shared_ptr<Run> run, TargetRecord cruise, std::mutex* input_lock) {
  auto current = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    return run_ == run && run->cruise && cruise_active_ && is_monitoring_;
  };
  auto finish = [&] {
    run->cruise = false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (run_ == run) cruise_active_ = false;
  };
  double interval = cruise_interval(cruise).value_or(0.1);
  bool key_mode = field_text(cruise, "mode") == "键盘按键";
  std::vector<std::string> keys = key_mode ? cruise_keys(cruise) : std::vector<std::string>{};
  if (key_mode && keys.empty()) {
    // The flag stays on: the watch's fire still says the cruise stopped.
    say("巡航连点: 未填按键，仅监控不连点");
    return;
  }
  std::size_t index = 0;
  auto send = [&] {
    if (key_mode) {
      const std::string& k = keys[index % keys.size()];
      if (host_.press_key) {
        host_.press_key(k);
      } else {
        press_key_hardware(k);
      }
      ++index;
    } else if (host_.click_pointer) {
      host_.click_pointer();
    } else if (input_lock) {
      // Under the acceleration's lock the click skips the service's own pause.
      InputAutomation& service = input_automation();
      NoServicePause unpaused(service);
      service.click();
    } else {
      input_automation().click();
    }
  };
  try {
    while (current()) {
      if (cruise_brake_) break;
      if (macro_running_) {
        // An action or another tool is sending input: nothing this cycle.
      } else if (input_lock) {
        std::lock_guard<std::mutex> g(*input_lock);
        if (current() && !cruise_brake_ && _emulator_focused()) send();
      } else {
        send();
      }
      // A plain pause: a stop is seen at the next test. Only the close cuts
      // it, so a long interval does not hold the exit.
      if (closing_.wait_for(interval)) break;
    }
  } catch (const std::exception&) {
    // The cruise alone ends; the watch goes on and the flag stays as it was.
    _record_gui_error("巡航连点");
    return;
  }
  finish();
}

void HotkeyTargets::monitor_thread(std::shared_ptr<Run> run, std::shared_ptr<ImageMatcher> m) {
  const TargetRecord& t = run->target;
  std::string name = field_text(t, "name");
  TriggerState state;
  std::string kind = field_text(t, "_macro_kind");
  std::string mode = field_text(t, "trigger");
  state.mode = (kind == "frost" || kind == "fortress" || mode != TRIGGER_GONE) ? std::string(TRIGGER_APPEAR)
                                                                               : std::string(TRIGGER_GONE);
  state.gone_need = gone_frames_of(t);
  WatchIo io;
  io.window_rect = [this] { return _cur_window_rect(); };
  io.game_rect = [this] { return _cur_game_rect(); };
  io.focused = [this] { return _emulator_focused(); };
  // The built-in and quick-claim buttons are read from the emulator itself
  // when its channel opens; a plain target always watches the screen.
  std::shared_ptr<AccelLease> lease;
  if (accel_channel_ && (kind == "frost" || kind == "fortress" || kind == "quick_claim"))
    lease = accel_channel_->_accel_bg_channel(kind == "frost" ? "[燃霜]" : "[堡垒]");
  if (lease)
    io.background = [lease](BackgroundFrame kind) {
      if (kind == BackgroundFrame::fast) return lease->grab_fast(BG_FAST_WIDTH);
      return kind == BackgroundFrame::raw ? lease->grab_raw() : lease->grab();
    };
  io.confidence = [this] {
    if (!host_.confidence_text) return DEFAULT_CONFIDENCE;
    try {
      return warp_finder::to_real(warp_finder::Settings(host_.confidence_text()), "confidence");
    } catch (const std::invalid_argument&) {
      return DEFAULT_CONFIDENCE;
    }
  };
  io.log = host_.log;
  io.verbose = host_.verbose;
  io.count_scan = host_.count_scan;
  io.current = [this, run] {
    std::lock_guard<std::mutex> lock(mutex_);
    return run_ == run && is_monitoring_;
  };
  WatchOutcome out;
  try {
    out = watch_loop(*m, kind, state, name, io, run->stop);
  } catch (const std::exception& e) {
    out.end = WatchEnd::failed;
    out.error = e.what();
  }
  if (out.end == WatchEnd::failed) {
    // The error log has it; the run's flags stay until the user stops it.
    _record_gui_error("监控 " + name, std::make_exception_ptr(std::runtime_error(out.error)));
    return;
  }
  // A hit the scan took fires even if a stop came meanwhile; only a newer
  // run keeps it back, whose watch the fire would otherwise end.
  if (out.end == WatchEnd::fired && out.hit && !replaced(run)) execute_action(run, *out.hit, lease);
}

bool HotkeyTargets::replaced(const RunHandle& run) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return run_ && run_ != run;
}

void HotkeyTargets::finish_macro_run(const RunHandle& run) {
  bool current = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current = run_ == run;
    if (!current) {
      // Stopped by a key, its taps went on until now. A run started since
      // keeps what it set.
      if (macro_owner_ == run) macro_running_ = false;
      if (!run_) cruise_brake_ = false;
    }
  }
  if (current) return end_run(run, "");
  post_ready();
}

void HotkeyTargets::drop_run(const RunHandle& run) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (run_ == run) run_.reset();
}

void HotkeyTargets::end_run(const std::shared_ptr<Run>& run, const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A run that ended late never clears the run that replaced it.
    if (run_ != run) return;
    run_.reset();
  }
  is_monitoring_ = false;
  macro_running_ = false;
  cruise_brake_ = false;
  bear_active_ = false;
  if (!why.empty()) say(why);
  post_ready();
}

void HotkeyTargets::post_ready() {
  if (!host_.set_status) return;
  // Read when the job runs: a tool started since keeps its own status.
  auto ready = [this, life = std::weak_ptr<char>(life_), set = host_.set_status] {
    if (life.expired() || active_target()) return;
    set(std::string(STATUS_READY), "TXT_OK", false);
  };
  if (host_.post) {
    host_.post(0, ready);
  } else {
    ready();
  }
}

std::optional<common::Rect> HotkeyTargets::_cur_window_rect(const std::optional<std::string>& title) const {
  const std::string text = title ? *title : selected_window_title();
  if (text.empty()) return std::nullopt;
  if (!host_.window_rect) return first_window_rect(text);
  std::optional<common::Rect> r = host_.window_rect(text);
  if (!r || r->width <= 0 || r->height <= 0) return std::nullopt;
  return r;
}

std::optional<common::Rect> HotkeyTargets::_cur_client_rect(const std::optional<std::string>& title) const {
  const std::string text = title ? *title : selected_window_title();
  if (text.empty()) return std::nullopt;
  return first_client_rect(text);
}

std::optional<common::Rect> HotkeyTargets::_cur_game_rect(const std::optional<std::string>& title) const {
  const std::string text = title ? *title : selected_window_title();
  if (text.empty()) return std::nullopt;
  return host_.game_rect ? host_.game_rect(text) : first_game_rect(text);
}

bool HotkeyTargets::_robust_click(int x, int y, double hold, double settle) const {
  if (host_.robust_click) return host_.robust_click(x, y);
  return robust_click(x, y, hold, settle, [this](const std::string& line) { say(line); });
}

void HotkeyTargets::count_trigger() const {
  if (!host_.count_trigger) return;
  if (host_.post) {
    host_.post(0, host_.count_trigger);
  } else {
    host_.count_trigger();
  }
}

MacroIo HotkeyTargets::macro_io() const {
  MacroIo io;
  io.click_screen = [this](int x, int y) {
    if (host_.click_screen) return host_.click_screen(x, y);
    // A refused click ends the macro with its error line, as a failing tap does.
    if (!input_automation().click(x, y)) throw std::runtime_error("系统拒绝了鼠标输入");
    return true;
  };
  io.robust_click = [this](int x, int y) { return _robust_click(x, y); };
  io.press_key = [this](const std::string& k) { return host_.press_key ? host_.press_key(k) : press_key_hardware(k); };
  io.click_offset = [this] { return _get_click_offset(); };
  io.window_rect = [this] { return _cur_window_rect(); };
  io.log = host_.log;
  return io;
}

void HotkeyTargets::execute_action(const std::shared_ptr<Run>& run, const WatchHit& hit,
                                   const std::shared_ptr<AccelLease>& lease) {
  const TargetRecord& t = run->target;
  const std::string name = shown_text(t, "name");
  watch_fired(run);
  // A kind with its own action says its own hit line; the action and the
  // macro each run on a thread of their own, the watch's ends here.
  if (auto it = trigger_actions_.find(field_text(t, "_macro_kind")); it != trigger_actions_.end() && it->second.fire) {
    spawn([fire = it->second.fire, run, hit, lease] { fire(run, hit, lease); });
    return;
  }
  std::string text;
  if (t.contains("macro") && !t["macro"].is_string()) {
    // A stored value that is no text is no macro: said in its text form, nothing run.
    text = shown_text(t, "macro");
    say(fmt::format("检测到 \"{}\" [{} {}]，开始执行: {}", name, hit.desc, score_percent(hit.score), text));
    say(fmt::format("[执行错误] 宏指令 '{}' 失败: 宏不是文字", text));
    end_run(run, "");
    return;
  }
  if (t.contains("macro")) {
    text = field_text(t, "macro");
  } else if (field_text(t, "action") == "click") {
    text = "click";
  } else {
    text = "key " + shown_text(t, "key");
  }
  say(fmt::format("检测到 \"{}\" [{} {}]，开始执行: {}", name, hit.desc, score_percent(hit.score), text));
  MacroIo io = macro_io();
  if (lease && hit.hit_frac)
    io.click_background = [lease](common::FracPoint p) { return lease->click_fast(p, std::nullopt); };
  spawn([this, run, hit, text, io] {
    run_macro(text, hit.x, hit.y, hit.hit_frac, io, closing_);
    finish_macro_run(run);
  });
}

std::shared_ptr<ImageMatcher> HotkeyTargets::_make_image_matcher(const TargetRecord& t, const std::string& path) const {
  return make_image_matcher(t, path, accel_matchers_, _scale_range());
}

ScaleRange HotkeyTargets::_scale_range() const {
  if (!host_.scale_texts) return {};
  auto [lo, hi] = host_.scale_texts();
  return tools::_scale_range(lo, hi);
}

void HotkeyTargets::_load_templates() {
  image_templates.clear();
  for (const TargetRecord& t : targets) {
    std::string path = field_text(t, "image_path");
    if (field_text(t, "type") != "image" || !enabled_of(t) || path.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::exists(common::utf8_path(path), ec)) {
      say("[错误] 图片不存在: " + path);
      continue;
    }
    std::shared_ptr<ImageMatcher> m = _make_image_matcher(t, path);
    if (m && m->ok()) {
      image_templates[path] = std::move(m);
    } else {
      say("[错误] 无法加载图片: " + path);
    }
  }
}

void HotkeyTargets::set_accel_shared(AccelChannel* channel, AccelMatchers* matchers) {
  accel_channel_ = channel;
  accel_matchers_ = matchers;
}

void HotkeyTargets::register_tool(std::string kind, ToolStart start) { tools_[std::move(kind)] = std::move(start); }

void HotkeyTargets::register_trigger_action(std::string kind, TriggerAction action, std::mutex* input_lock,
                                            std::function<void(const RunHandle& run)> on_start) {
  trigger_actions_[std::move(kind)] = TriggerKind{std::move(action), input_lock, std::move(on_start)};
}

bool HotkeyTargets::has_tool(std::string_view kind) const {
  return tools_.find(kind) != tools_.end() || trigger_actions_.find(kind) != trigger_actions_.end();
}

bool HotkeyTargets::run_current(const RunHandle& run) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return run && run_ == run;
}

void HotkeyTargets::spawn(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(mutex_);
  threads_.emplace_back(std::move(body));
}

void HotkeyTargets::join_finished() {
  // A watch that fired starts its action's thread before it ends: joined too.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads.swap(threads_);
    }
    if (threads.empty()) return;
    for (std::thread& th : threads)
      if (th.joinable()) th.join();
  }
}

}  // namespace frontdesk::tools
