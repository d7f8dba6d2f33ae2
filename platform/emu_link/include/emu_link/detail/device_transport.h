#pragma once
// The channel's way through the Android device shell: the instance's own adb
// program and serial. Plain shell lines go through the persistent shell
// session, everything else through a one-shot adb.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/types.hpp>

#include "common/frame.h"
#include "common/input_channel.h"
#include "emu_link/instances.h"

namespace emu_link::detail {

// How a motionevent script ended: ran, failed to run, or ran but the device's
// input tool does not know the command.
enum class MotionResult { sent, failed, refused };

class DeviceTransport {
 public:
  virtual ~DeviceTransport() = default;

  // Output bytes of `adb -s SERIAL args...`, or none on any failure (logged
  // unless quiet). A lost device is connected again, which throws
  // BackgroundUnavailable when adb cannot run.
  virtual std::optional<std::string> run(const std::vector<std::string>& args, double timeout = 10.0,
                                         bool quiet = false) = 0;
  // `adb connect SERIAL` once per serial and process; throws BackgroundUnavailable.
  virtual void connect() = 0;

  // A frame at device resolution by screencap, raw form first, then PNG.
  virtual std::optional<common::Frame> screencap() = 0;
  virtual bool tap(cv::Point p) = 0;
  virtual bool keyevent(int code) = 0;
  // A straight swipe of `duration` seconds (at least 50 ms).
  virtual bool swipe(cv::Point from, cv::Point to, double duration) = 0;
  // The track as one script of at most six of its points, the ends kept.
  virtual MotionResult motion(const std::vector<cv::Point>& track, double duration) = 0;
};

std::unique_ptr<DeviceTransport> make_device_transport(InstancePtr instance, common::LogFn log);

// A raw screencap (12- or 16-byte header, RGBA rows from the top) as a BGR
// frame; none for anything else, PNG included.
std::optional<common::Frame> parse_raw_screencap(const std::optional<std::string>& out);
// A `screencap -p` PNG as a BGR frame; none for anything else, and for a
// picture larger than any screen.
std::optional<common::Frame> parse_png_screencap(const std::optional<std::string>& out);

}  // namespace emu_link::detail
