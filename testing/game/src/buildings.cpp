// The town's buildings the navigator walks to from the anchor camp: the
// crystal lab (a few refines a day), the war academy (its research page and
// the deep exploration's claims), the infirmary (the war call's loyalty
// token beside it), and the warehouse with the feast's stamina cans after
// 12:00 and 19:00 and, while the warehouse supply waits, its chest.

#include <array>

#include "common/clock.h"
#include "testing/game/game_art.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr int LAB_REFINES = 3;
constexpr int FEAST_CANS = 2;
const FracPoint LAB_BUTTON{0.5, 0.91};
const FracPoint LOYALTY_AT{0.25, 0.4};
const FracPoint FEAST_CHEST_AT{0.38, 0.34};
const FracPoint FEAST_CAN_AT[FEAST_CANS] = {{0.5, 0.37}, {0.62, 0.22}};
const FracPoint COMMISSION{0.89, 0.222};

FracPoint building_at(const char* key) {
  for (const auto& b : BUILDINGS)
    if (std::string(b.key) == key) return b.at;
  return {0.5, 0.5};
}

bool anchor_view(GameState& g) { return g.texts["camera"] == "camp:盾兵"; }

}  // namespace

void install_buildings(Builder& b) {
  // The crystal lab.
  b.tap("home", around(building_at("炼晶实验室"), 0.12, 0.06), "lab");
  b.page("lab", {{"炼晶实验室", {0.5, 0.08}, 24}, {"今日剩余", {0.5, 0.8}}, {"提炼", {LAB_BUTTON.x, LAB_BUTTON.y}}},
         [](GameState& g, common::Frame& f) {
           std::string left(1, 'x');
           left += std::to_string(static_cast<int>(g.get("lab_left")));
           testkit::text(f, left, {0.51, 0.855}, LABEL_PX, WHITE);
         });
  b.back("lab", "home");
  b.tap(
      "lab", around(LAB_BUTTON, 0.2, 0.05), "lab:result", [](GameState& g) { return g.get("lab_left") > 0; },
      [](GameState& g) {
        g.n("lab_left") -= 1;
        g.count("lab");
      });
  b.page("lab:result", {{"提炼结果", {0.5, 0.3}, 24}, {"火晶 x5", {0.5, 0.45}}, {"确定", {0.5, 0.78}}}, {}, POPUP);
  b.tap("lab:result", around({0.5, 0.78}, 0.2, 0.05), "lab");
  b.back("lab:result", "lab");

  // The war academy: its research page, the commission's deep exploration.
  b.tap("home", around(building_at("战争学院"), 0.12, 0.06), "academy");
  b.page("academy", {{"战争学院", {0.5, 0.08}, 24}, {"火晶科技", {0.5, 0.7}}, {"学院研究", {0.5, 0.8}}});
  b.back("academy", "home");
  b.tap("academy", around({0.5, 0.7}, 0.2, 0.05), "academy:research");
  b.page("academy:research",
         {{"战争学院研究", {0.4, 0.05}, 24}, {"兑换", {0.89, 0.15}, 16}, {"委托", {0.89, 0.26}, 16}},
         [](GameState&, common::Frame& f) {
           testkit::fill(f, around({0.89, 0.105}, 0.08, 0.05), Color(90, 140, 200));
           testkit::fill(f, around(COMMISSION, 0.08, 0.05), Color(90, 200, 140));
         });
  b.back("academy:research", "home");
  b.tap("academy:research", around(COMMISSION, 0.1, 0.06), "academy:explore");
  b.page("academy:explore", {{"深度探秘", {0.4, 0.05}, 24}}, [](GameState& g, common::Frame& f) {
    for (int i = 0; i < 2; ++i) {
      const double y = 0.6 + 0.12 * i;
      testkit::text(f, "火晶探秘任务" + std::to_string(i + 1), {0.35, y}, LABEL_PX, WHITE);
      const bool waiting = i < g.get("academy_claims");
      testkit::text(f, waiting ? "领取" : "进行中", {0.8, y}, LABEL_PX, waiting ? WHITE : GREY);
    }
  });
  b.back("academy:explore", "academy:research");
  b.tap("academy:explore", around({0.06, 0.035}, 0.1, 0.05), "academy:research");
  b.taps("academy:explore", [](GameState& g, FracPoint p) {
    if (p.x < 0.7 || p.y < 0.55 || g.get("academy_claims") <= 0) return;
    const int row = p.y < 0.66 ? 0 : 1;
    if (row >= g.get("academy_claims")) return;
    g.n("academy_claims") -= 1;
    g.count("academy");
  });

  // The infirmary and the loyalty token by it.
  b.tap("home", around(building_at("军医所"), 0.12, 0.06), "infirmary");
  b.page("infirmary", {{"军医所", {0.5, 0.08}, 24}, {"伤兵 0", {0.5, 0.4}}});
  b.back("infirmary", "home", {});
  b.entered("infirmary", [](GameState& g) { g.texts["camera"] = "infirmary"; });
  b.tap(
      "home", around(LOYALTY_AT, 0.12, 0.07), "home",
      [](GameState& g) { return g.texts["camera"] == "infirmary" && g.get("loyalty") > 0; },
      [](GameState& g) {
        g.n("loyalty") = 0;
        g.count("call_loyalty");
      });

  // The feast at the warehouse, seen from the anchor camp.
  b.entry({.tab = "daily", .title = "丰盛的招待", .status = [](GameState& g) -> std::string {
             return g.get("feast_cans") > 0 ? "可领取" : cooldown_text(next_hour({12, 19}));
           }});
  b.tap(
      "home", around(FEAST_CHEST_AT, 0.1, 0.06), "feast:chest",
      [](GameState& g) { return anchor_view(g) && supply_ready(g); }, claim_supply);
  b.page("feast:chest", reward_layer("仓库补给 x1"), {}, POPUP);
  b.tap("feast:chest", {0, 0, 1, 1}, "home");
  b.back("feast:chest", "home");
  for (int i = 0; i < FEAST_CANS; ++i)
    b.tap("home", around(FEAST_CAN_AT[i], 0.1, 0.06), "feast:popup",
          [i](GameState& g) { return anchor_view(g) && g.get("feast_cans") > i; });
  b.page("feast:popup", {{"体力补给", {0.5, 0.3}, 24}, {"丰盛的招待", {0.5, 0.6}}, {"领取", {0.5, 0.75}}}, {}, POPUP);
  b.tap("feast:popup", around({0.5, 0.75}, 0.2, 0.05), "feast:reward", {}, [](GameState& g) {
    if (g.get("feast_cans") <= 0) return;
    g.n("feast_cans") -= 1;
    g.count("feast");
  });
  b.back("feast:popup", "home");
  b.page("feast:reward", reward_layer("体力 +40"), {}, POPUP);
  b.tap("feast:reward", {0, 0, 1, 1}, "home");
  b.back("feast:reward", "home");
}

void paint_buildings(GameState& g, common::Frame& f) {
  if (g.texts["camera"] == "infirmary" && g.get("loyalty") > 0) paint_icon(f, Icon::WarCall, LOYALTY_AT);
  if (!anchor_view(g)) return;
  if (supply_ready(g)) paint_icon(f, Icon::SupplyChest, FEAST_CHEST_AT);
  for (int i = 0; i < FEAST_CANS; ++i)
    if (g.get("feast_cans") > i) paint_icon(f, Icon::SupplyCan, FEAST_CAN_AT[i]);
}

void reset_buildings(GameState& g) {
  g.n("lab_left") = LAB_REFINES;
  g.n("academy_claims") = 2;
  g.n("loyalty") = 1;
}

void reset_feast(GameState& g) { g.n("feast_cans") = FEAST_CANS; }

}  // namespace simgame
