#include <algorithm>

#include <fmt/format.h>

#include "adb_device.h"
#include "common/text.h"
#include "emu_link/module_state.h"

namespace emu_link::detail {

namespace {

std::string xy(cv::Point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// fmt ignores the C locale, which Qt sets from the user's on Linux: the
// shell's sleep takes no decimal comma.
std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

}  // namespace

bool AdbDevice::tap(cv::Point p) { return run({"shell", "input tap " + xy(p)}, 10.0, false).has_value(); }

bool AdbDevice::keyevent(int code) {
  return run({"shell", "input keyevent " + std::to_string(code)}, 10.0, false).has_value();
}

bool AdbDevice::swipe(cv::Point from, cv::Point to, double duration) {
  long long ms = std::max<long long>(50, static_cast<long long>(duration * 1000.0));
  std::string cmd = "input swipe " + xy(from) + " " + xy(to) + " " + std::to_string(ms);
  return run({"shell", cmd}, 10.0 + duration, false).has_value();
}

MotionResult AdbDevice::motion(const std::vector<cv::Point>& track, double duration) {
  const std::size_t count = track.size();
  if (count < 2) return MotionResult::failed;
  const std::size_t keep = std::max<std::size_t>(2, std::min<std::size_t>(6, count));
  std::vector<cv::Point> picked;
  for (std::size_t i = 0; i < keep; ++i) {
    auto k = static_cast<std::size_t>(
        common::round_half_even_int(static_cast<double>(i) * static_cast<double>(count - 1) / double(keep - 1)));
    picked.push_back(track[k]);
  }
  const double gap = std::max(0.0, duration / static_cast<double>(keep - 1) - 0.1);
  std::vector<std::string> cmds = {"input motionevent DOWN " + xy(picked.front())};
  for (std::size_t i = 1; i + 1 < picked.size(); ++i) {
    if (gap != 0.0) cmds.push_back("sleep " + two_decimals(gap));
    cmds.push_back("input motionevent MOVE " + xy(picked[i]));
  }
  cmds.push_back("input motionevent MOVE " + xy(picked.back()));
  cmds.push_back("sleep " + two_decimals(END_HOLD));
  cmds.push_back("input motionevent UP " + xy(picked.back()));
  auto out = run({"shell", common::join(cmds, "; ")}, 10.0 + duration, false);
  if (!out) return MotionResult::failed;
  const std::string text = common::decode_utf8_lossy(*out);
  for (const char* word : {"Error", "Unknown", "usage", "Usage"})
    if (common::contains(text, word)) return MotionResult::refused;
  return MotionResult::sent;
}

}  // namespace emu_link::detail
