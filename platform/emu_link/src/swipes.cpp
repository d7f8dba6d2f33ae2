#include <algorithm>

#include "common/clock.h"
#include "common/text.h"
#include "common/trace.h"
#include "emu_link/detail/device_transport.h"
#include "emu_link/detail/native_transport.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "channel_detail.h"

namespace emu_link {

using detail::NativeResult;

namespace {

int lerp_round(int a, int b, int i, int n) {
  return static_cast<int>(common::round_half_even_int(a + static_cast<double>(b - a) * i / n));
}

}  // namespace

NativeResult EmuLink::_swipe_ipc(const std::vector<cv::Point>& points, double duration, double end_hold) {
  if (!native_possible() || points.size() < 2) return NativeResult::not_sent;
  detail::HeldTouch finger(*native_, *instance_, "swipe");
  bool moved = false;  // every move went through: the drag itself is done
  try {
    if (!finger.press(points.front())) return NativeResult::not_sent;
    const std::size_t steps = points.size() - 1;
    const double step_gap = std::max(0.008, duration / static_cast<double>(std::max<std::size_t>(1, steps)));
    for (std::size_t i = 1; i < points.size(); ++i) {
      common::sleep(step_gap);
      // Lifted on the way out, before the caller's fallback starts a second gesture.
      if (!finger.move(points[i])) return NativeResult::not_sent;
    }
    moved = true;
    if (end_hold > 0 && points.front() != points.back()) common::sleep(end_hold);
    if (finger.lift()) return NativeResult::done;
  } catch (...) {
    VEXO_TRACE("native swipe failed", trace_place("swipe") + ": " + detail::current_error_text());
    if (!finger.down()) return NativeResult::not_sent;
  }
  if (!moved) return NativeResult::not_sent;
  VEXO_TRACE("native swipe not lifted after its moves", trace_place("swipe"));
  return NativeResult::failed_after_down;
}

bool EmuLink::swipe(common::FracPoint frac_from, common::FracPoint frac_to, double duration, int steps) {
  _before();
  auto p0 = _device_xy(frac_from);
  auto p1 = _device_xy(frac_to);
  if (!p0 || !p1) return false;
  if (native_possible()) {
    const int n = std::max(2, steps == 0 ? common::DEFAULT_SWIPE_STEPS : steps);
    std::vector<cv::Point> pts;
    pts.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) pts.emplace_back(lerp_round(p0->x, p1->x, i, n), lerp_round(p0->y, p1->y, i, n));
    // A refused release falls back too: the gesture may then reach the device twice.
    if (_swipe_ipc(pts, duration, *p0 == *p1 ? 0.0 : END_HOLD) == NativeResult::done) return true;
  }
  return shell_->swipe(*p0, *p1, duration);
}

bool EmuLink::swipe_path(const std::vector<common::FracPoint>& path, double duration) {
  _before();
  std::vector<std::optional<cv::Point>> mapped;
  for (const auto& fp : path) mapped.push_back(_device_xy(fp));
  if (mapped.size() < 2 || std::find(mapped.begin(), mapped.end(), std::nullopt) != mapped.end()) return false;
  std::vector<cv::Point> points;
  for (const auto& p : mapped) points.push_back(*p);
  const cv::Point first = points.front(), last = points.back();
  if (native_possible()) {
    NativeResult r = first == last ? _swipe_ipc({first, last}, duration, 0.0) : _swipe_ipc(points, duration, END_HOLD);
    if (r == NativeResult::done) return true;
  }
  if (first == last || no_motionevent_.load()) return shell_->swipe(first, last, duration);
  switch (shell_->motion(points, duration)) {
    case detail::MotionResult::sent:
      return true;
    case detail::MotionResult::failed:
      return false;
    case detail::MotionResult::refused:
      break;
  }
  no_motionevent_.store(true);
  log("后台滑动：设备不支持 input motionevent，改用直线滑动");
  return shell_->swipe(first, last, duration);
}

}  // namespace emu_link
