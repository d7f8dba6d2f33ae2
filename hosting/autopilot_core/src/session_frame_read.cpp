#include <cmath>

#include <opencv2/core.hpp>

#include "autopilot/session.h"
#include "common/clock.h"
#include "common/paths.h"
#include "duty_health/diag_writers.h"

namespace autopilot {

namespace {

constexpr double POLL_PLAIN = 0.1;
constexpr int STILL_PLAIN = 3;
constexpr double POLL_MAC = 0.28;
constexpr int STILL_MAC = 2;
constexpr double STILL_TOLERANCE = 2.0;
// Below this spread of pixel values a frame is blank (a loading screen).
constexpr double BLANK_FLOOR = 8.0;
constexpr double EMPTY_RETRY_PAUSE = 0.25;
constexpr int EMPTY_TRIGGER = 3;

double pixel_stddev(const common::Frame& f) {
  cv::Scalar mean, sd;
  cv::meanStdDev(f.reshape(1), mean, sd);
  return sd[0];
}

}  // namespace

bool SessionCore::settle(double max_wait, double min_wait) {
  const auto before = ch->before_input();
  if (!before || before->empty()) return sleep(max_wait);
  const bool mac = _is_mac_adb_channel();
  const double poll = mac ? POLL_MAC : POLL_PLAIN;
  const int need = mac ? STILL_MAC : STILL_PLAIN;
  const double deadline = common::monotonic() + max_wait;
  if (!sleep(std::min(min_wait, max_wait))) return false;
  bool changed = false;
  std::optional<common::Frame> previous;
  int stable = 0;
  while (common::monotonic() < deadline) {
    auto frame = ch->grab();
    if (!frame) return sleep(std::max(0.0, deadline - common::monotonic()));
    const bool was_changed = changed;
    if (!changed) changed = !same_screen(*before, *frame);
    if (was_changed) {
      const bool still =
          previous && same_screen(*previous, *frame, STILL_TOLERANCE) && pixel_stddev(*frame) > BLANK_FLOOR;
      if (still) {
        if (++stable >= need) return alive();
      } else {
        stable = 0;
      }
    }
    previous = std::move(frame);
    const double left = std::max(0.0, deadline - common::monotonic());
    if (!sleep(std::min(poll, left))) return false;
  }
  return alive();
}

std::optional<OcrLines> SessionCore::ocr() {
  const double seen_at = common::monotonic();
  auto frame = ch->grab_foreground();
  if (!frame) return std::nullopt;
  const bool deep = _recovering;
  OcrLines lines = ocr_frame(*frame, deep);
  if (lines.empty() && sleep(EMPTY_RETRY_PAUSE)) {
    if (auto again = ch->grab_foreground()) {
      frame = std::move(again);
      lines = ocr_frame(*frame, deep);
    }
  }
  _last_frame = *frame;
  _last_ocr_lines = lines;
  if (classify(lines) == "home") _mark_home(lines, seen_at);
  _visual_cancel = lines.empty() ? dialog_cancel_button(*frame) : std::nullopt;
  _empty_frames = lines.empty() ? _empty_frames + 1 : 0;
  if (_empty_frames == EMPTY_TRIGGER && !_empty_saved) {
    auto path = duty_health::save_diagnostic_frame(*frame, "hosting_empty_" + std::to_string(ch->hwnd()));
    if (path) {
      _empty_saved = true;
      log("连续空识别，现场截图已保存：" + common::path_utf8(*path));
    } else {
      log("空识别截图保存失败");
    }
  }
  return lines;
}

SessionCore::RecoveryScope::RecoveryScope(SessionCore& s) : s_(s), was_(s._recovering) { s_._recovering = true; }

SessionCore::RecoveryScope::~RecoveryScope() { s_._recovering = was_; }

void SessionCore::_mark_home(const OcrLines& lines, std::optional<double> seen_at) {
  options._home_at = seen_at ? *seen_at : common::monotonic();
  options._home_lines = lines;
}

bool SessionCore::_home_fresh() const {
  // A cleared confirmation is stored as 0 and never counts.
  if (!options._home_at || *options._home_at <= 0.0) return false;
  const double last = ch ? ch->last_input() : 0.0;
  if (last > *options._home_at) return false;
  return common::monotonic() - *options._home_at <= HOME_FRESH_SEC;
}

std::optional<OcrLines> SessionCore::home_lines() {
  if (_home_fresh()) return options._home_lines;
  return ocr();
}

}  // namespace autopilot
