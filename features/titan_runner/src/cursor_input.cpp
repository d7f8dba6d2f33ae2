#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "common/text.h"
#include "titan_runner/cursor_channel.h"
#include "titan_runner/mouse_input.h"
#include "titan_runner/runner_constants.h"

namespace titan_runner {

namespace {

void require_finite(common::FracPoint p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::invalid_argument("point is not a number");
}

}  // namespace

bool CursorChannel::click(common::FracPoint frac_xy) {
  set_last_input(common::monotonic());
  std::lock_guard<std::recursive_mutex> lock(INPUT_LOCK);
  if (!_ensure_foreground()) return false;
  _snapshot();
  std::optional<common::Rect> r = rect();
  if (!r) return false;
  require_finite(frac_xy);
  int px = static_cast<int>(common::round_half_even_int(r->left + frac_xy.x * r->width));
  int py = static_cast<int>(common::round_half_even_int(r->top + frac_xy.y * r->height));
  return click_fn_(px, py);
}

bool CursorChannel::key(const std::string& name) {
  set_last_input(common::monotonic());
  std::lock_guard<std::recursive_mutex> lock(INPUT_LOCK);
  if (!_ensure_foreground()) return false;
  _snapshot();
  key_fn_(name);
  return true;
}

bool CursorChannel::swipe(common::FracPoint frac_from, common::FracPoint frac_to, double duration, int steps) {
  if (steps == 0) throw std::invalid_argument("滑动步数不能为 0");
  std::vector<common::FracPoint> points;
  for (int i = 0; i <= steps; ++i) {
    points.push_back(
        {frac_from.x + (frac_to.x - frac_from.x) * i / steps, frac_from.y + (frac_to.y - frac_from.y) * i / steps});
  }
  return swipe_path(points, duration);
}

bool CursorChannel::swipe_path(const std::vector<common::FracPoint>& path, double duration) {
  set_last_input(common::monotonic());
  std::lock_guard<std::recursive_mutex> lock(INPUT_LOCK);
  if (!_ensure_foreground()) return false;
  _snapshot();
  std::optional<common::Rect> r = rect();
  if (!r) return false;
  std::vector<VirtualPoint> pts;
  bool all_mapped = true;
  for (const common::FracPoint& p : path) {
    std::optional<VirtualPoint> v = _virtual_xy(r->left + p.x * r->width, r->top + p.y * r->height);
    if (!v) all_mapped = false;
    if (v) pts.push_back(*v);
  }
  if (pts.size() < 2 || !all_mapped) return false;
  double step_wait = duration / static_cast<double>(pts.size() - 1);

  try {
    if (!_send_mouse_abs(MOUSE_MOVE_ABS, pts.front())) return false;
    common::sleep(PRESS_DELAY);
    _send_mouse_abs(MOUSE_MOVE_ABS | MOUSE_LEFT_DOWN, pts.front());
    VirtualPoint last = pts.front();
    std::exception_ptr failed;
    try {
      for (size_t i = 1; i < pts.size(); ++i) {
        _send_mouse_abs(MOUSE_MOVE_ABS, pts[i]);
        last = pts[i];
        common::sleep(step_wait);
      }
      if (!(last == pts.front())) common::sleep(SWIPE_END_HOLD);
    } catch (...) {
      failed = std::current_exception();
    }
    // The button goes up on every way out; an error of the release is the one reported.
    _send_mouse_abs(MOUSE_MOVE_ABS | MOUSE_LEFT_UP, last);
    if (failed) std::rethrow_exception(failed);
    common::sleep(RELEASE_PAUSE);
    return true;
  } catch (const std::exception& e) {
    log(std::string("滑动失败: ") + e.what());
  } catch (...) {
    log("滑动失败: 未知错误");
  }
  return false;
}

}  // namespace titan_runner
