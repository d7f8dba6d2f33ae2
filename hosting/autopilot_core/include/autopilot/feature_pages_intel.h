#pragma once
// Readers of the lord stamina popup and the one-tap intel bar.

#include <optional>
#include <string_view>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace autopilot {

// Stamina at which work stopped for lack of stamina resumes.
inline constexpr int STAMINA_RESUME = 30;
// Lowest home-screen stamina accepted without a wait; also the margin added to
// a popup reading to form the resume target.
inline constexpr int STAMINA_MIN = 10;
inline constexpr int STAMINA_REGEN_PER_HOUR = 12;
// Close button of the stamina popup, top right.
inline constexpr common::FracPoint STAMINA_CLOSE{0.92, 0.105};

struct StaminaPopup {
  bool open = false;
  std::optional<int> stamina;                    // N of the bar N/200
  std::optional<long long> treat_seconds;        // the feast's countdown
  std::optional<common::FracPoint> treat_claim;  // the feast's "领取"
  bool operator==(const StaminaPopup&) const = default;
};

StaminaPopup parse_stamina_popup(const common::OcrLines& lines);

// Seconds to wait for stamina: the feast countdown when one above 0 was read,
// else until the next feast at 12:00 or 19:00 local time after `now` (none:
// the clock). The stamina reading does not change the result.
long long stamina_wait_seconds(std::optional<int> stamina, std::optional<double> treat_seconds,
                               std::optional<double> now = std::nullopt);

struct IntelQuickBar {
  common::FracPoint exec_pos;       // tap point of "全部执行"
  common::FracPoint exec_text_pos;  // its label as read
  std::optional<long long> exec_count;
  bool exec_lit = false;
  std::optional<int> stamina_cost;
  std::optional<common::FracPoint> claim_pos;  // "一键领取", also its tap point
  std::optional<long long> claim_count;
  bool claim_lit = false;
  bool operator==(const IntelQuickBar&) const = default;
};

// The count in brackets behind a control's label ("全部执行(3)"), letters
// that OCR reads for a zero counted as 0; none without a count.
std::optional<long long> _parse_paren_count(std::string_view text);

// The bar of the newer intel map layout; none when no "全部执行" stands in the
// bar area (the older layout). With a frame the lit states come from colour
// tests, without one (empty) from the counts.
std::optional<IntelQuickBar> parse_intel_quick_bar(const common::OcrLines& lines,
                                                   const common::Frame& frame = common::Frame());

}  // namespace autopilot
