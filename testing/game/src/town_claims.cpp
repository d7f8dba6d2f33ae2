// Claims in the town reached from the daily tab: the warehouse supply (a
// few a day, hours apart, now and then a stamina can over the warehouse
// after it), the life tree (full, collected, full again hours later) and the
// dawn return gift (once a day).

#include <fmt/format.h>

#include "common/clock.h"
#include "testing/game/game_art.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr int SUPPLIES_A_DAY = 2;
constexpr double SUPPLY_COOLDOWN = 2 * 3600;
constexpr double TREE_REFILL = 5 * 3600;
const FracRegion TOWN_CENTER = around({0.5, 0.43}, 0.12, 0.06);
const FracPoint CAN_AT{0.5, 0.33};

std::string countdown(double seconds) {
  const long long s = std::max(0LL, static_cast<long long>(seconds));
  return fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

bool tree_full(GameState& g) { return common::now() >= g.get("tree_full_at"); }

}  // namespace

std::string cooldown_text(double until) { return countdown(until - common::now()); }

bool supply_ready(GameState& g) { return g.get("supply_left") > 0 && common::now() >= g.get("supply_at"); }

void claim_supply(GameState& g) {
  if (!supply_ready(g)) return;
  --g.n("supply_left");
  g.n("supply_at") = common::now() + SUPPLY_COOLDOWN;
  g.count("supply");
}

void install_town_claims(Builder& b) {
  b.entry({.tab = "daily",
           .title = "仓库补给",
           .status = [](GameState& g) -> std::string {
             if (g.get("supply_left") <= 0) return {};
             return supply_ready(g) ? "可领取" : cooldown_text(g.get("supply_at"));
           },
           .opens = "home",
           .when = [](GameState& g) { return g.get("supply_left") > 0; },
           .then = [](GameState& g) { g.texts["camera"] = "warehouse"; }});
  b.entry({.tab = "daily",
           .title = "生命之树",
           .status = [](GameState& g) -> std::string { return tree_full(g) ? "100/100" : "35/100"; },
           .opens = "home",
           .then = [](GameState& g) { g.texts["camera"] = "tree"; }});
  b.entry({.tab = "daily",
           .title = "晨曦回礼",
           .status = [](GameState& g) -> std::string { return g.get("dawn") > 0 ? "可领取" : "已领取"; },
           .opens = "dawn"});

  // The warehouse under the camera: its supply, then a can now and then.
  b.tap("home", TOWN_CENTER, "supply:reward",
        [](GameState& g) { return g.texts["camera"] == "warehouse" && supply_ready(g); });
  b.page("supply:reward", reward_layer("仓库补给 资源箱 x1"), {}, POPUP);
  b.entered("supply:reward", claim_supply);
  b.tap("supply:reward", {0, 0, 1, 1}, "home");
  b.back("supply:reward", "home");
  b.tap("home", around(CAN_AT, 0.12, 0.07), "supply:can",
        [](GameState& g) { return g.texts["camera"] == "warehouse" && g.get("supply_can") > 0; });
  b.page("supply:can", reward_layer("体力罐头 体力+20"), {}, POPUP);
  b.entered("supply:can", [](GameState& g) {
    if (g.get("supply_can") <= 0) return;
    --g.n("supply_can");
    g.count("supply_can");
  });
  b.tap("supply:can", {0, 0, 1, 1}, "home");
  b.back("supply:can", "home");

  // The tree in the middle of the camera's view.
  b.tap("home", TOWN_CENTER, "tree:collect", [](GameState& g) { return g.texts["camera"] == "tree" && tree_full(g); });
  b.page("tree:collect", reward_layer("生命结晶 +100"), {}, POPUP);
  b.entered("tree:collect", [](GameState& g) {
    if (!tree_full(g)) return;
    g.n("tree_full_at") = common::now() + TREE_REFILL;
    g.count("tree");
  });
  b.tap("tree:collect", {0, 0, 1, 1}, "home");
  b.back("tree:collect", "home");

  // The dawn gift page: one claim a day.
  b.page("dawn", {{"晨曦回礼", {0.5, 0.15}, 24}, {"每日登录即可领取", {0.5, 0.3}}}, [](GameState& g, common::Frame& f) {
    testkit::fill(f, {0.12, 0.42, 0.88, 0.56}, Color(70, 60, 50));
    testkit::text(f, "晨曦礼盒", {0.5, 0.49}, LABEL_PX, WHITE);
    if (g.get("dawn") > 0) {
      testkit::fill(f, around({0.5, 0.72}, 0.24, 0.05), Color(60, 170, 60));
      testkit::text(f, "领取", {0.5, 0.72}, LABEL_PX, WHITE);
    } else {
      testkit::text(f, "明日再来", {0.5, 0.72}, LABEL_PX, GREY);
    }
  });
  b.tap("dawn", around({0.5, 0.72}, 0.24, 0.05), "dawn:reward", [](GameState& g) { return g.get("dawn") > 0; });
  b.tap("dawn", {0.0, 0.79, 1.0, 1.0}, "home");
  b.back("dawn", "home");
  b.page("dawn:reward", reward_layer("晨曦礼盒 x1"), {}, POPUP);
  b.entered("dawn:reward", [](GameState& g) {
    if (g.get("dawn") <= 0) return;
    g.n("dawn") = 0;
    g.count("dawn");
  });
  b.tap("dawn:reward", {0, 0, 1, 1}, "dawn");
  b.back("dawn:reward", "dawn");
}

void paint_town_claims(GameState& g, common::Frame& f) {
  if (g.texts["camera"] == "warehouse" && g.get("supply_can") > 0) paint_icon(f, Icon::SupplyCan, CAN_AT);
}

void reset_town_claims(GameState& g, bool first) {
  g.n("supply_left") = SUPPLIES_A_DAY;
  g.n("supply_at") = 0;
  g.n("supply_can") = first ? 1 : 0;
  g.n("dawn") = 1;
  if (first) g.n("tree_full_at") = 0;
}

}  // namespace simgame
