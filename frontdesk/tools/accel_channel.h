#pragma once
// The acceleration tools' background channel: opened at most once per chosen
// emulator window and shared by every tool that asks. Handed out as a shared
// lease; closing it (for another window) waits for a capture or tap in
// progress and drops the channel's capture buffer. A run that still holds the
// lease goes on with the channel: its next capture takes a buffer again.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>

#include "common/frame.h"
#include "common/input_channel.h"
#include "emu_link/background_extras.h"

namespace frontdesk::tools {

class AccelLease {
 public:
  explicit AccelLease(std::shared_ptr<common::InputChannel> channel);
  ~AccelLease();
  AccelLease(const AccelLease&) = delete;
  AccelLease& operator=(const AccelLease&) = delete;

  common::Hwnd hwnd() const { return hwnd_; }
  std::optional<common::Frame> grab();
  std::optional<common::Frame> grab_raw();
  std::optional<common::Frame> grab_fast(std::optional<int> max_width = 540);
  bool click_fast(common::FracPoint p, std::optional<double> hold);
  bool key(const std::string& name);
  // Without the channel's guarded touch: none.
  std::optional<emu_link::GuardedTap> click_guarded(common::FracPoint p, const emu_link::GuardedTapOptions& o);
  // The guarded press can hold the emulator's own finger: a native library
  // is loaded and native touch was not given up.
  bool guarded_usable() const;
  void confirm_ipc_touch();
  bool ipc_touch_verified() const;
  // Every later tap of the channel goes through the shell.
  void disable_ipc_touch();
  // After a tap that led nowhere: when it went through native touch and
  // native touch never proved itself here, every later tap goes through
  // the shell. True when it switched.
  bool fall_back_from_native_touch();
  bool last_click_was_ipc() const;
  // Whether close() ran.
  bool closed() const;
  // Waits for the call in progress, then closes the channel once (its
  // capture buffer goes); calls after it still reach the channel.
  void close();

 private:
  mutable std::shared_mutex gate_;
  std::shared_ptr<common::InputChannel> channel_;
  bool closed_ = false;
  emu_link::BackgroundExtras* extras_ = nullptr;
  common::Hwnd hwnd_ = 0;
};

struct AccelChannelLinks {
  std::function<std::string()> selected_title;
  std::function<std::optional<common::Hwnd>(const std::string& title)> hwnd_for_title;
  // Opens the window's channel; throws with the reason.
  std::function<std::shared_ptr<common::InputChannel>(common::Hwnd hwnd, common::LogFn log)> open;
  common::LogFn log;
};

class AccelChannel {
 public:
  explicit AccelChannel(AccelChannelLinks links);
  ~AccelChannel();
  AccelChannel(const AccelChannel&) = delete;
  AccelChannel& operator=(const AccelChannel&) = delete;

  // The chosen window's channel, or none (work in the foreground).
  std::shared_ptr<AccelLease> _accel_bg_channel(const std::string& tag = "[加速]", bool silent = false);
  // The window chooser: failures are tried again and "connected" said again.
  void on_window_chosen();
  // The handle of the window chosen now; none without a live one.
  std::optional<common::Hwnd> chosen_hwnd() const;
  // The cached channel's window; none when the slot is empty.
  std::optional<common::Hwnd> cached_hwnd() const;
  // Closes the cached channel (program end).
  void close();

 private:
  AccelChannelLinks links_;
  mutable std::mutex lock_;  // guards everything below
  std::optional<std::pair<common::Hwnd, std::shared_ptr<AccelLease>>> _accel_bg;
  std::set<common::Hwnd> _accel_bg_logged;
  std::set<common::Hwnd> _accel_bg_failed;
  std::map<common::Hwnd, std::string> _accel_bg_fail_msg;
};

}  // namespace frontdesk::tools
