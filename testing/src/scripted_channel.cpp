#include "testing/scripted_channel.h"

#include "common/clock.h"

namespace testkit {

ScriptedChannel::ScriptedChannel(common::Hwnd hwnd, common::LogFn log) : InputChannel(hwnd, std::move(log)) {}

void ScriptedChannel::push_frame(const common::Frame& f) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(f.clone());
}

void ScriptedChannel::set_frame_source(std::function<std::optional<common::Frame>()> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  source_ = std::move(source);
}

void ScriptedChannel::set_on_input(std::function<void(const InputEvent&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_input_ = std::move(hook);
}

void ScriptedChannel::set_rect(std::optional<common::Rect> r) {
  std::lock_guard<std::mutex> lock(mutex_);
  rect_ = r;
}

void ScriptedChannel::set_fail_inputs(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_ = fail;
}

std::optional<common::Rect> ScriptedChannel::rect() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rect_;
}

std::optional<common::Frame> ScriptedChannel::grab() {
  std::function<std::optional<common::Frame>()> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++grabs_;
    source = source_;
    if (!source) {
      if (frames_.empty()) return std::nullopt;
      common::Frame f = frames_.front().clone();
      if (frames_.size() > 1) frames_.pop_front();
      return f;
    }
  }
  auto f = source();
  if (f) return f->clone();
  return std::nullopt;
}

bool ScriptedChannel::record(InputEvent e) {
  e.time = common::monotonic();
  set_last_input(e.time);
  std::optional<common::Frame> before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!source_ && !frames_.empty()) before = frames_.front().clone();
  }
  if (!before) {
    std::function<std::optional<common::Frame>()> source;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      source = source_;
    }
    if (source) before = source();
  }
  set_before_input(std::move(before));
  std::function<void(const InputEvent&)> hook;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(e);
    hook = on_input_;
    ok = !fail_;
  }
  if (ok && hook) hook(e);
  return ok;
}

bool ScriptedChannel::click(common::FracPoint frac_xy) {
  InputEvent e;
  e.kind = InputEvent::Kind::Click;
  e.point = frac_xy;
  return record(std::move(e));
}

bool ScriptedChannel::key(const std::string& name) {
  InputEvent e;
  e.kind = InputEvent::Kind::Key;
  e.key = name;
  return record(std::move(e));
}

bool ScriptedChannel::swipe(common::FracPoint frac_from, common::FracPoint frac_to, double duration, int steps) {
  InputEvent e;
  e.kind = InputEvent::Kind::Swipe;
  e.point = frac_from;
  e.to = frac_to;
  e.duration = duration;
  e.steps = steps;
  return record(std::move(e));
}

bool ScriptedChannel::swipe_path(const std::vector<common::FracPoint>& path, double duration) {
  InputEvent e;
  e.kind = InputEvent::Kind::SwipePath;
  e.path = path;
  if (!path.empty()) {
    e.point = path.front();
    e.to = path.back();
  }
  e.duration = duration;
  return record(std::move(e));
}

void ScriptedChannel::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
}

std::vector<InputEvent> ScriptedChannel::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<common::FracPoint> ScriptedChannel::clicks() const {
  std::vector<common::FracPoint> out;
  for (const auto& e : events())
    if (e.kind == InputEvent::Kind::Click) out.push_back(e.point);
  return out;
}

std::vector<std::string> ScriptedChannel::keys() const {
  std::vector<std::string> out;
  for (const auto& e : events())
    if (e.kind == InputEvent::Kind::Key) out.push_back(e.key);
  return out;
}

int ScriptedChannel::grabs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return grabs_;
}

bool ScriptedChannel::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

void ScriptedChannel::clear_events() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

}  // namespace testkit
