#include "common/clock.h"
#include "common/text.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"

namespace emu_link {

namespace {

constexpr double DEFAULT_TAP_HOLD = 0.045;

}  // namespace

bool EmuLink::shell_tap(cv::Point p) {
  return _adb({"shell", "input tap " + std::to_string(p.x) + " " + std::to_string(p.y)}).has_value();
}

bool EmuLink::_ipc_touch_down(int x, int y) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto [lib, handle] = _ipc_handle(attempt > 0);
    if (!handle || *handle == 0) continue;
    if (!lib->has_touch()) continue;
    if (lib->nemu_input_event_touch_down(*handle, 0, x, y) == 0) return true;
  }
  return false;
}

void EmuLink::lift_best_effort() {
  try {
    std::lock_guard<std::mutex> guard(detail::ipc_lock(instance_->root, instance_->index));
    auto [lib, handle] = _ipc_handle(false);
    if (lib && handle && *handle != 0 && lib->nemu_input_event_touch_up) lib->nemu_input_event_touch_up(*handle, 0);
  } catch (...) {
  }
}

NativeResult EmuLink::_click_ipc(int x, int y, double hold) {
  if (!native_possible()) return NativeResult::not_sent;
  std::mutex& ipc = detail::ipc_lock(instance_->root, instance_->index);
  bool down = false;
  try {
    {
      std::lock_guard<std::mutex> guard(ipc);
      down = _ipc_touch_down(x, y);
    }
    if (!down) return NativeResult::not_sent;
    if (hold > 0) common::sleep(hold);
    std::lock_guard<std::mutex> guard(ipc);
    auto [lib, handle] = _ipc_handle(false);
    if (handle && *handle != 0 && lib->nemu_input_event_touch_up(*handle, 0) == 0) return NativeResult::done;
  } catch (...) {
    if (!down) return NativeResult::not_sent;
  }
  // The finger went down: another tap by the shell would hit the game twice.
  lift_best_effort();
  return NativeResult::failed_after_down;
}

bool EmuLink::click(common::FracPoint frac_xy) {
  _before();
  auto p = _device_xy(frac_xy);
  if (!p) {
    last_click_was_ipc_.store(false);
    return false;
  }
  NativeResult r = _click_ipc(p->x, p->y);
  last_click_was_ipc_.store(r == NativeResult::done);
  if (r == NativeResult::done) return true;
  if (r == NativeResult::failed_after_down) return false;
  return shell_tap(*p);
}

bool EmuLink::click_fast(common::FracPoint frac_xy, std::optional<double> hold) {
  set_last_input(common::monotonic());
  auto p = _device_xy(frac_xy);
  if (!p) {
    last_click_was_ipc_.store(false);
    return false;
  }
  NativeResult r = _click_ipc(p->x, p->y, hold.value_or(DEFAULT_TAP_HOLD));
  last_click_was_ipc_.store(r == NativeResult::done);
  if (r == NativeResult::done) return true;
  if (r == NativeResult::failed_after_down) return false;
  return shell_tap(*p);
}

bool EmuLink::key(const std::string& name) {
  auto code = detail::keycode(common::to_lower(name));
  if (!code) {
    log("后台模式不支持按键「" + name + "」");
    return false;
  }
  _before();
  return _adb({"shell", "input keyevent " + std::to_string(*code)}).has_value();
}

GuardedTap EmuLink::click_guarded(common::FracPoint frac_xy, const GuardedTapOptions& o) {
  set_last_input(common::monotonic());
  auto point = _device_xy(frac_xy);
  if (!point) {
    last_click_was_ipc_.store(false);
    return GuardedTap::failed;
  }
  auto cancel_pt = _device_xy(o.cancel_frac).value_or(*point);

  if (native_possible()) {
    std::mutex& ipc = detail::ipc_lock(instance_->root, instance_->index);
    bool down = false;
    try {
      {
        std::lock_guard<std::mutex> guard(ipc);
        down = _ipc_touch_down(point->x, point->y);
      }
      if (down) {
        bool abort = false;
        const double hold = o.hold;
        if (o.should_abort && hold > 0) {
          int n_polls = 1;
          if (o.poll_interval && *o.poll_interval > 0)
            n_polls = static_cast<int>(
                std::max<long long>(1, std::min<long long>(20, common::round_half_even_int(hold / *o.poll_interval))));
          const double slice = hold / n_polls;
          const double hold_end = common::monotonic() + hold;
          for (int i = 0; i < n_polls; ++i) {
            common::sleep(slice);
            if (o.should_abort()) {
              abort = true;
              break;
            }
            if (common::monotonic() >= hold_end) break;
          }
        } else {
          if (hold > 0) common::sleep(hold);
          if (o.should_abort) abort = o.should_abort();
        }

        if (abort) {
          const int steps = std::max(1, o.cancel_steps);
          for (int i = 1; i <= steps; ++i) {
            int sx =
                static_cast<int>(common::round_half_even_int(point->x + (cancel_pt.x - point->x) * double(i) / steps));
            int sy =
                static_cast<int>(common::round_half_even_int(point->y + (cancel_pt.y - point->y) * double(i) / steps));
            {
              std::lock_guard<std::mutex> guard(ipc);
              auto [lib, handle] = _ipc_handle(false);
              if (handle && *handle != 0) lib->nemu_input_event_touch_down(*handle, 0, sx, sy);
            }
            common::sleep(0.004);
          }
          {
            std::lock_guard<std::mutex> guard(ipc);
            auto [lib, handle] = _ipc_handle(false);
            if (handle && *handle != 0) lib->nemu_input_event_touch_up(*handle, 0);
          }
          last_click_was_ipc_.store(true);
          return GuardedTap::aborted;
        }

        bool ok = false;
        {
          std::lock_guard<std::mutex> guard(ipc);
          auto [lib, handle] = _ipc_handle(false);
          ok = handle && *handle != 0 && lib->nemu_input_event_touch_up(*handle, 0) == 0;
        }
        if (ok) {
          last_click_was_ipc_.store(true);
          return GuardedTap::clicked;
        }
        // Not lifted cleanly: lift once more, never add a shell tap.
        lift_best_effort();
        last_click_was_ipc_.store(false);
        return GuardedTap::failed;
      }
    } catch (...) {
      if (down) {
        // The page under the finger may have changed: slide to the safe point, then lift.
        try {
          std::lock_guard<std::mutex> guard(ipc);
          auto [lib, handle] = _ipc_handle(false);
          if (handle && *handle != 0) lib->nemu_input_event_touch_down(*handle, 0, cancel_pt.x, cancel_pt.y);
        } catch (...) {
        }
        lift_best_effort();
        last_click_was_ipc_.store(false);
        return GuardedTap::failed;
      }
    }
  }
  last_click_was_ipc_.store(false);
  if (!o.allow_adb_fallback) return GuardedTap::failed;
  return shell_tap(*point) ? GuardedTap::clicked : GuardedTap::failed;
}

}  // namespace emu_link
