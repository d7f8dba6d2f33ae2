#pragma once
// The image monitor's watch: frames from the emulator's background channel
// when the run has one, else of the window's screen rectangle (fast capture,
// else the slower grab), go through the trigger rule ("出现" fires on the
// first hit, "消失" once a seen button has been missing for gone_need frames
// in a row). The watch ends at its fire, at a stop, or on an error, which it
// reports instead of dying silently.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "common/clock.h"
#include "common/geometry.h"
#include "tools/image_matcher.h"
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
// Background points are in units of the whole game picture.
inline constexpr double BG_UNIT = 10000.0;
inline constexpr common::Rect BG_REGION{0, 0, 10000, 10000};
// Widest background frame the fast matchers are given.
inline constexpr int BG_FAST_WIDTH = 540;

enum class BackgroundFrame { fast, raw, game_area };

struct TriggerState {
  std::string mode = std::string(TRIGGER_APPEAR);
  int gone_need = 2;
  bool seen = false;
  int gone_count = 0;
  // The frame-size warning was said and no supported frame came since.
  bool viewport_warned = false;
};

// gone_frames as stored: at least 1, 2 when unreadable, reals cut toward zero.
int gone_frames_of(const TargetRecord& t);

struct WatchHit {
  int x = 0;
  int y = 0;
  std::string desc;
  double score = 0.0;
  // The game picture in the units of x and y, for the kinds that need it.
  std::optional<common::Rect> viewport;
  // Set for a hit on a background frame: where, as fractions of the picture.
  std::optional<common::FracPoint> hit_frac;
};

using LogFn = std::function<void(const std::string&)>;

// Fast capture once per run, the slower grab when it cannot be had; frames
// come back BGR.
class RunCapture {
 public:
  // With `fall_back` false a fast capture that cannot be opened is the
  // caller's error instead of a switch to the ordinary capture.
  explicit RunCapture(const LogFn& log, bool fall_back = true);
  ~RunCapture();
  RunCapture(const RunCapture&) = delete;
  RunCapture& operator=(const RunCapture&) = delete;
  cv::Mat grab(const common::Rect& r);

 private:
  std::shared_ptr<titan_runner::DesktopCapture> service_;
  std::unique_ptr<titan_runner::ScreenGrabber> fast_;
};

// One frame as the loop took it.
struct ScanFrame {
  cv::Mat bgr;
  int left = 0;  // screen position of the frame; 0, 0 for a background frame
  int top = 0;
  double rx = 1.0;  // screen pixels per frame pixel
  double ry = 1.0;
  // The game picture the frame shows, for matchers that search all of it.
  std::optional<common::Rect> viewport;
  bool background = false;
};

// What a hit on a screen capture of the game picture checks before it fires.
struct ScanChecks {
  std::function<bool()> focused;
  std::function<std::optional<common::Rect>()> game_rect;
};

// The score a hit needs: the built-in buttons keep their own floor.
double scan_threshold(std::string_view kind, double conf);

// One frame through the trigger rule; the hit when the target fires.
std::optional<WatchHit> scan_frame(const ScanFrame& f, const ImageMatcher& m, std::string_view kind, double conf,
                                   TriggerState& state, const std::string& name, const ScanChecks& checks,
                                   const LogFn& log);

struct WatchIo {
  // Screen rectangles of the chosen window and of its game picture, or none.
  std::function<std::optional<common::Rect>()> window_rect;
  std::function<std::optional<common::Rect>()> game_rect;
  std::function<bool()> focused;
  // The run's background channel: a frame at most BG_FAST_WIDTH wide, one at
  // the device's size, or the channel's picture at the game area's size;
  // none: the run has no channel.
  std::function<std::optional<cv::Mat>(BackgroundFrame kind)> background;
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
WatchOutcome watch_loop(const ImageMatcher& m, std::string_view kind, TriggerState& state, const std::string& name,
                        const WatchIo& io, common::StopSignal& stop);

}  // namespace frontdesk::tools
