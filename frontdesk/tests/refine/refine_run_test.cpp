// The refine run on a playing refine screen, read by the real OCR, with the
// fake clock: to the target tier, out of stones, the roll limit, a stop
// from another thread, six ineffective taps and the start/stop race.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "common/text.h"
#include "familiar_reforge/refine_reading.h"
#include "familiar_reforge/refine_screen.h"
#include "tests/refine/refine_rig.h"

namespace {

using namespace refinetest;

class RefineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = ocr_missing()) GTEST_FAIL() << *why;
  }
};

// Two rolls kept of four: the first row climbs from blue into purple and the
// run stops there; every figure of the record follows the rolls.
TEST_F(RefineRunTest, RefinesUntilThePickedRowReachesTheTargetTierAndCountsEveryRoll) {
  Rig r;
  r.game.rolls = {roll(-0.04), roll(0.15), roll(-0.03), roll(0.2)};
  ASSERT_TRUE(r.run_to_end(Rig::params())) << r.trail();
  EXPECT_EQ(r.game.tier_of(0), "purple") << r.trail();
  EXPECT_EQ(r.game.rolls_shown(), 4) << r.trail();
  EXPECT_EQ(r.game.replacements(), 2) << r.trail();
  auto st = r.run->stats().snapshot();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->rolls, 4);
  EXPECT_EQ(st->replaced, 2);
  EXPECT_TRUE(st->goal_reached);
  EXPECT_EQ(st->stop_msg.value_or(""), "✓ 已达成目标：紫");
  EXPECT_NEAR(st->gain.at(0), 0.35, 1e-6);
  ASSERT_TRUE(st->best);
  EXPECT_EQ(st->best->roll, 4);
  EXPECT_NEAR(st->best->total, 0.2, 1e-6);
  ASSERT_EQ(st->history.size(), 4u);
  const bool replaced[] = {false, true, false, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(st->history[i].replace, replaced[i]) << i;
  EXPECT_EQ(st->stones_start, std::optional<long long>(40));
  EXPECT_FALSE(st->running);
  EXPECT_TRUE(st->ended);
  EXPECT_FALSE(r.run->pet_active());
  EXPECT_TRUE(r.logged("[宠物洗炼] 已替换(第2次)，达成目标品质「紫」")) << r.trail();
}

// The stones run out and the run stops at 0 either way; the line says "读到"
// only of a count read as 0, "估计" of one only counted down from the rolls.
TEST_F(RefineRunTest, OutOfStonesIsSaidOnlyOnACountReadAsZero) {
  for (bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "count drawn" : "count hidden at 0");
    Rig r(2);
    r.game.hide_stones_at_zero = !readable;
    r.game.rolls = {roll(-0.04, 0.03), roll(-0.05, -0.02)};
    ASSERT_TRUE(r.run_to_end(Rig::params())) << r.trail();
    EXPECT_EQ(r.game.rolls_shown(), 2) << r.trail();
    EXPECT_EQ(r.logged("[宠物洗炼] 洗炼石已用完(读到 0)，自动停止"), readable) << r.trail();
    EXPECT_EQ(r.logged("[宠物洗炼] 洗炼石已用完(估计 0)，自动停止"), !readable) << r.trail();
  }
}

// The limit is read as a whole number: 2.5 allows two rolls, and a
// negative one ends the run at its first round, before any roll.
TEST_F(RefineRunTest, TheRollLimitEndsTheRunAsItReadsAsAWholeNumber) {
  struct Case {
    Json limit;
    int rolls;
    std::string line;
  };
  for (const Case& c :
       {Case{Json(2), 2, "[宠物洗炼] 已达次数上限 2，停止"}, Case{Json(2.5), 2, "[宠物洗炼] 已达次数上限 2，停止"},
        Case{Json(-1), 0, "[宠物洗炼] 已达次数上限 -1，停止"}}) {
    SCOPED_TRACE(c.limit.dump());
    Rig r;
    // The other rows turn from green to red and back: each re-roll shows.
    r.game.rolls = {roll(-0.04, 0.03), roll(-0.05, -0.02), roll(-0.06, 0.03)};
    Json p = Rig::params();
    p["pet_max_rolls"] = c.limit;
    ASSERT_TRUE(r.run_to_end(p)) << r.trail();
    EXPECT_EQ(r.game.rolls_shown(), c.rolls) << r.trail();
    EXPECT_TRUE(r.logged(c.line)) << r.trail();
  }
}

// A stop from the toggle key's thread ends the run within its waits.
TEST_F(RefineRunTest, AStopFromAnotherThreadEndsTheRunAtItsNextCheck) {
  Rig r;
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(50, roll(-0.04));
  // The run holds in its capture once the second roll shows; the stop comes
  // from here while it is held.
  r.channel->pause_at = 2;
  ASSERT_TRUE(r.run->start_familiar_reforge(Rig::params()));
  ASSERT_TRUE(testkit::wait_until([&] { return r.channel->paused.load(); }));
  r.run->stop_familiar_reforge();
  r.channel->released = true;
  ASSERT_TRUE(r.run->join(60));
  EXPECT_LE(r.game.rolls_shown(), 3) << "the run rolled on past its next check";
  EXPECT_TRUE(r.logged("宠物洗炼: 已手动停止"));
  EXPECT_FALSE(r.run->pet_active());
}

// A replacement counts once its tap was made. Only a tap the game ignored,
// its result page seen unchanged by every look of the re-check, is taken back
// from the count and the gains and said as such; the round still ends as
// usual. A stop during the replace tap leaves the re-check no look, and a
// game slow to take the tap shows the new values to a later look: there the
// replacement the game made stays counted.
TEST_F(RefineRunTest, AReplacementIsCountedOnlyOnceTheScreenShowsTheNewValues) {
  {
    SCOPED_TRACE("the game ignores the replace tap");
    Rig r;
    r.game.replace_ignored = true;
    r.game.rolls = {roll(0.15), roll(-0.04)};
    ASSERT_TRUE(r.run_to_end(Rig::params(2))) << r.trail();
    EXPECT_GE(r.game.replace_taps(), 1);
    EXPECT_EQ(r.game.replacements(), 0);
    auto st = r.run->stats().snapshot();
    EXPECT_EQ(st->replaced, 0) << r.trail();
    EXPECT_EQ(st->gain.at(0), 0.0);
    EXPECT_FALSE(st->goal_reached);
    EXPECT_EQ(r.count("[宠物洗炼] 替换后画面仍是结果页，本次替换不计入，继续洗炼"), 1) << r.trail();
    EXPECT_FALSE(r.logged("已替换(第")) << r.trail();
    EXPECT_TRUE(r.logged("[宠物洗炼] 本轮总耗时 ")) << r.trail();
  }
  // Outside that case the replacement the game made stays counted.
  const struct {
    const char* name;
    bool late;  // the game takes the tap only after the re-check's first look
  } counted[] = {{"a stop during the replace tap", false}, {"the game takes the tap after the first look", true}};
  for (const auto& c : counted) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.game.replace_ignored = c.late;
    r.game.rolls = {roll(0.15), roll(-0.04)};
    r.on_line = [&r, late = c.late](const std::string& l) {
      if (!late && l.find("结果识别耗时") != std::string::npos) r.run->stop_familiar_reforge();
      // The re-check's first look is the wait's last picture, still the
      // result page; the game has taken the tap by its next one.
      if (late && l.find("等待替换耗时") != std::string::npos && r.game.replace_ignored) {
        r.game.replace_ignored = false;
        r.game.tap(familiar_reforge::BTN_REPLACE);
      }
    };
    ASSERT_TRUE(r.run_to_end(Rig::params(2))) << r.trail();
    EXPECT_EQ(r.game.replacements(), 1);
    auto st = r.run->stats().snapshot();
    EXPECT_EQ(st->replaced, 1) << r.trail();
    EXPECT_NEAR(st->gain.at(0), 0.15, 1e-9);
    EXPECT_TRUE(r.logged("[宠物洗炼] 已替换(第1次)，继续洗炼")) << r.trail();
    EXPECT_FALSE(r.logged("本次替换不计入")) << r.trail();
  }
}

// With a row no reading can see, one more reading fills it in; whether or
// not that reading can be had, the target reached stops the run.
TEST_F(RefineRunTest, TheTargetReachedStopsTheRunWhetherOrNotItsConfirmationIsRead) {
  for (bool confirm_readable : {true, false}) {
    SCOPED_TRACE(confirm_readable ? "confirmation read" : "confirmation grab fails");
    Rig r;
    r.channel->cover_row = 5;
    // The next grab after the replacement's wait is the confirmation's.
    r.on_line = [&r, confirm_readable](const std::string& l) {
      if (!confirm_readable && l.find("等待替换耗时") != std::string::npos) r.channel->fail_grabs = true;
    };
    r.game.rolls = {roll(0.35), roll(-0.04), roll(-0.04)};
    ASSERT_TRUE(r.run_to_end(Rig::params(3))) << r.trail();
    EXPECT_EQ(r.game.tier_of(0), "purple");
    EXPECT_EQ(r.game.rolls_shown(), 1) << r.trail();
    auto st = r.run->stats().snapshot();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->replaced, 1) << r.trail();
    EXPECT_TRUE(st->goal_reached) << r.trail();
    EXPECT_EQ(st->stop_msg.value_or(""), "✓ 已达成目标：紫") << r.trail();
    EXPECT_TRUE(r.logged("[宠物洗炼] 已替换(第1次)，达成目标品质「紫」(")) << r.trail();
  }
}

// The frames right after the replacement show the picked row one tier too
// high; the confirmation reading only fills the unreadable row and never
// cancels the stop: the run ends on the reading it took.
TEST_F(RefineRunTest, AConfirmationReadingNeverCancelsTheStop) {
  Rig r;
  r.channel->cover_row = 5;
  std::atomic<bool> settled{false};
  std::optional<RefineGame> ghost;
  std::mutex gm;
  r.on_line = [&](const std::string& l) {
    if (l.find("等待替换耗时") != std::string::npos) settled = true;
  };
  r.channel->stand_in = [&]() -> std::optional<common::Frame> {
    if (settled.load() || r.game.replacements() != 1) return std::nullopt;
    std::lock_guard<std::mutex> lock(gm);
    if (!ghost) {
      std::vector<double> v = r.game.values();
      v[0] += 0.2;
      ghost.emplace(FULL(), v, r.game.stones());
    }
    common::Frame f = ghost->frame();
    const double y = testkit::refine::row_centre(testkit::refine::Screen{}, 5);
    cv::rectangle(f, cv::Point(0, static_cast<int>((y - 0.03) * f.rows)),
                  cv::Point(f.cols - 1, static_cast<int>((y + 0.03) * f.rows)), cv::Scalar(20, 20, 20), cv::FILLED);
    return f;
  };
  r.game.rolls = {roll(0.15), roll(-0.04), roll(-0.04)};
  ASSERT_TRUE(r.run_to_end(Rig::params(3))) << r.trail();
  EXPECT_EQ(r.game.tier_of(0), "blue");
  EXPECT_EQ(r.game.rolls_shown(), 1) << r.trail();
  EXPECT_FALSE(r.logged("[宠物洗炼] 已达次数上限 3，停止")) << r.trail();
  auto st = r.run->stats().snapshot();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->goal_reached) << r.trail();
  EXPECT_EQ(st->replaced, 1) << r.trail();
  EXPECT_EQ(st->stop_msg.value_or(""), "✓ 已达成目标：紫") << r.trail();
}

// A picked change whose digits cannot be read while its colour still shows
// is read again from a new picture, and the roll goes on with the value; when
// every picked row shows green the rule takes the roll as it is, unread.
TEST_F(RefineRunTest, AnUnreadPickedChangeIsReadAgainFromANewPictureUnlessEveryPickIsGreen) {
  const std::string name = familiar_reforge::default_attr_names()[0];
  const struct {
    const char* name;
    double change;
    cv::Scalar colour;
    int rereads;
    std::string roll_line;
  } cases[] = {
      {"red", -0.04, cv::Scalar(40, 30, 240), 1, "[宠物洗炼] 第1次 " + name + "-0.04% → 重洗 ("},
      {"green", 0.15, cv::Scalar(40, 240, 60), 0, "[宠物洗炼] 第1次 " + name + "? → 替换 (单洗命中 绿色增加)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    std::atomic<bool> waited{false};
    r.on_line = [&](const std::string& l) {
      if (l.find("等待结果耗时") != std::string::npos) waited = true;
    };
    r.channel->stand_in = [&]() -> std::optional<common::Frame> {
      if (waited.load() || r.game.rolls_shown() != 1) return std::nullopt;
      common::Frame f = r.game.frame();
      const double y = testkit::refine::row_centre(testkit::refine::Screen{}, 0);
      cv::rectangle(f, cv::Point(static_cast<int>(0.72 * f.cols), static_cast<int>((y - 0.012) * f.rows)),
                    cv::Point(static_cast<int>(0.88 * f.cols), static_cast<int>((y + 0.012) * f.rows)), c.colour,
                    cv::FILLED);
      return f;
    };
    r.game.rolls = {roll(c.change), roll(-0.03)};
    ASSERT_TRUE(r.run_to_end(Rig::params(2))) << r.trail();
    EXPECT_EQ(r.count("[宠物洗炼] 有数值未读出, 第1次重新识别后已补全"), c.rereads) << r.trail();
    EXPECT_EQ(r.count("有数值未读出"), c.rereads) << r.trail();
    EXPECT_TRUE(r.logged(c.roll_line)) << r.trail();
  }
}

TEST_F(RefineRunTest, SixTapsThatChangeNothingStopTheRun) {
  Rig r;
  r.game.dead = true;
  ASSERT_TRUE(r.run_to_end(Rig::params())) << r.trail();
  EXPECT_EQ(r.count("后仍停留在初始界面，未计入本轮"), 6) << r.trail();
  EXPECT_TRUE(r.logged("(6/6)"));
  EXPECT_EQ(r.run->stats().snapshot()->stop_msg.value_or(""), "多次点击洗炼无响应，已停止");
  EXPECT_EQ(r.run->stats().snapshot()->rolls, 0);
}

// A start while the previous worker still ends is refused, as one while the
// run is on; the old worker's finish never ends the run started after it.
TEST_F(RefineRunTest, AStartWhileTheLastWorkerEndsIsRefusedAndTheOldFinishLeavesTheNewRun) {
  Rig r;
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(50, roll(-0.04));
  ASSERT_TRUE(r.run->start_familiar_reforge(Rig::params()));
  r.run->stop_familiar_reforge();
  if (r.run->worker_alive()) {
    EXPECT_FALSE(r.run->start_familiar_reforge(Rig::params()));
    EXPECT_EQ(r.count("宠物洗炼开始"), 1) << r.trail();
    std::lock_guard<std::mutex> lock(r.m);
    EXPECT_TRUE(r.boxes.empty());
  }
  ASSERT_TRUE(r.run->join(60));
  // The first run's finish is still queued for the UI thread.
  ASSERT_TRUE(r.run->start_familiar_reforge(Rig::params()));
  r.drain();
  EXPECT_TRUE(r.run->pet_active()) << "the old finish ended the new run";
  r.run->stop_familiar_reforge();
  ASSERT_TRUE(r.run->join(60));
}

// The run's log: the start line with the stones and the target, one line
// per roll naming each picked row's change, the decision, its reason and the
// stones left, and the times of a round's parts in seconds with three
// decimals.
TEST_F(RefineRunTest, TheLogNamesEachRollItsDecisionTheStonesAndTheRoundsTimes) {
  Rig r;
  r.game.rolls = {roll(-0.04), roll(0.15), roll(-0.03), roll(0.2)};
  ASSERT_TRUE(r.run_to_end(Rig::params())) << r.trail();
  const std::string name = familiar_reforge::default_attr_names()[0];
  EXPECT_TRUE(r.logged("[宠物洗炼] 已确认初始「洗炼」按钮，洗炼石=40，目标=紫")) << r.trail();
  std::vector<std::string> rolls;
  {
    std::lock_guard<std::mutex> lock(r.m);
    for (const auto& l : r.lines)
      if (l.starts_with("[宠物洗炼] 第") && l.find("次 ") != std::string::npos) rolls.push_back(l);
  }
  const struct {
    std::string head, decision, stones;
  } want[] = {{"[宠物洗炼] 第1次 " + name + "-0.04% → ", "重洗 (", ") 洗炼石39"},
              {"[宠物洗炼] 第2次 " + name + "+0.15% → ", "替换 (", ") 洗炼石38"},
              {"[宠物洗炼] 第3次 " + name + "-0.03% → ", "重洗 (", ") 洗炼石37"},
              {"[宠物洗炼] 第4次 " + name + "+0.20% → ", "替换 (", ") 洗炼石36"}};
  ASSERT_EQ(rolls.size(), std::size(want)) << r.trail();
  for (std::size_t i = 0; i < rolls.size(); ++i) {
    EXPECT_TRUE(rolls[i].starts_with(want[i].head + want[i].decision)) << rolls[i];
    EXPECT_TRUE(rolls[i].ends_with(want[i].stones)) << rolls[i];
  }
  // A round's times: every round its head and its wait, a replacing round
  // its reading, its replacement and (when it goes on) its whole.
  const struct {
    std::string head;
    int times;
  } timed[] = {{"[宠物洗炼] 定位/石数检查耗时 ", 4},
               {"[宠物洗炼] 等待结果耗时 ", 4},
               {"[宠物洗炼] 结果识别耗时 ", 2},
               {"[宠物洗炼] 等待替换耗时 ", 2},
               {"[宠物洗炼] 本轮总耗时 ", 1}};
  const common::Regex seconds("[0-9]+\\.[0-9]{3}s");
  for (const auto& t : timed) {
    std::lock_guard<std::mutex> lock(r.m);
    int n = 0;
    for (const auto& l : r.lines)
      if (l.starts_with(t.head)) {
        ++n;
        EXPECT_TRUE(seconds.fullmatch(l.substr(t.head.size()))) << l;
      }
    EXPECT_EQ(n, t.times) << t.head;
  }
  EXPECT_EQ(r.count("[宠物洗炼] 已替换(第1次)，继续洗炼"), 1) << r.trail();
}

// The refine tap's wait follows the pace: on a tap the game ignores, the
// one repeat tap comes after max(0.38, min(0.75, delay + 0.15)) and the wait
// gives up after max(1.2, delay + 0.9) seconds of the fake clock.
TEST_F(RefineRunTest, TheTapsWaitRepeatsAndGivesUpAfterTimesTheDelaySets) {
  const struct { double delay, retry_after, timeout; } cases[] = {{0.6, 0.75, 1.5}, {0.0, 0.38, 1.2}, {2.0, 0.75, 2.9}};
  for (const auto& c : cases) {
    SCOPED_TRACE("delay " + std::to_string(c.delay));
    Rig r;
    r.game.dead = true;
    std::atomic<double> repeat_at{-1.0};
    r.on_line = [&](const std::string& l) {
      if (l.find("补点") != std::string::npos && repeat_at.load() < 0) repeat_at = common::monotonic();
      if (l.find("洗炼结果等待超时") != std::string::npos) r.run->stop_familiar_reforge();
    };
    Json p = Rig::params();
    p["pet_delay"] = c.delay;
    ASSERT_TRUE(r.run_to_end(p)) << r.trail();
    double tapped = 0;
    {
      std::lock_guard<std::mutex> lock(r.channel->tap_lock);
      ASSERT_FALSE(r.channel->tap_log.empty());
      tapped = r.channel->tap_log.front().second;
    }
    ASSERT_GT(repeat_at.load(), 0) << r.trail();
    EXPECT_GE(repeat_at.load() - tapped, c.retry_after - 1e-6) << r.trail();
    EXPECT_LT(repeat_at.load() - tapped, c.retry_after + 0.1) << r.trail();
    std::string line;
    {
      std::lock_guard<std::mutex> lock(r.m);
      for (const auto& l : r.lines)
        if (line.empty() && l.starts_with("[宠物洗炼] 洗炼结果等待超时 ")) line = l;
    }
    ASSERT_FALSE(line.empty()) << r.trail();
    const double waited = std::stod(line.substr(std::string("[宠物洗炼] 洗炼结果等待超时 ").size()));
    EXPECT_GE(waited, c.timeout - 1e-6) << line;
    EXPECT_LT(waited, c.timeout + 0.1) << line;
  }
}

// A wait typed beyond every number: the tap's wait has no time limit; the
// game ignoring the tap, it repeats the tap once after 0.75 s and then waits
// on until the stop, which ends it with its time-out line and the run.
TEST_F(RefineRunTest, AWaitWithoutEndHoldsTheTapsWaitUntilTheStop) {
  Rig r;
  r.game.dead = true;
  std::atomic<double> repeat_at{-1.0};
  r.on_line = [&](const std::string& l) {
    if (l.find("补点") != std::string::npos && repeat_at.load() < 0) repeat_at = common::monotonic();
  };
  Json p = Rig::params();
  p["pet_delay"] = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(r.run->start_familiar_reforge(p));
  // Half a minute on the run's clock past the repeat, far beyond the longest
  // wait of any delay the tests above take.
  for (int i = 0; i < 120'000 && (repeat_at.load() < 0 || common::monotonic() < repeat_at.load() + 30); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(repeat_at.load(), 0) << r.trail();
  EXPECT_FALSE(r.logged("洗炼结果等待超时")) << r.trail();
  r.run->stop_familiar_reforge();
  ASSERT_TRUE(r.run->join(60)) << r.trail();
  r.drain();
  double tapped = 0;
  {
    std::lock_guard<std::mutex> lock(r.channel->tap_lock);
    ASSERT_FALSE(r.channel->tap_log.empty());
    tapped = r.channel->tap_log.front().second;
  }
  EXPECT_GE(repeat_at.load() - tapped, 0.75 - 1e-6) << r.trail();
  EXPECT_LT(repeat_at.load() - tapped, 0.85) << r.trail();
  EXPECT_EQ(r.count("补点"), 1) << r.trail();
  std::string line;
  {
    std::lock_guard<std::mutex> lock(r.m);
    for (const auto& l : r.lines)
      if (line.empty() && l.starts_with("[宠物洗炼] 洗炼结果等待超时 ")) line = l;
  }
  ASSERT_FALSE(line.empty()) << r.trail();
  EXPECT_GE(std::stod(line.substr(std::string("[宠物洗炼] 洗炼结果等待超时 ").size())), 30.0) << line;
}

// The replace tap's wait is shorter: its repeat after the same
// max(0.38, min(0.75, delay + 0.15)), its end after max(1.0, delay + 0.6).
TEST_F(RefineRunTest, TheReplaceWaitRepeatsAndGivesUpAfterTimesTheDelaySets) {
  const struct { double delay, retry_after, timeout; } cases[] = {{0.6, 0.75, 1.2}, {0.0, 0.38, 1.0}, {2.0, 0.75, 2.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE("delay " + std::to_string(c.delay));
    Rig r;
    r.game.replace_ignored = true;
    r.game.rolls = {roll(0.15)};
    std::atomic<double> tapped{-1.0}, repeat_at{-1.0};
    r.on_line = [&](const std::string& l) {
      if (l.starts_with("[宠物洗炼] 结果识别耗时")) tapped = common::monotonic();
      if (tapped.load() > 0 && repeat_at.load() < 0 && l.find("补点") != std::string::npos)
        repeat_at = common::monotonic();
      if (l.find("替换后画面等待超时") != std::string::npos) r.run->stop_familiar_reforge();
    };
    Json p = Rig::params();
    p["pet_delay"] = c.delay;
    ASSERT_TRUE(r.run_to_end(p)) << r.trail();
    ASSERT_GT(repeat_at.load(), 0) << r.trail();
    EXPECT_GE(repeat_at.load() - tapped.load(), c.retry_after - 1e-6) << r.trail();
    EXPECT_LT(repeat_at.load() - tapped.load(), c.retry_after + 0.1) << r.trail();
    std::string line;
    {
      std::lock_guard<std::mutex> lock(r.m);
      for (const auto& l : r.lines)
        if (line.empty() && l.starts_with("[宠物洗炼] 替换后画面等待超时 ")) line = l;
    }
    ASSERT_FALSE(line.empty()) << r.trail();
    const double waited = std::stod(line.substr(std::string("[宠物洗炼] 替换后画面等待超时 ").size()));
    EXPECT_GE(waited, c.timeout - 1e-6) << line;
    EXPECT_LT(waited, c.timeout + 0.1) << line;
  }
}

// Each start check ends the run before any tap: its short text in the
// record, its explanation in the log and, only for a start from the
// window's button, in a box. Picked rows already at the target end it with
// the goal, its own texts and an information box.
TEST_F(RefineRunTest, EachStartCheckEndsTheRunBeforeAnyTapWithItsTexts) {
  struct Case {
    std::string name;
    std::function<void(Rig&)> set;
    std::string tier, stop_msg, explained;
    bool from_ui;
  };
  const auto blank = [](Rig& r) {
    r.channel->stand_in = [] {
      return std::optional<common::Frame>(cv::Mat(960, 540, CV_8UC3, cv::Scalar(36, 30, 28)));
    };
  };
  const std::vector<Case> cases = {
      {"no picture", [](Rig& r) { r.channel->fail_grabs = true; }, "purple", "未抓到画面，已停止",
       "未识别到「洗炼」按钮：", true},
      {"no picture, key", [](Rig& r) { r.channel->fail_grabs = true; }, "purple", "未抓到画面，已停止",
       "未识别到「洗炼」按钮：", false},
      {"dialog", [](Rig& r) { r.game.show_dialog(); }, "purple", "请先关闭弹窗并在「洗炼」界面开始",
       "未识别到「洗炼」按钮：检测到确认弹窗，请先关闭后在初始「洗炼」界面开始。", true},
      {"result page", [](Rig& r) { r.game.show_roll(); }, "purple", "请从「洗炼」初始界面开始",
       "当前处于「重新洗炼 / 替换」界面，请先回到带居中「洗炼」按钮的初始界面后再开始。", true},
      {"another page", blank, "purple", "未识别到「洗炼」按钮，已停止",
       "未识别到「洗炼」按钮，请切换到宠物「洗炼」初始界面后再开始。", true},
      {"at the target", [](Rig&) {}, "blue", "✓ 已达目标品质：蓝（无需洗炼）", "所选属性已达目标品质「蓝」(", true},
      {"at the target, key", [](Rig&) {}, "blue", "✓ 已达目标品质：蓝（无需洗炼）", "所选属性已达目标品质「蓝」(",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    c.set(r);
    Json p = Rig::params(0, c.tier);
    p["_from_ui"] = c.from_ui;
    ASSERT_TRUE(r.run->start_familiar_reforge(p));
    ASSERT_TRUE(r.run->join(240)) << r.trail();
    EXPECT_EQ(r.channel->taps.load(), 0) << r.trail();
    std::string line;
    {
      std::lock_guard<std::mutex> lock(r.m);
      for (const auto& l : r.lines)
        if (l.starts_with("[宠物洗炼] " + c.explained)) line = l;
      ASSERT_FALSE(line.empty()) << r.trail();
      EXPECT_EQ(r.posted.size(), 1u) << "the finish goes to the UI thread once";
    }
    const bool goal = c.tier == "blue";
    if (goal) {
      EXPECT_TRUE(line.ends_with(")，无需洗炼")) << line;
    }
    auto st = r.run->stats().snapshot();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->stop_msg.value_or(""), c.stop_msg);
    EXPECT_EQ(st->goal_reached, goal);
    EXPECT_FALSE(st->running);
    EXPECT_TRUE(st->ended);
    EXPECT_EQ(st->attrs.has_value(), goal) << "the attributes are read only after the checks";
    EXPECT_EQ(st->attrs_updated_at.has_value(), goal);
    EXPECT_EQ(st->stones_start, goal ? std::optional<long long>(40) : std::nullopt);
    EXPECT_FALSE(r.run->pet_active());
    std::vector<std::pair<std::string, std::string>> boxes;
    {
      std::lock_guard<std::mutex> lock(r.m);
      boxes = r.boxes;
    }
    if (!c.from_ui) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].first, "提示");
      const std::string said = line.substr(std::string("[宠物洗炼] ").size());
      if (goal) {
        EXPECT_TRUE(boxes[0].second.starts_with("所选属性已达目标品质【蓝】(")) << boxes[0].second;
        EXPECT_TRUE(boxes[0].second.ends_with(")，无需再洗炼！")) << boxes[0].second;
      } else {
        EXPECT_EQ(boxes[0].second, said);
      }
    }
  }
}

// A run's settings as the worker reads them: the pace as a number or a
// number's text, else the default; the roll limit as a whole number (a
// fraction cut toward zero, 0 for what is no number, a negative one kept);
// the picks as rows 0..5 in their order.
TEST(RefineRunControl, TheSettingsReadTheirPaceLimitAndPicks) {
  using frontdesk::refine::delay_of;
  using frontdesk::refine::picks_of;
  using frontdesk::refine::roll_limit_of;
  const struct {
    Json value;
    double delay;
  } delays[] = {{Json(), 0.6},
                {Json("abc"), 0.6},
                {Json("1.5"), 1.5},
                {Json(0.25), 0.25},
                // True and false are the numbers 1 and 0.
                {Json(true), 1.0},
                {Json(false), 0.0},
                {Json::array(), 0.6},
                {Json("1_5"), 15.0},
                {Json("1__5"), 0.6},
                {Json(-1), -1.0},
                // A text of any length in either case is the number it spells.
                {Json("2.5E-1"), 0.25},
                {Json("1E-400"), 0.0},
                {Json("0." + std::string(400, '0') + "1"), 0.0},
                {Json("15" + std::string(400, '0') + "E-401"), 1.5},
                {Json("1E400"), HUGE_VAL},
                {Json("1" + std::string(400, '0')), HUGE_VAL},
                {Json("0x1"), 0.6},
                // Not a number is a number to the reader: the waits it sets then take their floors.
                {Json("nan"), NAN},
                {Json("-NaN"), NAN}};
  EXPECT_DOUBLE_EQ(delay_of(Json::object()), 0.6);
  for (const auto& d : delays) {
    const double got = delay_of(Json{{"pet_delay", d.value}});
    if (std::isnan(d.delay))
      EXPECT_TRUE(std::isnan(got)) << d.value.dump() << " gave " << got;
    else
      EXPECT_DOUBLE_EQ(got, d.delay) << d.value.dump();
  }
  const struct {
    Json value;
    long long limit;
  } limits[] = {{Json(), 0},
                {Json(0), 0},
                {Json(""), 0},
                {Json("12"), 12},
                {Json(" 12 "), 12},
                {Json(12), 12},
                {Json(3.0), 3},
                {Json(3.9), 3},
                {Json(-2.5), -2},
                {Json("12.5"), 0},
                {Json("ab"), 0},
                {Json(-1), -1},
                {Json("-3"), -3},
                {Json(true), 1},
                {Json(false), 0},
                {Json::array(), 0},
                {Json("1_2"), 12},
                {Json("１２"), 12},
                {Json("1__2"), 0},
                {Json(NAN), 0},
                // A limit of more digits than a count holds: the largest count.
                {Json("99999999999999999999"), std::numeric_limits<long long>::max()},
                {Json(1e20), std::numeric_limits<long long>::max()},
                {Json(18446744073709551615ULL), std::numeric_limits<long long>::max()}};
  for (const auto& l : limits) EXPECT_EQ(roll_limit_of(l.value), l.limit) << l.value.dump();
  EXPECT_EQ(picks_of(Json{{"pet_picks", {3, 0, 9, -1, "2", 5}}}), (std::vector<int>{3, 0, 5}));
  // True and false are rows 1 and 0; a real or a whole number past 64 bits is no row.
  EXPECT_EQ(picks_of(Json{{"pet_picks", {true, false, 2.0, Json::parse("18446744073709551617"), 4}}}),
            (std::vector<int>{1, 0, 4}));
  EXPECT_TRUE(picks_of(Json{{"pet_picks", Json()}}).empty());
  EXPECT_TRUE(picks_of(Json::object()).empty());
}

// After a replacement: an unreadable row takes the previous record only when
// that one was readable; the baseline row moves only for a readable row with
// a tier whose cap rose past max(0.04, 12 %) of the old, or when the old row
// was unreadable or had no tier.
TEST(RefineRecheck, TheMergeKeepsReadableRowsAndTheBaselineMovesOnlyPastItsBound) {
  using familiar_reforge::AttrRecord;
  using familiar_reforge::Attrs;
  using frontdesk::refine::merge_with_previous;
  using frontdesk::refine::move_baseline;
  const auto rec = [](std::optional<double> cur, std::optional<double> cap, familiar_reforge::Tier tier) {
    AttrRecord a;
    a.cur = cur;
    a.cap = cap;
    a.tier = std::move(tier);
    return a;
  };
  const AttrRecord blue = rec(9.0, 10.0, "blue");
  const AttrRecord unread = rec(std::nullopt, std::nullopt, std::nullopt);
  const AttrRecord other_unread = rec(std::nullopt, 10.0, "blue");
  const AttrRecord purple = rec(11.0, 15.0, "purple");
  const Attrs merged = merge_with_previous({blue, unread, blue}, {unread, other_unread, purple});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0], blue);          // the previous readable record stands in
  EXPECT_EQ(merged[1], other_unread);  // unreadable in both: the new record stays
  EXPECT_EQ(merged[2], purple);
  EXPECT_EQ(merge_with_previous({blue, blue}, {unread}), (Attrs{unread}));
  EXPECT_EQ(merge_with_previous({}, {unread}), (Attrs{unread}));

  const struct {
    AttrRecord base, fresh;
    bool moves;
  } cases[] = {
      {blue, rec(11.0, 11.2, "purple"), false},                  // the bound itself: 10.0 + max(0.04, 1.2)
      {blue, rec(11.0, 11.21, "purple"), true},                  // past it
      {blue, rec(9.0, 10.0, "purple"), false},                   // a tier change alone
      {blue, rec(20.0, 30.0, std::nullopt), false},              // no tier on the new row
      {blue, rec(std::nullopt, 30.0, "orange"), false},          // unreadable new row
      {rec(0.5, 1.0, "white"), rec(0.5, 1.12, "white"), false},  // 1.0 + max(0.04, 0.12)
      {rec(0.5, 1.0, "white"), rec(0.5, 1.13, "white"), true},
      {rec(9.0, 10.0, std::nullopt), rec(2.0, 3.0, "white"), true},  // old row without a tier
      {unread, rec(2.0, 3.0, "white"), true},                        // old row unreadable
  };
  for (const auto& c : cases) {
    Attrs base{c.base, blue};
    move_baseline(base, {c.fresh, unread});
    EXPECT_EQ(base[0], c.moves ? c.fresh : c.base) << *c.fresh.cap;
    EXPECT_EQ(base[1], blue);
  }
  Attrs base{blue};
  move_baseline(base, {rec(11.0, 30.0, "orange"), blue});  // another row count: left alone
  EXPECT_EQ(base, (Attrs{blue}));
}

// An engine still loading at the start that then fails refuses the run as
// the start itself would: its line and its box, for a toggle-key start too.
// The start asks for the engine itself and waits while it is made; one that
// cannot be made refuses the start there, from the button and the key alike,
// and no worker starts.
TEST(RefineRunControl, TheStartWaitsForTheEngineAndOneThatFailsRefusesIt) {
  Rig r;
  frontdesk::refine::RunHost& h = r.run->host();
  std::atomic<int> asked{0};
  bool up = false;
  h.ocr_ready = [&] {
    ++asked;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return up;
  };
  h.ocr_error = [] { return std::string("模型缺失"); };
  for (bool from_ui : {true, false}) {
    SCOPED_TRACE(from_ui ? "the start button" : "the toggle key");
    Json p = Rig::params();
    p["_from_ui"] = from_ui;
    EXPECT_FALSE(r.run->start_familiar_reforge(p));
    EXPECT_FALSE(r.run->pet_active());
    EXPECT_FALSE(r.run->worker_alive());
    EXPECT_FALSE(r.run->stats().snapshot()) << "a refused start made a record";
    EXPECT_TRUE(r.logged("[宠物洗炼] 文字识别不可用: 模型缺失")) << r.trail();
    std::lock_guard<std::mutex> lock(r.m);
    EXPECT_EQ(r.boxes, (std::vector<std::pair<std::string, std::string>>{
                           {"提示", "文字识别组件未就绪，无法读取属性增减值。\n错误: 模型缺失"}}));
    r.boxes.clear();
  }
  up = true;
  const int before = asked.load();
  ASSERT_TRUE(r.run->start_familiar_reforge(Rig::params()));
  EXPECT_EQ(asked.load(), before + 1) << "the start did not ask for the engine";
  r.run->stop_familiar_reforge();
  ASSERT_TRUE(r.run->join(60));
  EXPECT_FALSE(r.logged("已停止")) << r.trail();
}

// The start's refusals in their order (mining before the hotkey tool is
// stopped, the engine after it, then the picks), none leaving a flag or a
// record; a start that passes says so on the status line and in the log; a
// second start is refused silently while the run is on and while its worker
// still ends; its finish clears the status.
TEST(RefineRunControl, TheStartRefusesInItsOrderAndAPassingStartIsAnnounced) {
  Rig r;
  frontdesk::refine::RunHost& h = r.run->host();
  std::vector<std::string> calls;
  bool mining = false, tool = false;
  bool ocr = true;
  std::atomic<bool> release{false};
  h.mining_busy = [&] { return mining; };
  h.hotkey_tool_running = [&] { return tool; };
  h.stop_active = [&] {
    calls.push_back("stop_active");
    tool = false;
  };
  h.ocr_ready = [&] { return ocr; };
  h.ocr_error = [] { return std::string("模型缺失"); };
  // Holds the worker at its first line until the test lets it go.
  r.on_line = [&](const std::string& l) {
    if (l.find("已确认初始") != std::string::npos) testkit::wait_until([&] { return release.load(); });
  };
  h.set_status = [&](const std::string& text, const std::string& colour, bool running) {
    calls.push_back(text + "|" + colour + "|" + (running ? "on" : "off"));
  };
  h.color = [](std::string_view name) { return std::string(name); };
  auto boxes = [&] {
    std::lock_guard<std::mutex> lock(r.m);
    std::vector<std::pair<std::string, std::string>> out;
    out.swap(r.boxes);
    return out;
  };
  using Boxes = std::vector<std::pair<std::string, std::string>>;
  Json p = Rig::params();

  mining = tool = true;
  EXPECT_FALSE(r.run->start_familiar_reforge(p));
  EXPECT_EQ(boxes(), (Boxes{{"提示", "请先停止自动采矿"}}));
  EXPECT_TRUE(calls.empty()) << "the hotkey tool was stopped for a start that mining refused";
  mining = false;
  ocr = false;
  EXPECT_FALSE(r.run->start_familiar_reforge(p));
  EXPECT_EQ(calls, std::vector<std::string>{"stop_active"});
  EXPECT_TRUE(r.logged("[宠物洗炼] 文字识别不可用: 模型缺失")) << r.trail();
  EXPECT_EQ(boxes(), (Boxes{{"提示", "文字识别组件未就绪，无法读取属性增减值。\n错误: 模型缺失"}}));
  ocr = true;
  for (Json picks : {Json::array(), Json()}) {
    Json q = p;
    if (picks.is_null())
      q.erase("pet_picks");
    else
      q["pet_picks"] = picks;
    EXPECT_FALSE(r.run->start_familiar_reforge(q));
  }
  EXPECT_EQ(r.count("[宠物洗炼] 没有勾选任何属性"), 2);
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(r.run->pet_active());
  EXPECT_FALSE(r.run->stats().snapshot()) << "a refused start made a record";

  calls.clear();
  p["pet_mode"] = "双洗";
  p["pet_picks"] = {0, 2};
  p["pet_target_tier"] = "blue";
  ASSERT_TRUE(r.run->start_familiar_reforge(p));
  EXPECT_TRUE(r.run->pet_active());
  EXPECT_EQ(calls, std::vector<std::string>{"▶ 运行中 · 宠物洗炼 双洗|COLOR_PET|on"});
  const auto& names = familiar_reforge::default_attr_names();
  EXPECT_TRUE(r.logged("宠物洗炼开始: 双洗 [" + names[0] + "、" + names[2] + "] 目标=蓝")) << r.trail();
  auto st = r.run->stats().snapshot();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->picks, (std::vector<int>{0, 2}));
  EXPECT_EQ(st->target_tier, "blue");
  const double started = st->started;
  r.clock->advance(5);
  auto nlines = [&] {
    std::lock_guard<std::mutex> lock(r.m);
    return r.lines.size();
  };
  const std::size_t lines = nlines();
  EXPECT_FALSE(r.run->start_familiar_reforge(p));
  EXPECT_EQ(nlines(), lines) << r.trail();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(r.run->stats().snapshot()->started, started);
  ASSERT_TRUE(testkit::wait_until([&] { return r.logged("已确认初始"); }));
  r.run->stop_familiar_reforge();
  EXPECT_TRUE(r.logged("宠物洗炼: 已手动停止"));
  ASSERT_TRUE(r.run->worker_alive());
  const std::size_t lines_stopping = nlines();
  EXPECT_FALSE(r.run->start_familiar_reforge(p));
  EXPECT_EQ(nlines(), lines_stopping) << r.trail();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(r.run->stats().snapshot()->started, started);
  release = true;
  ASSERT_TRUE(r.run->join(60));
  r.drain();
  EXPECT_EQ(calls.back(), "就绪|TXT_OK|off");
  EXPECT_FALSE(r.run->pet_active());
  // Without a mode or a tier: none on the status line, "单洗" in the log,
  // and the normaliser's tier.
  p.erase("pet_mode");
  p.erase("pet_target_tier");
  ASSERT_TRUE(r.run->start_familiar_reforge(p));
  EXPECT_EQ(calls.back(), "▶ 运行中 · 宠物洗炼 |COLOR_PET|on");
  EXPECT_TRUE(r.logged("宠物洗炼开始: 单洗 [" + names[0] + "、" + names[2] + "] 目标=橙满")) << r.trail();
  ASSERT_TRUE(r.run->join(60));
}

}  // namespace
