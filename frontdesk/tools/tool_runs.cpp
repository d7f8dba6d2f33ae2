#include "tools/tool_runs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "common/json_values.h"
#include "common/text.h"
#include "emu_link/emu_channel.h"
#include "humanize/human_channel.h"
#include "runtime/error_log.h"
#include "runtime/window_candidates.h"
#include "tools/image_watch.h"
#include "tools/macro_text.h"
#include "ursa_raid/constants.h"
#include "sortie_rush/pages.h"

namespace frontdesk::tools {

namespace {

bool built_in_equip(const TargetRecord& t) {
  std::string name = field_text(t, "name");
  return name == boost_forms::EQUIP_TAKEOFF || name == boost_forms::EQUIP_PUTON;
}

}  // namespace

std::string general_number(double v) { return fmt::format("{:g}", v); }

// ---- equipment swap

EquipSwap::EquipSwap(HotkeyTargets& targets, EquipLinks links) : targets_(targets), links_(std::move(links)) {
  if (!links_.hwnd_for_title)
    links_.hwnd_for_title = [](const std::string& title) { return _beast_hwnd_for_title(title); };
  if (!links_.make_channel)
    links_.make_channel = [](common::Hwnd hwnd, common::LogFn log) -> std::shared_ptr<common::InputChannel> {
      return std::make_shared<emu_link::EmuLink>(hwnd, std::move(log));
    };
  if (!links_.jitter) links_.jitter = humanize::jitter;
  if (!links_.offset_point)
    links_.offset_point = [](common::FracPoint p) { return humanize::offset_point(p, EQUIP_SPREAD_X, EQUIP_SPREAD_Y); };
}

EquipSwap::~EquipSwap() { drop_channel(); }

std::optional<common::Hwnd> EquipSwap::cached_hwnd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!_equip_bg) return std::nullopt;
  return _equip_bg->first;
}

void EquipSwap::drop_channel() {
  // Not closed: a run still tapping through it keeps it until it ends.
  std::lock_guard<std::mutex> lock(mutex_);
  _equip_bg.reset();
}

bool EquipSwap::_equip_uses_bg_coords(const TargetRecord& t) {
  if (built_in_equip(t)) return true;
  std::size_t steps = 0;
  for (const std::string& raw : common::split(field_text(t, "macro"), ",")) {
    std::string piece = common::strip(raw);
    if (piece.empty()) continue;
    ++steps;
    std::string op = common::to_lower(common::split_ws(piece)[0]);
    if (op != "clickrel" && op != "wait") return false;
  }
  return steps > 0 && !boost_forms::_equip_game_coords(t).empty();
}

void EquipSwap::_start_equip(const HotkeyTargets::RunHandle& run) {
  const TargetRecord& t = run->target;
  std::string name = shown_text(t, "name");
  std::string macro_str = field_text(t, "macro");
  std::vector<Ratio> game_coords = _equip_uses_bg_coords(t) ? boost_forms::_equip_game_coords(t) : std::vector<Ratio>{};
  if (common::strip(macro_str).empty() && game_coords.empty()) {
    targets_.log_line("[装备] \"" + name + "\" 没有可执行的步骤");
    targets_._stop_active();
    return;
  }
  double interval = boost_forms::parse_equip_interval(macro_str);
  targets_.show_status("▶ 运行中 · 执行 " + name, "ACCENT", true);
  targets_.log_line("装备配置: 触发 \"" + name + "\"");
  targets_.spawn([this, run, game_coords, interval, macro_str] {
    try {
      _run_equip_sequence(run, game_coords, interval, macro_str);
    } catch (const std::exception&) {
      _record_gui_error("装备配置");
      targets_.finish_macro_run(run);
    }
  });
}

std::shared_ptr<common::InputChannel> EquipSwap::_equip_bg_channel() {
  std::string title = targets_.selected_window_title();
  if (common::strip(title).empty()) return nullptr;
  std::optional<common::Hwnd> hwnd = links_.hwnd_for_title(title);
  if (!hwnd || *hwnd == 0) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (_equip_bg && _equip_bg->first == *hwnd) return _equip_bg->second;
  }
  std::shared_ptr<common::InputChannel> ch;
  try {
    ch = links_.make_channel(*hwnd, [this](const std::string& line) { targets_.log_line(line); });
  } catch (const std::exception& e) {
    targets_.log_line(std::string("[装备] 后台模式不可用，改用前台点击：") + e.what());
    return nullptr;
  }
  if (!ch) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  _equip_bg = std::make_pair(*hwnd, ch);
  return ch;
}

void EquipSwap::_run_equip_sequence(const HotkeyTargets::RunHandle& run, std::vector<Ratio> game_coords,
                                    double interval, const std::string& fallback_macro) {
  const TargetRecord& t = run->target;
  std::string name = shown_text(t, "name");
  // The foreground runs the whole macro from its first step.
  auto fallback = [&] {
    targets_.set_macro_running(run, true);
    run_macro(fallback_macro, 0, 0, std::nullopt, targets_.tool_macro_io(), targets_.closing());
    targets_.finish_macro_run(run);
  };
  std::shared_ptr<common::InputChannel> ch = game_coords.empty() ? nullptr : _equip_bg_channel();
  if (!ch) {
    if (!game_coords.empty() && common::strip(targets_.selected_window_title()).empty())
      targets_.log_line("[装备] 未选择模拟器窗口，改用前台点击");
    return fallback();
  }
  targets_.set_macro_running(run, true);
  bool fallback_needed = false;
  try {
    // A stop by a key lets the taps go on to the last; only the program's
    // close ends them, its pause included.
    common::StopSignal& closing = targets_.closing();
    for (std::size_t i = 0; i < game_coords.size(); ++i) {
      if (closing.stop_requested()) break;
      if (i > 0 && interval > 0) {
        const double pause = links_.jitter(interval);
        if (!std::isfinite(pause)) throw std::invalid_argument("等待秒数不是有限的数");
        if (closing.wait_for(pause)) break;
      }
      common::FracPoint pt = links_.offset_point({game_coords[i].first, game_coords[i].second});
      if (!ch->click(pt)) {
        if (i == 0) {
          drop_channel();
          targets_.log_line("[装备] 后台点击未生效，改用前台点击");
          fallback_needed = true;
        } else {
          targets_.log_line(fmt::format("[装备] 第 {} 步后台点击失败，已停止", i + 1));
        }
        break;
      }
      if (i + 1 == game_coords.size())
        targets_.log_line(fmt::format("装备配置: 后台完成 \"{}\" ({} 步)", name, game_coords.size()));
    }
  } catch (const std::exception& e) {
    drop_channel();
    targets_.log_line(std::string("[装备] 后台点击异常，改用前台点击: ") + e.what());
    fallback_needed = true;
  }
  if (fallback_needed) return fallback();
  targets_.finish_macro_run(run);
}

// ---- bear squad

bool bear_march_page(const std::optional<common::Frame>& frame) { return sortie_rush::is_bear_march_page(frame); }

BearSettings bear_settings(const TargetRecord& t) {
  BearSettings s{"1", ursa_raid::BEAR_DEFAULT_DELAY, ursa_raid::BEAR_DEFAULT_WAIT};
  auto it = t.find("_bear");
  if (it == t.end() || !it->is_object()) return s;
  const TargetRecord& cfg = *it;
  auto slot_of = [&](const char* key) -> std::optional<std::string> {
    auto f = cfg.find(key);
    if (f == cfg.end() || !common::json_truthy(*f)) return std::nullopt;
    if (f->is_string()) return f->get<std::string>();
    if (f->is_number_float()) return boost_forms::number_text(f->get<double>());
    return f->dump();
  };
  std::string slot = slot_of("slot").value_or(slot_of("group_key").value_or("1"));
  bool known = std::any_of(ursa_raid::BEAR_SLOT_POS.begin(), ursa_raid::BEAR_SLOT_POS.end(),
                           [&](const auto& p) { return p.key == slot; });
  s.slot = known ? slot : "1";
  auto number = [&](const char* key, double fallback) {
    auto f = cfg.find(key);
    if (f == cfg.end()) return fallback;
    return common::json_float(*f).value_or(fallback);
  };
  s.delay = number("delay", ursa_raid::BEAR_DEFAULT_DELAY);
  s.wait = number("wait", ursa_raid::BEAR_DEFAULT_WAIT);
  return s;
}

BearSquad::BearSquad(HotkeyTargets& targets, BearLinks links) : targets_(targets), links_(std::move(links)) {
  if (!links_.is_march_page) links_.is_march_page = sortie_rush::is_bear_march_page;
  if (!links_.ensure_foreground)
    links_.ensure_foreground = [this] {
      if (targets_.pet_ensure_foreground) targets_.pet_ensure_foreground();
    };
}

void BearSquad::_start_bear(const HotkeyTargets::RunHandle& run) {
  targets_.set_bear_active(true);
  targets_.show_status("▶ 运行中 · " + shown_text(run->target, "name") + " 等出征页", "TXT_WARN", true);
  targets_.spawn([this, run] { _bear_run(run); });
}

void BearSquad::_bear_run(const HotkeyTargets::RunHandle& run) {
  const TargetRecord& t = run->target;
  std::string name = shown_text(t, "name");
  auto live = [&] { return targets_.bear_active() && targets_.run_current(run); };
  // A tap goes to the window the frames come from, brought to the front
  // first (whether it came is not looked at). One that could not be made
  // (the click says why) is not said as made; the dispatch goes on and is
  // counted.
  auto tap = [&](common::FracPoint frac) {
    links_.ensure_foreground();
    std::optional<common::Rect> r = targets_._cur_game_rect();
    if (!r) {
      targets_.log_line("[打熊] 找不到模拟器窗口");
      return false;
    }
    int x = static_cast<int>(common::round_half_even_int(r->left + frac.x * r->width));
    int y = static_cast<int>(common::round_half_even_int(r->top + frac.y * r->height));
    return targets_._robust_click(x, y);
  };
  try {
    BearSettings s = bear_settings(t);
    RunCapture capture({}, false);
    auto grab = [&]() -> std::optional<common::Frame> {
      std::optional<common::Rect> r = targets_._cur_game_rect();
      if (!r || r->width <= 0 || r->height <= 0) return std::nullopt;
      cv::Mat frame = capture.grab(*r);
      if (frame.empty()) return std::nullopt;
      return frame;
    };
    targets_.log_line(fmt::format("[打熊] \"{}\": 等出征页出现(最多 {}s), 然后点队列 {} → 出征", name,
                                  general_number(s.wait), s.slot));
    double deadline = common::monotonic() + s.wait;
    bool found = false;
    while (live()) {
      if (links_.is_march_page(grab())) {
        found = true;
        break;
      }
      if (common::monotonic() >= deadline) break;
      // Its stop is seen at the next pass; only the close cuts the pause.
      if (targets_.closing().wait_for(0.05)) break;
    }
    if (!found) {
      if (live())
        targets_.log_line(fmt::format("[打熊] \"{}\": {}s 内没看到出征页, 已放弃", name, general_number(s.wait)));
    } else {
      common::FracPoint slot_pos{};
      for (const auto& p : ursa_raid::BEAR_SLOT_POS)
        if (p.key == s.slot) slot_pos = p.pos;
      if (tap(slot_pos)) targets_.log_line(fmt::format("[打熊] \"{}\": 已点队列 {}", name, s.slot));
      // As max(0, delay): a NaN pauses not at all; an endless one cannot be
      // slept and ends the run as an error.
      const double pause = s.delay > 0 ? s.delay : 0.0;
      if (!std::isfinite(pause)) throw std::overflow_error("延迟秒数不是有限的数");
      targets_.closing().wait_for(pause);
      if (live()) {
        if (tap(ursa_raid::BEAR_MARCH_POS)) targets_.log_line(fmt::format("[打熊] \"{}\": 已点出征", name));
        targets_.count_trigger();
      }
    }
  } catch (const std::exception& e) {
    targets_.log_line(std::string("[打熊] 出错: ") + e.what());
  }
  targets_.finish_run(run, "");
}

ToolSet install_equip_and_bear_tools(HotkeyTargets& targets, EquipLinks equip, BearLinks bear) {
  auto swap = std::make_shared<EquipSwap>(targets, std::move(equip));
  auto squad = std::make_shared<BearSquad>(targets, std::move(bear));
  targets.register_tool("equip", [swap](const HotkeyTargets::RunHandle& run) { swap->_start_equip(run); });
  targets.register_tool("bear", [squad](const HotkeyTargets::RunHandle& run) { squad->_start_bear(run); });
  return {swap, squad};
}

}  // namespace frontdesk::tools
