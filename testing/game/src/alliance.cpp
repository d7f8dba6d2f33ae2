// The alliance: its page, the chest page (loot and ally-gift tabs with their
// one-tap claim, the big chest at the top), the technology page with its
// recommended technology and resource donation, the war page with the
// auto-join dialog, and the daily activity incentive of the sidebar.

#include <algorithm>

#include "common/clock.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr double LOOT_EVERY = 3 * 3600;
constexpr int DONATIONS = 25;
constexpr int PER_PRESS = 10;
constexpr double DONATION_REFILL = 20 * 60;
constexpr int BEAST_RALLIES = 5;
constexpr double RALLY_JOIN_EVERY = 40 * 60;

const FracPoint CHEST_ENTRY{0.735, 0.545};
const FracPoint TECH_ENTRY{0.735, 0.66};
const FracPoint WAR_ENTRY{0.3, 0.5};
const FracPoint LOOT_TAB{0.25, 0.265};
const FracPoint GIFT_TAB{0.75, 0.265};
const FracPoint ONE_TAP{0.62, 0.9};
const FracPoint BIG_CHEST{0.5, 0.155};
const FracPoint CHEST_OPEN{0.5, 0.7};
const FracPoint THUMB{0.3, 0.35};
const FracPoint TECH_ICON{0.33, 0.395};
const FracPoint DONATE{0.72, 0.8};
const FracPoint DETAIL_CLOSE{0.888, 0.154};
const FracPoint AUTOJOIN_BUTTON{0.5, 0.957};
const FracPoint AUTOJOIN_CLOSE{0.925, 0.113};
const FracPoint STOP{0.256, 0.854};
const FracPoint START{0.698, 0.855};
const FracPoint TICK{0.132, 0.589};

// Donations left now, refilled one at a time since the last donation.
int donations(GameState& g) {
  const double since = g.get("donate_at");
  const int refilled = since > 0 ? static_cast<int>((common::now() - since) / DONATION_REFILL) : 0;
  return std::min(DONATIONS, static_cast<int>(g.get("donate_left")) + refilled);
}
void set_donations(GameState& g, int left) {
  g.n("donate_left") = left;
  g.n("donate_at") = common::now();
}

bool loot_waiting(GameState& g) { return common::now() >= g.get("loot_at"); }

// The beast rallies the auto-join took part in since it started.
int rallies(GameState& g) {
  int n = static_cast<int>(g.get("rallies"));
  if (g.get("autojoin_on") > 0) n += static_cast<int>((common::now() - g.get("autojoin_since")) / RALLY_JOIN_EVERY);
  return std::min(BEAST_RALLIES, n);
}

}  // namespace

bool bear_cards_shown(GameState& g);
void paint_bear_cards(GameState& g, common::Frame& f);
void install_bear(Builder& b, std::function<bool(GameState&, const std::string&, double)> send);

void install_alliance(Builder& b) {
  b.page("alliance",
         {{"联盟", {0.3, 0.05}, 26},
          {"[ICE]冰雪同盟", {0.5, 0.15}},
          {"联盟战争", {WAR_ENTRY.x, WAR_ENTRY.y}},
          {"联盟宝箱", {CHEST_ENTRY.x, CHEST_ENTRY.y}},
          {"联盟科技", {TECH_ENTRY.x, TECH_ENTRY.y}},
          {"联盟商店", {0.3, 0.6}},
          {"激励", {0.515, 0.953}}},
         [](GameState&, common::Frame& f) {
           testkit::fill(f, {0.0, 0.92, 1.0, 1.0}, Color(30, 26, 22));
         });
  b.back("alliance", "home");
  b.tap("alliance", around(WAR_ENTRY, 0.3, 0.05), "war");
  b.tap("alliance", around(CHEST_ENTRY, 0.3, 0.05), "achest");
  b.tap("alliance", around(TECH_ENTRY, 0.3, 0.05), "tech");

  // ---- the chests
  b.page(
      "achest",
      {{"联盟宝箱", {0.3, 0.05}, 24}, {"战利品宝箱", {LOOT_TAB.x, LOOT_TAB.y}}, {"盟友赠礼", {GIFT_TAB.x, GIFT_TAB.y}}},
      [](GameState& g, common::Frame& f) {
        testkit::fill(f, around(BIG_CHEST, 0.16, 0.08), Color(40, 150, 220));
        if (g.get("big_chest") > 0) testkit::text(f, "1", {0.62, 0.12}, 18, WHITE);
        const bool loot = g.texts["chest_tab"] != "gift";
        const bool waiting = loot ? loot_waiting(g) : g.get("ally_gift") > 0;
        testkit::text(f, loot ? "战利品宝箱 x3" : "盟友赠礼 x2", {0.5, 0.5}, LABEL_PX, waiting ? WHITE : GREY);
        if (waiting) {
          testkit::fill(f, around(ONE_TAP, 0.3, 0.05), Color(60, 170, 60));
          testkit::text(f, "一键领取", ONE_TAP, 22, WHITE);
        } else {
          testkit::text(f, "暂无宝箱", {0.5, 0.6}, LABEL_PX, GREY);
        }
      });
  b.back("achest", "alliance");
  b.tap("achest", around(LOOT_TAB, 0.3, 0.05), "achest", {}, [](GameState& g) { g.texts["chest_tab"] = "loot"; });
  b.tap("achest", around(GIFT_TAB, 0.3, 0.05), "achest", {}, [](GameState& g) { g.texts["chest_tab"] = "gift"; });
  b.tap(
      "achest", around(ONE_TAP, 0.3, 0.05), "achest:reward",
      [](GameState& g) { return g.texts["chest_tab"] != "gift" ? loot_waiting(g) : g.get("ally_gift") > 0; },
      [](GameState& g) {
        if (g.texts["chest_tab"] != "gift") {
          g.n("loot_at") = common::now() + LOOT_EVERY;
          g.count("achest_loot");
        } else {
          g.n("ally_gift") = 0;
          g.count("achest_gift");
        }
      });
  b.page("achest:reward", reward_layer("联盟宝箱奖励"), {}, POPUP);
  b.back("achest:reward", "achest");
  b.tap("achest:reward", {0, 0, 1, 1}, "achest");
  b.tap("achest", around(BIG_CHEST, 0.16, 0.08), "achest:big");
  b.page(
      "achest:big", {{"联盟大宝箱", {0.5, 0.3}, 24}},
      [](GameState& g, common::Frame& f) {
        if (g.get("big_chest") > 0) {
          testkit::fill(f, around(CHEST_OPEN, 0.24, 0.05), Color(60, 170, 60));
          testkit::text(f, "开启", CHEST_OPEN, LABEL_PX, WHITE);
        } else {
          testkit::text(f, "进度 40/100", {0.5, 0.5}, LABEL_PX, WHITE);
        }
      },
      POPUP);
  b.tap(
      "achest:big", around(CHEST_OPEN, 0.24, 0.05), "achest:reward",
      [](GameState& g) { return g.get("big_chest") > 0; },
      [](GameState& g) {
        g.n("big_chest") = 0;
        g.count("achest_big");
      });
  b.tap("achest:big", {0, 0, 0.3, 0.25}, "achest");
  b.back("achest:big", "achest");

  // ---- the technologies and their donation
  b.page("tech", {{"联盟科技", {0.3, 0.05}, 24}}, [](GameState&, common::Frame& f) {
    const char* const tabs[] = {"发展", "战斗", "其他"};
    const double xs[] = {0.18, 0.5, 0.82};
    for (int i = 0; i < 3; ++i) {
      testkit::fill(f, {xs[i] - 0.09, 0.19, xs[i] + 0.09, 0.245}, i == 0 ? Color(235, 235, 235) : Color(80, 70, 60));
      testkit::text(f, tabs[i], {xs[i], 0.2175}, 18, i == 0 ? Color(30, 30, 30) : WHITE);
    }
    // The recommended one: a green thumb badge on its icon.
    testkit::fill(f, around(TECH_ICON, 0.16, 0.07), Color(120, 100, 80));
    testkit::fill(f, around(THUMB, 0.045, 0.022), Color(60, 200, 60));
    testkit::fill(f, around(THUMB, 0.015, 0.009), Color(250, 250, 250));
    testkit::text(f, "3/10", {0.33, 0.44}, 18, WHITE);
    testkit::text(f, "资源采集", {0.33, 0.477}, 18, WHITE);
    testkit::fill(f, around({0.7, 0.395}, 0.16, 0.07), Color(120, 100, 80));
    testkit::text(f, "10/10", {0.7, 0.44}, 18, WHITE);
    testkit::text(f, "行军速度", {0.7, 0.477}, 18, WHITE);
  });
  b.back("tech", "alliance");
  b.tap("tech", around(TECH_ICON, 0.16, 0.07), "tech:detail");
  b.page(
      "tech:detail", {{"资源采集", {0.5, 0.2}, 24}, {"捐献奖励", {0.3, 0.5}}, {"X", {DETAIL_CLOSE.x, DETAIL_CLOSE.y}}},
      [](GameState& g, common::Frame& f) {
        testkit::text(f, std::to_string(donations(g)) + "/25", {0.72, 0.72}, LABEL_PX, WHITE);
        testkit::fill(f, {0.6, 0.788, 0.84, 0.83}, Color(220, 140, 40));
        testkit::text(f, "资源捐献", DONATE, LABEL_PX, WHITE);
        testkit::text(f, "钻石捐献", {0.3, 0.8}, LABEL_PX, WHITE);
      },
      POPUP);
  b.tap("tech:detail", around(DETAIL_CLOSE, 0.08, 0.05), "tech");
  b.back("tech:detail", "tech");
  b.taps("tech:detail", [](GameState& g, FracPoint p) {
    if (std::abs(p.x - DONATE.x) > 0.12 || std::abs(p.y - DONATE.y) > 0.03) return;
    const int left = donations(g);
    if (left <= 0) return;
    const int given = std::min(left, PER_PRESS);
    set_donations(g, left - given);
    g.count("donate", given);
    // The day's donations are a daily task too: done, its activity waits on
    // the task page's one-tap claim, which the hosting claims after donating.
    if (left - given == 0) g.n("daily_reward") = 1;
  });
  b.entry({.tab = "daily", .title = "联盟捐献", .status = [](GameState& g) -> std::string {
             return "可捐献 " + std::to_string(donations(g)) + "/25";
           }});

  // ---- the war page and the auto-join dialog
  b.page("war", {{"联盟战争", {0.3, 0.04}, 24}, {"集结", {0.17, 0.09}}, {"防御", {0.5, 0.09}}},
         [](GameState& g, common::Frame& f) {
           if (bear_cards_shown(g)) paint_bear_cards(g, f);
           testkit::fill(f, around(AUTOJOIN_BUTTON, 0.4, 0.05), Color(220, 140, 40));
           testkit::text(f, g.get("autojoin_on") > 0 ? "自动加入中" : "自动加入", AUTOJOIN_BUTTON, LABEL_PX, WHITE);
         });
  b.back("war", "alliance");
  b.tap("war", around(AUTOJOIN_BUTTON, 0.4, 0.05), "autojoin");
  install_bear(b, send_march);
  b.page(
      "autojoin",
      {{"自动加入", {0.5, 0.11}, 24},
       {"X", {AUTOJOIN_CLOSE.x, AUTOJOIN_CLOSE.y}},
       {"加入队列最大数量", {0.35, 0.4}},
       {"-", {0.113, 0.462}},
       {"+", {0.664, 0.462}},
       {"加入类型", {0.3, 0.53}},
       {"冰原巨兽", {0.3, 0.58}}},
      [](GameState& g, common::Frame& f) {
        const bool on = g.get("autojoin_on") > 0;
        testkit::text(f, "1", {0.8, 0.462}, 28, WHITE);
        testkit::text(f, "已领取" + std::to_string(rallies(g)) + "/" + std::to_string(BEAST_RALLIES), {0.62, 0.585}, 18,
                      WHITE);
        testkit::fill(f, around(TICK, 0.04, 0.03), Color(60, 200, 60));
        if (on) testkit::text(f, cooldown_text(g.get("autojoin_since") + 8 * 3600), {0.5, 0.18}, LABEL_PX, WHITE);
        testkit::fill(f, around(STOP, 0.24, 0.05), on ? Color(30, 120, 240) : Color(90, 90, 90));
        testkit::text(f, "停止", STOP, LABEL_PX, WHITE);
        testkit::fill(f, around(START, 0.3, 0.05), Color(220, 140, 40));
        testkit::text(f, on ? "重新开启" : "开启", START, LABEL_PX, WHITE);
      },
      POPUP);
  b.tap("autojoin", around(AUTOJOIN_CLOSE, 0.08, 0.05), "war");
  b.back("autojoin", "war");
  b.taps("autojoin", [](GameState& g, FracPoint p) {
    if (std::abs(p.x - START.x) < 0.15 && std::abs(p.y - START.y) < 0.03) {
      g.n("rallies") = rallies(g);
      g.n("autojoin_on") = 1;
      g.n("autojoin_since") = common::now();
      g.count("autojoin_started");
    } else if (std::abs(p.x - STOP.x) < 0.12 && std::abs(p.y - STOP.y) < 0.03 && g.get("autojoin_on") > 0) {
      g.n("rallies") = rallies(g);
      g.n("autojoin_on") = 0;
      g.count("autojoin_stopped");
    }
  });

  // ---- the activity incentive of the sidebar
  b.entry({.tab = "daily",
           .title = "每日活跃激励",
           .status = [](GameState& g) -> std::string { return g.get("incentive") > 0 ? "可领取" : "已领取"; },
           .opens = "incentive:reward",
           .when = [](GameState& g) { return g.get("incentive") > 0; },
           .then =
               [](GameState& g) {
                 g.n("incentive") = 0;
                 g.count("aincent");
               }});
  b.page("incentive:reward", reward_layer("活跃激励宝箱"), {}, POPUP);
  b.tap("incentive:reward", {0, 0, 1, 1}, "home");
  b.back("incentive:reward", "home");
}

void reset_alliance(GameState& g, bool first) {
  g.n("ally_gift") = 1;
  g.n("big_chest") = 1;
  g.n("incentive") = 1;
  g.n("rallies") = 0;
  g.n("autojoin_since") = common::now();
  if (first) {
    g.n("loot_at") = 0;
    set_donations(g, DONATIONS);
    g.n("autojoin_on") = 0;
  }
}

}  // namespace simgame
