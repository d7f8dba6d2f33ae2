#pragma once
// Reaches the background channel's inner steps, for tests and benchmarks.

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "emu_link/detail/device_transport.h"
#include "emu_link/detail/native_transport.h"
#include "emu_link/emu_channel.h"

namespace emu_link::detail {

struct ChannelProbe {
  static std::pair<int, int> target_size(EmuLink& ch) { return ch._target_size(); }
  static std::optional<cv::Point> device_xy(EmuLink& ch, common::FracPoint p) { return ch._device_xy(p); }
  static void before(EmuLink& ch) { ch._before(); }
  static std::vector<long long> users(EmuLink& ch) { return ch._users(); }
  static std::optional<std::pair<int, int>> device_size(const EmuLink& ch) { return ch.device_size(); }
  static bool no_motionevent(const EmuLink& ch) { return ch.no_motionevent_.load(); }
  static bool ipc_warned(const EmuLink& ch) { return ch.ipc_warned_.load(); }

  static std::optional<common::Frame> grab_ipc(EmuLink& ch, std::optional<int> max_width = std::nullopt,
                                               std::optional<std::pair<int, int>> target_size = std::nullopt) {
    std::lock_guard<std::mutex> guard(ch.grab_lock_);
    return ch._grab_ipc(max_width, target_size);
  }
  static std::optional<common::Frame> grab_adb(EmuLink& ch) {
    std::lock_guard<std::mutex> guard(ch.grab_lock_);
    return ch._grab_adb();
  }
  static bool has_capture_buffer(const EmuLink& ch) {
    std::lock_guard<std::mutex> guard(ch.grab_lock_);
    return ch.native_->has_buffer();
  }

  static NativeResult swipe_ipc(EmuLink& ch, const std::vector<cv::Point>& points, double duration,
                                double end_hold = END_HOLD) {
    return ch._swipe_ipc(points, duration, end_hold);
  }
  static DeviceTransport& shell(EmuLink& ch) { return *ch.shell_; }
};

}  // namespace emu_link::detail
