// The event pages of the town's HUD: the value-event page (the bullseye
// sign-in of twelve days, the bank's 5 % box), the login gift, the
// commander's free gifts with their calendar, and the recharge centre's
// free chest.

#include <array>

#include "common/clock.h"
#include "testing/game/game_art.h"
#include "game_parts.h"

namespace simgame {

namespace {

// The 403x716 layout the sign-in panel's pixel places are given in.
constexpr double LW = 403, LH = 716;
struct Card {
  int x, y, top;
};
constexpr std::array<Card, 12> CARDS = {{{70, 232, 197},
                                         {158, 232, 197},
                                         {245, 232, 197},
                                         {331, 232, 197},
                                         {70, 335, 301},
                                         {158, 335, 301},
                                         {257, 335, 301},
                                         {70, 440, 405},
                                         {158, 440, 405},
                                         {245, 440, 405},
                                         {331, 440, 405},
                                         {143, 544, 509}}};
constexpr double BANK_DAY = 24 * 3600;

const FracPoint EVENT_ENTRY{0.92, 0.2};
const FracPoint LOGIN_ENTRY{0.92, 0.3};
const FracPoint COMMANDER_ENTRY{0.7, 0.07};
const FracPoint RECHARGE_ENTRY{0.955, 0.055};
const FracPoint SIGN_ENTRY{0.13, 0.38};
const FracPoint BANK_BUTTON{0.25, 0.675};
const FracPoint BANK_STORE{0.74, 0.7};
const FracPoint BANK_MAX{0.866, 0.592};
const FracPoint COMMANDER_CLAIM{0.8, 0.64};
const FracPoint CALENDAR{0.88, 0.215};
const FracPoint CALENDAR_CLAIM{0.5, 0.6};
const FracPoint SHOP_FREE{0.3, 0.5};

struct Tab {
  const char* name;
  double x;
};
constexpr std::array<Tab, 3> EVENT_TABS = {{{"正中靶心", 0.2}, {"银行", 0.46}, {"英雄殿堂", 0.72}}};
constexpr int LOGIN_ROWS = 3;

FracPoint card_point(int day) { return {CARDS[day].x / LW, CARDS[day].y / LH}; }

double bank_left(GameState& g) { return g.get("bank_until") - common::now(); }
std::string bank_state(GameState& g) {
  if (g.get("bank_until") <= 0) return "ready";
  return bank_left(g) > 0 ? "active" : "completed";
}

void paint_sign_panel(GameState& g, common::Frame& f) {
  const double sx = f.cols / LW, sy = f.rows / LH;
  const int signed_days = static_cast<int>(g.get("sign_days"));
  const bool today = g.get("sign_today") > 0;
  for (int day = 0; day < 12; ++day) {
    const Card c = CARDS[day];
    const int half = day == 6 ? 80 : day == 11 ? 167 : 36;
    const int cx = day == 6 ? 288 : day == 11 ? 201 : c.x;
    const cv::Rect card(static_cast<int>((cx - half) * sx), static_cast<int>(c.top * sy),
                        static_cast<int>(2 * half * sx), static_cast<int>(74 * sy));
    // The next card to sign glows at its edges.
    if (day == signed_days && today) {
      const int pad = static_cast<int>(5 * sx);
      f(cv::Rect(card.x - pad, card.y - pad, card.width + 2 * pad, card.height + 2 * pad) &
        cv::Rect(0, 0, f.cols, f.rows))
          .setTo(Color(120, 235, 255));
    }
    f(card).setTo(Color(80, 64, 52));
    testkit::text(f, "第" + std::to_string(day + 1) + "天", {c.x / LW, (c.y + 33) / LH}, 16, WHITE);
    if (day < signed_days) {
      const std::vector<int> columns = day == 6    ? std::vector<int>{257, 319}
                                       : day == 11 ? std::vector<int>{143, 203, 262}
                                                   : std::vector<int>{c.x};
      for (int col : columns) paint_icon(f, Icon::SignCheck, {col / LW, (c.y - 1.5) / LH});
    }
  }
}

void paint_login_gifts(GameState& g, common::Frame& f) {
  const int claimed = static_cast<int>(g.get("login_claimed"));
  const int open = static_cast<int>(g.get("login_open"));
  for (int row = 0; row < LOGIN_ROWS; ++row) {
    const double cy = 0.5 + 0.13 * row;
    const double cx = 0.195;
    // Waiting: the free box glows.
    if (row >= claimed && row < open)
      testkit::fill(f, {cx - 0.078, cy - 0.048, cx + 0.078, cy + 0.048}, Color(140, 235, 255));
    testkit::fill(f, {cx - 0.05, cy - 0.034, cx + 0.05, cy + 0.034},
                  row < claimed ? Color(70, 70, 70) : Color(40, 110, 200));
    for (double px : {0.45, 0.65, 0.85}) {
      testkit::fill(f, {px - 0.05, cy - 0.034, px + 0.05, cy + 0.034}, Color(150, 80, 140));
      testkit::text(f, "¥6", {px, cy + 0.05}, 16, WHITE);
    }
  }
}

}  // namespace

void install_events(Builder& b) {
  for (const auto& main : b.main_screens) {
    // The top bar's entries show on the world map as in the town; the event
    // entries down the right side only in the town.
    b.tap(main, around(COMMANDER_ENTRY, 0.16, 0.04), "commander");
    b.tap(main, around(RECHARGE_ENTRY, 0.08, 0.06), "shop");
    if (main == "map") continue;
    b.tap(main, around({EVENT_ENTRY.x, EVENT_ENTRY.y - 0.026}, 0.14, 0.06), "events");
    b.tap(main, around({LOGIN_ENTRY.x, LOGIN_ENTRY.y - 0.026}, 0.14, 0.06), "logingift",
          [](GameState& g) { return g.get("login_open") > g.get("login_claimed"); });
  }

  // ---- the value-event page and its tabs
  b.page("events", {{"超值活动", {0.15, 0.035}, 22}}, [](GameState& g, common::Frame& f) {
    const std::string tab = g.texts["event_tab"].empty() ? EVENT_TABS[0].name : g.texts["event_tab"];
    for (const auto& t : EVENT_TABS) {
      const bool on = tab == t.name;
      testkit::fill(f, around({t.x, 0.109}, 0.22, 0.04), on ? Color(90, 150, 200) : Color(70, 60, 50));
      testkit::text(f, t.name, {t.x, 0.109}, 18, WHITE);
    }
    testkit::text(f, tab, {tab == "银行" ? 0.1 : 0.16, 0.18}, LABEL_PX, WHITE);
    if (tab == "正中靶心") {
      testkit::fill(f, around(SIGN_ENTRY, 0.2, 0.05), Color(60, 120, 190));
      testkit::text(f, "签到奖励", SIGN_ENTRY, 18, WHITE);
      testkit::text(f, "射击得分 1200", {0.6, 0.6}, LABEL_PX, WHITE);
    } else if (tab == "银行") {
      const std::string st = bank_state(g);
      testkit::fill(f, {0.06, 0.42, 0.46, 0.73}, Color(80, 66, 56));
      testkit::text(f, "5%", {0.25, 0.56}, 24, WHITE);
      if (st == "ready") {
        testkit::text(f, "存储周期:1天", {0.25, 0.465}, 18, WHITE);
        testkit::fill(f, around(BANK_BUTTON, 0.26, 0.04), Color(220, 150, 40));
        testkit::text(f, "存储", BANK_BUTTON, LABEL_PX, WHITE);
      } else if (st == "active") {
        testkit::text(f, cooldown_text(g.get("bank_until")), {0.25, 0.465}, 18, WHITE);
        testkit::text(f, "存储中", BANK_BUTTON, LABEL_PX, GREY);
      } else {
        testkit::text(f, "已完成", {0.25, 0.465}, 18, WHITE);
        testkit::fill(f, around(BANK_BUTTON, 0.26, 0.04), Color(60, 180, 60));
        testkit::text(f, "取出钻石", BANK_BUTTON, LABEL_PX, WHITE);
      }
      testkit::text(f, "10%", {0.7, 0.56}, 24, GREY);
      testkit::text(f, "前往解锁", {0.7, 0.675}, 18, GREY);
    } else {
      testkit::text(f, "英勇的见证", {0.5, 0.4}, LABEL_PX, WHITE);
    }
  });
  b.back("events", "home");
  for (const auto& t : EVENT_TABS) {
    const std::string name = t.name;
    b.tap("events", around({t.x, 0.109}, 0.22, 0.04), "events", {},
          [name](GameState& g) { g.texts["event_tab"] = name; });
  }
  // The bullseye's sign-in panel.
  b.tap("events", around(SIGN_ENTRY, 0.2, 0.05), "bullseye",
        [](GameState& g) { return g.texts["event_tab"] != "银行"; });
  b.page("bullseye", {{"签到奖励", {0.5, 0.18}, 24}}, paint_sign_panel, Color(60, 46, 40));
  b.back("bullseye", "events");
  for (int day = 0; day < 12; ++day)
    b.tap(
        "bullseye", around(card_point(day), 0.14, 0.08), "bullseye:reward",
        [day](GameState& g) { return g.get("sign_today") > 0 && g.get("sign_days") == day; },
        [](GameState& g) {
          g.n("sign_today") = 0;
          g.n("sign_days") += 1;
          g.count("bullseye");
        });
  b.page("bullseye:reward", reward_layer("签到奖励 x1"), {}, POPUP);
  b.tap("bullseye:reward", {0, 0, 1, 1}, "bullseye");
  b.back("bullseye:reward", "bullseye");

  // The bank's first box.
  b.taps("events", [](GameState& g, FracPoint p) {
    if (g.texts["event_tab"] != "银行" || std::abs(p.x - BANK_BUTTON.x) > 0.13 || std::abs(p.y - BANK_BUTTON.y) > 0.02)
      return;
    if (bank_state(g) == "completed") {
      g.n("bank_until") = 0;
      g.count("bank_withdrawn");
    }
  });
  b.tap(
      "events", around(BANK_BUTTON, 0.26, 0.04), "bank:store",
      [](GameState& g) { return g.texts["event_tab"] == "银行" && bank_state(g) == "ready"; },
      [](GameState& g) { g.n("bank_amount") = 0; });
  b.page(
      "bank:store",
      {{"存储周期:1天", {0.46, 0.28}},
       {"5.0%", {0.78, 0.41}},
       {"最高存储数量", {0.27, 0.52}},
       {"5000", {0.75, 0.52}},
       {"存储数量", {0.27, 0.59}},
       {"MAX", {BANK_MAX.x, BANK_MAX.y}, 16}},
      [](GameState& g, common::Frame& f) {
        testkit::text(f, std::to_string(static_cast<int>(g.get("bank_amount"))), {0.72, 0.59}, LABEL_PX, WHITE);
        testkit::fill(f, around(BANK_STORE, 0.3, 0.045), Color(220, 150, 40));
        testkit::text(f, "存储", BANK_STORE, LABEL_PX, WHITE);
      },
      POPUP);
  b.back("bank:store", "events");
  b.taps("bank:store", [](GameState& g, FracPoint p) {
    if (std::abs(p.x - BANK_MAX.x) < 0.06 && std::abs(p.y - BANK_MAX.y) < 0.03) g.n("bank_amount") = 5000;
  });
  b.tap(
      "bank:store", around(BANK_STORE, 0.3, 0.045), "events", [](GameState& g) { return g.get("bank_amount") >= 5000; },
      [](GameState& g) {
        g.n("bank_until") = common::now() + BANK_DAY;
        g.count("bank");
      });

  // ---- the login gift
  b.page("logingift",
         {{"超值活动", {0.15, 0.035}, 22},
          {"登录好礼", {0.15, 0.19}, LABEL_PX},
          {"免费", {0.195, 0.37}, 18},
          {"每日登录领取", {0.5, 0.28}, 18}},
         paint_login_gifts, Color(40, 32, 24));
  b.back("logingift", "home");
  for (int row = 0; row < LOGIN_ROWS; ++row)
    b.tap(
        "logingift", around({0.195, 0.5 + 0.13 * row}, 0.12, 0.08), "logingift:reward",
        [row](GameState& g) { return g.get("login_claimed") == row && row < g.get("login_open"); },
        [](GameState& g) {
          g.n("login_claimed") += 1;
          g.count("logingift");
        });
  b.page("logingift:reward", reward_layer("登录好礼 x1"), {}, POPUP);
  b.tap("logingift:reward", {0, 0, 1, 1}, "logingift");
  b.back("logingift:reward", "logingift");

  // ---- the commander's free gifts and calendar
  b.page("commander", {{"统帅礼包", {0.5, 0.04}, 24}, {"统帅特权", {0.5, 0.3}}, {"每日免费", {0.3, 0.64}}},
         [](GameState& g, common::Frame& f) {
           testkit::text(f, g.get("commander_gift") > 0 ? "领取" : "已领取", COMMANDER_CLAIM, LABEL_PX,
                         g.get("commander_gift") > 0 ? WHITE : GREY);
           testkit::text(f, "日历", CALENDAR, 18, WHITE);
           testkit::text(f, "¥30", {0.8, 0.8}, 18, WHITE);
         });
  b.back("commander", "home");
  b.tap(
      "commander", around(COMMANDER_CLAIM, 0.14, 0.04), "gift:reward",
      [](GameState& g) { return g.get("commander_gift") > 0; },
      [](GameState& g) {
        g.n("commander_gift") = 0;
        g.count("gifts");
        g.texts["gift_back"] = "commander";
      });
  b.tap("commander", around(CALENDAR, 0.12, 0.05), "calendar");
  b.page("calendar", {{"统帅日历", {0.5, 0.04}, 24}, {"累计登录 3天", {0.5, 0.3}}}, [](GameState& g, common::Frame& f) {
    testkit::text(f, g.get("calendar_gift") > 0 ? "领取" : "已领取", CALENDAR_CLAIM, LABEL_PX,
                  g.get("calendar_gift") > 0 ? WHITE : GREY);
  });
  b.back("calendar", "commander");
  b.tap(
      "calendar", around(CALENDAR_CLAIM, 0.14, 0.04), "gift:reward",
      [](GameState& g) { return g.get("calendar_gift") > 0; },
      [](GameState& g) {
        g.n("calendar_gift") = 0;
        g.count("gifts");
        g.texts["gift_back"] = "calendar";
      });
  b.page("gift:reward", reward_layer("统帅礼包 x1"), {}, POPUP);
  for (const char* back : {"commander", "calendar"}) {
    const std::string to = back;
    b.tap("gift:reward", {0, 0, 1, 1}, to, [to](GameState& g) { return g.texts["gift_back"] == to; });
    b.back("gift:reward", to, [to](GameState& g) { return g.texts["gift_back"] == to; });
  }

  // ---- the recharge centre's free chest
  b.page("shop", {{"储值中心", {0.4, 0.04}, 24}, {"特惠礼包", {0.7, 0.45}}, {"¥6", {0.7, 0.5}}},
         [](GameState& g, common::Frame& f) {
           const double tabs[] = {0.2, 0.5, 0.8};
           const char* const names[] = {"每日特惠", "周卡月卡", "超值礼包"};
           for (int i = 0; i < 3; ++i) {
             const bool on = i == 0;
             testkit::fill(f, {tabs[i] - 0.13, 0.075, tabs[i] + 0.13, 0.15},
                           on ? Color(235, 235, 235) : Color(80, 64, 52));
             testkit::text(f, names[i], {tabs[i], 0.112}, 18, on ? Color(30, 30, 30) : WHITE);
           }
           const bool free = g.get("shop_chest") > 0;
           if (free) testkit::circle(f, {0.31, 0.086}, 0.011, Color(30, 30, 230));
           paint_icon(f, Icon::SupplyChest, {SHOP_FREE.x, SHOP_FREE.y - 0.045}, 40);
           testkit::text(f, free ? "免费" : "已领取", SHOP_FREE, 18, free ? WHITE : GREY);
         });
  b.back("shop", "home");
  b.tap(
      "shop", {SHOP_FREE.x - 0.06, SHOP_FREE.y - 0.08, SHOP_FREE.x + 0.06, SHOP_FREE.y + 0.02}, "shop:reward",
      [](GameState& g) { return g.get("shop_chest") > 0; },
      [](GameState& g) {
        g.n("shop_chest") = 0;
        g.count("shop");
      });
  b.page("shop:reward", reward_layer("每日宝箱 x1"), {}, POPUP);
  b.tap("shop:reward", {0, 0, 1, 1}, "shop");
  b.back("shop:reward", "shop");
}

void paint_events(GameState& g, common::Frame& f) {
  testkit::text(f, "超值活动", EVENT_ENTRY, 16, WHITE);
  if (g.get("login_open") > g.get("login_claimed")) testkit::text(f, "登录好礼", LOGIN_ENTRY, 16, WHITE);
}

void paint_top_bar_entries(common::Frame& f) {
  testkit::text(f, "统帅礼包", COMMANDER_ENTRY, 16, WHITE);
  testkit::fill(f, around(RECHARGE_ENTRY, 0.06, 0.04), Color(40, 160, 230));
}

void reset_events(GameState& g, bool first) {
  g.n("sign_today") = 1;
  if (first) g.n("sign_days") = 2;
  g.n("login_open") += 1;
  if (first) g.n("login_open") = 1;
  g.n("login_claimed") = std::min(g.get("login_claimed"), g.get("login_open"));
  g.n("commander_gift") = 1;
  g.n("calendar_gift") = 1;
  g.n("shop_chest") = 1;
}

}  // namespace simgame
