#pragma once
// The one interface through which every feature sees and touches the game.
// The foreground cursor channel and the background emulator channel implement
// it; game logic never cares which one it has.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"

namespace common {

using Hwnd = std::int64_t;
using LogFn = std::function<void(const std::string&)>;

inline constexpr double DEFAULT_SWIPE_DURATION = 0.55;
inline constexpr int DEFAULT_SWIPE_STEPS = 12;

class InputChannel {
 public:
  virtual ~InputChannel() = default;
  InputChannel(const InputChannel&) = delete;
  InputChannel& operator=(const InputChannel&) = delete;

  // (left, top, width, height) of the game picture, or none.
  virtual std::optional<Rect> rect() = 0;
  // A new picture of the game that shares no memory with the channel, or none.
  virtual std::optional<Frame> grab() = 0;
  // A picture taken so that the window's own content is read; channels that
  // never read the desktop give the plain grab.
  virtual std::optional<Frame> grab_foreground() { return grab(); }
  virtual bool click(FracPoint frac_xy) = 0;
  virtual bool key(const std::string& name) = 0;
  virtual bool swipe(FracPoint frac_from, FracPoint frac_to, double duration = DEFAULT_SWIPE_DURATION,
                     int steps = DEFAULT_SWIPE_STEPS) = 0;
  virtual bool swipe_path(const std::vector<FracPoint>& path, double duration = DEFAULT_SWIPE_DURATION) = 0;
  virtual void close() = 0;

  Hwnd hwnd() const { return hwnd_; }

  // Sends one line to the channel's log callable, if it has one.
  void log(const std::string& line) const {
    if (log_) log_(line);
  }
  const LogFn& log_fn() const { return log_; }

  // Monotonic seconds of the latest input, 0.0 before any. Written by the
  // channel's own thread, read by others.
  double last_input() const { return last_input_.load(); }
  // The frame captured just before the latest input, or none.
  std::optional<Frame> before_input() const {
    std::lock_guard<std::mutex> lock(before_mutex_);
    return before_input_;
  }

 protected:
  InputChannel(Hwnd hwnd, LogFn log) : hwnd_(hwnd), log_(std::move(log)) {}

  void set_last_input(double t) { last_input_.store(t); }
  void set_before_input(std::optional<Frame> frame) {
    std::lock_guard<std::mutex> lock(before_mutex_);
    before_input_ = std::move(frame);
  }

 private:
  Hwnd hwnd_ = 0;
  LogFn log_;
  std::atomic<double> last_input_{0.0};
  mutable std::mutex before_mutex_;
  std::optional<Frame> before_input_;
};

// App control of an emulator (the background channel offers it).
class AppControl {
 public:
  virtual ~AppControl() = default;
  // App id in front, or none when it cannot be read.
  virtual std::optional<std::string> foreground_package() = 0;
  virtual bool launch_app(const std::string& app_id) = 0;
  virtual bool stop_app(const std::string& app_id) = 0;
};

// A channel that knows the emulator instance behind it.
class InstanceHolder {
 public:
  virtual ~InstanceHolder() = default;
  // The back-end kind of the instance ("mumu", "ldplayer", "mumu_mac",
  // "adb_mac"), or none when no instance is known.
  virtual std::optional<std::string> instance_kind() const = 0;
};

}  // namespace common
