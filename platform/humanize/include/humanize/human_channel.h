#pragma once
// The humanising layer around an input channel: taps land a little off the
// exact point after a short pause, drags take a slightly curved path, and
// waits vary by up to 20 %. Everything else is passed to the wrapped channel.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/input_channel.h"

namespace humanize {

// A duration within plus or minus 20 % of `sec` (uniform); 0 for sec <= 0.
double jitter(double sec);
// `p` moved by up to plus or minus the spread on each axis (ratios), kept in 0..1.
common::FracPoint offset_point(common::FracPoint p, double spread_x, double spread_y);

// Interruptible wait: true while the caller may go on.
using SleepFn = std::function<bool(double)>;

class HumanChannel {
 public:
  HumanChannel(std::shared_ptr<common::InputChannel> channel, SleepFn sleep_fn);

  // The wrapped channel; its swipe is the exact straight drag.
  common::InputChannel& inner() const { return *inner_; }
  const std::shared_ptr<common::InputChannel>& inner_ptr() const { return inner_; }

  // Urgent work: no pauses and no point jitter.
  bool urgent() const { return urgent_.load(); }
  void set_urgent(bool on) { urgent_.store(on); }

  common::Hwnd hwnd() const { return inner_->hwnd(); }
  void log(const std::string& line) const { inner_->log(line); }
  // The wrapped channel's instance, when it has one.
  bool has_instance() const;
  std::optional<std::string> instance_kind() const;
  std::optional<common::Frame> before_input() const { return inner_->before_input(); }
  double last_input() const { return inner_->last_input(); }

  std::optional<common::Rect> rect() { return inner_->rect(); }
  std::optional<common::Frame> grab() { return inner_->grab(); }
  std::optional<common::Frame> grab_foreground() { return inner_->grab_foreground(); }
  // True exactly when the tap was delivered; false without input when the
  // pause before it was cut short by a stop.
  bool click(common::FracPoint point);
  bool key(const std::string& name) { return inner_->key(name); }
  // Humanised drag; true when it was carried out.
  bool swipe(common::FracPoint from, common::FracPoint to, double duration = common::DEFAULT_SWIPE_DURATION,
             int steps = common::DEFAULT_SWIPE_STEPS);
  void close() { inner_->close(); }

  // App control of the wrapped channel, or none when it offers none.
  common::AppControl* app_control() const;
  bool has_foreground_package() const { return app_control() != nullptr; }
  // Answers of the wrapped channel; none / false when it offers no app control.
  std::optional<std::string> foreground_package();
  bool launch_app(const std::string& app_id);
  bool stop_app(const std::string& app_id);

 private:
  std::shared_ptr<common::InputChannel> inner_;
  SleepFn sleep_;
  std::atomic<bool> urgent_{false};
};

}  // namespace humanize
