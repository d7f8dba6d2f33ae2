// Readers of the hero recruit page: the free single-recruit buttons and the
// countdowns to the next free recruit; and the sidebar's word on the recruits.

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/clock.h"
#include "common/text.h"
#include "common/countdown.h"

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

// Local "%H:%M" of a due time.
using common::clock_text;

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
      if (const auto sec = common::_queue_seconds(r.text)) timers[w.name] = common::now() + *sec;
    }
  }
  if (timers.empty() || !on_progress) return;
  on_progress(nlohmann::json{{"recruit_timers", timers}});
}

common::TaskResult BoroughChoresMixin::_recruit_check_sidebar(int count) {
  if (!back_home()) return {false, "免费招募后未回到主界面"};
  const auto town = _read_and_report_queues().first;
  // Kept in the order names were first entered; a later due time replaces.
  std::vector<std::pair<std::string, double>> timers;
  std::vector<std::string> still_free;
  for (const auto& item : town) {
    const std::string title = item.group + item.name;
    if (!common::contains_any(title, {"高级招募", "史诗招募", "英雄招募"})) continue;
    const std::string status = common::remove_spaces(item.status);
    std::string name = title;
    if (common::contains(title, "高级招募"))
      name = "高级招募";
    else if (common::contains(title, "史诗招募"))
      name = "史诗招募";
    const auto sec = common::_queue_seconds(status);
    if (sec && *sec > 0) {
      const double due = common::now() + static_cast<double>(*sec);
      auto it = std::find_if(timers.begin(), timers.end(), [&](const auto& t) { return t.first == name; });
      if (it != timers.end())
        it->second = due;
      else
        timers.emplace_back(name, due);
    } else if (common::contains(status, "免费")) {
      still_free.push_back(name);
    }
  }
  if (!timers.empty() && on_progress) {
    nlohmann::json report = nlohmann::json::object();
    for (const auto& [name, due] : timers) report[name] = due;
    on_progress(nlohmann::json{{"recruit_timers", report}});
  }
  (void)back_home();
  if (!still_free.empty())
    return {false, "免费招募点了 " + std::to_string(count) + " 次，侧栏仍显示免费：" + common::join(still_free, "、")};
  std::string alarms;
  for (const auto& [name, due] : timers) alarms += (alarms.empty() ? "；闹钟：" : "、") + name + " " + clock_text(due);
  return {true, "免费招募完成，共 " + std::to_string(count) + " 次；不使用钥匙或钻石" + alarms};
}

}  // namespace borough_chores
