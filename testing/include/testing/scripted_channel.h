#pragma once
// An input channel for flow tests: returns prepared frames and records every
// tap, key and swipe with its time on the installed clock.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/input_channel.h"

namespace testkit {

struct InputEvent {
  enum class Kind { Click, Key, Swipe, SwipePath };
  Kind kind = Kind::Click;
  common::FracPoint point;              // click point, or swipe start
  common::FracPoint to;                 // swipe end
  std::vector<common::FracPoint> path;  // swipe_path points
  std::string key;
  double duration = 0.0;
  int steps = 0;
  double time = 0.0;  // monotonic
};

class ScriptedChannel : public common::InputChannel {
 public:
  explicit ScriptedChannel(common::Hwnd hwnd = 1001, common::LogFn log = {});

  // Frames returned by grab(): the queue is consumed one per grab, the last one
  // stays. A frame source, when set, takes precedence.
  void push_frame(const common::Frame& f);
  void set_frame_source(std::function<std::optional<common::Frame>()> source);
  // Called after every recorded input (screen scripts move on here).
  void set_on_input(std::function<void(const InputEvent&)> hook);
  void set_rect(std::optional<common::Rect> r);
  // Makes every input report failure (still recorded).
  void set_fail_inputs(bool fail);

  std::optional<common::Rect> rect() override;
  std::optional<common::Frame> grab() override;
  bool click(common::FracPoint frac_xy) override;
  bool key(const std::string& name) override;
  bool swipe(common::FracPoint frac_from, common::FracPoint frac_to, double duration = common::DEFAULT_SWIPE_DURATION,
             int steps = common::DEFAULT_SWIPE_STEPS) override;
  bool swipe_path(const std::vector<common::FracPoint>& path,
                  double duration = common::DEFAULT_SWIPE_DURATION) override;
  void close() override;

  std::vector<InputEvent> events() const;
  std::vector<common::FracPoint> clicks() const;
  std::vector<std::string> keys() const;
  int grabs() const;
  bool closed() const;
  void clear_events();

 private:
  bool record(InputEvent e);

  mutable std::mutex mutex_;
  std::deque<common::Frame> frames_;
  std::function<std::optional<common::Frame>()> source_;
  std::function<void(const InputEvent&)> on_input_;
  std::optional<common::Rect> rect_ = common::Rect{0, 0, 540, 960};
  bool fail_ = false;
  bool closed_ = false;
  int grabs_ = 0;
  std::vector<InputEvent> events_;
};

}  // namespace testkit
