// Claims of the daily tab that open pages of their own: the free hero
// recruits (the upper one every 8 hours, the lower one once a day; the
// recruit is the first entry of the tab), the
// cave's sweep rewards behind their yellow badges, and the explore income
// (full after 9 hours; from the sidebar or the bottom explore tab).

#include <algorithm>

#include "common/clock.h"
#include "testing/game/game_art.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr double UPPER_EVERY = 8 * 3600;
constexpr double LOWER_EVERY = 24 * 3600;
constexpr double EXPLORE_FULL = 9 * 3600;
const FracPoint UPPER_FREE{0.25, 0.665};
const FracPoint LOWER_FREE{0.25, 0.94};
constexpr int CAVE_STAGES = 2;
const FracPoint CAVE_BADGES[CAVE_STAGES] = {{0.3, 0.45}, {0.62, 0.66}};

bool upper_free(GameState& g) { return common::now() >= g.get("recruit_upper_at"); }
bool lower_free(GameState& g) { return common::now() >= g.get("recruit_lower_at"); }

std::string cave_key(int i) { return "cave_" + std::to_string(i); }

bool explore_full(GameState& g) { return common::now() >= g.get("explore_full_at"); }

}  // namespace

void install_recruit(Builder& b) {
  b.entry({.tab = "daily",
           .title = "英雄招募",
           .status = [](GameState& g) -> std::string {
             if (upper_free(g) || lower_free(g)) return "免费";
             return cooldown_text(std::min(g.get("recruit_upper_at"), g.get("recruit_lower_at")));
           },
           .opens = "recruit"});
  b.page("recruit", {{"英雄招募", {0.5, 0.05}, 24}, {"高级招募", {0.5, 0.42}, 24}, {"史诗招募", {0.5, 0.76}, 24}},
         [](GameState& g, common::Frame& f) {
           const auto section = [&](bool free, double at, double label_y, FracPoint button) {
             testkit::text(f, "招募1次", {button.x, label_y}, 18, WHITE);
             if (free) {
               testkit::fill(f, around(button, 0.16, 0.032), Color(60, 170, 60));
               testkit::text(f, "免费", button, 18, WHITE);
             } else {
               testkit::text(f, "钥匙x1", button, 18, GREY);
               testkit::text(f, cooldown_text(at), {0.5, label_y - 0.035}, 18, Color(120, 230, 255));
             }
             testkit::text(f, "招募10次", {0.72, button.y}, 18, WHITE);
           };
           section(upper_free(g), g.get("recruit_upper_at"), 0.628, UPPER_FREE);
           section(lower_free(g), g.get("recruit_lower_at"), 0.905, LOWER_FREE);
         });
  b.back("recruit", "home");
  b.tap("recruit", around(UPPER_FREE, 0.16, 0.032), "recruit:skip", upper_free,
        [](GameState& g) { g.n("recruit_upper_at") = common::now() + UPPER_EVERY; });
  b.tap("recruit", around(LOWER_FREE, 0.16, 0.032), "recruit:skip", lower_free,
        [](GameState& g) { g.n("recruit_lower_at") = common::now() + LOWER_EVERY; });
  b.page("recruit:skip", {{"跳过", {0.88, 0.06}}}, {}, Color(90, 60, 110));
  b.tap("recruit:skip", around({0.88, 0.06}, 0.12, 0.04), "recruit:hero");
  b.page("recruit:hero", {{"获得英雄", {0.5, 0.3}, 24}, {"冰原猎手", {0.5, 0.45}}, {"确定", {0.5, 0.8}}}, {}, POPUP);
  b.entered("recruit:hero", [](GameState& g) { g.count("recruit"); });
  b.tap("recruit:hero", around({0.5, 0.8}, 0.2, 0.05), "recruit");
  b.back("recruit:hero", "recruit");
}

void install_cave(Builder& b) {
  b.entry({.tab = "daily",
           .title = "地心探险",
           .status = [](GameState& g) -> std::string {
             for (int i = 0; i < CAVE_STAGES; ++i)
               if (g.get(cave_key(i)) > 0) return "可扫荡";
             return "已完成";
           },
           .opens = "cave"});
  b.page(
      "cave", {{"地心探险", {0.24, 0.04}, 24}},
      [](GameState& g, common::Frame& f) {
        for (int i = 0; i < CAVE_STAGES; ++i) {
          const FracPoint at = CAVE_BADGES[i];
          testkit::fill(f, around({at.x, at.y + 0.05}, 0.2, 0.06), Color(90, 70, 60));
          testkit::text(f, "第" + std::to_string(i + 3) + "关", {at.x, at.y + 0.05}, 18, WHITE);
          if (g.get(cave_key(i)) > 0) paint_icon(f, Icon::CaveBadge, at);
        }
      },
      Color(50, 40, 70));
  b.back("cave", "home");
  for (int i = 0; i < CAVE_STAGES; ++i) {
    const std::string stage = "cave:stage:" + std::to_string(i);
    const std::string loot = "cave:loot:" + std::to_string(i);
    const std::string key = cave_key(i);
    b.tap("cave", around(CAVE_BADGES[i], 0.08, 0.045), stage, [key](GameState& g) { return g.get(key) > 0; });
    b.page(
        stage,
        {{"第" + std::to_string(i + 3) + "关", {0.2, 0.04}}, {"排行榜", {0.13, 0.13}}, {"扫荡奖励", {0.45, 0.78}}},
        [key](GameState& g, common::Frame& f) {
          if (g.get(key) > 0) {
            testkit::fill(f, around({0.5, 0.94}, 0.24, 0.045), Color(60, 170, 60));
            testkit::text(f, "扫荡", {0.5, 0.94}, LABEL_PX, WHITE);
          } else {
            testkit::text(f, "已扫荡", {0.5, 0.94}, LABEL_PX, GREY);
          }
        },
        Color(50, 40, 70));
    b.tap(stage, around({0.06, 0.03}, 0.1, 0.05), "cave");
    b.back(stage, "cave");
    b.tap(stage, around({0.5, 0.94}, 0.24, 0.045), loot, [key](GameState& g) { return g.get(key) > 0; });
    b.page(loot, {{"扫荡奖励", {0.5, 0.35}, 24}, {"矿石 x30", {0.5, 0.5}}, {"领取", {0.5, 0.68}}}, {}, POPUP);
    // The sweep's reward is taken whether the popup is closed by its button
    // or by the back key.
    const auto take = [key](GameState& g) {
      if (g.get(key) <= 0) return;
      g.n(key) = 0;
      g.count("cave");
    };
    b.tap(loot, around({0.5, 0.68}, 0.2, 0.05), stage, {}, take);
    b.back(loot, stage, {}, take);
  }
}

void install_explore(Builder& b) {
  b.entry({.tab = "daily",
           .title = "探险挂机收益",
           .status = [](GameState& g) -> std::string {
             return explore_full(g) ? "已达上限" : "未满 " + cooldown_text(g.get("explore_full_at"));
           },
           .opens = "explore:idle"});
  // The idle income, from the sidebar or from the explore page's claim.
  b.page(
      "explore:idle", {{"挂机收益", {0.5, 0.25}, 24}, {"领取", {0.5, 0.72}}},
      [](GameState& g, common::Frame& f) {
        testkit::text(f, explore_full(g) ? "已达上限 9小时" : "已累计", {0.5, 0.4}, LABEL_PX, WHITE);
      },
      POPUP);
  b.back("explore:idle", "home");
  b.tap("explore:idle", around({0.5, 0.72}, 0.2, 0.05), "explore:reward", {}, [](GameState& g) {
    g.n("explore_full_at") = common::now() + EXPLORE_FULL;
    g.count("explore");
  });
  b.page("explore:reward", reward_layer("挂机收益 经验 x900"), {}, POPUP);
  b.tap("explore:reward", {0, 0, 1, 1}, "home");
  b.back("explore:reward", "home");
  b.page("explore",
         {{"探险", {0.2, 0.05}, 24}, {"第12章", {0.5, 0.3}}, {"领取", {0.864, 0.677}}, {"战斗", {0.5, 0.9}}});
  b.back("explore", "home");
  b.tap("explore", around({0.055, 0.031}, 0.1, 0.05), "home");
  b.tap("explore", around({0.864, 0.677}, 0.14, 0.05), "explore:idle");
  for (const auto& main : b.main_screens)
    if (main != "map") b.tap(main, around({0.105, 0.955}, 0.1, 0.05), "explore");
}

void reset_daily_claims(GameState& g, bool first) {
  for (int i = 0; i < CAVE_STAGES; ++i) g.n(cave_key(i)) = 1;
  if (first) {
    g.n("recruit_upper_at") = 0;
    g.n("recruit_lower_at") = 0;
    g.n("explore_full_at") = 0;
  }
}

}  // namespace simgame
