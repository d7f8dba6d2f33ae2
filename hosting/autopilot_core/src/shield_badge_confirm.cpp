// Making sure an attack is on its way before the shield flow taps anything,
// and waiting for the intel list to come back.

#include "autopilot/attack_pages.h"
#include "autopilot/session.h"
#include "common/clock.h"

namespace autopilot {

std::optional<BadgeReading> SessionCore::_confirm_badge(int frames) {
  std::optional<common::FracPoint> tower;
  for (int attempt = 0; attempt < frames; ++attempt) {
    if (!alive()) return std::nullopt;
    const auto frame = ch->grab();
    if (frame && common::is_frame(*frame)) {
      if (red_alert_seen(*frame)) result.shield_glow = true;
      if (const auto found = _find_tower(*frame)) {
        tower = common::FracPoint{found->x, found->y};
        if (auto badge = incoming_badge(*frame, ocr().value_or(OcrLines{}))) return badge;
      }
    }
    if (attempt == 0) {
      // The badge sits on the home screen; a sidebar or popup may hide it.
      options._home_at = 0.0;
      if (!back_home()) return std::nullopt;
    } else if (!sleep(0.25)) {
      return std::nullopt;
    }
  }
  if (result.shield_glow && tower) return BadgeReading{tower->x, tower->y, 0};
  return std::nullopt;
}

bool SessionCore::_wait_junqing_list(double timeout) {
  const double interval = _urgent_mode ? 0.18 : 0.35;
  const double deadline = common::monotonic() + timeout;
  while (alive() && common::monotonic() < deadline) {
    if (is_intel_list(ocr().value_or(OcrLines{}))) return true;
    if (!sleep(interval)) return false;
  }
  return false;
}

}  // namespace autopilot
