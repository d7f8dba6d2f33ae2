#pragma once
// The teleport tool: its two timings, the confirm dialog seen by the colour of
// its confirm button, and the closed-loop run that taps relocation, the
// settled advanced (or territory) button and the confirm button.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "common/geometry.h"
#include "warp_finder/fast_matcher.h"
#include "warp_finder/settings_values.h"

namespace warp_finder {

inline constexpr double DEFAULT_CONFIRM_WAIT = 0.05;
inline constexpr double DEFAULT_TIMEOUT = 3.0;
inline constexpr const char* HOTKEY = "f10";
inline constexpr common::FracPoint CONFIRM_POS{0.5, 459.0 / 743.0};
inline constexpr common::FracRegion CONFIRM_ROI{0.34, 0.592, 0.66, 0.642};
inline constexpr double CONFIRM_ORANGE_MIN = 0.45;

Settings defaults();
// A fresh, checked copy; throws ValueError or TypeError.
Settings validate(const Settings& config);
std::pair<int, int> confirm_point(const common::Rect& rect);
double confirm_orange_ratio(const cv::Mat& frame_bgr);
bool is_confirm_dialog_present(const cv::Mat& frame_bgr);

inline constexpr double STABILIZE_WAIT = 0.016;
inline constexpr double STABILIZE_TOL = 0.012;
inline constexpr double STABILIZE_MAX = 0.18;
inline constexpr double RETRY_INTERVAL = 0.18;
inline constexpr double VANISH_CONFIRM_GRACE = 0.35;

struct Grabbed {
  std::optional<cv::Mat> frame;
  std::optional<common::Rect> rect;
};

struct TeleportIo {
  std::function<Grabbed()> grab;
  std::function<bool(int x, int y, const common::Rect& rect)> click;
  // True: the run must stop. wait(0) only polls.
  std::function<bool(double seconds)> wait;
  std::function<double()> clock;  // monotonic seconds; none: the program's clock
  // kind, and the match or the point or nothing as payload
  std::function<void(const std::string& kind, const MatchResult* hit, std::optional<std::pair<int, int>> point)>
      on_event;
  std::function<void(const std::string& stage)> on_retry;
};

std::pair<int, int> _hit_point(const common::Rect& rect, int iw, int ih, const MatchResult& hit);

// "ok", "cancelled", "bad_aspect", "click_failed", "timeout_move",
// "timeout_advanced" or "timeout_confirm". A bad config throws before any grab.
std::string run(const Settings& config, const ButtonMatcher& move_matcher, const ButtonMatcher& adv_matcher,
                const TeleportIo& io);

}  // namespace warp_finder
