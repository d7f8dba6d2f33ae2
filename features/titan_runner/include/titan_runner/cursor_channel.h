#pragma once
// The foreground input channel: desktop captures of the emulator window's game
// area and the real mouse and keyboard. Every step that brings the window to
// the front and then acts holds INPUT_LOCK, so only one window is driven at a
// time; waits and recognition stay outside it. A channel is used by one worker
// thread at a time, which also closes it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/input_channel.h"
#include "titan_runner/desktop_capture.h"

namespace titan_runner {

// Left click at an absolute screen pixel of the virtual desktop; true when delivered.
using ClickFn = std::function<bool(int x, int y)>;
// Presses and releases one key by name.
using KeyFn = std::function<void(const std::string& name)>;
// The screen rectangle a channel captures and maps ratios into, or none.
using RectFn = std::function<std::optional<common::Rect>(common::Hwnd)>;

inline constexpr double PRESS_DELAY = 0.09;    // first move to button down
inline constexpr double RELEASE_PAUSE = 0.06;  // after the button is up

class CursorChannel : public common::InputChannel {
 public:
  // No window call is made here. Without rect_fn the client area is used.
  CursorChannel(common::Hwnd hwnd, common::LogFn log, ClickFn click_fn, KeyFn key_fn, RectFn rect_fn = {});
  ~CursorChannel() override;

  std::optional<common::Rect> rect() override;
  // Captures what the desktop shows at rect() now; takes no lock and does not
  // raise the window.
  std::optional<common::Frame> grab() override;
  // Brings the window to the front and captures, both under INPUT_LOCK.
  std::optional<common::Frame> grab_foreground() override;
  bool click(common::FracPoint frac_xy) override;
  // True once key_fn has run; false when the key press was given up.
  bool key(const std::string& name) override;
  // A straight drag of `steps` equal steps; zero steps throw
  // std::invalid_argument before anything is sent.
  bool swipe(common::FracPoint frac_from, common::FracPoint frac_to, double duration = common::DEFAULT_SWIPE_DURATION,
             int steps = common::DEFAULT_SWIPE_STEPS) override;
  // Drags with the left button held through every point; true once completed.
  bool swipe_path(const std::vector<common::FracPoint>& path,
                  double duration = common::DEFAULT_SWIPE_DURATION) override;
  // Releases the capture object; the channel stays usable.
  void close() override;

  // Raises any top-level window past the foreground lock, without checks or wait.
  static void _activate(common::Hwnd hw);

  // Whether a capture object is open (for tests and diagnostics).
  bool has_capture_object() const;

 private:
  // Callers hold INPUT_LOCK.
  bool _ensure_foreground();
  // Callers hold INPUT_LOCK and have just activated the window.
  void _snapshot();

  ClickFn click_fn_;
  KeyFn key_fn_;
  RectFn rect_fn_;
  mutable std::mutex capture_mutex_;  // guards sct_
  std::unique_ptr<ScreenGrabber> sct_;
  bool fg_warned_ = false;  // written under INPUT_LOCK only
};

}  // namespace titan_runner
