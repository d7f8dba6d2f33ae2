#include <algorithm>
#include <cmath>
#include <stdexcept>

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

constexpr double DEFAULT_TAP_HOLD = 0.045;
constexpr double CANCEL_STEP_PAUSE = 0.004;

// Sleeps out the guarded hold, polling the caller in even slices; true when
// it asked for a cancel.
bool hold_and_poll(const GuardedTapOptions& o) {
  const double hold = o.hold;
  if (!o.should_abort || hold <= 0) {
    if (hold > 0) common::sleep(hold);
    return o.should_abort && o.should_abort();
  }
  int n_polls = 1;
  if (o.poll_interval && *o.poll_interval > 0)
    n_polls = static_cast<int>(
        std::max<long long>(1, std::min<long long>(20, common::round_half_even_int(hold / *o.poll_interval))));
  const double slice = hold / n_polls;
  const double hold_end = common::monotonic() + hold;
  for (int i = 0; i < n_polls; ++i) {
    common::sleep(slice);
    if (o.should_abort()) return true;
    if (common::monotonic() >= hold_end) break;
  }
  return false;
}

// Slides the finger from `from` to `to` in `steps` moves; a refused move is passed over.
void slide(detail::HeldTouch& finger, cv::Point from, cv::Point to, int steps) {
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    const int sx = static_cast<int>(common::round_half_even_int(from.x + (to.x - from.x) * double(i) / steps));
    const int sy = static_cast<int>(common::round_half_even_int(from.y + (to.y - from.y) * double(i) / steps));
    finger.move({sx, sy});
    common::sleep(CANCEL_STEP_PAUSE);
  }
}

}  // namespace

NativeResult EmuLink::_click_ipc(cv::Point p, double hold) {
  if (!native_possible()) return NativeResult::not_sent;
  detail::HeldTouch finger(*native_, *instance_, "tap");
  try {
    if (!finger.press(p)) return NativeResult::not_sent;
    if (hold > 0) common::sleep(hold);
    if (finger.lift()) return NativeResult::done;
  } catch (...) {
    VEXO_TRACE("native tap failed", trace_place("tap") + ": " + detail::current_error_text());
    if (!finger.down()) return NativeResult::not_sent;
  }
  VEXO_TRACE("native tap not completed after the press", trace_place("tap"));
  return NativeResult::failed_after_down;
}

bool EmuLink::tap(common::FracPoint frac_xy, double hold) {
  auto p = _device_xy(frac_xy);
  if (!p) {
    last_click_was_ipc_.store(false);
    return false;
  }
  NativeResult r = _click_ipc(*p, hold);
  last_click_was_ipc_.store(r == NativeResult::done);
  if (r == NativeResult::done) return true;
  // Whatever failed, the shell taps too: after a press whose lift failed the
  // game may see two taps there.
  return shell_->tap(*p);
}

bool EmuLink::click(common::FracPoint frac_xy) {
  _before();
  return tap(frac_xy, DEFAULT_TAP_HOLD);
}

bool EmuLink::click_fast(common::FracPoint frac_xy, std::optional<double> hold) {
  set_last_input(common::monotonic());
  return tap(frac_xy, hold.value_or(DEFAULT_TAP_HOLD));
}

bool EmuLink::key(const std::string& name) {
  auto code = detail::keycode(common::to_lower(name));
  if (!code) {
    log("后台模式不支持按键「" + name + "」");
    return false;
  }
  _before();
  return shell_->keyevent(*code);
}

GuardedTap EmuLink::click_guarded(common::FracPoint frac_xy, const GuardedTapOptions& o) {
  set_last_input(common::monotonic());
  auto point = _device_xy(frac_xy);
  if (!point) {
    last_click_was_ipc_.store(false);
    return GuardedTap::failed;
  }
  const cv::Point cancel_pt = _device_xy(o.cancel_frac).value_or(*point);

  if (native_possible()) {
    detail::HeldTouch finger(*native_, *instance_, "guarded tap");
    try {
      if (finger.press(*point)) {
        if (hold_and_poll(o)) {
          // Cancelled: slid off the target and lifted there, whatever the
          // moves and the lift answered.
          slide(finger, *point, cancel_pt, o.cancel_steps);
          if (!finger.lift()) VEXO_TRACE("cancelled press not lifted", trace_place("guarded tap"));
          last_click_was_ipc_.store(true);
          return GuardedTap::aborted;
        }
        const bool lifted = finger.lift();
        last_click_was_ipc_.store(lifted);
        if (lifted) return GuardedTap::clicked;
        // Lifted once more on the way out; never followed by a shell tap.
        VEXO_TRACE("guarded tap not lifted", trace_place("guarded tap"));
        return GuardedTap::failed;
      }
    } catch (...) {
      VEXO_TRACE("guarded tap failed", trace_place("guarded tap") + ": " + detail::current_error_text());
      if (finger.down()) {
        // The page under the finger may have changed: slide to the safe point
        // before the finger is lifted on the way out.
        try {
          finger.move(cancel_pt);
        } catch (...) {
        }
        last_click_was_ipc_.store(false);
        return GuardedTap::failed;
      }
    }
  }
  last_click_was_ipc_.store(false);
  if (!o.allow_adb_fallback) return GuardedTap::failed;
  return shell_->tap(*point) ? GuardedTap::clicked : GuardedTap::failed;
}

}  // namespace emu_link
