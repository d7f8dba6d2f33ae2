#include <gtest/gtest.h>

#include <algorithm>

#include "autopilot/chores_daily.h"
#include "chores_rig.h"

namespace autopilot::test {
namespace {

const FracPoint ENTRY = board_point(diurnal_board::BTN_SCROLL_HOME);
const FracPoint CLAIM{0.5, 0.85};
const FracPoint REWARD_CLOSE{0.5, 0.9};
const common::OcrLines REWARD = {{"恭喜获得", 0.5, 0.3}, {"点击空白处退出", 0.5, 0.88}};

common::OcrLines chapter_with(common::OcrLines bottom) {
  common::OcrLines lines = {{"章节任务", 0.5, 0.05}, {"击败野怪", 0.3, 0.4}};
  lines.insert(lines.end(), bottom.begin(), bottom.end());
  return lines;
}

// ---- the bottom tab ----------------------------------------------------------

TEST(EnterDailyTab, TheOneBottomLabelIsTappedSpacesIgnored) {
  ChoreRig rig;
  const auto chapter = chapter_with({{"每 日 任 务", 0.70, 0.89}, {"每日任务", 0.5, 0.5}});
  rig.script.screen("chapter", chapter);
  rig.script.screen("daily", daily_page("120", FULL_MARKS, {}, false));
  rig.script.on_tap("chapter", ChoreRig::near({0.70, 0.89}), "daily");
  rig.script.start("chapter");
  const auto got = rig.s->_enter_daily_tab(chapter);
  EXPECT_TRUE(got.ok);
  ASSERT_TRUE(got.lines);
  EXPECT_EQ(classify(*got.lines), "daily");
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
}

TEST(EnterDailyTab, NoUniqueLabelInsideTheBandMeansNoTap) {
  const std::vector<common::OcrLines> bottoms = {
      {{"每日任务", 0.3, 0.89}, {"每日任务", 0.7, 0.9}},  // tab and banner
      {{"每日任务", 0.5, 0.82}},
      {{"每日任务", 0.5, 0.96}},
      {{"每日任务", 0.05, 0.89}},
      {{"每日任务", 0.95, 0.89}},
      {{"每日任务奖励", 0.5, 0.89}},
  };
  for (const auto& bottom : bottoms) {
    ChoreRig rig;
    // The given reading holds the exact positions (a read through the OCR
    // layer comes back rounded); the later reads show no label at all.
    rig.script.screen("chapter", chapter_with({}));
    rig.script.start("chapter");
    const auto got = rig.s->_enter_daily_tab(chapter_with(bottom));
    EXPECT_FALSE(got.ok) << bottom[0].x << "," << bottom[0].y;
    EXPECT_EQ(got.error, "未唯一识别底部每日任务页签，不按固定坐标点击");
    EXPECT_TRUE(rig.ch().clicks().empty());
    // The given reading and two fresh ones.
    EXPECT_EQ(rig.script.reads_of("chapter"), 2);
  }
}

TEST(EnterDailyTab, OtherPagesComeBackUntouchedAndAStopEndsTheSearch) {
  ChoreRig rig;
  const auto daily = daily_page("120", FULL_MARKS, {}, false);
  rig.script.screen("daily", daily);
  rig.script.start("daily");
  const auto got = rig.s->_enter_daily_tab(daily);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.lines, daily);
  EXPECT_TRUE(rig.ch().events().empty());
  EXPECT_EQ(rig.ch().grabs(), 0);

  const auto chapter = chapter_with({});
  rig.s->stop();
  const auto stopped = rig.s->_enter_daily_tab(chapter);
  EXPECT_EQ(stopped.error, "每日任务页签识别已停止");
}

// ---- the one-tap claim -------------------------------------------------------

struct ClaimFlow {
  ChoreRig rig;
  // home -> task page (daily tab) -> claim -> reward layer -> `after`.
  explicit ClaimFlow(const common::OcrLines& before, const testkit::Screen& after) {
    rig.home_by_esc({"daily", "after"});
    rig.script.screen("daily", before);
    rig.script.screen("reward", REWARD);
    testkit::Screen a = after;
    a.name = "after";
    rig.script.screen(a);
    rig.script.on_tap("home", ChoreRig::near(ENTRY), "daily");
    rig.script.on_tap("daily", ChoreRig::near(CLAIM), "reward");
    rig.script.on_tap("reward", ChoreRig::near(REWARD_CLOSE), "after");
    rig.script.start("home");
  }
};

testkit::Screen screen_of(common::OcrLines lines) {
  testkit::Screen s;
  s.lines = std::move(lines);
  return s;
}

// Back home is where the entry is tapped: on the world map too, with no
// switch to the town first. A page that does not open fails the claim.
TEST(ClaimDailyRewards, FromTheWorldMapTheEntryIsTappedOnTheMap) {
  ClaimFlow f(daily_page("300", FULL_MARKS, {}, true), screen_of(daily_page("325", FULL_MARKS, {}, false)));
  auto& rig = f.rig;
  rig.script.screen("map", map_rows());
  rig.script.on_tap("map", ChoreRig::near({0.9, 0.95}, 0.03), "home");
  rig.script.on_tap("map", ChoreRig::near(ENTRY), "search");
  rig.script.screen("search", {{"搜索", 0.5, 0.84}});
  rig.script.start("map");
  EXPECT_EQ(rig.s->claim_daily_rewards(), (common::TaskResult{false, "没打开任务界面"}));
  EXPECT_GT(rig.script.reads_of("search"), 0);
  EXPECT_EQ(rig.taps_near({0.9, 0.95}), 0);
  EXPECT_EQ(rig.taps_near(ENTRY), 1);
}

TEST(ClaimDailyRewards, ClaimsClosesTheRewardAndReportsInOrder) {
  ClaimFlow f(daily_page("300", FULL_MARKS, {}, true), screen_of(daily_page("325", FULL_MARKS, {}, false)));
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->claim_daily_rewards(), (common::TaskResult{true, "每日任务奖励已一键领取，未扫描任务列表"}));
  ASSERT_EQ(rig.progress.size(), 3u);
  EXPECT_EQ(rig.progress[0]["current"], "300");
  EXPECT_EQ(rig.progress[0]["daily_complete"], false);
  EXPECT_EQ(rig.progress[1], (nlohmann::json{{"claimable", true}}));
  EXPECT_EQ(rig.progress[2]["current"], "325");
  EXPECT_EQ(rig.progress[2]["daily_complete"], true);
  EXPECT_EQ(rig.progress[2]["claimable"], false);
  const double checked = rig.progress[2]["daily_checked_at"].get<double>();
  EXPECT_GT(checked, rig.clock->now() - 30);
  EXPECT_EQ(rig.s->result.daily_checked_at, checked);
  EXPECT_TRUE(rig.logged("每日任务进度 325/325，已完成"));
  EXPECT_TRUE(rig.logged("每日任务：点击奖励界面空白处退出"));
  EXPECT_TRUE(rig.logged("每日任务：一键领取完成；未扫描任务列表"));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(ClaimDailyRewards, NothingToClaimIsReportedWithTheCheckTime) {
  ChoreRig rig;
  rig.home_by_esc({"daily"});
  // The claim button below the searched region does not count.
  auto page = daily_page("325", FULL_MARKS, {}, false);
  page.push_back({"一键领取", 0.5, 0.95});
  rig.script.screen("daily", page);
  rig.script.on_tap("home", ChoreRig::near(ENTRY), "daily");
  rig.script.start("home");
  EXPECT_EQ(rig.s->claim_daily_rewards(), (common::TaskResult{true, "每日任务暂无可一键领取奖励，未扫描任务列表"}));
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
  ASSERT_EQ(rig.progress.size(), 3u);
  EXPECT_EQ(rig.progress[0]["daily_complete"], true);
  EXPECT_EQ(rig.progress[2]["daily_complete"], true);
  EXPECT_EQ(rig.progress[2]["claimable"], false);
  EXPECT_TRUE(rig.progress[2].contains("daily_checked_at"));
  EXPECT_TRUE(rig.logged("每日任务进度 325/325，已完成"));
  EXPECT_TRUE(rig.logged("每日任务：当前无一键领取奖励，跳过任务扫描"));
}

// The points are complete only as digits, of any script, worth 325 or more.
TEST(ClaimDailyRewards, OnlyDigitsMakeThePoints) {
  for (const char* yes : {"325", "３２５", "0400"}) EXPECT_TRUE(daily_complete(yes)) << yes;
  for (const char* no : {"324", "+325", " 325", "3_25", "325.0", ""}) EXPECT_FALSE(daily_complete(no)) << no;
}

TEST(ClaimDailyRewards, ProgressBelowFullOrUnreadIsNotComplete) {
  for (const std::string current : {"324", "—"}) {
    ChoreRig rig;
    rig.home_by_esc({"daily"});
    rig.script.screen("daily", daily_page(current, FULL_MARKS, {}, false));
    rig.script.on_tap("home", ChoreRig::near(ENTRY), "daily");
    rig.script.start("home");
    EXPECT_TRUE(rig.s->claim_daily_rewards().ok);
    EXPECT_EQ(rig.progress[0]["daily_complete"], false) << current;
    for (const auto& l : rig.logs) EXPECT_EQ(l.find("每日任务进度"), std::string::npos) << l;
  }
}

// The page after the claim is reported with its check time before it is
// judged; an unconfirmed claim still fails.
TEST(ClaimDailyRewards, UnconfirmedClaimReportsThePageAsReadAndFails) {
  {
    ClaimFlow f(daily_page("300", FULL_MARKS, {}, true), screen_of(daily_page("325", FULL_MARKS, {}, true)));
    auto& rig = f.rig;
    // The reward closes and the claim button is still there.
    EXPECT_EQ(rig.s->claim_daily_rewards(), (common::TaskResult{false, "领取后仍检测到可领取奖励"}));
    ASSERT_EQ(rig.progress.size(), 3u);
    EXPECT_EQ(rig.progress[2]["claimable"], true);
    EXPECT_TRUE(rig.progress[2].contains("daily_checked_at"));
  }
  // The reward-layer check sees the tab three times, then the picture
  // empties, or another page of the task screen comes up.
  for (const common::OcrLines& last : {common::OcrLines{}, chapter_with({})}) {
    SCOPED_TRACE(last.empty() ? "empty" : "chapter");
    testkit::Screen after = screen_of({});
    const auto daily = daily_page("325", FULL_MARKS, {}, false);
    after.reads = {daily, daily, daily, last};
    ClaimFlow f(daily_page("300", FULL_MARKS, {}, true), after);
    auto& rig = f.rig;
    EXPECT_EQ(rig.s->claim_daily_rewards(), (common::TaskResult{false, "领取后未确认每日任务页"}));
    ASSERT_EQ(rig.progress.size(), 3u);
    EXPECT_EQ(rig.progress[2]["claimable"], false);
    EXPECT_TRUE(rig.progress[2].contains("daily_checked_at"));
    EXPECT_NE(rig.script.current(), "home");
  }
}

TEST(ClaimDailyRewards, EntryFailures) {
  {
    ChoreRig rig;
    rig.script.screen("stuck", {{"不会变", 0.5, 0.5}});
    rig.script.start("stuck");
    EXPECT_EQ(rig.s->claim_daily_rewards(), (common::TaskResult{false, "没回到玩家主界面"}));
  }
  {
    ChoreRig rig;
    rig.home_by_esc({});
    rig.script.start("home");
    EXPECT_EQ(rig.s->claim_daily_rewards(), (common::TaskResult{false, "没打开任务界面"}));
    EXPECT_TRUE(rig.logged("任务界面未打开，仍在主界面，重新点击每日任务入口"));
    EXPECT_EQ(rig.ch().clicks().size(), 2u);
  }
  {
    ChoreRig rig;
    rig.home_by_esc({});
    rig.script.start("home");
    rig.s->_mark_home(home_rows());
    rig.ch().set_fail_inputs(true);
    EXPECT_EQ(rig.s->claim_daily_rewards(), (common::TaskResult{false, "每日任务入口点击失败"}));
  }
}

TEST(CloseDailyReward, NeedsTheDailyTabThreeTimesInARow) {
  ChoreRig rig;
  const auto daily = daily_page("325", FULL_MARKS, {}, false);
  testkit::Screen s = screen_of({});
  s.name = "flicker";
  s.reads = {daily, daily, {{"加载中", 0.5, 0.5}}, daily, daily, daily};
  rig.script.screen(s);
  rig.script.start("flicker");
  const double t0 = rig.clock->monotonic();
  EXPECT_TRUE(rig.s->_close_daily_reward());
  EXPECT_EQ(rig.script.reads_of("flicker"), 6);
  // Half a second (humanised, within a fifth) after each of the five passes before the last.
  const double took = rig.clock->monotonic() - t0;
  EXPECT_GE(took, 5 * 0.5 * 0.8 - 1e-9);
  EXPECT_LE(took, 5 * 0.5 * 1.2 + 1e-9);

  // With exact waits the passes stand at least half a second apart (a fifth
  // less passes with the jitter above).
  {
    autopilot::SessionCore::UrgentScope exact(*rig.s);
    s.name = "flicker_exact";
    rig.script.screen(s);
    rig.script.start("flicker_exact");
    const double t1 = rig.clock->monotonic();
    EXPECT_TRUE(rig.s->_close_daily_reward());
    EXPECT_GE(rig.clock->monotonic() - t1, 5 * 0.5 - 1e-9);
  }

  rig.script.screen("reward", REWARD);
  rig.script.start("reward");
  EXPECT_FALSE(rig.s->_close_daily_reward());
  EXPECT_EQ(rig.taps_near(REWARD_CLOSE), 16);
}

TEST(CloseDailyReward, OverlayWordsAnywhereCountOnlyAsRead) {
  struct Case {
    common::OcrLine row;
    int taps;
  };
  const Case cases[] = {
      {{"恭喜获得", 0.5, 0.5}, 16},
      {{"点击任意", 0.5, 0.6}, 16},
      // The frame reading drops plain spaces; other blanks come through.
      {{"恭喜\u3000获得", 0.5, 0.5}, 0},
      {{"点击\u00a0空白", 0.5, 0.6}, 0},
  };
  for (const auto& c : cases) {
    ChoreRig rig;
    auto page = daily_page("325", FULL_MARKS, {}, false);
    page.push_back(c.row);
    rig.script.screen("page", page);
    rig.script.start("page");
    EXPECT_EQ(rig.s->_close_daily_reward(), c.taps == 0) << c.row.text;
    EXPECT_EQ(rig.taps_near(REWARD_CLOSE), c.taps) << c.row.text;
    // Each tap sent is said once, after it.
    const auto said = std::count(rig.logs.begin(), rig.logs.end(), "每日任务：点击奖励界面空白处退出");
    EXPECT_EQ(said, c.taps) << c.row.text;
  }
  // The words seen and the tap not sent: nothing is said.
  ChoreRig rig;
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->fail_click = [](FracPoint) { return true; };
  rig.use(flaky);
  auto page = daily_page("325", FULL_MARKS, {}, false);
  page.push_back(cases[0].row);
  rig.script.screen("page", page);
  rig.script.start("page");
  EXPECT_FALSE(rig.s->_close_daily_reward());
  EXPECT_TRUE(rig.logs.empty()) << rig.logs.front();
}

TEST(CloseDailyReward, ATapNotSentEndsItWithoutALogLine) {
  ChoreRig rig;
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->fail_click = [](FracPoint) { return true; };
  rig.use(flaky);
  rig.script.screen("reward", REWARD);
  rig.script.start("reward");
  EXPECT_FALSE(rig.s->_close_daily_reward());
  EXPECT_EQ(rig.script.reads_of("reward"), 1);
  EXPECT_FALSE(rig.logged("每日任务：点击奖励界面空白处退出"));
}

TEST(RewardLayer, WordsAndTheirPlaces) {
  struct Case {
    common::OcrLine row;
    bool reward;
  };
  const Case cases[] = {
      {{"恭喜获得", 0.5, 0.37}, true},          {{"恭喜获得", 0.5, 0.38}, false},
      {{"获得奖励", 0.5, 0.2}, true},           {{"点击 空白 处", 0.5, 0.76}, true},
      {{"点击任意位置退出", 0.5, 0.75}, false}, {{"点击任意", 0.5, 0.9}, true},
      {{"获得 奖励", 0.5, 0.2}, false},         {{"退出", 0.5, 0.9}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(_is_intel_reward(common::OcrLines{c.row}), c.reward) << c.row.text;
  EXPECT_FALSE(_is_intel_reward(std::optional<common::OcrLines>{}));
  // OCR splits words at random: the explore chore's words are looked for without white space.
  const std::optional<common::OcrLines> spaced = common::OcrLines{{"恭喜 获得", 0.5, 0.9}};
  EXPECT_TRUE(_rows_hold_any(spaced, EXPLORE_REWARD_WORDS));
  EXPECT_FALSE(_rows_hold_any(common::OcrLines{{"恭喜", 0.5, 0.9}}, EXPLORE_REWARD_WORDS));
  EXPECT_FALSE(_rows_hold_any(std::nullopt, EXPLORE_REWARD_WORDS));
}

}  // namespace
}  // namespace autopilot::test
