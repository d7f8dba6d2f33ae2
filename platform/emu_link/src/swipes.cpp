#include <cmath>
#include <cstdio>

#include "common/clock.h"
#include "common/text.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"

namespace emu_link {

namespace {

std::string xy(cv::Point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

std::string two_decimals(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

int lerp_round(int a, int b, int i, int n) {
  return static_cast<int>(common::round_half_even_int(a + static_cast<double>(b - a) * i / n));
}

}  // namespace

NativeResult EmuLink::_swipe_ipc(const std::vector<cv::Point>& points, double duration, double end_hold) {
  if (!native_possible() || points.size() < 2) return NativeResult::not_sent;
  std::mutex& ipc = detail::ipc_lock(instance_->root, instance_->index);
  bool down = false;
  bool moved = false;  // every move went through: the drag itself is done
  try {
    {
      std::lock_guard<std::mutex> guard(ipc);
      down = _ipc_touch_down(points.front().x, points.front().y);
    }
    if (!down) return NativeResult::not_sent;
    const std::size_t steps = points.size() - 1;
    const double step_gap = std::max(0.008, duration / static_cast<double>(std::max<std::size_t>(1, steps)));
    for (std::size_t i = 1; i < points.size(); ++i) {
      common::sleep(step_gap);
      std::lock_guard<std::mutex> guard(ipc);
      auto [lib, handle] = _ipc_handle(false);
      if (!handle || *handle == 0 || lib->nemu_input_event_touch_down(*handle, 0, points[i].x, points[i].y) != 0) {
        // Lift before the caller's fallback starts a second gesture.
        if (lib && handle && *handle != 0) {
          try {
            lib->nemu_input_event_touch_up(*handle, 0);
          } catch (...) {
          }
        }
        return NativeResult::not_sent;
      }
    }
    moved = true;
    if (end_hold > 0 && points.front() != points.back()) common::sleep(end_hold);
    {
      std::lock_guard<std::mutex> guard(ipc);
      auto [lib, handle] = _ipc_handle(false);
      if (handle && *handle != 0 && lib->nemu_input_event_touch_up(*handle, 0) == 0) return NativeResult::done;
    }
  } catch (...) {
    if (!down) return NativeResult::not_sent;
  }
  lift_best_effort();
  // A drag whose moves all went through must not be repeated by a fallback.
  return moved ? NativeResult::failed_after_down : NativeResult::not_sent;
}

bool EmuLink::_line_swipe(cv::Point p0, cv::Point p1, double duration) {
  long long ms = std::max<long long>(50, static_cast<long long>(duration * 1000.0));
  std::string cmd = "input swipe " + xy(p0) + " " + xy(p1) + " " + std::to_string(ms);
  return _adb({"shell", cmd}, 10.0 + duration).has_value();
}

bool EmuLink::swipe(common::FracPoint frac_from, common::FracPoint frac_to, double duration, int steps) {
  _before();
  auto p0 = _device_xy(frac_from);
  if (!p0) return false;
  auto p1 = _device_xy(frac_to);
  if (!p1) return false;
  if (native_possible()) {
    const int n = std::max(2, steps == 0 ? common::DEFAULT_SWIPE_STEPS : steps);
    std::vector<cv::Point> pts;
    pts.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) pts.emplace_back(lerp_round(p0->x, p1->x, i, n), lerp_round(p0->y, p1->y, i, n));
    NativeResult r = _swipe_ipc(pts, duration, *p0 == *p1 ? 0.0 : END_HOLD);
    if (r == NativeResult::done) return true;
    if (r == NativeResult::failed_after_down) return false;
  }
  return _line_swipe(*p0, *p1, duration);
}

bool EmuLink::swipe_path(const std::vector<common::FracPoint>& path, double duration) {
  _before();
  std::vector<cv::Point> points;
  for (const auto& fp : path) {
    auto p = _device_xy(fp);
    if (!p) return false;
    points.push_back(*p);
  }
  if (points.size() < 2) return false;
  const cv::Point first = points.front(), last = points.back();
  if (native_possible()) {
    NativeResult r = first == last ? _swipe_ipc({first, last}, duration, 0.0) : _swipe_ipc(points, duration, END_HOLD);
    if (r == NativeResult::done) return true;
    if (r == NativeResult::failed_after_down) return false;
  }
  if (first == last || no_motionevent_.load()) return _line_swipe(first, last, duration);

  const std::size_t count = points.size();
  const std::size_t keep = std::max<std::size_t>(2, std::min<std::size_t>(6, count));
  std::vector<cv::Point> picked;
  for (std::size_t i = 0; i < keep; ++i) {
    auto k = static_cast<std::size_t>(
        common::round_half_even_int(static_cast<double>(i) * static_cast<double>(count - 1) / double(keep - 1)));
    picked.push_back(points[k]);
  }
  const double gap = std::max(0.0, duration / static_cast<double>(keep - 1) - 0.1);
  std::vector<std::string> cmds = {"input motionevent DOWN " + xy(picked.front())};
  for (std::size_t i = 1; i + 1 < picked.size(); ++i) {
    if (gap != 0.0) cmds.push_back("sleep " + two_decimals(gap));
    cmds.push_back("input motionevent MOVE " + xy(picked[i]));
  }
  cmds.push_back("input motionevent MOVE " + xy(picked.back()));
  cmds.push_back("sleep " + two_decimals(END_HOLD));
  cmds.push_back("input motionevent UP " + xy(picked.back()));
  auto out = _adb({"shell", common::join(cmds, "; ")}, 10.0 + duration);
  if (!out) return false;
  std::string text = common::decode_utf8_lossy(*out);
  bool refused = false;
  for (const char* word : {"Error", "Unknown", "usage", "Usage"})
    if (common::contains(text, word)) refused = true;
  if (!refused) return true;
  no_motionevent_.store(true);
  log("后台滑动：设备不支持 input motionevent，改用直线滑动");
  return _line_swipe(first, last, duration);
}

}  // namespace emu_link
