#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "autopilot/session.h"
#include "side_chores/cave.h"
#include "side_chores/steps.h"
#include "side_chores/toolkit.h"

namespace side_chores {
namespace {

constexpr int MAX_PASSES = 7;
constexpr common::FracPoint BACK_BUTTON{0.06, 0.03};

std::optional<common::FracPoint> sweep_button(const common::OcrLines& r) {
  if (cave_hub(r)) return std::nullopt;
  if (!point(r, {"扫荡奖励"}, {0.15, 0.72, 0.75, 0.84})) return std::nullopt;
  return point(r, {"扫荡"}, {0.25, 0.9, 0.75, 0.99});
}

std::optional<common::FracPoint> loot_button(const common::OcrLines& r) {
  if (!point(r, {"扫荡奖励"}, {0.24, 0.25, 0.76, 0.45})) return std::nullopt;
  return point(r, {"领取"}, {0.25, 0.59, 0.75, 0.77});
}

bool returned(const common::OcrLines& r) {
  if (loot_button(r)) return false;
  if (cave_hub(r)) return true;
  if (!point(r, {"排行榜"}, {0.01, 0.09, 0.26, 0.18})) return false;
  return std::any_of(r.begin(), r.end(),
                     [](const common::OcrLine& l) { return 0.04 < l.x && l.x < 0.4 && l.y < 0.075; });
}

}  // namespace

common::TaskResult cave_sweep(Session& s) {
  const auto hub = [](const common::OcrLines& r) { return cave_hub(r).has_value(); };
  if (!s._click_town_entry({"地心探险"}, {"可扫荡"})) {
    const bool home = s.back_home();
    // A pause or a stop cut the entry's tap short: the sweep is not done, and
    // the sidebar was never read wrong.
    return {home && s.alive(), "地心探险：侧栏未确认可扫荡入口，跳过"};
  }
  std::vector<common::FracPoint> visited;
  const auto unvisited = [&] {
    std::vector<common::FracPoint> out;
    for (const auto& p : cave_badges(visual(s))) {
      if (std::none_of(visited.begin(), visited.end(), [&](const auto& v) { return cave_same_badge(p, v); }))
        out.push_back(p);
    }
    return out;
  };
  const auto count = [&] { return std::to_string(visited.size()); };
  for (int pass = 0; pass < MAX_PASSES; ++pass) {
    if (!read_until(s, hub) || !visual(s)) break;
    auto badges = unvisited();
    if (badges.empty()) {
      if (!s.sleep(0.45) || !read_until(s, hub) || !visual(s)) break;
      badges = unvisited();
    }
    if (badges.empty()) {
      if (visited.empty()) {
        s.back_home();
        return {false, "地心探险：侧栏显示可扫荡，但总览未识别到感叹号"};
      }
      return {s.back_home(), "地心探险：已领取 " + count() + " 个扫荡奖励，无其他感叹号"};
    }
    const common::FracPoint pos = badges.front();
    if (!tap(s, pos)) break;
    auto rows = read_until(s, [](const common::OcrLines& r) { return sweep_button(r).has_value(); });
    if (!rows || !tap(s, sweep_button(*rows))) break;
    rows = read_until(s, [](const common::OcrLines& r) { return loot_button(r).has_value(); });
    if (!rows || !tap(s, loot_button(*rows))) break;
    rows = read_until(s, returned);
    if (!rows) break;
    if (!cave_hub(*rows) && !tap(s, BACK_BUTTON)) break;
    if (!read_until(s, hub)) break;
    const auto after = cave_badges(visual(s));
    if (std::any_of(after.begin(), after.end(), [&](const auto& p) { return cave_same_badge(p, pos); })) {
      s.log("地心探险：领取后同一感叹号仍在，不重复扫荡");
    }
    visited.push_back(pos);
    s.log("地心探险：已领取第 " + count() + " 个扫荡奖励");
  }
  s.back_home();
  return {false, "地心探险：已确认 " + count() + " 个扫荡奖励，后续画面未确认，停止本轮"};
}

}  // namespace side_chores
