#include "tools/accel_runs.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/text.h"
#include "duty_health/diag_writers.h"
#include "os_bridge/win32_binding.h"
#include "titan_runner/desktop_capture.h"
#include "runtime/error_log.h"
#include "runtime/window_candidates.h"
#include "tools/accel_timer.h"
#include "tools/target_file.h"

namespace frontdesk::tools {
namespace {

warp_finder::Settings settings_of(const TargetRecord& t, const char* key) {
  if (t.is_object() && t.contains(key) && t[key].is_object()) return t[key];
  return warp_finder::Settings::object();
}

// Pixel of a clamped ratio inside a rectangle; 1.0 lands on the last pixel.
std::pair<int, int> pixel_of(const common::Rect& r, double fx, double fy) {
  fx = std::clamp(fx, 0.0, 1.0);
  fy = std::clamp(fy, 0.0, 1.0);
  const long long x = std::min<long long>(r.left + r.width - 1, r.left + common::round_half_even_int(fx * r.width));
  const long long y = std::min<long long>(r.top + r.height - 1, r.top + common::round_half_even_int(fy * r.height));
  return {static_cast<int>(x), static_cast<int>(y)};
}

constexpr std::int64_t TRACE_ROTATE_BYTES = 2097152;

// One JSON line with a blank after each comma and colon, as the trace's
// other readers write theirs; text as it is, not escaped.
void dump_spaced(const nlohmann::ordered_json& j, std::string& out) {
  if (j.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += nlohmann::ordered_json(it.key()).dump(-1, ' ', false);
      out += ": ";
      dump_spaced(it.value(), out);
    }
    out += '}';
  } else if (j.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& v : j) {
      if (!first) out += ", ";
      first = false;
      dump_spaced(v, out);
    }
    out += ']';
  } else {
    out += j.dump(-1, ' ', false);
  }
}

}  // namespace

bool is_stop_error(const std::exception& e) {
  return dynamic_cast<const std::invalid_argument*>(&e) || dynamic_cast<const std::system_error*>(&e) ||
         dynamic_cast<const nlohmann::ordered_json::type_error*>(&e);
}

AccelRuns::AccelRuns(HotkeyTargets& targets, AccelChannel& channel, AccelMatchers& matchers, AccelLinks links)
    : targets_(targets), channel_(channel), matchers_(matchers), links_(std::move(links)) {}

AccelRuns::~AccelRuns() {
  std::vector<std::thread> warmups;
  {
    std::lock_guard<std::mutex> g(warmups_lock_);
    warmups.swap(warmups_);
  }
  for (std::thread& th : warmups)
    if (th.joinable()) th.join();
}

void AccelRuns::attach() {
  // The monitor builds these tools' matchers and reads their frames through the same cache and channel.
  targets_.set_accel_shared(&channel_, &matchers_);
  // A window choice tries failed channels again and warms up the chosen one.
  targets_.on_window_chosen([this](const std::string&) {
    channel_.on_window_chosen();
    try {
      const std::optional<common::Hwnd> hwnd = channel_.chosen_hwnd();
      if (!hwnd || !_is_window_valid(*hwnd)) return;
      std::lock_guard<std::mutex> g(warmups_lock_);
      warmups_.emplace_back([this, h = *hwnd] { _prewarm_accel_bg(h); });
    } catch (...) {
      // The choice is made and logged already; a warm-up that cannot start is left to the first run.
    }
  });
  // Both watch for their button through the image monitor; its hit starts the closed run.
  targets_.register_trigger_action(
      "fortress",
      [this](const RunHandle& run, const WatchHit& hit, const std::shared_ptr<AccelLease>& bg_channel) {
        fire(run, hit, bg_channel, "fortress");
      },
      &input_lock_);
  targets_.register_trigger_action(
      "frost",
      [this](const RunHandle& run, const WatchHit& hit, const std::shared_ptr<AccelLease>& bg_channel) {
        fire(run, hit, bg_channel, "frost");
      },
      &input_lock_, [this](const RunHandle&) { log("[燃霜] 二阶会直接使用或购买，可能消耗钻石；再按启停键可取消。"); });
  targets_.register_tool("castle", [this](const RunHandle& run) {
    targets_.set_macro_running(run, true);
    targets_.show_status("▶ 运行中 · 王城倒计时", "TXT_WARN", true);
    log("[王城] 开始等待倒计时结束，二阶可能消耗钻石；再按快捷键可取消。");
    targets_.spawn([this, run] { _run_castle_sequence(run); });
  });
  targets_.register_tool("teleport", [this](const RunHandle& run) {
    // Cached since the warm-up: a picture that is there but does not load
    // stops the start here too.
    std::optional<TeleportPair> pair = matchers_._get_teleport_matchers();
    if (!pair) {
      // The package ships none of these pictures: unpacking it again brings
      // back none, so a missing one is named instead.
      if (targets_.host().warn) {
        const std::optional<std::string> missing = matchers_.missing_teleport_template();
        targets_.host().warn("提示", missing ? "高迁模板缺失：" + *missing + "（安装包不含此图片）。"
                                             : std::string("高迁模板缺失，请重新解压完整安装包。"));
      }
      targets_.drop_run(run);
      return;
    }
    targets_.set_macro_running(run, true);
    targets_.show_status("▶ 运行中 · 高迁", "TXT_WARN", true);
    targets_.spawn([this, run, pair = *pair] { _run_teleport(run, pair); });
  });
}

void AccelRuns::_prewarm_accel_bg(std::optional<common::Hwnd> expected_hwnd) {
  try {
    if (expected_hwnd && channel_.chosen_hwnd() != expected_hwnd) return;
    if (auto lease = channel_._accel_bg_channel("[加速]", true)) lease->grab_raw();
    matchers_._get_teleport_matchers();
    matchers_._get_frost_matcher();
    matchers_._get_fortress_matcher();
  } catch (...) {
    // A warm-up that fails leaves the work to the first run; it says nothing.
  }
}

bool AccelRuns::alive(const RunHandle& run) const {
  return run && !run->stop.stop_requested() && targets_.run_current(run);
}

AccelRuns::Io AccelRuns::_make_accel_io(const std::string& tag, const RunHandle& run, const std::string& focus_warn,
                                        std::optional<common::Rect> initial_rect, IoStyle style) {
  return _make_accel_io_on(channel_._accel_bg_channel(tag, false), run, focus_warn, initial_rect, style);
}

AccelRuns::Io AccelRuns::_make_accel_io_on(std::shared_ptr<AccelLease> channel, const RunHandle& run,
                                           const std::string& focus_warn, std::optional<common::Rect> initial_rect,
                                           IoStyle style) {
  Io io;
  io.lease = std::move(channel);
  std::shared_ptr<titan_runner::ScreenGrabber> sct;
  if (!io.lease) {
    try {
      if (auto cap = titan_runner::desktop_capture()) sct = cap->open_fast();
    } catch (const std::exception&) {
      sct.reset();
    }
  }
  auto last_rect = std::make_shared<std::optional<common::Rect>>(initial_rect);
  io.last_rect = last_rect;
  // The hit's rectangle, when the run must stay in it.
  const std::optional<common::Rect> fixed = style.fixed_rect ? initial_rect : std::nullopt;
  auto warned = std::make_shared<std::atomic<bool>>(false);
  auto lease = io.lease;
  io.run.grab = [this, run, lease, sct, last_rect, fixed, fast = style.fast_grab]() -> sortie_rush::Frame {
    if (!alive(run)) return std::nullopt;
    if (lease) return fast ? lease->grab_fast(540) : lease->grab_raw();
    if (!targets_._emulator_focused()) return std::nullopt;
    auto rect = targets_._cur_game_rect();
    if (fixed && rect != fixed) return std::nullopt;
    if (!rect || rect->width <= 0 || rect->height <= 0) return std::nullopt;
    cv::Mat bgr;
    if (sct) {
      const cv::Mat raw = sct->grab(*rect);
      if (raw.empty()) return std::nullopt;
      bgr = titan_runner::bgr_of_fast(raw);
    } else {
      // The slower grab's picture is red, green, blue.
      const cv::Mat raw =
          titan_runner::desktop_capture()->grab_box(rect->left, rect->top, rect->right(), rect->bottom());
      if (raw.empty()) return std::nullopt;
      bgr = titan_runner::bgr_of_fallback(raw);
    }
    if (!fixed) *last_rect = rect;
    return bgr;
  };
  io.run.click_frac = [this, run, lease, last_rect, warned, focus_warn, style](double fx, double fy) {
    std::lock_guard<std::mutex> g(input_lock_);
    if (!alive(run)) return false;
    // A point that is no number taps the edge, never an undefined pixel.
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    const double cx = unit(fx), cy = unit(fy);
    if (lease) return lease->click_fast({cx, cy}, style.bg_hold);
    std::optional<common::Rect> rect;
    if (style.measure_first) rect = targets_._cur_game_rect();
    const bool focused = targets_._emulator_focused();
    if (!style.measure_first && focused) rect = targets_._cur_game_rect();
    if (!focused || !rect || rect->width <= 0 || rect->height <= 0 || (*last_rect && **last_rect != *rect)) {
      if (!focus_warn.empty() && (style.warn_every_time || !warned->exchange(true))) log(focus_warn);
      return false;
    }
    auto [px, py] = pixel_of(*rect, cx, cy);
    return targets_._robust_click(px, py, 0.055, style.fg_settle);
  };
  io.run.key = [this, run, lease](const std::string& k) {
    if (!alive(run)) return;
    if (lease) {
      lease->key(k);
      return;
    }
    // A key for the game never goes to whatever window is in front instead.
    if (!targets_._emulator_focused()) return;
    MacroIo m = targets_.tool_macro_io();
    if (m.press_key) m.press_key(k);
  };
  io.run.wait = [this, run](double s) {
    if (!alive(run)) return true;
    if (s <= 0) return false;
    return run->stop.wait_for(s);
  };
  io.run.log = [this](const std::string& l) { log(l); };
  io.close = [sct] {
    if (!sct) return;
    try {
      sct->close();
    } catch (...) {
      // The capture is dropped either way.
    }
  };
  return io;
}

void AccelRuns::fire(const RunHandle& run, const WatchHit& hit, const std::shared_ptr<AccelLease>& bg_channel,
                     const std::string& kind) {
  const bool frost = kind == "frost";
  // A background hit carries its fraction; a screen hit is placed in the
  // game picture it was seen on, and the run's taps must find it there.
  std::optional<common::FracPoint> frac = hit.hit_frac;
  const bool background = hit.hit_frac.has_value();
  if (!frac && hit.viewport && hit.viewport->width > 0 && hit.viewport->height > 0)
    frac = common::FracPoint{static_cast<double>(hit.x - hit.viewport->left) / hit.viewport->width,
                             static_cast<double>(hit.y - hit.viewport->top) / hit.viewport->height};
  const std::optional<common::Rect> seen = background ? std::nullopt : hit.viewport;
  if (frost) {
    log(fmt::format("[燃霜] 占领命中 {}，开始闭环加速", score_percent(hit.score)));
    _run_frost_sequence(run, frac, seen, bg_channel);
  } else {
    log(fmt::format("[堡垒] 出征命中 {}，开始闭环加速", score_percent(hit.score)));
    _run_fortress_sequence(run, frac, seen);
  }
}

void AccelRuns::_run_fortress_sequence(const RunHandle& run, std::optional<common::FracPoint> hit_frac,
                                       std::optional<common::Rect> initial_rect) {
  std::optional<Io> io;
  std::exception_ptr unexpected;
  try {
    if (run && hit_frac) {
      const auto cfg = sortie_rush::validate_fortress(settings_of(run->target, "_fortress"));
      io = _make_accel_io("[堡垒]", run, "[堡垒] 窗口已移位、缩放或切离前台，停止点击。", initial_rect);
      if (sortie_rush::run_fortress(cfg, *hit_frac, io->run))
        log(fmt::format("[堡垒] 完成，本轮发送 {} 次二阶点击。", cfg["count"].get<long long>()));
    }
  } catch (const std::exception& e) {
    if (is_stop_error(e)) {
      log(std::string("[堡垒] 已停止：") + e.what());
    } else {
      unexpected = std::current_exception();
    }
  } catch (...) {
    unexpected = std::current_exception();
  }
  if (io) io->close();
  targets_.finish_run(run, "");
  if (unexpected) _record_gui_error("堡垒", unexpected);
}

void AccelRuns::_run_frost_sequence(const RunHandle& run, std::optional<common::FracPoint> hit_frac,
                                    std::optional<common::Rect> initial_rect, std::shared_ptr<AccelLease> bg_channel) {
  std::optional<TimerPeriodGuard> timer(std::in_place);
  std::optional<Io> io;
  std::exception_ptr unexpected;
  try {
    if (run && hit_frac) {
      const auto cfg = rime_rush::validate(settings_of(run->target, "_frost"));
      // The channel the monitor saw the button through, or the screen when it had none.
      io = _make_accel_io_on(std::move(bg_channel), run, "[燃霜] 窗口已移位、缩放或切离前台，停止点击。", initial_rect,
                             frost_io_style());
      rime_rush::LoopIo lio;
      lio.grab = io->run.grab;
      lio.click_frac = io->run.click_frac;
      lio.wait = io->run.wait;
      lio.key = io->run.key;
      lio.log = io->run.log;
      const double t0 = common::monotonic();
      auto lease = io->lease;
      const long long row = cfg["queue_row"].get<long long>();
      auto confirm_ipc = [lease] {
        if (lease && lease->last_click_was_ipc()) lease->confirm_ipc_touch();
      };
      lio.on_event = [this, t0, row, confirm_ipc](const std::string& stage, std::optional<common::FracPoint>) {
        const long long e = common::round_half_even_int((common::monotonic() - t0) * 1000.0);
        std::string line;
        if (stage == "confirm_seen") {
          line = fmt::format("[燃霜] 检测到确认弹窗 ({}ms)", e);
        } else if (stage == "march_direct") {
          line = fmt::format("[燃霜] 跳过确认直达出征页 ({}ms)", e);
        } else if (stage == "march") {
          line = fmt::format("[燃霜] 识别到出征页 ({}ms)", e);
        } else if (stage == "march_closed") {
          line = fmt::format("[燃霜] 已出征，加速第 {} 行 ({}ms)", row, e);
        } else {
          return;
        }
        // Each of these stages shows the tap before it took effect.
        confirm_ipc();
        log(line);
      };
      lio.on_retry = [this, lease](const std::string& stage) {
        // An occupation tap through native touch that led nowhere: the shell taps from now on.
        if (stage == "occupation" && lease && lease->fall_back_from_native_touch()) {
          log("[燃霜] 后台极速点击未生效，已切换兼容点击并补点");
          return;
        }
        const std::string label = stage == "occupation" ? "占领"
                                  : stage == "confirm"  ? "确定"
                                  : stage == "march"    ? "出征"
                                                        : stage;
        log("[燃霜] 未进入下一步，补点「" + label + "」");
      };
      auto occ = matchers_._get_frost_matcher();
      if (rime_rush::run_closed_loop(cfg, *hit_frac, lio, occ.get()))
        log(fmt::format("[燃霜] 完成，本轮发送 {} 次二阶点击。", cfg["count"].get<long long>()));
    }
  } catch (const std::exception& e) {
    if (is_stop_error(e)) {
      log(std::string("[燃霜] 已停止：") + e.what());
    } else {
      unexpected = std::current_exception();
    }
  } catch (...) {
    unexpected = std::current_exception();
  }
  // The timer first, then the capture, then the run's state.
  timer.reset();
  if (io) io->close();
  targets_.finish_run(run, "");
  if (unexpected) _record_gui_error("燃霜", unexpected);
}

std::string AccelRuns::_castle_guarded_click(const Io& io, const RunHandle& run, common::FracPoint pos,
                                             const std::function<bool()>& should_abort, bool follow_mouse,
                                             std::optional<bool> native) {
  namespace wt = os_bridge::wt;
  std::lock_guard<std::mutex> g(input_lock_);
  if (!alive(run)) return "";
  auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
  const double fx = unit(pos.x), fy = unit(pos.y);
  // A channel that gave up its own touch since the run chose it refuses the
  // press (no shell tap): the run ends rather than move the user's mouse.
  if (native.value_or(io.lease && io.lease->guarded_usable())) {
    if (!io.lease) return "";
    emu_link::GuardedTapOptions o;
    o.hold = sortie_rush::CASTLE_GUARD_HOLD;
    o.poll_interval = 0.004;
    o.cancel_steps = 2;
    o.should_abort = should_abort;
    o.cancel_frac = CASTLE_CANCEL_POS;
    o.allow_adb_fallback = false;
    auto r = io.lease->click_guarded({fx, fy}, o);
    if (!r || *r == emu_link::GuardedTap::failed) return "";
    return *r == emu_link::GuardedTap::aborted ? "aborted" : "clicked";
  }
  if (!links_.send_mouse || !targets_._emulator_focused()) return "";
  const auto rect = targets_._cur_game_rect();
  if (!rect || rect->width <= 0 || rect->height <= 0) return "";
  const common::Rect vs = links_.virtual_screen ? links_.virtual_screen() : common::Rect{};
  if (vs.width <= 1 || vs.height <= 1) return "";
  auto norm = [vs](int x, int y) {
    auto one = [](int v, int origin, int span) {
      return static_cast<int>(
          std::clamp<long long>(common::round_half_even_int((v - origin) * 65535.0 / (span - 1)), 0, 65535));
    };
    return std::make_pair(one(x, vs.left, vs.width), one(y, vs.top, vs.height));
  };
  auto place = [this](int x, int y) {
    try {
      if (links_.set_cursor_pos) links_.set_cursor_pos(x, y);
    } catch (...) {
      // The press goes on without the cursor placed.
    }
  };
  const std::pair<int, int> pixel = pixel_of(*rect, fx, fy);
  const int px = pixel.first, py = pixel.second;
  const std::pair<int, int> cancel = pixel_of(*rect, CASTLE_CANCEL_POS.x, CASTLE_CANCEL_POS.y);
  // A flag beside the value: GCC misreads an optional pair read on the way out as uninitialised.
  const std::optional<std::pair<int, int>> cursor = links_.cursor_pos ? links_.cursor_pos() : std::nullopt;
  const bool had_cursor = cursor.has_value();
  const std::pair<int, int> old = cursor.value_or(std::pair<int, int>{0, 0});
  const unsigned move_flags = wt::mouseeventf_move | wt::mouseeventf_absolute | wt::mouseeventf_virtualdesk;
  const auto [nx, ny] = norm(px, py);
  int sx = px, sy = py;
  bool down = false;
  if (follow_mouse) {
    if (had_cursor) std::tie(sx, sy) = old;
    down = links_.send_mouse(wt::mouseeventf_leftdown, 0, 0);
  } else {
    place(px, py);
    if (!links_.send_mouse(move_flags, nx, ny)) return "";
    common::sleep(0.025);
    down = links_.send_mouse(move_flags | wt::mouseeventf_leftdown, nx, ny);
  }
  if (!down) return "";
  // The button goes up on every way out; after a throwing check it goes up
  // at the cancel point, where the page behind takes no tap.
  bool released = false;
  struct Release {
    std::function<void()> fn;
    ~Release() {
      if (fn) fn();
    }
  } release{[&] {
    if (released) return;
    released = true;
    try {
      const auto [cnx, cny] = norm(cancel.first, cancel.second);
      links_.send_mouse(move_flags, cnx, cny);
      links_.send_mouse(move_flags | wt::mouseeventf_leftup, cnx, cny);
    } catch (...) {
      // Nothing more can be sent.
    }
  }};
  const double hold = sortie_rush::CASTLE_GUARD_HOLD;
  const int n_polls =
      static_cast<int>(std::max<long long>(1, std::min<long long>(20, common::round_half_even_int(hold / 0.004))));
  const double slice = hold / n_polls;
  const double hold_end = common::monotonic() + hold;
  bool abort = false;
  for (int i = 0; i < n_polls; ++i) {
    common::sleep(slice);
    if (should_abort && should_abort()) {
      abort = true;
      break;
    }
    if (common::monotonic() >= hold_end) break;
  }
  if (abort) {
    std::pair<int, int> end{nx, ny};
    for (int step = 1; step <= 2; ++step) {
      const int mx = static_cast<int>(common::round_half_even_int(sx + (cancel.first - sx) * step / 2.0));
      const int my = static_cast<int>(common::round_half_even_int(sy + (cancel.second - sy) * step / 2.0));
      end = norm(mx, my);
      place(mx, my);
      links_.send_mouse(move_flags, end.first, end.second);
      common::sleep(0.004);
    }
    released = true;
    links_.send_mouse(move_flags | wt::mouseeventf_leftup, end.first, end.second);
    if (!follow_mouse && had_cursor) place(old.first, old.second);
    return "aborted";
  }
  released = true;
  bool up = false;
  if (follow_mouse) {
    up = links_.send_mouse(wt::mouseeventf_leftup, 0, 0);
  } else {
    up = links_.send_mouse(move_flags | wt::mouseeventf_leftup, nx, ny);
    if (had_cursor) place(old.first, old.second);
  }
  return up ? "clicked" : "";
}

void AccelRuns::append_trace(const nlohmann::ordered_json& line) const {
  if (links_.diagnostics_dir.empty()) return;
  try {
    std::error_code ec;
    std::filesystem::create_directories(links_.diagnostics_dir, ec);
    const auto path = links_.diagnostics_dir / "castle_stop_trace.jsonl";
    duty_health::rotate_log_file(path, {TRACE_ROTATE_BYTES, 1});
    std::string text;
    dump_spaced(line, text);
    // Text mode: the line ends as the system's text files do.
    std::ofstream out(path, std::ios::app);
    out << text << "\n";
  } catch (const std::exception&) {
    // A trace that cannot be written costs nothing of the run.
  }
}

void AccelRuns::_run_castle_sequence(const RunHandle& run) {
  std::optional<TimerPeriodGuard> timer(std::in_place);
  std::optional<Io> io;
  std::exception_ptr unexpected;
  std::vector<nlohmann::ordered_json> events;
  bool ok = false;
  bool use_bg_ipc = false;
  nlohmann::ordered_json cfg;
  try {
    cfg = sortie_rush::validate_castle(settings_of(run->target, "_castle"));
    io = _make_accel_io("[王城]", run, "[王城] 窗口已移位、缩放或切离前台，停止点击。");
    sortie_rush::RunIo rio = io->run;
    if (io->lease)
      rio.grab = [this, run, lease = io->lease]() -> sortie_rush::Frame {
        if (!alive(run)) return std::nullopt;
        return lease->grab_fast(540);
      };
    sortie_rush::CastleOptions o;
    use_bg_ipc = io->lease && io->lease->guarded_usable();
    if (io->lease && !use_bg_ipc) log("[王城] 后台极速触控不可用，本次改用前台急停点击以防 ADB 延迟误入联盟");
    const Io& io_ref = *io;
    const bool follow = cfg["follow_mouse"].get<bool>();
    o.guarded_click = [this, &io_ref, run, follow, use_bg_ipc](common::FracPoint p,
                                                               const std::function<bool()>& abort) {
      return _castle_guarded_click(io_ref, run, p, abort, follow, use_bg_ipc);
    };
    if (follow && links_.pointer_frac) o.target_pos_fn = links_.pointer_frac();
    o.on_trace = [&events](const nlohmann::ordered_json& r) { events.push_back(r); };
    o.open_panel_only = cfg["open_panel_only"].get<bool>();
    ok = sortie_rush::run_castle(cfg, rio, o);
    if (ok) {
      if (use_bg_ipc && io->lease->last_click_was_ipc()) io->lease->confirm_ipc_touch();
      if (!o.open_panel_only) {
        total_triggers_++;
        targets_.count_trigger();
        log(fmt::format("[王城] 完成，本轮发送 {} 次二阶点击。", cfg["count"].get<long long>()));
      }
    }
  } catch (const std::exception& e) {
    if (is_stop_error(e)) {
      log(std::string("[王城] 已停止：") + e.what());
    } else {
      unexpected = std::current_exception();
    }
    // A run cut short by an error leaves no trace line: its events are not the whole run.
    events.clear();
  } catch (...) {
    unexpected = std::current_exception();
    events.clear();
  }
  if (!events.empty()) {
    nlohmann::ordered_json line;
    line["ts"] = common::clock_text(common::now(), "%Y-%m-%d %H:%M:%S");
    line["ok"] = ok;
    line["click_mode"] = use_bg_ipc ? "ipc_guarded" : "fg_guarded";
    line["follow_mouse"] = cfg.is_object() && cfg.value("follow_mouse", false);
    line["open_panel_only"] = cfg.is_object() && cfg.value("open_panel_only", false);
    line["events"] = events;
    append_trace(line);
  }
  timer.reset();
  if (io) io->close();
  targets_.finish_run(run, "");
  if (unexpected) _record_gui_error("王城", unexpected);
}

void AccelRuns::_run_teleport(const RunHandle& run, const TeleportPair& matchers) {
  std::optional<TimerPeriodGuard> timer(std::in_place);
  std::optional<Io> io;
  std::exception_ptr unexpected;
  try {
    const auto cfg = warp_finder::validate(settings_of(run->target, "_teleport"));
    const TeleportPair* pair = &matchers;
    io = _make_accel_io("[高迁]", run, "[高迁] 窗口已移位、缩放或切离前台，停止点击。", std::nullopt,
                        teleport_io_style());
    auto lease = io->lease;
    warp_finder::TeleportIo tio;
    tio.grab = [lease, base = io->run.grab, seen = io->last_rect]() -> warp_finder::Grabbed {
      sortie_rush::Frame f = base();
      if (!f || f->empty()) return {};
      // Background points live in a game area of 10000 x 10000 units; a
      // screen frame's are pixels of the rectangle it was taken from.
      common::Rect r{0, 0, 10000, 10000};
      if (!lease) {
        if (!*seen) return {};
        r = **seen;
      }
      return {*f, r};
    };
    tio.click = [click = io->run.click_frac](int x, int y, const common::Rect& r) {
      if (r.width <= 0 || r.height <= 0) return false;
      return click(static_cast<double>(x - r.left) / r.width, static_cast<double>(y - r.top) / r.height);
    };
    tio.wait = io->run.wait;
    const double t0 = common::monotonic();
    auto ms = [t0] { return common::round_half_even_int((common::monotonic() - t0) * 1000.0); };
    auto confirm = pair->confirm;
    tio.on_event = [this, ms, confirm, lease](const std::string& kind, const warp_finder::MatchResult* hit,
                                              std::optional<std::pair<int, int>> pt) {
      if ((kind == "advanced" || kind == "confirm" || kind == "no_confirm") && lease && lease->last_click_was_ipc())
        lease->confirm_ipc_touch();
      if (kind == "move" && hit) log(fmt::format("[高迁] 命中迁城 {} ({}ms)", score_percent(hit->score), ms()));
      if (kind == "advanced" && hit)
        log(fmt::format("[高迁] 命中{} {} ({}ms)", confirm->last_label(), score_percent(hit->score), ms()));
      if (kind == "confirm" && pt) log(fmt::format("[高迁] 已点击确定 ({}, {}) ({}ms)", pt->first, pt->second, ms()));
      // Said plainly: without the dialog the relocation may not have happened.
      if (kind == "no_confirm")
        log(fmt::format("[高迁] 已点击{}，未弹出二次确认框 ({}ms)", confirm->last_label(), ms()));
      if (kind == "bad_aspect" && pt)
        log(fmt::format("[高迁] 当前游戏画面 {}×{} 比例与模板不匹配，已停止。", pt->first, pt->second));
    };
    tio.on_retry = [this, confirm, lease](const std::string& stage) {
      // A relocation tap through native touch that led nowhere: the shell taps from now on.
      if (stage == "move" && lease && lease->fall_back_from_native_touch()) {
        log("[高迁] 后台极速点击未生效，已切换兼容点击并补点");
        return;
      }
      log(stage == "move" ? "[高迁] 未进入下一步，补点「迁城」"
                          : "[高迁] 未进入下一步，补点「" + confirm->last_label() + "」");
    };
    const std::string res = warp_finder::run(cfg, *pair->move, *pair->confirm, tio);
    if (res == "ok") {
      total_triggers_++;
      targets_.count_trigger();
    } else if (res == "timeout_move") {
      log("[高迁] 超时未识别到「迁城」按钮");
    } else if (res == "timeout_advanced") {
      log("[高迁] 超时未识别到「高级迁城 / 领地迁城」按钮");
    } else if (res == "timeout_confirm") {
      log("[高迁] 超时未检测到确认弹窗");
    }
  } catch (const std::exception& e) {
    if (is_stop_error(e)) {
      log(std::string("[高迁] 已停止：") + e.what());
    } else {
      unexpected = std::current_exception();
    }
  } catch (...) {
    unexpected = std::current_exception();
  }
  // The timer first, then the capture, then the run's state.
  timer.reset();
  if (io) io->close();
  targets_.finish_run(run, "");
  // Anything else is a fault of the program: its record goes to the error log.
  if (unexpected) _record_gui_error("高迁", unexpected);
}

}  // namespace frontdesk::tools
