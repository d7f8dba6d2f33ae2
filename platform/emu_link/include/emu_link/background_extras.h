#pragma once
// What only the background channel offers beyond common::InputChannel. Tool
// loops reach it with dynamic_cast on the channel they were given.

#include <functional>
#include <optional>

#include "common/frame.h"
#include "common/geometry.h"
#include "emu_link/instances.h"

namespace emu_link {

// Outcome of a guarded tap: no tap landed (or its outcome is unknown), the tap
// landed, or the press was slid away and lifted.
enum class GuardedTap { failed, clicked, aborted };
// "clicked", "aborted" or "false".
const char* to_string(GuardedTap outcome);

struct GuardedTapOptions {
  double hold = 0.068;                          // s the finger stays down
  std::optional<double> poll_interval = 0.004;  // s between polls; none polls once
  int cancel_steps = 1;                         // moves of the cancel slide
  std::function<bool()> should_abort;           // true cancels the press; empty never does
  common::FracPoint cancel_frac{0.5, 0.8};      // where a cancelled press is lifted
  bool allow_adb_fallback = true;               // a shell tap may stand in when native touch cannot start
};

class BackgroundExtras {
 public:
  virtual ~BackgroundExtras() = default;

  // Small fast frame at most max_width wide (none or 0: device width).
  virtual std::optional<common::Frame> grab_fast(std::optional<int> max_width = 540) = 0;
  // Frame at the device's own resolution.
  virtual std::optional<common::Frame> grab_raw() = 0;
  // Tap without the before-input capture; hold in seconds (none: the default).
  virtual bool click_fast(common::FracPoint frac_xy, std::optional<double> hold = std::nullopt) = 0;
  // A held native tap that the caller can cancel while the finger is down.
  virtual GuardedTap click_guarded(common::FracPoint frac_xy, const GuardedTapOptions& options = {}) = 0;
  // A native tap of this channel was seen to take effect.
  virtual void confirm_ipc_touch() = 0;
  // Native touch has no effect here: every later tap of this object uses the shell.
  virtual void disable_ipc_touch() = 0;
  virtual bool ipc_touch_verified() const = 0;
  virtual bool ipc_touch_failed() const = 0;
  // The latest tap went through native touch.
  virtual bool last_click_was_ipc() const = 0;
  virtual InstancePtr instance() const = 0;
};

}  // namespace emu_link
