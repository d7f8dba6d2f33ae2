#include <gtest/gtest.h>

#include <string>

#include "autopilot/feature_pages_town.h"
#include "common/clock.h"
#include "lab_rig.h"
#include "testing/synthetic.h"

namespace borough_chores::test {
namespace {

using M = BoroughChoresMixin;
using autopilot::ACADEMY_COMMISSION_ICON;
using autopilot::ACADEMY_CONFIRM_BUTTON;
using autopilot::ACADEMY_EXCHANGE_ICON;
using autopilot::ACADEMY_MAX_BUTTON;
using autopilot::ACADEMY_STEEL_BUTTON;

TEST(AcademyPage, NamesThePageFromItsWords) {
  struct Case {
    OcrLines lines;
    std::optional<std::string> page;
  } cases[] = {
      {{{"火晶深 度探秘", 0.5, 0.05}, {"领取", 0.8, 0.6}}, "explore"},
      {{{"火晶探秘", 0.5, 0.05}, {"战争学院研究", 0.5, 0.1}}, "explore"},
      {{{"战争学院研究", 0.5, 0.05}, {"探秘委托", 0.89, 0.26}}, "research"},
      {{{"探秘", 0.5, 0.05}}, "explore"},
      {{{"学院 研究", 0.5, 0.05}}, "research"},
      {{{"战争学院", 0.5, 0.05}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(M::_academy_page(c.lines), c.page) << c.lines.size();
  EXPECT_EQ(M::_academy_page(std::nullopt), std::nullopt);
}

TEST(ExchangeWindow, TitleOrCountWithExchangeOrReset) {
  struct Case {
    OcrLines lines;
    bool window;
  } cases[] = {
      {{{"剩余次数：7", 0.8, 0.36}, {"兑换", 0.77, 0.41}}, true},
      {{{"剩余次数：7", 0.8, 0.36}}, false},
      {{{"次数重置", 0.5, 0.9}}, true},
      {{{"微粒 兑换", 0.5, 0.2}}, true},
      {{{"兑换", 0.89, 0.14}}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(M::_is_exchange_window(c.lines), c.window) << c.lines.size();
  EXPECT_FALSE(M::_is_exchange_window(std::nullopt));
}

// Only what sells or shows a price counts; a shortage alone offers nothing
// to buy.
TEST(PricedPrompt, PurchaseAndPriceWordsAnywhere) {
  struct Case {
    OcrLines lines;
    bool priced;
  } cases[] = {
      {{{"购 买", 0.7, 0.6}}, true},
      {{{"100", 0.7, 0.6}, {"钻石", 0.6, 0.6}}, true},
      {{{"前往充值", 0.5, 0.7}}, true},
      {{{"¥6", 0.5, 0.7}}, true},
      {{{"￥6", 0.5, 0.7}}, true},
      {{{"钢材不足", 0.5, 0.3}, {"使用", 0.8, 0.6}}, false},
      {{{"获取更多", 0.5, 0.7}}, false},
      {{{"恭喜获得", 0.5, 0.3}, {"火晶微粒", 0.5, 0.5}}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(M::_is_priced_prompt(c.lines), c.priced) << c.lines.size();
  EXPECT_FALSE(M::_is_priced_prompt(std::nullopt));
}

TEST(AcademyHelpers, TapWaitSettlesOnlyAfterATapMade) {
  LabRig rig("research");
  rig.script.screen("a", {{"战争学院研究", 0.5, 0.05}});
  rig.script.start("a");
  EXPECT_TRUE(rig.b->_tap_wait({0.5, 0.5}));
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->fail_click = [](FracPoint) { return true; };
  rig.use(flaky);
  const double before = common::monotonic();
  EXPECT_FALSE(rig.b->_tap_wait({0.5, 0.5}, 5.0));
  EXPECT_LT(common::monotonic() - before, 1.0);
  // No frame yet: no remaining count, no picture.
  LabRig fresh("research");
  EXPECT_EQ(fresh.b->_academy_remaining(), std::nullopt);
  fresh.b->_save_academy_snapshot("没打开火晶微粒兑换窗口");
  EXPECT_TRUE(fresh.logs.empty());
}

TEST(AcademyHelpers, SnapshotLogsWhereThePictureWent) {
  LabRig rig("research");
  rig.script.screen("a", {{"战争学院研究", 0.5, 0.05}});
  rig.script.start("a");
  ASSERT_TRUE(rig.b->ocr());
  rig.b->_save_academy_snapshot("没到战争学院研究页");
  ASSERT_EQ(rig.logs.size(), 1u);
  EXPECT_TRUE(rig.logged_start("战争学院：没到战争学院研究页，现场截图已保存："));
  EXPECT_NE(rig.logs[0].find("academy_"), std::string::npos);
}

// Keeps the tick row free of the default stripes, and draws the green check
// of every claimed tick.
testkit::Painter tick_row(std::vector<double> checked = {}) {
  return [checked](common::Frame& f) {
    testkit::fill(f, {0.0, 0.34, 1.0, 0.5}, testkit::Color(60, 60, 60));
    for (double x : checked) testkit::circle(f, {x, autopilot::ACADEMY_TICK_ICON_Y}, 0.03, testkit::Color(0, 200, 0));
  };
}

const OcrLines RESEARCH = {{"战争学院研究", 0.5, 0.05}, {"委托", 0.89, 0.26}, {"兑换", 0.89, 0.14}};
const OcrLines EXCHANGE = {{"火晶微粒兑换", 0.5, 0.2}, {"钢材", 0.2, 0.37}, {"剩余次数", 0.8, 0.36}};
const OcrLines QTY = {{"兑换数量", 0.5, 0.45}, {"确定", 0.5, 0.646}};
const FracPoint TECH{0.5, 0.75};
const FracPoint BACK{0.06, 0.035};
const FracPoint RESULT_TAP{0.5, 0.92};

// Home, the building, the research page, two green buttons and ticks 2 and
// 4 reached on the deep-exploration page, and the exchange of 7 steel.
struct AcademyFlow {
  LabRig rig{"building"};
  struct Paths {
    std::string tech_to = "research";
    std::string commission_to = "ex2";
    std::string exchange_to = "exchange";
    std::string confirm_to = "got";
    std::string got_to = "exchange0";
  };
  AcademyFlow() : AcademyFlow(Paths{}) {}
  explicit AcademyFlow(const Paths& p) {
    rig.home_by_esc({"building", "research", "ex2", "ex1", "ex0", "exchange", "qty", "qtymax", "got", "exchange0"});
    rig.page("building", {{"战争学院", 0.5, 0.1}, {"火晶科技", TECH.x, TECH.y}});
    rig.script.on_tap("building", ChoreRig::near(TECH), p.tech_to);
    rig.page("research", RESEARCH);
    rig.script.on_tap("research", ChoreRig::near(ACADEMY_COMMISSION_ICON), p.commission_to);
    rig.script.on_tap("research", ChoreRig::near(ACADEMY_EXCHANGE_ICON), p.exchange_to);
    const OcrLines title = {{"火晶深度探秘", 0.5, 0.05}, {"继续领取", 0.8, 0.9}};
    auto with = [&](OcrLines extra) {
      OcrLines l = title;
      l.insert(l.end(), extra.begin(), extra.end());
      return l;
    };
    rig.page("ex2", with({{"领取", 0.8, 0.6}, {"领 取", 0.8, 0.75}}), "4", tick_row());
    rig.page("ex1", with({{"领取", 0.8, 0.75}}), "4", tick_row());
    rig.page("ex0", with({}), "4", tick_row());
    rig.script.on_tap("ex2", ChoreRig::near({0.8, 0.6}), "ex1");
    rig.script.on_tap("ex1", ChoreRig::near({0.8, 0.75}), "ex0");
    for (const auto* e : {"ex2", "ex1", "ex0"}) rig.script.on_tap(e, ChoreRig::near(BACK), "research");
    rig.page("exchange", EXCHANGE, "剩余次数：7");
    rig.script.on_tap("exchange", ChoreRig::near(ACADEMY_STEEL_BUTTON), "qty");
    rig.page("qty", QTY, "1");
    rig.script.on_tap("qty", ChoreRig::near(ACADEMY_MAX_BUTTON), "qtymax");
    rig.page("qtymax", QTY, "7");
    rig.script.on_tap("qtymax", ChoreRig::near(ACADEMY_CONFIRM_BUTTON), p.confirm_to);
    rig.page("got", {{"恭喜获得", 0.5, 0.3}, {"火晶微粒", 0.5, 0.5}});
    rig.script.on_tap("got", ChoreRig::near(RESULT_TAP), p.got_to);
    rig.page("exchange0", EXCHANGE, "剩余次数：0");
    rig.script.start("home");
  }
  M& b() { return *rig.b; }
  void exchange_on() { rig.b->options.academy_exchange = true; }
};

TEST(WarAcademy, LevelZeroSkipsAndAnUnreadLevelRuns) {
  AcademyFlow f;
  f.b().options.fire_crystal = 0;
  const auto run = f.b().war_academy();
  EXPECT_EQ(run, (TaskResult{true, "战争学院：火晶 1 级以下没有该功能，跳过"}));
  EXPECT_TRUE(f.rig.ch().clicks().empty());
  EXPECT_EQ(run.tally.done, 0);
  EXPECT_FALSE(run.tally.pending);
  f.b().options.fire_crystal.reset();
  EXPECT_TRUE(f.b().war_academy().ok);
  EXPECT_EQ(f.rig.router->keys, std::vector<std::string>{"战争学院"});
}

TEST(WarAcademy, WithTheSwitchOffNoExchangeTapIsMade) {
  AcademyFlow f;
  const auto run = f.b().war_academy();
  EXPECT_EQ(run, (TaskResult{true, "战争学院：深度探秘领取 4 项(未开启钢材兑换)"}));
  EXPECT_EQ(run.tally.done, 4);
  EXPECT_FALSE(run.tally.pending);
  for (FracPoint p : {ACADEMY_EXCHANGE_ICON, ACADEMY_STEEL_BUTTON, ACADEMY_MAX_BUTTON, ACADEMY_CONFIRM_BUTTON})
    EXPECT_EQ(f.rig.taps_near(p), 0) << p.x << "," << p.y;
  EXPECT_FALSE(f.rig.saw("exchange"));
  EXPECT_EQ(f.rig.taps_near({0.3, autopilot::ACADEMY_TICK_ICON_Y}), 1);
  EXPECT_EQ(f.rig.taps_near({0.5, autopilot::ACADEMY_TICK_ICON_Y}), 1);
  EXPECT_EQ(f.rig.taps_near({0.8, 0.9}), 0);
  EXPECT_TRUE(f.rig.logged("战争学院：探秘进度 4，待领进度奖励 2 个"));
  EXPECT_TRUE(f.rig.logged("战争学院：火晶深度探秘领取 4 项"));
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(WarAcademy, WithTheSwitchOnTheDaysExchangesGoInOne) {
  AcademyFlow f;
  f.exchange_on();
  const auto run = f.b().war_academy();
  EXPECT_EQ(run, (TaskResult{true, "战争学院：深度探秘领取 4 项；已用钢材兑换 7 次"}));
  EXPECT_EQ(run.tally.done, 11);
  EXPECT_EQ(run.tally.unconfirmed, 0);
  EXPECT_FALSE(run.tally.pending);
  EXPECT_EQ(f.rig.taps_near(ACADEMY_CONFIRM_BUTTON), 1);
  EXPECT_TRUE(f.rig.logged("战争学院：钢材兑换火晶微粒 7 次，今日剩余 0 次"));
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(WarAcademy, TheTechMayLeadStraightToTheExploration) {
  AcademyFlow::Paths p;
  p.tech_to = "ex2";
  AcademyFlow f(p);
  EXPECT_EQ(f.b().war_academy(), (TaskResult{true, "战争学院：深度探秘领取 4 项(未开启钢材兑换)"}));
  EXPECT_EQ(f.rig.taps_near(ACADEMY_COMMISSION_ICON), 0);
}

TEST(WarAcademy, ACommissionThatStaysOnResearchTriesEverySpotThenGoesOn) {
  AcademyFlow::Paths p;
  p.commission_to = "research";
  AcademyFlow f(p);
  const auto run = f.b().war_academy();
  EXPECT_EQ(run, (TaskResult{true, "战争学院：深度探秘未进入、未领取(未开启钢材兑换)"}));
  EXPECT_TRUE(run.tally.pending);
  EXPECT_EQ(f.rig.logged_count("战争学院：点委托(0.89,0.22)后还在研究页，换个位置再点"), 1);
  EXPECT_TRUE(f.rig.logged("战争学院：点委托(0.89,0.26)后还在研究页，换个位置再点"));
  EXPECT_TRUE(f.rig.logged("战争学院：点委托(0.89,0.22)后还在研究页，已试遍"));
  EXPECT_TRUE(f.rig.logged_start("战争学院：点委托后没进深度探秘页，现场截图已保存："));
  EXPECT_TRUE(f.rig.logged("战争学院：未进入委托(深度探秘)页，未领取"));
}

TEST(WarAcademy, ExchangeOutcomesThatConfirmNothing) {
  {
    AcademyFlow f;
    f.exchange_on();
    f.rig.page("exchange", EXCHANGE, "剩余次数：0");
    EXPECT_EQ(f.b().war_academy(), (TaskResult{true, "战争学院：今日兑换次数已达设定"}));
    EXPECT_TRUE(f.rig.logged("战争学院：钢材今日已兑换 20 次，达到设定 20 次"));
    EXPECT_EQ(f.rig.taps_near(ACADEMY_STEEL_BUTTON), 0);
  }
  {
    AcademyFlow f;
    f.exchange_on();
    f.rig.page("qtymax", QTY, "5");
    const auto run = f.b().war_academy();
    EXPECT_EQ(run, (TaskResult{false, "战争学院：兑换数量 5 与期望 7 不符，未确认"}));
    EXPECT_EQ(f.rig.taps_near(ACADEMY_CONFIRM_BUTTON), 0);
    EXPECT_EQ(run.tally.done, 4);
  }
  {
    // A confirm window that asks for diamonds is never confirmed: it is left
    // by the back key, and the count it did not change ends the run.
    AcademyFlow f;
    f.exchange_on();
    OcrLines priced = QTY;
    priced.push_back({"钻石", 0.5, 0.6});
    f.rig.page("qtymax", priced, "7");
    const auto run = f.b().war_academy();
    EXPECT_EQ(run, (TaskResult{true, "战争学院：兑换后次数没减少(钢材可能不足)，稍后再试"}));
    EXPECT_EQ(f.rig.taps_near(ACADEMY_CONFIRM_BUTTON), 0);
    EXPECT_EQ(f.rig.taps_near({0.5, 0.6}), 0);
    EXPECT_TRUE(run.tally.pending);
    EXPECT_TRUE(f.rig.logged_start("战争学院：兑换后剩余次数没减少，现场截图已保存："));
  }
  {
    // A shortage word alone sells nothing: the window is confirmed.
    AcademyFlow f;
    f.exchange_on();
    OcrLines short_of = QTY;
    short_of.push_back({"钢材不足", 0.5, 0.6});
    f.rig.page("qtymax", short_of, "7");
    const auto run = f.b().war_academy();
    EXPECT_EQ(run, (TaskResult{true, "战争学院：深度探秘领取 4 项；已用钢材兑换 7 次"}));
    EXPECT_EQ(f.rig.taps_near(ACADEMY_CONFIRM_BUTTON), 1);
  }
  {
    AcademyFlow::Paths p;
    p.exchange_to = "research";
    AcademyFlow f(p);
    f.exchange_on();
    const auto run = f.b().war_academy();
    EXPECT_EQ(run, (TaskResult{false, "战争学院：没打开兑换窗口"}));
    EXPECT_TRUE(run.tally.pending);
    EXPECT_TRUE(f.rig.logged("战争学院：点兑换(0.89,0.14)后没出窗口，换个位置再点"));
    EXPECT_TRUE(f.rig.logged("战争学院：点兑换(0.89,0.10)后没出窗口，已试遍"));
  }
  {
    AcademyFlow f;
    f.exchange_on();
    f.rig.page("exchange", EXCHANGE, "", [](common::Frame& fr) {
      testkit::fill(fr, autopilot::ACADEMY_STEEL_BUTTON_BOX, testkit::Color(0, 160, 255));
    });
    EXPECT_EQ(f.b().war_academy(), (TaskResult{false, "战争学院：没读到钢材兑换剩余次数，未兑换"}));
    EXPECT_EQ(f.rig.taps_near(ACADEMY_STEEL_BUTTON), 0);
  }
}

// A spot that leaves the research page ends its wait; the next spot is
// tapped all the same.
TEST(WarAcademy, AnExchangeSpotThatLeavesTheResearchPageIsFollowedByTheNext) {
  AcademyFlow::Paths p;
  p.exchange_to = "elsewhere";
  AcademyFlow f(p);
  f.exchange_on();
  // The label's spots lie on the research page the tap left; this page has
  // none, so they are tapped on it.
  f.rig.page("elsewhere", {{"别的页面", 0.5, 0.05}});
  f.rig.script.on_key("elsewhere", "esc", "home");
  const auto run = f.b().war_academy();
  EXPECT_EQ(run, (TaskResult{false, "战争学院：没打开兑换窗口"}));
  EXPECT_TRUE(f.rig.logged("战争学院：点兑换(0.89,0.10)后没出窗口，换个位置再点"));
  EXPECT_TRUE(f.rig.logged("战争学院：点兑换(0.89,0.14)后没出窗口，换个位置再点"));
  EXPECT_TRUE(f.rig.logged("战争学院：点兑换(0.89,0.10)后没出窗口，已试遍"));
  EXPECT_EQ(f.rig.taps_near({0.89, 0.14}), 1);
  EXPECT_TRUE(run.tally.pending);
}

TEST(WarAcademy, TheInputsDefaultToUnreadAndOff) {
  LabRig one("x");
  LabRig two("x");
  EXPECT_EQ(one.b->options.fire_crystal, std::nullopt);
  EXPECT_FALSE(one.b->options.academy_exchange.value_or(false));
  one.b->options.academy_exchange = true;
  EXPECT_FALSE(two.b->options.academy_exchange.value_or(false));
}

// The window not seen again and a count that did not fall end alike.
TEST(WarAcademy, AnExchangeNotReadBackCountsAsNoFall) {
  for (const bool seen_again : {false, true}) {
    AcademyFlow::Paths p;
    if (!seen_again) p.got_to = "got";
    AcademyFlow f(p);
    f.exchange_on();
    f.rig.page("exchange0", EXCHANGE, "剩余次数：7");
    const auto run = f.b().war_academy();
    EXPECT_EQ(run, (TaskResult{true, "战争学院：兑换后次数没减少(钢材可能不足)，稍后再试"})) << seen_again;
    if (!seen_again) {
      EXPECT_EQ(f.rig.taps_near(RESULT_TAP), 4);
    }
    EXPECT_EQ(run.tally.done, 4);
    EXPECT_TRUE(run.tally.pending);
    EXPECT_TRUE(f.rig.logged_start("战争学院：兑换后剩余次数没减少，现场截图已保存："));
  }
}

TEST(WarAcademy, AShortagePromptAfterTheConfirmIsLeftByTheBackKey) {
  AcademyFlow::Paths p;
  p.confirm_to = "short";
  AcademyFlow f(p);
  f.exchange_on();
  f.rig.page("short", {{"钢材不足", 0.5, 0.3}, {"购买", 0.5, 0.92}, {"使用", 0.8, 0.6}});
  f.rig.script.on_any_tap("short", "bought");
  f.rig.script.on_key("short", "esc", "exchange");
  f.rig.script.screen("bought", {});
  const auto run = f.b().war_academy();
  EXPECT_EQ(run, (TaskResult{true, "战争学院：兑换后次数没减少(钢材可能不足)，稍后再试"}));
  EXPECT_FALSE(f.rig.saw("bought"));
  EXPECT_EQ(f.rig.taps_near(RESULT_TAP), 0);
  EXPECT_EQ(f.rig.taps_near(ACADEMY_CONFIRM_BUTTON), 1);
  EXPECT_TRUE(run.tally.pending);
  EXPECT_TRUE(f.rig.logged_start("战争学院：兑换后剩余次数没减少，现场截图已保存："));
}

// A shortage notice that sells nothing gets the closing tap.
TEST(WarAcademy, AShortageNoticeWithoutAPriceAfterTheConfirmIsTappedAway) {
  AcademyFlow::Paths p;
  p.confirm_to = "short";
  AcademyFlow f(p);
  f.exchange_on();
  f.rig.page("short", {{"钢材不足", 0.5, 0.3}, {"获取更多", 0.5, 0.6}});
  f.rig.script.on_tap("short", ChoreRig::near(RESULT_TAP), "exchange");
  const auto run = f.b().war_academy();
  EXPECT_EQ(run, (TaskResult{true, "战争学院：兑换后次数没减少(钢材可能不足)，稍后再试"}));
  EXPECT_EQ(f.rig.taps_near(RESULT_TAP), 1);
  EXPECT_EQ(f.rig.taps_near(ACADEMY_CONFIRM_BUTTON), 1);
  EXPECT_TRUE(run.tally.pending);
}

TEST(WarAcademy, AStopEndsTheRunAsAStopOrWhereTheWaitLeftIt) {
  {
    // During the first page wait the wait only ends; the page it left is
    // not the research page.
    AcademyFlow::Paths p;
    p.tech_to = "loading";
    AcademyFlow f(p);
    f.rig.page("loading", {{"加载中", 0.5, 0.5}});
    // Stopped in the pause after the page's second read.
    f.rig.b->alive_fn = [&f] { return f.rig.script.reads_of("loading") < 2; };
    EXPECT_EQ(f.b().war_academy(), (TaskResult{false, "战争学院：没进到「战争学院研究」页"}));
  }
  {
    // Mid-claims: a stop, and nothing counted.
    AcademyFlow f;
    f.rig.stop_on("ex1");
    const auto run = f.b().war_academy();
    EXPECT_EQ(run, (TaskResult{false, "战争学院已停止"}));
    EXPECT_EQ(run.tally.done, 0);
    EXPECT_EQ(f.rig.script.current(), "ex1");
  }
  {
    // A stop after one claim: the pass was stopped, so its claim is not
    // counted either.
    AcademyFlow f;
    f.rig.stop_on("ex0");
    const auto run = f.b().war_academy();
    EXPECT_EQ(run, (TaskResult{false, "战争学院已停止"}));
    EXPECT_EQ(run.tally.done, 0);
    EXPECT_EQ(f.rig.taps_near({0.8, 0.6}), 1);
  }
  {
    // Right after the confirm: the exchange is not counted as made.
    AcademyFlow f;
    f.exchange_on();
    f.rig.stop_on("got");
    const auto run = f.b().war_academy();
    EXPECT_EQ(run, (TaskResult{false, "战争学院已停止"}));
    EXPECT_EQ(run.tally.done, 4);
  }
}

TEST(WarAcademy, EntryFailures) {
  {
    AcademyFlow f;
    f.rig.page("building", {{"战争学院", 0.5, 0.1}, {"火晶科技", 0.5, 0.45}});
    EXPECT_EQ(f.b().war_academy(), (TaskResult{false, "战争学院：没找到「火晶科技」入口"}));
    EXPECT_TRUE(f.rig.logged_start("战争学院：没找到火晶科技入口，现场截图已保存："));
    EXPECT_EQ(f.rig.script.current(), "home");
  }
  {
    AcademyFlow::Paths p;
    p.tech_to = "building";
    AcademyFlow f(p);
    EXPECT_EQ(f.b().war_academy(), (TaskResult{false, "战争学院：没进到「战争学院研究」页"}));
    EXPECT_TRUE(f.rig.logged_start("战争学院：没到战争学院研究页，现场截图已保存："));
  }
  {
    AcademyFlow f;
    f.rig.router->ok = false;
    EXPECT_EQ(f.b().war_academy(), (TaskResult{false, "建筑导航：没有「战争学院」的路线，请先标定"}));
  }
}

}  // namespace
}  // namespace borough_chores::test
