// The war academy's deep-exploration page: its green claim buttons, then the
// rewards of the progress ticks reached.

#include <algorithm>
#include <string>

#include "autopilot/feature_pages_town.h"
#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/text.h"

namespace borough_chores {
namespace {

constexpr FracPoint TOP_BLANK{0.5, 0.035};

}  // namespace

std::vector<FracPoint> BoroughChoresMixin::_explore_claim_buttons(const autopilot::OcrRows& rows) {
  std::vector<FracPoint> out;
  // The whole text must be the word: a yellow "继续领取" never qualifies.
  for (const auto& r : rows)
    if (common::remove_spaces(r.text) == "领取" && r.y >= 0.5 && r.y <= 0.97 && r.x >= 0.6) out.push_back({r.x, r.y});
  std::sort(out.begin(), out.end(),
            [](const FracPoint& a, const FracPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return out;
}

BoroughChoresMixin::ExploreClaims BoroughChoresMixin::_claim_deep_explore() {
  ExploreClaims out;
  auto stopped = [&out] {
    out.stopped = true;
    return out;
  };
  auto claim = [&](FracPoint p) {
    if (!_tap_wait(p, 1.5)) return false;
    ++out.claimed;
    (void)_tap_wait(TOP_BLANK, 0.8);
    return true;
  };
  int idle_screens = 0;
  for (int pass = 0; pass < 8; ++pass) {
    const auto lines = ocr();
    if (!lines || !alive()) return stopped();
    const auto buttons = _explore_claim_buttons(autopilot::_as_rows(*lines));
    if (!buttons.empty()) {
      idle_screens = 0;
      if (!claim(buttons.front())) return stopped();
      continue;
    }
    if (++idle_screens >= 2) break;
    if (!ch->swipe({0.5, 0.88}, {0.5, 0.55}, 1.0, 20) || !settle(1.2)) return stopped();
  }
  (void)ch->swipe({0.5, 0.55}, {0.5, 0.92}, 1.0, 20);
  if (!settle(1.2)) return stopped();
  (void)ocr();
  std::optional<int> progress;
  std::vector<FracPoint> points;
  if (_last_frame) {
    progress = autopilot::academy_progress(*_last_frame);
    points = autopilot::academy_claimable_ticks(*_last_frame, progress);
  }
  log("战争学院：探秘进度 " + (progress ? std::to_string(*progress) : std::string("None")) + "，待领进度奖励 " +
      std::to_string(points.size()) + " 个");
  for (const auto& p : points)
    if (!claim(p)) return stopped();
  return out;
}

}  // namespace borough_chores
