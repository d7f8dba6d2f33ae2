#include <gtest/gtest.h>

#include "shield_rig.h"

namespace autopilot::test {
namespace {

using common::TaskResult;

const Threat TOWN{"敌军甲", {512, 388}, 300};
const Threat MINE_A{"敌军乙", {100, 100}, 60};
const Threat MINE_B{"敌军丙", {200, 200}, 300};
const Threat MINE_C{"敌军丁", {300, 300}, 30};

const common::FracRegion CHARGE_BTN{0.84, 0.38, 0.88, 0.42};
const common::FracRegion PLAIN_BTN{0.83, 0.48, 0.87, 0.52};
const common::FracRegion BUY_BTN{0.73, 0.28, 0.77, 0.32};
const common::FracRegion PRICE_BTN{0.48, 0.58, 0.52, 0.62};

common::OcrLines charge_items(int left) {
  return {{"充能型防护罩", 0.3, 0.4},
          {"剩余：" + std::to_string(left) + "/3", 0.86, 0.4},
          {"8小时防护罩", 0.3, 0.5},
          {"使用", 0.85, 0.5}};
}

// A town attack up to the town-boost page.
void town_attack(ShieldRig& rig, const common::OcrLines& items) {
  rig.intel("intel", {TOWN});
  rig.detail(TOWN);
  rig.town_popup(TOWN, TOWN.target);
  rig.boost(items);
}

// The timed item out of stock, its purchase page and the purchase dialog.
void shop(ShieldRig& rig, const std::string& duration = "8小时",
          const common::OcrLines& dialog = {{"购买确认", 0.5, 0.4}, {"1,200", 0.5, 0.6}}) {
  rig.script.on_tap("shield_list", PLAIN_BTN, "out_of_stock");
  rig.script.screen("out_of_stock",
                    {{duration + "防护罩", 0.5, 0.3}, {"获取更多", 0.5, 0.5}, {"购买并使用", 0.75, 0.3}});
  rig.script.on_tap("out_of_stock", BUY_BTN, "purchase");
  rig.script.screen("purchase", dialog);
  rig.script.on_tap("purchase", PRICE_BTN, "shielded");
}

TEST(AutoShield, NothingToDoWithBothOptionsOff) {
  ShieldRig rig;
  rig.script.start("home");
  ShieldOptions o;
  o.shield_city = false;
  o.recall_mine = false;
  EXPECT_EQ(rig.s->auto_shield(o), (TaskResult{true, "自动开罩/防撞：未勾选开罩或防撞召回"}));
  EXPECT_EQ(rig.s->result.shield_result, "none");
  EXPECT_EQ(rig.ch().grabs(), 0);
}

TEST(AutoShield, NoBadge) {
  ShieldRig rig;
  rig.script.start("calm");
  EXPECT_EQ(rig.s->auto_shield({}), (TaskResult{true, "自动开罩：右侧没有来袭徽标"}));
  EXPECT_EQ(rig.s->result.shield_result, "none");
  EXPECT_FALSE(rig.s->result.shield_glow);
  EXPECT_TRUE(rig.ch().clicks().empty());
  // Urgent mode is left again.
  EXPECT_FALSE(rig.s->_urgent_mode);
  EXPECT_FALSE(rig.s->ch->urgent());
}

// A troop total at or below the threshold is not answered, however large
// both are; one above it is.
TEST(AutoShield, BadgeButNoThreatAboveTheThreshold) {
  struct Case {
    const char* troops;
    long long min_troops;
    bool answered;
    const char* text;
  } cases[] = {
      {"5,000", 5000, false, "自动开罩：来袭部队总计 5000 未大于响应值 5000，不开罩"},
      {"5,000", 4999, true, "自动开罩：已开启充能型防护罩"},
      {"2,000,000,000", 3000000000LL, false, "自动开罩：来袭部队总计 2000000000 未大于响应值 3000000000，不开罩"},
      {"3,000,000,001", 3000000000LL, true, "自动开罩：已开启充能型防护罩"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShieldRig rig;
    rig.intel("intel", {TOWN});
    rig.detail(TOWN, c.troops);
    rig.town_popup(TOWN, TOWN.target);
    rig.boost(charge_items(2));
    rig.script.on_tap("shield_list", CHARGE_BTN, "shielded");
    rig.script.start("home");
    ShieldOptions o;
    o.min_troops = c.min_troops;
    const TaskResult r = rig.s->auto_shield(o);
    EXPECT_EQ(r, (TaskResult{true, c.text}));
    EXPECT_EQ(rig.s->result.shield_result, c.answered ? "shielded" : "below_threshold");
    EXPECT_TRUE(rig.logged("自动开罩：发现来袭徽标，倒计时 5分0秒，查看军情"));
    // Below the threshold nothing was tapped past the detail.
    EXPECT_EQ(rig.script.grabs_of("map_" + TOWN.name) > 0, c.answered);
    if (!c.answered) {
      EXPECT_EQ(rig.script.current(), "home");
    }
  }
}

TEST(AutoShield, TownShieldedWithAFreeCharge) {
  ShieldRig rig;
  town_attack(rig, charge_items(2));
  rig.script.on_tap("shield_list", CHARGE_BTN, "shielded");
  rig.script.start("home");
  // No options: every default, the town shielded among them.
  const TaskResult r = rig.s->auto_shield();
  EXPECT_EQ(r, (TaskResult{true, "自动开罩：已开启充能型防护罩"}));
  EXPECT_EQ(rig.s->result.shield_result, "shielded");
  EXPECT_EQ(rig.taps_in(CHARGE_BTN), 1);
  EXPECT_EQ(rig.taps_in(PLAIN_BTN), 0);
  EXPECT_TRUE(rig.logged("自动开罩：确认为本号城镇（冰雪骑士），准备开启防护罩"));
  EXPECT_TRUE(rig.logged("自动开罩：使用充能型防护罩（剩余 2 次，免费）"));
  EXPECT_EQ(rig.script.current(), "calm");
}

TEST(AutoShield, ShieldBoughtWhenAllowed) {
  ShieldRig rig;
  town_attack(rig, charge_items(0));
  shop(rig);
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield(rig.opts(true, "8"));
  EXPECT_EQ(r, (TaskResult{true, "自动开罩：已开启8 小时防护罩(已购买)"}));
  EXPECT_EQ(rig.s->result.shield_result, "shielded");
  EXPECT_EQ(rig.taps_in(BUY_BTN), 1);
  EXPECT_EQ(rig.taps_in(PRICE_BTN), 1);
  EXPECT_TRUE(rig.logged("自动开罩：购买 8 小时防护罩，确认花费 1,200 钻石"));
}

TEST(AutoShield, PurchaseRefusedWhenNotAllowed) {
  ShieldRig rig;
  town_attack(rig, charge_items(0));
  shop(rig);
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield(rig.opts(std::nullopt, "8"));
  // Nothing may be bought: the step ends as it should, and says why.
  EXPECT_EQ(r, (TaskResult{true, "自动开罩：没有库存且未允许钻石购买，不开罩（可在设置里勾选「允许钻石购买」）"}));
  EXPECT_EQ(rig.s->result.shield_result, "no_free");
  EXPECT_EQ(rig.taps_in(BUY_BTN), 0);
  EXPECT_EQ(rig.taps_in(PRICE_BTN), 0);
  EXPECT_EQ(rig.ch().keys().front(), "esc");
}

TEST(AutoShield, AnOpenTownStillLetsTheLaterRecallsRun) {
  // The town is hit first and nothing can shield it; a march on a mine is
  // hit later in the same wave.
  ShieldRig rig;
  const Threat mine{"敌军己", {200, 200}, 600};
  rig.intel("intel", {TOWN, mine});
  rig.detail(TOWN);
  rig.detail(mine);
  rig.town_popup(TOWN, TOWN.target);
  rig.boost(charge_items(0));
  shop(rig);
  rig.mine_popup(mine, "back_mine");
  rig.returning("back_mine");
  rig.badge_screen("calm", home_rows());  // the mine attack still comes
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield(rig.opts(false, "8"));
  EXPECT_EQ(r,
            (TaskResult{true,
                        "自动开罩：没有库存且未允许钻石购买，不开罩（可在设置里勾选「允许钻石购买」）；同时已召回矿队("
                        "200,200)"}));
  EXPECT_EQ(rig.s->result.shield_result, "no_free");
  EXPECT_EQ(rig.s->result.recalled_coords, (std::vector<TileCoord>{{200, 200}}));
  EXPECT_EQ(rig.taps_in(BUY_BTN), 0);
  EXPECT_EQ(rig.taps_in(PRICE_BTN), 0);
}

// The shield step's outcome stays the run's when the last threat of the run
// is below the threshold.
TEST(AutoShield, AnOpenTownIsNotHiddenByALaterSmallAttack) {
  ShieldRig rig;
  const Threat small{"敌军己", {200, 200}, 600};
  rig.intel("intel", {TOWN, small});
  rig.detail(TOWN);
  rig.detail(small, "100");
  rig.town_popup(TOWN, TOWN.target);
  rig.boost(charge_items(0));
  shop(rig);
  rig.badge_screen("calm", home_rows());  // the small attack still comes
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield(rig.opts(false, "8", 1000));
  EXPECT_EQ(r, (TaskResult{true, "自动开罩：没有库存且未允许钻石购买，不开罩（可在设置里勾选「允许钻石购买」）"}));
  EXPECT_EQ(rig.s->result.shield_result, "no_free");
  EXPECT_TRUE(rig.logged("自动开罩：来袭部队总计 100 未大于响应值 1000，不开罩"));
  EXPECT_EQ(rig.taps_in(BUY_BTN), 0);
}

// Every guard of the purchase, broken one at a time: no purchase tap past it.
TEST(UseShield, NoPurchaseTapUnlessEveryGuardPasses) {
  struct Case {
    const char* what;
    std::string duration;
    common::OcrLines dialog;
    bool buy_shown;
    TaskResult want;
    int buy_taps;
  };
  const Case cases[] = {
      {"another duration",
       "18小时",
       {{"购买确认", 0.5, 0.4}, {"1,200", 0.5, 0.6}},
       true,
       {false, "自动开罩：购买页时长与所选不符，不购买"},
       0},
      {"no buy button",
       "8小时",
       {{"购买确认", 0.5, 0.4}, {"1,200", 0.5, 0.6}},
       false,
       {false, "自动开罩：没找到「购买并使用」"},
       0},
      {"no purchase dialog",
       "8小时",
       {{"1,200", 0.5, 0.6}},
       true,
       {false, "自动开罩：没出现购买确认，停止避免重复购买"},
       1},
      {"two amounts",
       "8小时",
       {{"购买确认", 0.5, 0.4}, {"1,200", 0.5, 0.6}, {"35,000", 0.5, 0.7}},
       true,
       {false, "自动开罩：钻石确认按钮金额没读清，停止"},
       1},
      {"no amount",
       "8小时",
       {{"购买确认", 0.5, 0.4}, {"一千二", 0.5, 0.6}},
       true,
       {false, "自动开罩：钻石确认按钮金额没读清，停止"},
       1},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.boost(charge_items(0));
    shop(rig, c.duration, c.dialog);
    if (!c.buy_shown) rig.script.screen("out_of_stock", {{"8小时防护罩", 0.5, 0.3}, {"获取更多", 0.5, 0.5}});
    rig.script.start("boost");
    const TaskResult r = rig.s->_use_shield({{"城镇增益", 0.3, 0.05}, {"防护罩", 0.3, 0.2}}, rig.opts(true, "8"), 300);
    EXPECT_EQ(r, c.want) << c.what;
    EXPECT_EQ(rig.taps_in(BUY_BTN), c.buy_taps) << c.what;
    EXPECT_EQ(rig.taps_in(PRICE_BTN), 0) << c.what;
  }
}

TEST(UseShield, ARunningShieldThatOutlastsTheAttack) {
  ShieldRig rig;
  rig.boost(charge_items(2));
  rig.script.start("boost");
  const common::OcrLines page = {{"城镇增益", 0.3, 0.05}, {"防护罩", 0.3, 0.2}, {"07:59:30", 0.7, 0.2}};
  EXPECT_EQ(rig.s->_use_shield(page, {}, 120), (TaskResult{true, "自动开罩：已有防护罩，剩余 479 分钟，无需再开"}));
  EXPECT_EQ(rig.s->result.shield_result, "already");
  EXPECT_EQ(rig.taps_in({0.88, 0.18, 0.92, 0.22}), 0);
}

// A running shield counts only when it ends more than a minute after the
// attack arrives (or no arrival was read); a countdown left of the timer
// band is no shield's.
TEST(UseShield, ARunningShieldMustOutlastTheArrivalByAMinute) {
  struct Case {
    const char* countdown;
    double x;
    std::optional<long long> arrive;
    bool already;
  };
  const Case cases[] = {
      {"00:01:01", 0.7, 0, true},     {"00:01:00", 0.7, 0, false},
      {"00:02:30", 0.7, 120, false},  {"00:00:30", 0.7, std::nullopt, true},
      {"07:59:30", 0.35, 120, false},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.boost(charge_items(2));
    rig.script.on_tap("shield_list", CHARGE_BTN, "shielded");
    rig.script.start("boost");
    const common::OcrLines page = {{"城镇增益", 0.3, 0.05}, {"防护罩", 0.3, 0.2}, {c.countdown, c.x, 0.2}};
    const TaskResult r = rig.s->_use_shield(page, {}, c.arrive);
    EXPECT_TRUE(r.ok) << c.countdown << ": " << r.message;
    EXPECT_EQ(rig.s->result.shield_result, c.already ? "already" : "shielded") << c.countdown;
    // The shield entry is expanded only when a new shield is due.
    EXPECT_EQ(rig.taps_in({0.88, 0.18, 0.92, 0.22}), c.already ? 0 : 1) << c.countdown;
  }
}

TEST(UseShield, TheOldShortCountdownIsNoConfirmation) {
  // A shield of 2.5 minutes runs; the charge tap does nothing, so the page
  // keeps showing the old countdown.
  ShieldRig rig;
  const common::OcrLines old = {{"00:02:30", 0.7, 0.2}};
  rig.boost(charge_items(2), old);
  rig.script.start("boost");
  common::OcrLines page = {{"城镇增益", 0.3, 0.05}, {"防护罩", 0.3, 0.2}, {"00:02:30", 0.7, 0.2}};
  const TaskResult r = rig.s->_use_shield(page, {}, 120);
  EXPECT_EQ(r, (TaskResult{false, "自动开罩：使用充能型防护罩后没确认生效，请手动检查"}));
  EXPECT_EQ(rig.s->result.shield_result, "failed");
  // The new shield's countdown does confirm.
  ShieldRig again;
  again.boost(charge_items(2), old);
  again.script.on_tap("shield_list", CHARGE_BTN, "shielded");
  again.script.start("boost");
  EXPECT_EQ(again.s->_use_shield(page, {}, 120), (TaskResult{true, "自动开罩：已开启充能型防护罩"}));
}

TEST(ConfirmShield, Countdowns) {
  struct Case {
    const char* what;
    common::OcrLines lines;
    bool ok;
  };
  const Case cases[] = {
      {"days and hours", {{"1天23：", 0.7, 0.2}}, true},
      {"spaced", {{"12 : 34 : 56", 0.7, 0.2}}, true},
      {"no seconds", {{"23:59", 0.7, 0.2}}, false},
      {"long digit run", {{"1234:56:78", 0.7, 0.2}}, true},
      {"at x 0.4", {{"02:15:30", 0.4, 0.2}}, false},
      {"at y 0.14", {{"02:15:30", 0.7, 0.14}}, false},
      {"at y 0.4", {{"02:15:30", 0.7, 0.4}}, false},
      {"nothing", {}, false},
      // With no shield running before, any countdown is the new shield's,
      // however short: the margin over an old one does not apply.
      {"five minutes", {{"00:05:00", 0.7, 0.2}}, true},
      {"one second", {{"00:00:01", 0.7, 0.2}}, true},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.script.screen("page", c.lines);
    rig.script.on_key("page", "esc", "calm");
    rig.script.start("page");
    const TaskResult r = rig.s->_confirm_shield("充能型防护罩");
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(rig.s->result.shield_result, c.ok ? "shielded" : "failed") << c.what;
    // Six attempts, then the look of the way home.
    if (!c.ok && !c.lines.empty()) {
      EXPECT_EQ(rig.script.reads_of("page"), 7) << c.what;
    }
  }
}

// The waits are the urgent flow's exact 0.4 s: the countdown that shows
// after 0.6 s is read in the third attempt, and nothing is read after it.
TEST(ConfirmShield, ACountdownReadInTheThirdAttemptEndsIt) {
  ShieldRig rig;
  rig.script.screen("page", {{"城镇增益", 0.3, 0.05}});
  rig.script.screen("shown", {{"城镇增益", 0.3, 0.05}, {"07:59:58", 0.7, 0.2}});
  rig.script.after("page", 0.6, "shown");
  rig.script.on_key("shown", "esc", "calm");
  rig.script.start("page");
  const auto urgent = rig.s->_urgent();
  EXPECT_EQ(rig.s->_confirm_shield("8 小时防护罩"), (TaskResult{true, "自动开罩：已开启8 小时防护罩"}));
  EXPECT_EQ(rig.script.reads_of("page"), 2);
  EXPECT_EQ(rig.s->result.shield_result, "shielded");
}

// A stop in the first wait ends the step after one read, as a failure.
TEST(ConfirmShield, AStopInTheFirstWaitFailsAfterOneRead) {
  ShieldRig rig;
  rig.script.screen("page", {{"城镇增益", 0.3, 0.05}});
  rig.script.screen("page_later", {{"城镇增益", 0.3, 0.05}});
  rig.script.after("page", 0.2, "page_later");
  rig.script.on_enter([&rig](const std::string& name) {
    if (name == "page_later") rig.s->stop();
  });
  rig.script.start("page");
  const auto urgent = rig.s->_urgent();
  EXPECT_EQ(rig.s->_confirm_shield("充能型防护罩"),
            (TaskResult{false, "自动开罩：使用充能型防护罩后没确认生效，请手动检查"}));
  EXPECT_EQ(rig.script.reads_of("page"), 1);
  EXPECT_EQ(rig.script.reads_of("page_later"), 0);
  EXPECT_EQ(rig.s->result.shield_result, "failed");
}

TEST(AutoShield, GatheringMarchRecalled) {
  ShieldRig rig;
  rig.intel("intel", {MINE_A});
  rig.detail(MINE_A);
  rig.mine_popup(MINE_A, "back_A");
  rig.returning("back_A");
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield({});
  EXPECT_EQ(r, (TaskResult{true, "自动开罩/防撞：已召回目标矿队（100,100）"}));
  EXPECT_EQ(rig.s->result.shield_result, "recalled");
  EXPECT_EQ(rig.s->result.recalled_coords, (std::vector<TileCoord>{{100, 100}}));
  EXPECT_TRUE(rig.logged("自动开罩/防撞：已确认召回目标 100,100 的部队"));
}

TEST(AutoShield, RecallUnconfirmedIsNotCounted) {
  // The confirm tap does not take: the dialog stays, and no march panel is
  // read under it.
  ShieldRig rig;
  rig.intel("intel", {MINE_A});
  rig.detail(MINE_A);
  rig.mine_popup(MINE_A, "dialog_" + MINE_A.name);
  rig.script.on_key("dialog_" + MINE_A.name, "esc", "home");
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield({});
  EXPECT_EQ(r, (TaskResult{false, "自动开罩/防撞：坐标 100,100 召回后未确认返回"}));
  EXPECT_EQ(rig.s->result.shield_result, "failed");
  EXPECT_TRUE(rig.s->result.recalled_coords.empty());
}

// The recall of the march on (100, 100): confirmed and counted, or the
// failure text and nothing counted.
void expect_recall(ShieldRig& rig, bool ok, const std::string& failure, const char* what) {
  const TaskResult r = rig.s->_recall_target({0.5, 0.8}, {100, 100});
  if (ok) {
    EXPECT_EQ(r, (TaskResult{true, "自动开罩/防撞：已确认召回目标 100,100 的部队"})) << what;
    EXPECT_EQ(rig.s->result.recalled_coords, (std::vector<TileCoord>{{100, 100}})) << what;
  } else {
    EXPECT_EQ(r, (TaskResult{false, failure})) << what;
    EXPECT_TRUE(rig.s->result.recalled_coords.empty()) << what;
  }
}

// After the confirm tap: the home screen with no recall dialog and no recall
// button confirms the recall, whatever its march panel lists, and so does any
// screen without a march panel, home or not; but not while the dialog still
// shows.
TEST(RecallTarget, WhatConfirmsTheMarchTurnedBack) {
  common::OcrLines map_dialog = map_rows();
  map_dialog.push_back({"确定要召回部队吗？", 0.5, 0.4});
  // No bottom bar: not the home screen, and no march panel either.
  const common::OcrLines tile_info = {{"(100, 100)", 0.5, 0.4}, {"资源田", 0.5, 0.5}};
  common::OcrLines still_out = map_rows();
  still_out.push_back({"行军 1/2", 0.1, 0.3});
  still_out.push_back({"采集中", 0.2, 0.35});
  struct Case {
    const char* what;
    common::OcrLines after;
    bool ok;
  } cases[] = {
      {"home, no dialog, no recall button", home_rows(), true},
      {"map without a march panel", map_rows(), true},
      {"another screen without a march panel", tile_info, true},
      {"map without a panel under the dialog", map_dialog, false},
      {"home with the panel listing a march out", still_out, true},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.script.screen("popup", {{"(100, 100)", 0.5, 0.4}, {"采集", 0.5, 0.6}, {"召回", 0.5, 0.8}});
    rig.script.on_tap("popup", {0.48, 0.78, 0.52, 0.82}, "dialog");
    rig.script.screen("dialog", {{"确定要召回部队吗？", 0.5, 0.4}, {"确定", 0.7, 0.62}});
    rig.script.screen("after", c.after);
    rig.script.on_tap("dialog", {0.68, 0.6, 0.72, 0.64}, "after");
    rig.script.start("popup");
    expect_recall(rig, c.ok, "自动开罩/防撞：坐标 100,100 召回后未确认返回", c.what);
    // Two taps: the recall button and the confirm button, no look at the tile again.
    EXPECT_EQ(rig.ch().clicks().size(), 2u) << c.what;
  }
}

// The confirm button is the first line inside the button region that holds
// 确定 or 确认; a line outside it is never tapped.
TEST(RecallTarget, TheFirstLineInTheButtonRegionHoldingTheWordIsTapped) {
  struct Case {
    const char* what;
    common::OcrLines dialog;
    std::optional<common::FracPoint> tapped;
  };
  const Case cases[] = {
      {"the button", {{"确定要召回部队吗？", 0.5, 0.4}, {"确定", 0.7, 0.62}}, common::FracPoint{0.7, 0.62}},
      {"the question first", {{"确定要召回部队吗？", 0.6, 0.5}, {"确定", 0.7, 0.62}}, common::FracPoint{0.6, 0.5}},
      {"outside the region", {{"确认", 0.3, 0.62}}, std::nullopt},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.script.screen("popup", {{"(100, 100)", 0.5, 0.4}, {"采集", 0.5, 0.6}, {"召回", 0.5, 0.8}});
    rig.script.on_tap("popup", {0.48, 0.78, 0.52, 0.82}, "dialog");
    rig.script.screen("dialog", c.dialog);
    rig.script.start("popup");
    const TaskResult r = rig.s->_recall_target({0.5, 0.8}, {100, 100});
    EXPECT_FALSE(r.ok) << c.what;
    const auto& clicks = rig.ch().clicks();
    ASSERT_EQ(clicks.size(), c.tapped ? 2u : 1u) << c.what;
    if (c.tapped) {
      EXPECT_EQ(rig.taps_in({c.tapped->x - 0.02, c.tapped->y - 0.02, c.tapped->x + 0.02, c.tapped->y + 0.02}), 1)
          << c.what;
    } else {
      EXPECT_EQ(r, (TaskResult{false, "自动开罩/防撞：坐标 100,100 未出现召回确认框"})) << c.what;
    }
  }
}

TEST(RecallTarget, ThePurchaseDialogIsNeverConfirmed) {
  ShieldRig rig;
  rig.script.screen("buy", {{"购买确认", 0.5, 0.4}, {"确定", 0.7, 0.62}});
  rig.script.start("buy");
  const TaskResult r = rig.s->_recall_target({0.5, 0.8}, {100, 100});
  EXPECT_EQ(r, (TaskResult{false, "自动开罩/防撞：坐标 100,100 未出现召回确认框"}));
  EXPECT_EQ(rig.taps_in({0.68, 0.6, 0.72, 0.64}), 0);
}

TEST(AutoShield, AReopenedListGoesOnWithTheThreatOfTheSameName) {
  // The first list: A, then B. Once A is recalled the list shows a new
  // attack C arriving first, and B: the second place of the first list is
  // B's, so B is answered and the run ends there.
  ShieldRig rig;
  rig.intel("intel1", {MINE_A, MINE_B});
  rig.intel("intel2", {MINE_C, MINE_B});
  rig.script.screen("intel", {});
  int opened = 0;
  rig.script.on_enter([&](const std::string& name) {
    if (name == "intel") rig.script.go("intel" + std::to_string(std::min(++opened, 2)));
  });
  for (const Threat& t : {MINE_A, MINE_B, MINE_C}) {
    rig.detail(t);
    rig.mine_popup(t, "back_" + t.name);
    rig.returning("back_" + t.name);
  }
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield({});
  EXPECT_EQ(r, (TaskResult{true, "自动开罩/防撞：已召回目标矿队（100,100、200,200）"}));
  EXPECT_EQ(rig.s->result.recalled_coords, (std::vector<TileCoord>{{100, 100}, {200, 200}}));
  EXPECT_EQ(rig.script.grabs_of("detail_" + MINE_C.name), 0);
}

// The list opened again for the first list's second place, B, holds no B:
// the first entry not yet handled is answered, and with none left the run
// ends. Only the first list's two places are walked.
TEST(AutoShield, WithoutItsNameTheReopenedListGivesTheFirstUnhandled) {
  const Threat MINE_D{"敌军戊", {400, 400}, 40};
  struct Case {
    const char* what;
    std::vector<Threat> fresh;
    std::vector<TileCoord> recalled;
    std::vector<std::string> never_opened;
  };
  const Case cases[] = {
      {"no such name: the first unhandled", {MINE_A, MINE_C, MINE_D}, {{100, 100}, {300, 300}}, {MINE_D.name}},
      {"nothing unhandled", {MINE_A}, {{100, 100}}, {MINE_B.name}},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.intel("intel1", {MINE_A, MINE_B});
    rig.intel("intel2", c.fresh);
    rig.script.screen("intel", {});
    int opened = 0;
    rig.script.on_enter([&](const std::string& name) {
      if (name == "intel") rig.script.go("intel" + std::to_string(std::min(++opened, 2)));
    });
    for (const Threat& t : {MINE_A, MINE_B, MINE_C, MINE_D}) {
      rig.detail(t);
      rig.mine_popup(t, "back_" + t.name);
      rig.returning("back_" + t.name);
    }
    rig.script.start("home");
    rig.s->auto_shield({});
    EXPECT_EQ(rig.s->result.recalled_coords, c.recalled) << c.what;
    EXPECT_EQ(rig.s->result.shield_result, "recalled") << c.what;
    for (const std::string& name : c.never_opened) EXPECT_EQ(rig.script.grabs_of("detail_" + name), 0) << c.what;
  }
}

TEST(AutoShield, StopMidFlow) {
  ShieldRig rig;
  town_attack(rig, charge_items(2));
  rig.script.on_enter([&](const std::string& name) {
    if (name == "map_" + TOWN.name) rig.s->stop();
  });
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield({});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "自动开罩：点击坐标失败");
  EXPECT_EQ(rig.s->result.shield_result, "failed");
  EXPECT_EQ(rig.script.grabs_of("popup_" + TOWN.name), 0);
  EXPECT_FALSE(rig.s->_urgent_mode);
}

// A screen with the red glow along its edges, with or without the badge.
void glow_screen(ShieldRig& rig, const std::string& name, bool badge, common::OcrLines lines) {
  testkit::Screen s;
  s.name = name;
  s.lines = std::move(lines);
  s.paint = [badge](common::Frame& f) {
    f = badge ? badge_frame() : map_frame();
    for (const cv::Rect& r : {cv::Rect(0, 0, 30, 960), cv::Rect(510, 0, 30, 960), cv::Rect(0, 0, 540, 30)})
      f(r).setTo(cv::Scalar(0, 0, 230));
  };
  s.replace_background = true;
  rig.script.screen(std::move(s));
}

TEST(ConfirmBadge, NoCaptureForNoAttempt) {
  ShieldRig rig;
  rig.script.start("home");
  EXPECT_FALSE(rig.s->_confirm_badge(0));
  EXPECT_EQ(rig.ch().grabs(), 0);
}

TEST(ConfirmBadge, TheTowerAloneCountsOnlyWithTheGlow) {
  // Tower and glow, but no countdown readable: the weaker reading.
  {
    ShieldRig rig;
    glow_screen(rig, "alert", true, home_rows());
    rig.script.start("alert");
    const auto b = rig.s->_confirm_badge();
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->y, 0.4, 0.003);
    EXPECT_EQ(b->seconds, 0);
    EXPECT_TRUE(rig.s->result.shield_glow);
  }
  // Glow without a tower: nothing, and the flow says the glow was seen.
  {
    ShieldRig rig;
    glow_screen(rig, "alert", false, home_rows());
    rig.script.start("alert");
    EXPECT_EQ(rig.s->auto_shield({}), (TaskResult{true, "自动开罩：屏幕红光在闪但没确认到来袭徽标，几秒后再查"}));
    EXPECT_TRUE(rig.s->result.shield_glow);
    EXPECT_EQ(rig.s->result.shield_result, "none");
  }
  // Tower without glow and without countdown: nothing.
  {
    ShieldRig rig;
    rig.badge_screen("quiet", home_rows(), false);
    rig.script.start("quiet");
    EXPECT_FALSE(rig.s->_confirm_badge(3));
    EXPECT_FALSE(rig.s->result.shield_glow);
  }
}

// A home screen confirmed a moment ago does not spare the way home after the
// first capture: a page may since hide the badge.
TEST(ConfirmBadge, TheWayHomeIsTakenEvenRightAfterAHomeScreen) {
  ShieldRig rig;
  rig.script.screen("covered", {{"领主档案", 0.5, 0.05}, {"小明同学", 0.5, 0.3}});
  rig.script.on_key("covered", "esc", "home");
  rig.script.start("covered");
  rig.s->_mark_home(home_rows());
  const auto badge = rig.s->_confirm_badge(2);
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->seconds, 300);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(ConfirmBadge, NoWayHomeEndsIt) {
  ShieldRig rig;
  rig.script.screen("maint", {{"服务器维护中", 0.5, 0.5}});
  rig.script.start("maint");
  EXPECT_FALSE(rig.s->_confirm_badge());
  EXPECT_EQ(rig.ch().grabs(), 2);  // the first attempt and the look of the way home
}

TEST(AutoShield, ASecondAttackOnTheTownFindsItsShieldRunning) {
  // Two attacks on the town (its coordinates read a little differently):
  // the second finds the shield the first put up and spends nothing.
  ShieldRig rig;
  const Threat again{"敌军戊", {514, 390}, 400};
  rig.intel("intel", {TOWN, again});
  rig.detail(TOWN);
  rig.detail(again);
  rig.town_popup(TOWN, TOWN.target);
  rig.town_popup(again, TOWN.target);
  rig.boost(charge_items(2));
  rig.script.on_tap("shield_list", CHARGE_BTN, "shielded");
  bool up = false;
  rig.script.on_enter([&](const std::string& name) {
    if (name == "shielded") up = true;
    if (name == "boost" && up) rig.script.go("shielded");
  });
  // The second attack is still on its way: the badge stays.
  rig.badge_screen("calm", home_rows());
  rig.script.start("home");
  ShieldOptions o;
  o.recall_mine = true;
  const TaskResult r = rig.s->auto_shield(o);
  EXPECT_EQ(r, (TaskResult{true, "自动开罩：已有防护罩，剩余 479 分钟，无需再开"}));
  EXPECT_EQ(rig.s->result.shield_result, "already");
  EXPECT_EQ(rig.taps_in(CHARGE_BTN), 1);
  EXPECT_GT(rig.script.grabs_of("popup_" + again.name), 0);
}

// Every run starts its result attributes again, whatever the run before left.
TEST(AutoShield, EachRunStartsItsResultsAfresh) {
  ShieldRig rig;
  rig.script.start("calm");
  rig.s->result.shield_result = "shielded";
  rig.s->result.shield_glow = true;
  rig.s->result.recalled_coords = {{1, 2}};
  EXPECT_EQ(rig.s->auto_shield({}), (TaskResult{true, "自动开罩：右侧没有来袭徽标"}));
  EXPECT_EQ(rig.s->result.shield_result, "none");
  EXPECT_FALSE(rig.s->result.shield_glow);
  EXPECT_TRUE(rig.s->result.recalled_coords.empty());
}

// A badge with its countdown on the screen the flow starts from is read
// there: no way home, no wait.
TEST(ConfirmBadge, ABadgeOnTheFirstCaptureIsReadWhereItShows) {
  ShieldRig rig;
  rig.badge_screen("map", map_rows());
  rig.script.start("map");
  const double t0 = rig.clock->monotonic();
  const auto b = rig.s->_confirm_badge();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->seconds, 300);
  // The frame and the read of its countdown; no look of the way home.
  EXPECT_EQ(rig.ch().grabs(), 2);
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_TRUE(rig.ch().keys().empty());
  EXPECT_EQ(rig.script.current(), "map");
  EXPECT_EQ(rig.clock->monotonic(), t0);
}

// What the tile popup shows decides: the own town within 6 tiles is
// shielded; anything else is left alone with the reason as the run's word
// and message.
TEST(AutoShield, ThePopupDecidesWhatIsDoneAndSaysWhy) {
  enum Kind { TOWN_TILE, MINE_TILE, BARE_TILE };
  struct Case {
    const char* what;
    Kind kind;
    TileCoord shown;
    std::optional<bool> city, recall;
    TaskResult want;
    const char* word;
  };
  const Case cases[] = {
      {"own town six off", TOWN_TILE, {518, 382}, {}, {}, {true, "自动开罩：已开启充能型防护罩"}, "shielded"},
      {"own town seven off",
       TOWN_TILE,
       {519, 388},
       {},
       {},
       {true, "自动开罩：城镇信息坐标 (519, 388) 与来袭坐标 (512, 388) 不符，不开罩"},
       "mismatch"},
      {"own town, shielding off",
       TOWN_TILE,
       {512, 388},
       false,
       {},
       {true, "自动开罩/防撞：目标 (512, 388) 是本号城镇，未开启攻城自动开罩"},
       "mismatch"},
      {"neither button",
       BARE_TILE,
       {512, 388},
       {},
       {},
       {true, "自动开罩/防撞：目标 (512, 388) 不是本号城镇或可召回部队"},
       "mismatch"},
      {"neither button, seven off",
       BARE_TILE,
       {505, 388},
       {},
       {},
       {true, "自动开罩：城镇信息坐标 (505, 388) 与来袭坐标 (512, 388) 不符，不开罩"},
       "mismatch"},
      {"own march, recalling off",
       MINE_TILE,
       {512, 388},
       {},
       false,
       {true, "自动开罩/防撞：目标 (512, 388) 是可召回矿队，未开启撞矿自动召回"},
       "mismatch"},
      {"own march one off",
       MINE_TILE,
       {513, 388},
       {},
       {},
       {true, "自动开罩/防撞：目标信息坐标 (513, 388) 与来袭坐标 (512, 388) 不符，不召回"},
       "mismatch"},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.intel("intel", {TOWN});
    rig.detail(TOWN);
    const std::string popup = "popup_" + TOWN.name;
    common::OcrLines lines = {
        {"(" + std::to_string(c.shown.first) + ", " + std::to_string(c.shown.second) + ")", 0.5, 0.4},
        {c.kind == MINE_TILE ? "铁矿" : "冰雪骑士", 0.5, 0.45}};
    if (c.kind == TOWN_TILE) lines.push_back({"城镇增益", 0.6, 0.7});
    if (c.kind == MINE_TILE) {
      lines.push_back({"采集", 0.5, 0.6});
      lines.push_back({"召回", 0.5, 0.8});
    }
    rig.script.screen(popup, lines);
    rig.script.on_tap(popup, {0.58, 0.68, 0.62, 0.72}, "boost");
    rig.script.on_key(popup, "esc", "calm");
    rig.boost(charge_items(2));
    rig.script.on_tap("shield_list", CHARGE_BTN, "shielded");
    rig.script.start("home");
    ShieldOptions o;
    o.shield_city = c.city;
    o.recall_mine = c.recall;
    EXPECT_EQ(rig.s->auto_shield(o), c.want) << c.what;
    EXPECT_EQ(rig.s->result.shield_result, c.word) << c.what;
    EXPECT_EQ(rig.taps_in({0.48, 0.78, 0.52, 0.82}), 0) << c.what;
    if (std::string(c.word) == "mismatch") {
      EXPECT_TRUE(rig.logged(c.want.message)) << c.what;
    }
  }
}

// The town shielded first, then a march recalled from a later target: both
// are said, the shield's word stays.
TEST(AutoShield, AShieldAndALaterRecallAreBothSaid) {
  ShieldRig rig;
  const Threat mine{"敌军己", {200, 200}, 600};
  rig.intel("intel", {TOWN, mine});
  rig.detail(TOWN);
  rig.detail(mine);
  rig.town_popup(TOWN, TOWN.target);
  rig.boost(charge_items(2));
  rig.script.on_tap("shield_list", CHARGE_BTN, "shielded");
  rig.mine_popup(mine, "back_mine");
  rig.returning("back_mine");
  rig.badge_screen("calm", home_rows());  // the mine attack still comes
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield({});
  EXPECT_EQ(r, (TaskResult{true, "自动开罩：已开启充能型防护罩；同时已召回矿队(200,200)"}));
  EXPECT_EQ(rig.s->result.shield_result, "shielded");
  EXPECT_EQ(rig.s->result.recalled_coords, (std::vector<TileCoord>{{200, 200}}));
  EXPECT_EQ(rig.taps_in(CHARGE_BTN), 1);
}

// A march on its way back shows in the march panel on the left: strictly
// left of x 0.35 and strictly between y 0.16 and 0.52.
TEST(RecallTarget, TheReturningMarkIsOnlyInTheMarchPanel) {
  struct Case {
    const char* what;
    double x, y;
    bool ok;
  };
  const Case cases[] = {
      {"in the panel", 0.2, 0.3, true},
      {"at x 0.35", 0.35, 0.3, false},
      {"at y 0.16", 0.2, 0.16, false},
      {"at y 0.52", 0.2, 0.52, false},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.script.screen("popup", {{"(100, 100)", 0.5, 0.4}, {"采集", 0.5, 0.6}, {"召回", 0.5, 0.8}});
    rig.script.on_tap("popup", {0.48, 0.78, 0.52, 0.82}, "back");
    rig.script.screen("back", {{"返回中", c.x, c.y}});
    rig.script.start("popup");
    expect_recall(rig, c.ok, "自动开罩/防撞：坐标 100,100 未出现召回确认框", c.what);
    EXPECT_EQ(rig.ch().clicks().size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace autopilot::test

namespace autopilot::test {
namespace {

// The fake-clock times at which a screen was captured.
struct Captures {
  std::shared_ptr<std::vector<double>> at = std::make_shared<std::vector<double>>();
  testkit::Painter painter(testkit::FakeClock& clock) {
    return [at = at, &clock](common::Frame&) { at->push_back(clock.monotonic()); };
  }
};

TEST(UseShield, AnEmptyItemListIsReadThreeTimesAThirdOfASecondApart) {
  ShieldRig rig;
  rig.boost({});
  Captures list;
  rig.script.screen("shield_list", {{"城镇增益", 0.3, 0.05}, {"防护罩", 0.3, 0.2}}, list.painter(*rig.clock));
  rig.script.start("boost");
  auto urgent = rig.s->_urgent();
  const TaskResult r = rig.s->_use_shield({{"城镇增益", 0.3, 0.05}, {"防护罩", 0.3, 0.2}}, rig.opts(), 300);
  const double end = rig.clock->monotonic();
  EXPECT_EQ(r, (TaskResult{false, "自动开罩：没找到 2 小时防护罩，也没有可用的充能型"}));
  EXPECT_EQ(rig.s->result.shield_result, "failed");
  EXPECT_EQ(rig.script.reads_of("shield_list"), 3);
  // The last three captures are the reads, each followed by its wait.
  ASSERT_GE(list.at->size(), 3u);
  const std::size_t n = list.at->size();
  // The fake clock waits in steps of 0.05 s, so a wait may end one step late.
  for (const double gap :
       {(*list.at)[n - 2] - (*list.at)[n - 3], (*list.at)[n - 1] - (*list.at)[n - 2], end - (*list.at)[n - 1]}) {
    EXPECT_GE(gap, 0.3 - 1e-9);
    EXPECT_LE(gap, 0.35 + 1e-9);
  }
}

TEST(AutoShield, TheIntelPageGetsThreeAndAHalfSeconds) {
  // The badge tap opens nothing: the page is waited for after the tap's
  // settle (0.7 s at most), then given up.
  ShieldRig rig;
  rig.script.screen("intel", {{"加载中", 0.5, 0.5}});
  rig.script.on_key("intel", "esc", "calm");
  std::optional<double> tapped, given_up;
  rig.script.on_enter([&](const std::string& name) {
    if (name == "intel" && !tapped) tapped = rig.clock->monotonic();
  });
  rig.s->log = [&](const std::string& m) {
    if (!given_up && m.starts_with("自动开罩：点击后不是军情页")) given_up = rig.clock->monotonic();
    rig.logs.push_back(m);
  };
  rig.script.start("home");
  EXPECT_EQ(rig.s->auto_shield({}), (TaskResult{true, "自动开罩：没进入军情页，已退出"}));
  ASSERT_TRUE(tapped && given_up);
  const double waited = *given_up - *tapped;
  // The settle sees the change, then three still frames 0.1 s apart: at
  // least 0.4 s; the last poll may pass the deadline by one interval.
  EXPECT_GE(waited, 0.4 + 3.5);
  EXPECT_LT(waited, 0.7 + 3.5 + 0.3);
}

TEST(AutoShield, AListOfScoutsOnlyIsSaidSo) {
  struct Case {
    const char* status;
    bool scouts_line;
  };
  for (const Case c : {Case{"侦查中 目标 512,388", true}, Case{"援助中", false}}) {
    ShieldRig rig;
    rig.script.screen("intel", {{"军情", 0.25, 0.04},
                                {"敌军甲", 0.3, 0.26},
                                {c.status, 0.45, 0.3},
                                {"抵达时间 00:05:00", 0.5, 0.34},
                                {"全部忽略", 0.5, 0.93}});
    rig.script.on_key("intel", "esc", "calm");
    rig.script.start("home");
    EXPECT_EQ(rig.s->auto_shield({}), (TaskResult{true, "自动开罩：没有需要处理的出征"})) << c.status;
    EXPECT_EQ(rig.logged("自动开罩：军情里只有侦查，没有出征，不开罩"), c.scouts_line) << c.status;
    EXPECT_EQ(rig.s->result.shield_result, "none");
  }
}

// An own march on a resource tile is recalled only at the exact tile; a
// garrison popup may read its coordinates two tiles off.
TEST(AutoShield, TheRecallToleranceIsNoneOnAResourceTile) {
  struct Case {
    const char* what;
    bool mine;
    TileCoord shown;
    bool recalled;
  };
  const Case cases[] = {
      {"mine, exact", true, {100, 100}, true},
      {"mine, one off", true, {101, 100}, false},
      {"garrison, two off", false, {102, 98}, true},
      {"garrison, three off", false, {103, 100}, false},
  };
  for (const Case& c : cases) {
    ShieldRig rig;
    rig.intel("intel", {MINE_A});
    rig.detail(MINE_A);
    const std::string popup = "popup_" + MINE_A.name;
    common::OcrLines lines = {
        {"(" + std::to_string(c.shown.first) + ", " + std::to_string(c.shown.second) + ")", 0.5, 0.4},
        {c.mine ? "铁矿" : "驻军", 0.5, 0.45},
        {"召回", 0.5, 0.8}};
    if (c.mine) lines.push_back({"采集", 0.5, 0.6});
    rig.script.screen(popup, lines);
    rig.script.on_tap(popup, {0.48, 0.78, 0.52, 0.82}, "dialog");
    rig.script.screen("dialog", {{"确定要召回部队吗？", 0.5, 0.45}, {"取消", 0.3, 0.62}, {"确定", 0.7, 0.62}});
    rig.script.on_tap("dialog", {0.68, 0.6, 0.72, 0.64}, "back");
    rig.returning("back");
    rig.script.on_key(popup, "esc", "calm");
    rig.script.start("home");
    const TaskResult r = rig.s->auto_shield({});
    EXPECT_EQ(!rig.s->result.recalled_coords.empty(), c.recalled) << c.what << ": " << r.message;
    EXPECT_EQ(rig.taps_in({0.48, 0.78, 0.52, 0.82}), c.recalled ? 1 : 0) << c.what;
    EXPECT_EQ(rig.s->result.shield_result, c.recalled ? "recalled" : "mismatch") << c.what;
  }
}

// A tap on a threat that still shows the list is read twice more, a quarter
// second apart, before the detail is given up.
TEST(AutoShield, TheListStillShowingAfterTheTapIsReadTwiceMore) {
  ShieldRig rig;
  rig.script.screen("intel", {{"军情", 0.25, 0.04},
                              {TOWN.name, 0.3, 0.26},
                              {"出征中 目标 " + coord_pair(TOWN.target), 0.45, 0.3},
                              {"抵达时间 00:05:00", 0.5, 0.34},
                              {"全部忽略", 0.5, 0.93}});
  common::OcrLines still = {{"军情", 0.25, 0.04}, {"敌军甲", 0.3, 0.26}, {"全部忽略", 0.5, 0.93}};
  rig.script.screen("still", still);
  rig.script.on_tap("intel", {0.85, 0.29, 0.95, 0.33}, "still");
  rig.script.on_key("still", "esc", "calm");
  std::optional<int> reads_when_given_up;
  rig.s->log = [&](const std::string& m) {
    if (m.starts_with("自动开罩：详情里没读清目标坐标，不开罩")) reads_when_given_up = rig.script.reads_of("still");
    rig.logs.push_back(m);
  };
  rig.script.start("home");
  const TaskResult r = rig.s->auto_shield({});
  EXPECT_EQ(r.ok, true) << r.message;
  // One read after the tap, two re-reads, one last look for the target.
  EXPECT_EQ(reads_when_given_up, 4);
}

// The earliest arrival is answered first; a threat whose arrival was not read
// comes last. Each detail here shows no target, so the flow goes back to the
// list for the next one.
TEST(AutoShield, ThreatsAreTakenInOrderOfArrival) {
  struct Row {
    const char* name;
    double y;
    const char* arrive;
  };
  const Row rows[] = {{"敌军甲", 0.3, "00:05:00"}, {"敌军乙", 0.5, nullptr}, {"敌军丙", 0.7, "00:02:00"}};
  ShieldRig rig;
  common::OcrLines list = {{"军情", 0.25, 0.04}, {"个人", 0.2, 0.09}, {"活动", 0.5, 0.09}, {"全部忽略", 0.5, 0.93}};
  for (const Row& t : rows) {
    const std::string detail = std::string("detail_") + t.name;
    list.push_back({t.name, 0.3, t.y - 0.04});
    list.push_back({"出征中", 0.45, t.y});
    if (t.arrive) list.push_back({std::string("抵达时间 ") + t.arrive, 0.5, t.y + 0.04});
    rig.script.on_tap("intel", {0.85, t.y - 0.01, 0.95, t.y + 0.03}, detail);
    rig.script.screen(detail, {{"军情详情", 0.5, 0.04}});
    rig.script.on_key(detail, "esc", "intel");
  }
  rig.script.screen("intel", list);
  rig.script.on_key("intel", "esc", "calm");
  rig.script.start("home");
  EXPECT_EQ(rig.s->auto_shield({}), (TaskResult{true, "自动开罩：没有需要处理的出征"}));
  std::vector<std::string> opened;
  for (const auto& p : rig.ch().clicks())
    for (const Row& t : rows)
      if (common::FracRegion{0.85, t.y - 0.01, 0.95, t.y + 0.03}.contains(p)) opened.emplace_back(t.name);
  EXPECT_EQ(opened, (std::vector<std::string>{"敌军丙", "敌军甲", "敌军乙"}));
}

}  // namespace
}  // namespace autopilot::test
