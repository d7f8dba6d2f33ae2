// Readers of the hero recruit page: the free single-recruit buttons and the
// countdowns to the next free recruit.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/clock.h"
#include "common/text.h"
#include "scout_chores/queue_seconds.h"

namespace borough_chores {

namespace {

struct Band {
  double from;
  double to;
};
constexpr Band FREE_BANDS[] = {{0.63, 0.69}, {0.91, 0.97}};
struct TimerWindow {
  const char* name;
  double from;
  double to;
};
constexpr TimerWindow TIMER_WINDOWS[] = {{"高级招募", 0.59, 0.635}, {"史诗招募", 0.87, 0.915}};

}  // namespace

std::vector<FracPoint> BoroughChoresMixin::_free_recruit_buttons(const OcrLines& lines) {
  std::vector<FracPoint> out;
  if (autopilot::classify(lines) != "recruit") return out;
  const auto rows = autopilot::_as_rows(lines);
  for (const auto& band : FREE_BANDS) {
    std::vector<FracPoint> candidates;
    bool label = false;
    for (const auto& r : rows) {
      const std::string key = common::remove_spaces(r.text);
      if (r.x < 0.07 || r.x > 0.46) continue;
      if ((key == "免费" || key == "招募1次免费") && r.y >= band.from && r.y <= band.to)
        candidates.push_back({r.x, r.y});
      // The label may stand just above its button, never below it.
      if (common::contains(key, "招募1次") && r.y >= band.from - 0.035 && r.y <= band.to) label = true;
    }
    // Two free rows in one band: which one is the single recruit is unknown.
    if (candidates.size() == 1 && label) out.push_back(candidates.front());
  }
  return out;
}

void BoroughChoresMixin::_read_recruit_timers(const OcrLines& lines) {
  if (autopilot::classify(lines) != "recruit") return;
  nlohmann::json timers = nlohmann::json::object();
  const auto rows = autopilot::_as_rows(lines);
  for (const auto& w : TIMER_WINDOWS) {
    for (const auto& r : rows) {
      if (r.x < 0.05 || r.x > 0.65 || r.y < w.from || r.y > w.to) continue;
      if (const auto sec = scout_chores::_queue_seconds(r.text)) timers[w.name] = common::now() + *sec;
    }
  }
  if (timers.empty() || !on_progress) return;
  on_progress(nlohmann::json{{"recruit_timers", timers}});
}

}  // namespace borough_chores
