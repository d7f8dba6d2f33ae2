#include "tools/accel_channel.h"

#include "runtime/device_channel.h"

namespace frontdesk::tools {

AccelLease::AccelLease(std::shared_ptr<common::InputChannel> channel) : channel_(std::move(channel)) {
  if (channel_) {
    extras_ = frontdesk::device_extras(channel_.get());
    hwnd_ = channel_->hwnd();
  }
}

AccelLease::~AccelLease() { close(); }

std::optional<common::Frame> AccelLease::grab() {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (!channel_) return std::nullopt;
  return channel_->grab();
}

std::optional<common::Frame> AccelLease::grab_raw() {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (!channel_) return std::nullopt;
  return extras_ ? extras_->grab_raw() : channel_->grab();
}

std::optional<common::Frame> AccelLease::grab_fast(std::optional<int> max_width) {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (!channel_) return std::nullopt;
  return extras_ ? extras_->grab_fast(max_width) : channel_->grab();
}

bool AccelLease::click_fast(common::FracPoint p, std::optional<double> hold) {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (!channel_) return false;
  return extras_ ? extras_->click_fast(p, hold) : channel_->click(p);
}

bool AccelLease::key(const std::string& name) {
  std::shared_lock<std::shared_mutex> g(gate_);
  return channel_ && channel_->key(name);
}

std::optional<emu_link::GuardedTap> AccelLease::click_guarded(common::FracPoint p,
                                                              const emu_link::GuardedTapOptions& o) {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (!channel_ || !extras_) return std::nullopt;
  return extras_->click_guarded(p, o);
}

bool AccelLease::guarded_usable() const {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (!channel_ || !extras_ || extras_->ipc_touch_failed()) return false;
  // Without the emulator's native library a guarded press has no finger to hold.
  const emu_link::InstancePtr inst = extras_->instance();
  return inst && inst->dll.has_value();
}

void AccelLease::confirm_ipc_touch() {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (channel_ && extras_) extras_->confirm_ipc_touch();
}

bool AccelLease::ipc_touch_verified() const {
  std::shared_lock<std::shared_mutex> g(gate_);
  return channel_ && extras_ && extras_->ipc_touch_verified();
}

void AccelLease::disable_ipc_touch() {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (channel_ && extras_) extras_->disable_ipc_touch();
}

bool AccelLease::fall_back_from_native_touch() {
  std::shared_lock<std::shared_mutex> g(gate_);
  if (!channel_ || !extras_ || !extras_->last_click_was_ipc() || extras_->ipc_touch_verified()) return false;
  extras_->disable_ipc_touch();
  return true;
}

bool AccelLease::last_click_was_ipc() const {
  std::shared_lock<std::shared_mutex> g(gate_);
  return channel_ && extras_ && extras_->last_click_was_ipc();
}

bool AccelLease::closed() const {
  std::shared_lock<std::shared_mutex> g(gate_);
  return closed_;
}

void AccelLease::close() {
  std::unique_lock<std::shared_mutex> g(gate_);
  if (closed_ || !channel_) return;
  closed_ = true;
  try {
    channel_->close();
  } catch (const std::exception&) {
    // A channel that fails to close is replaced all the same.
  }
}

AccelChannel::AccelChannel(AccelChannelLinks links) : links_(std::move(links)) {}

AccelChannel::~AccelChannel() { close(); }

std::shared_ptr<AccelLease> AccelChannel::_accel_bg_channel(const std::string& tag, bool silent) {
  std::lock_guard<std::mutex> g(lock_);
  const std::optional<common::Hwnd> hwnd = chosen_hwnd();
  if (!hwnd) return nullptr;
  auto say = [&](const std::string& line) {
    if (links_.log) links_.log(line);
  };
  if (_accel_bg) {
    if (_accel_bg->first == *hwnd) {
      if (!silent && _accel_bg_logged.insert(*hwnd).second) say(tag + " 后台识别已连接");
      return _accel_bg->second;
    }
    std::shared_ptr<AccelLease> old = std::move(_accel_bg->second);
    _accel_bg.reset();
    _accel_bg_logged.clear();
    // Waits for a capture of another tool still running on the old channel.
    if (old) old->close();
  }
  if (_accel_bg_failed.count(*hwnd)) {
    if (!silent) {
      auto it = _accel_bg_fail_msg.find(*hwnd);
      if (it != _accel_bg_fail_msg.end()) {
        std::string text = std::move(it->second);
        _accel_bg_fail_msg.erase(it);
        if (!text.empty()) say(tag + " 后台识别不可用，改用前台模式：" + text);
      }
    }
    return nullptr;
  }
  std::shared_ptr<common::InputChannel> ch;
  try {
    if (!links_.open) throw std::runtime_error("没有后台通道");
    ch = links_.open(*hwnd, links_.log);
    if (!ch) throw std::runtime_error("没有后台通道");
  } catch (const std::exception& e) {
    _accel_bg_failed.insert(*hwnd);
    if (silent) {
      _accel_bg_fail_msg[*hwnd] = e.what();
    } else {
      say(tag + " 后台识别不可用，改用前台模式：" + e.what());
    }
    return nullptr;
  }
  auto lease = std::make_shared<AccelLease>(std::move(ch));
  _accel_bg = std::make_pair(*hwnd, lease);
  if (!silent) {
    _accel_bg_logged.insert(*hwnd);
    say(tag + " 后台识别已连接");
  }
  return lease;
}

void AccelChannel::on_window_chosen() {
  std::lock_guard<std::mutex> g(lock_);
  _accel_bg_failed.clear();
  _accel_bg_logged.clear();
  _accel_bg_fail_msg.clear();
}

std::optional<common::Hwnd> AccelChannel::chosen_hwnd() const {
  const std::string title = links_.selected_title ? links_.selected_title() : std::string();
  if (title.empty() || !links_.hwnd_for_title) return std::nullopt;
  auto hwnd = links_.hwnd_for_title(title);
  if (!hwnd || *hwnd == 0) return std::nullopt;
  return hwnd;
}

std::optional<common::Hwnd> AccelChannel::cached_hwnd() const {
  std::lock_guard<std::mutex> g(lock_);
  if (!_accel_bg) return std::nullopt;
  return _accel_bg->first;
}

void AccelChannel::close() {
  std::shared_ptr<AccelLease> old;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (_accel_bg) old = std::move(_accel_bg->second);
    _accel_bg.reset();
  }
  if (old) old->close();
}

}  // namespace frontdesk::tools
