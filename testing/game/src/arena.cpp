// The arena: five free challenges a day from its sidebar entry (spent: the
// entry says so), its home page, the challenge list with five weaker
// opponents, the squad page, the fight (the back key pauses it, leaving it
// shows the result) and the daily challenge chest once the five are fought.

#include "game_parts.h"

namespace simgame {

namespace {

constexpr int FREE_FIGHTS = 5;
const FracPoint CHALLENGE{0.5, 0.924};
const FracPoint AUTO_TEAM{0.25, 0.938};
const FracPoint BATTLE{0.735, 0.938};
const FracPoint PAUSE_EXIT_LABEL{0.353, 0.568};
const FracPoint RESULT_DISMISS{0.4, 0.958};
const FracPoint CHEST_LABEL{0.12, 0.78};
constexpr double OPPONENT_Y[] = {0.3, 0.4, 0.5, 0.6, 0.7};
const char* const OPPONENT_POWER[] = {"85.2万", "92.7万", "63.4万", "77.0万", "58.9万"};

int fights_left(GameState& g) { return static_cast<int>(g.get("arena_left")); }

}  // namespace

void install_arena(Builder& b) {
  b.entry({.tab = "daily",
           .title = "竞技场",
           .status = [](GameState& g) -> std::string {
             const std::string n = std::to_string(fights_left(g)) + "/" + std::to_string(FREE_FIGHTS);
             return fights_left(g) > 0 ? "可挑战 " + n : "已用完 " + n;
           },
           .opens = "arena"});
  b.page("arena",
         {{"万国竞技场", {0.5, 0.05}, 24}, {"竞技积分 1250", {0.5, 0.2}}, {"挑战", {CHALLENGE.x, CHALLENGE.y}}}, {},
         Color(70, 40, 40));
  b.back("arena", "home");
  b.tap("arena", around(CHALLENGE, 0.2, 0.05), "arena:list");

  b.page(
      "arena:list",
      {{"挑战列表", {0.5, 0.05}, 24},
       {"我的实力 120.5万", {0.45, 0.8}},
       {"每日挑战", {CHEST_LABEL.x, CHEST_LABEL.y}, 16}},
      [](GameState& g, common::Frame& f) {
        for (int i = 0; i < 5; ++i) {
          testkit::text(f, "对手" + std::to_string(i + 1), {0.1, OPPONENT_Y[i]}, 16, WHITE);
          testkit::text(f, OPPONENT_POWER[i], {0.4, OPPONENT_Y[i]}, LABEL_PX, WHITE);
          testkit::fill(f, around({0.852, OPPONENT_Y[i]}, 0.14, 0.04), Color(40, 120, 220));
          testkit::text(f, "挑战", {0.852, OPPONENT_Y[i]}, 18, WHITE);
        }
        const int fought = FREE_FIGHTS - fights_left(g);
        testkit::text(f, std::to_string(fought) + "/" + std::to_string(FREE_FIGHTS), {0.12, 0.82}, 16, WHITE);
        testkit::text(f, "剩余挑战次数 " + std::to_string(fights_left(g)), {0.5, 0.88}, LABEL_PX, WHITE);
      },
      Color(70, 40, 40));
  b.back("arena:list", "arena");
  for (int i = 0; i < 5; ++i) {
    b.tap("arena:list", around({0.852, OPPONENT_Y[i]}, 0.14, 0.04), "arena:team",
          [](GameState& g) { return fights_left(g) > 0; });
    b.tap("arena:list", around({0.852, OPPONENT_Y[i]}, 0.14, 0.04), "arena:buy");
  }
  b.page("arena:buy", {{"挑战次数不足", {0.5, 0.4}, 24}, {"是否购买挑战次数", {0.5, 0.5}}, {"100钻石", {0.5, 0.6}}}, {},
         POPUP);
  b.back("arena:buy", "arena:list");
  b.page("arena:team",
         {{"小队设置", {0.5, 0.05}, 24}, {"一键上阵", {AUTO_TEAM.x, AUTO_TEAM.y}}, {"战斗", {BATTLE.x, BATTLE.y}}});
  b.back("arena:team", "arena:list");
  b.tap("arena:team", around(BATTLE, 0.2, 0.05), "arena:fight");
  b.page("arena:fight", {{"自动战斗中", {0.5, 0.1}}, {"x2", {0.9, 0.05}}}, {}, Color(40, 60, 90));
  b.back("arena:fight", "arena:pause");
  b.page("arena:pause",
         {{"暂停", {0.5, 0.3}, 24}, {"退出", {PAUSE_EXIT_LABEL.x, PAUSE_EXIT_LABEL.y}}, {"继续", {0.65, 0.568}}}, {},
         POPUP);
  b.tap("arena:pause", around({0.353, 0.498}, 0.2, 0.08), "arena:result", {}, [](GameState& g) {
    if (fights_left(g) <= 0) return;
    g.n("arena_left") -= 1;
    g.count("arena");
  });
  b.tap("arena:pause", around({0.65, 0.568}, 0.16, 0.05), "arena:fight");
  b.page("arena:result", {{"胜利", {0.5, 0.3}, 30}, {"排名 +12", {0.5, 0.45}}, {"点击任意位置继续", {0.5, 0.9}}}, {},
         POPUP);
  b.tap("arena:result", {0, 0, 1, 1}, "arena:list");

  // The daily challenge chest, full once the free fights are fought.
  b.tap(
      "arena:list", around({CHEST_LABEL.x, CHEST_LABEL.y - 0.04}, 0.12, 0.06), "arena:chest",
      [](GameState& g) { return fights_left(g) == 0 && g.get("arena_chest") > 0; },
      [](GameState& g) {
        g.n("arena_chest") = 0;
        g.count("arena_chest");
      });
  b.page("arena:chest", reward_layer("竞技场宝箱 x1"), {}, POPUP);
  b.tap("arena:chest", {0, 0, 1, 1}, "arena:list");
  b.back("arena:chest", "arena:list");
}

void reset_arena(GameState& g) {
  g.n("arena_left") = FREE_FIGHTS;
  g.n("arena_chest") = 1;
}

}  // namespace simgame
