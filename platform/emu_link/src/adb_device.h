#pragma once
// The device transport over the instance's adb program.

#include "emu_link/detail/device_transport.h"

namespace emu_link::detail {

class AdbDevice final : public DeviceTransport {
 public:
  AdbDevice(InstancePtr instance, common::LogFn log) : instance_(std::move(instance)), log_(std::move(log)) {}

  std::optional<std::string> run(const std::vector<std::string>& args, double timeout, bool quiet) override;
  void connect() override;
  std::optional<common::Frame> screencap() override;
  bool tap(cv::Point p) override;
  bool keyevent(int code) override;
  bool swipe(cv::Point from, cv::Point to, double duration) override;
  MotionResult motion(const std::vector<cv::Point>& track, double duration) override;

 private:
  bool is_mac_kind() const;
  // A command that gave no output: the user's log line, or the trace when quiet.
  void failed(const std::vector<std::string>& args, const std::string& why, bool quiet) const;
  void log(const std::string& line) const {
    if (log_) log_(line);
  }

  InstancePtr instance_;
  common::LogFn log_;
};

}  // namespace emu_link::detail
