#pragma once
// The image monitor's watch: frames of the emulator window's screen rectangle
// (fast capture, else the slower grab) go through the trigger rule ("出现"
// fires on the first hit, "消失" once a seen button has been missing for
// gone_need frames in a row). The watch ends at its fire, at a stop, or on an
// error, which it reports instead of dying silently.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "common/clock.h"
#include "common/geometry.h"
#include "matcher/template_matcher.h"
#include "tools/target_file.h"

namespace titan_runner {
class DesktopCapture;
class ScreenGrabber;
}  // namespace titan_runner

namespace frontdesk::tools {

inline constexpr std::string_view TRIGGER_APPEAR = "出现";
inline constexpr std::string_view TRIGGER_GONE = "消失";
inline constexpr double DEFAULT_CONFIDENCE = 0.7;
inline constexpr double NO_RECT_PAUSE = 0.05;
inline constexpr double NO_FRAME_PAUSE = 0.03;

struct TriggerState {
  std::string mode = std::string(TRIGGER_APPEAR);
  int gone_need = 2;
  bool seen = false;
  int gone_count = 0;
};

// gone_frames as stored: at least 1, 2 when unreadable, reals cut toward zero.
int gone_frames_of(const TargetRecord& t);

struct WatchHit {
  int x = 0;
  int y = 0;
  std::string desc;
  double score = 0.0;
};

using MatchFn = std::function<matcher::MatchResult(const cv::Mat& frame, double min_score)>;
using LogFn = std::function<void(const std::string&)>;

// Fast capture once per run, the slower grab when it cannot be had; frames
// come back BGR.
class RunCapture {
 public:
  explicit RunCapture(const LogFn& log);
  ~RunCapture();
  RunCapture(const RunCapture&) = delete;
  RunCapture& operator=(const RunCapture&) = delete;
  cv::Mat grab(const common::Rect& r);

 private:
  std::shared_ptr<titan_runner::DesktopCapture> service_;
  std::unique_ptr<titan_runner::ScreenGrabber> fast_;
};

// One frame (BGR) through the trigger rule; the hit when the target fires.
std::optional<WatchHit> scan_frame(const cv::Mat& bgr, int left, int top, double rx, double ry, const MatchFn& match,
                                   double conf, TriggerState& state, const std::string& name, const LogFn& log);

struct WatchIo {
  // Screen rectangle of the chosen window's game picture, or none.
  std::function<std::optional<common::Rect>()> window_rect;
  std::function<double()> confidence;
  LogFn log;
  // Once per frame taken (the status bar's scan count).
  std::function<void()> count_scan;
  // True while this run is still the current one.
  std::function<bool()> current;
  // The monitor's verbose logging; none: off.
  std::function<bool()> verbose;
};

enum class WatchEnd { stopped, fired, failed };

struct WatchOutcome {
  WatchEnd end = WatchEnd::stopped;
  std::optional<WatchHit> hit;
  std::string error;  // why a failed watch ended
};

// Runs on the calling thread until the target fires, the run stops being
// current, the stop signal is set, or an error ends it.
WatchOutcome watch_loop(const MatchFn& match, TriggerState& state, const std::string& name, const WatchIo& io,
                        common::StopSignal& stop);

}  // namespace frontdesk::tools
