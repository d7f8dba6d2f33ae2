#pragma once
// The frost-burn acceleration: settings with the migration of old defaults,
// the occupation matcher, the frost march page and queue-row checks, the
// closed loop from occupation to tier-two taps and the fixed-order run.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "common/geometry.h"
#include "sortie_rush/pages.h"
#include "warp_finder/fast_matcher.h"
#include "warp_finder/settings_values.h"

namespace rime_rush {

using warp_finder::Settings;
using warp_finder::TypeError;
using warp_finder::ValueError;
using Frame = std::optional<cv::Mat>;

inline constexpr std::pair<double, double> REFERENCE_SIZE{592, 1067};
inline constexpr double CONFIDENCE_MIN = 0.84;
inline constexpr const char* HOTKEY = "f9";
inline constexpr common::FracPoint CONFIRM_POS{0.5067567567567568, 0.6158878504672897};
inline constexpr common::FracPoint MARCH_POS{0.5068, 0.9456};
inline constexpr double QUEUE_X = 0.311;
inline constexpr double QUEUE_Y0 = 0.215;
inline constexpr double QUEUE_DY = 0.04745;
inline constexpr common::FracPoint TIER2_POS{0.8192567567567568, 0.9287722586691659};
inline constexpr double RETRY_INTERVAL = 0.16;
inline constexpr double QUEUE_READY_WAIT = 0.35;
inline constexpr double OPEN_TIMEOUT = 2.5;
inline constexpr int DEFAULT_COUNT = 12;
inline constexpr double DEFAULT_INTERVAL = 0.06;

struct Step {
  const char* key;
  const char* label;
  double x, y;
  double wait;
};
inline constexpr std::array<Step, 4> STEPS{{{"confirm", "确认", 0.5067567567567568, 0.6158878504672897, 0.03},
                                            {"march", "出征", 0.5068, 0.9456, 0.03},
                                            {"queue", "队列加速", QUEUE_X, QUEUE_Y0, 0.05},
                                            {"tier2", "二阶加速", 0.8192567567567568, 0.9287722586691659, 0.11}}};

Settings defaults();
Settings validate(const Settings& config);

class OccupationMatcher : public warp_finder::FastButtonMatcher {
 public:
  static constexpr int MAX_SIDE = 640;
  explicit OccupationMatcher(std::string path);
};

bool is_frost_confirm_dialog(const Frame& frame);
bool is_frost_march_page(const Frame& frame, bool allow_dim = false);
std::optional<common::FracPoint> detect_march_button(const Frame& frame, bool allow_dim = true);

common::FracPoint frost_queue_pos(double row);
bool has_frost_queue_row(const Frame& frame, double row);

struct LoopIo {
  std::function<Frame()> grab;
  std::function<bool(double x, double y)> click_frac;
  std::function<bool(double seconds)> wait;
  std::function<void(const std::string& name)> key;
  std::function<void(const std::string& text)> log;
  // stage and, where it has one, the point (or the row as x) of the event
  std::function<void(const std::string& stage, std::optional<common::FracPoint> payload)> on_event;
  std::function<void(const std::string& stage)> on_retry;
  std::function<double()> clock;  // empty: the program's monotonic clock
};

bool run_closed_loop(const Settings& config, common::FracPoint hit_frac, const LoopIo& io,
                     const warp_finder::ButtonMatcher* occ_matcher = nullptr,
                     std::optional<double> open_timeout = std::nullopt);

// The open-loop form in screen pixels; nothing in the program calls it.
bool run(const Settings& config, std::pair<int, int> claim, const common::Rect& rect,
         const std::function<bool(int x, int y)>& click, const std::function<bool(double seconds)>& wait);

}  // namespace rime_rush
