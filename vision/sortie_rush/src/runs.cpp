#include "sortie_rush/runs.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/tally.h"
#include "common/text.h"

namespace sortie_rush {
namespace {

double now_of(const RunIo& io) { return io.clock ? io.clock() : common::monotonic(); }
void say(const RunIo& io, const std::string& text) {
  if (io.log) io.log(text);
}
bool tap(const RunIo& io, common::FracPoint p) { return io.click_frac(p.x, p.y); }

}  // namespace

bool run_accel_tail(const Settings& cfg, const RunIo& io, const TailOptions& o) {
  if (io.wait(cfg.at("queue_wait").get<double>())) return false;
  if (o.recover_subpage) {
    Frame frame = io.grab();
    if (frame && is_castle_march_btn_present(frame)) {
      const double close_deadline = now_of(io) + 0.35;
      while (frame && is_castle_march_btn_present(frame)) {
        if (now_of(io) >= close_deadline) {
          say(io, o.tag + " 出征页面仍未关闭，已跳过队列点击以防误触英雄");
          return false;
        }
        if (io.wait(0.008)) return false;
        frame = io.grab();
      }
    }
    if (io.key && frame && is_subpage_header(frame) && !is_castle_march_btn_present(frame)) {
      say(io, o.tag + " 检测到误入二级界面，自动返回大地图");
      io.key("esc");
      if (io.wait(0.14)) return false;
    }
  }
  const long long row = cfg.at("queue_row").get<long long>();
  if (!tap(io, queue_pos(static_cast<double>(row)))) return false;
  if (o.open_panel_only) {
    say(io, fmt::format("{} 测试模式：已打开第 {} 行加速页面（未点加速）", o.tag, row));
    return true;
  }
  if (io.wait(cfg.at("tier2_wait").get<double>())) return false;
  const long long count = cfg.at("count").get<long long>();
  const double interval = cfg.at("interval").get<double>();
  for (long long i = 0; i < count; ++i) {
    if (i > 0 && io.wait(interval)) return false;
    if (!tap(io, TIER2_POS)) return false;
  }
  return true;
}

bool run_fortress(const Settings& cfg, common::FracPoint hit, const RunIo& io, std::optional<double> open_timeout) {
  if (!tap(io, hit)) return false;
  const double march_wait = cfg.at("march_wait").get<double>();
  const double timeout = open_timeout ? *open_timeout : std::max(1.5, march_wait + 1.0);
  const double deadline = now_of(io) + timeout;
  for (;;) {
    if (is_march_page(io.grab(), true)) break;
    if (now_of(io) >= deadline) {
      say(io, "[堡垒] 超时未识别到出征页面");
      return false;
    }
    if (io.wait(0.015)) return false;
  }
  if (march_wait > 0 && io.wait(march_wait)) return false;
  if (!tap(io, MARCH_BTN_POS)) return false;
  const double leave_deadline = now_of(io) + 0.18;
  bool left_march = false;
  for (;;) {
    if (io.wait(0.02)) return false;
    Frame frame = io.grab();
    if (frame && !is_march_page(frame, true)) {
      left_march = true;
      break;
    }
    if (now_of(io) >= leave_deadline) break;
  }
  // A page not seen to go gets the march tap once more; the tail's close wait
  // covers it.
  if (!left_march && !tap(io, MARCH_BTN_POS)) return false;
  TailOptions tail;
  tail.recover_subpage = static_cast<bool>(io.key);
  tail.tag = "[堡垒]";
  return run_accel_tail(cfg, io, tail);
}

bool run_castle(const Settings& cfg, const RunIo& io, const CastleOptions& o) {
  const double deadline = now_of(io) + cfg.at("timeout").get<double>();
  Frame baseline;
  for (;;) {
    Frame frame = io.grab();
    if (is_march_page(frame)) {
      baseline = frame->clone();
      break;
    }
    if (now_of(io) >= deadline) {
      say(io, "[王城] 超时未检测到出征页面");
      return false;
    }
    if (io.wait(0.012)) return false;
  }
  const double t0 = now_of(io);
  long long tap_count = 0;
  std::string stop_reason;
  double detect_dt_ms = 0.0;
  double last_tap_t = t0;
  bool need_pre_check = false;
  auto emit = [&](const char* event, std::optional<common::FracPoint> pos, double hdr_diff, const std::string& reason,
                  std::optional<double> dt_ms) {
    if (!o.on_trace) return;
    nlohmann::ordered_json r;
    r["t_ms"] = common::round_places((now_of(io) - t0) * 1000.0, 2);
    r["event"] = event;
    if (pos) {
      r["pos"] = {common::round_places(pos->x, 4), common::round_places(pos->y, 4)};
    } else {
      r["pos"] = nullptr;
    }
    r["tap_count"] = tap_count;
    r["hdr_diff"] = common::round_places(hdr_diff, 2);
    r["reason"] = reason;
    if (dt_ms) r["detect_dt_ms"] = common::round_places(*dt_ms, 2);
    o.on_trace(r);
  };
  const double tap_interval = cfg.at("tap_interval").get<double>();
  bool dispatched = false;
  while (!dispatched) {
    if (need_pre_check) {
      Frame frame = io.grab();
      if (frame) {
        MarchState st = check_castle_march_state(frame, baseline);
        if (!st.active) {
          stop_reason = "pre_down:" + st.reason;
          detect_dt_ms = tap_count > 0 ? (now_of(io) - last_tap_t) * 1000.0 : 0.0;
          emit("stop", std::nullopt, st.diff, stop_reason, detect_dt_ms);
          break;
        }
      }
    }
    std::optional<common::FracPoint> pos = o.target_pos_fn ? o.target_pos_fn() : std::optional(MARCH_BTN_POS);
    if (!pos) {
      if (io.wait(0.02)) return false;
      if (now_of(io) >= deadline) {
        say(io, "[王城] 出征超时，已停止");
        return false;
      }
      need_pre_check = true;
      continue;
    }
    const double tap_start_t = now_of(io);
    if (o.guarded_click) {
      std::string abort_reason;
      double abort_diff = 0.0;
      auto mid_abort = [&]() {
        Frame frame = io.grab();
        if (!frame) return false;
        MarchState st = check_castle_march_state(frame, baseline);
        if (st.active) return false;
        abort_reason = "mid_hold_aborted:" + st.reason;
        abort_diff = st.diff;
        return true;
      };
      const std::string res = o.guarded_click(*pos, mid_abort);
      if (res.empty()) return false;
      ++tap_count;
      last_tap_t = now_of(io);
      if (res == "aborted" || !abort_reason.empty()) {
        stop_reason = abort_reason.empty() ? "mid_hold_aborted" : abort_reason;
        detect_dt_ms = 0.0;
        emit("aborted", pos, abort_diff, stop_reason, 0.0);
        break;
      }
      emit("click", pos, 0.0, "ok", std::nullopt);
    } else {
      if (!tap(io, *pos)) return false;
      ++tap_count;
      last_tap_t = now_of(io);
      emit("click", pos, 0.0, "ok", std::nullopt);
    }
    const double obs_end = std::min(deadline, std::max(last_tap_t, tap_start_t + tap_interval));
    for (;;) {
      const double step = std::min(0.003, std::max(0.0, obs_end - now_of(io)));
      if (step > 0 && io.wait(step)) return false;
      Frame frame = io.grab();
      if (frame) {
        MarchState st = check_castle_march_state(frame, baseline);
        if (!st.active) {
          stop_reason = "obs:" + st.reason;
          detect_dt_ms = (now_of(io) - last_tap_t) * 1000.0;
          emit("stop", pos, st.diff, stop_reason, detect_dt_ms);
          dispatched = true;
          break;
        }
      }
      if (now_of(io) >= obs_end) break;
    }
    if (dispatched) break;
    if (now_of(io) >= deadline) {
      say(io, "[王城] 出征超时，已停止");
      return false;
    }
    need_pre_check = true;
  }
  if (o.target_pos_fn || o.skip_tail || o.open_panel_only) {
    say(io, fmt::format("[王城] 已急停：共点击 {} 次，末次点击后 {}ms 检测到页面变化({})", tap_count,
                        common::format_fixed(detect_dt_ms, 1), stop_reason));
  }
  if (o.skip_tail) return true;
  TailOptions tail;
  tail.recover_subpage = true;
  tail.tag = "[王城]";
  tail.open_panel_only = o.open_panel_only;
  return run_accel_tail(cfg, io, tail);
}

}  // namespace sortie_rush
