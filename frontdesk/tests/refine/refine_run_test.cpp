// The refine run on a playing refine screen, read by the real OCR, with the
// fake clock: to the target tier, out of stones, the roll limit, a stop
// from another thread, six ineffective taps and the start/stop race.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/refine/refine_rig.h"

namespace {

using namespace refinetest;

class RefineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = ocr_missing()) GTEST_SKIP() << *why;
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

// The stones run out: the stop names a count that was read as 0. When the
// count cannot be read, the estimate alone never claims "用完".
TEST_F(RefineRunTest, OutOfStonesIsSaidOnlyOnACountReadAsZero) {
  for (bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "count drawn" : "count hidden at 0");
    Rig r(2);
    r.game.hide_stones_at_zero = !readable;
    r.game.rolls = {roll(-0.04, 0.03), roll(-0.05, -0.02)};
    ASSERT_TRUE(r.run_to_end(Rig::params())) << r.trail();
    EXPECT_EQ(r.game.rolls_shown(), 2) << r.trail();
    EXPECT_EQ(r.logged("[宠物洗炼] 洗炼石已用完(读到 0)，自动停止"), readable) << r.trail();
    EXPECT_EQ(r.logged("洗炼石按计数估计已用完"), !readable) << r.trail();
  }
}

TEST_F(RefineRunTest, TheRollLimitEndsTheRunAndABadLimitIsRefused) {
  Rig r;
  // The other rows turn from green to red and back: each re-roll shows.
  r.game.rolls = {roll(-0.04, 0.03), roll(-0.05, -0.02), roll(-0.06, 0.03)};
  ASSERT_TRUE(r.run_to_end(Rig::params(2))) << r.trail();
  EXPECT_EQ(r.game.rolls_shown(), 2);
  EXPECT_TRUE(r.logged("[宠物洗炼] 已达次数上限 2，停止")) << r.trail();
  // Never "unlimited": each is refused before anything starts.
  for (Json bad : {Json(-1), Json(2.5), Json("abc"), Json("-3"), Json(true), Json(std::nan(""))}) {
    SCOPED_TRACE(bad.dump());
    Json p = Rig::params();
    p["pet_max_rolls"] = bad;
    EXPECT_FALSE(r.run->start_familiar_reforge(p));
    EXPECT_FALSE(r.run->pet_active());
  }
  EXPECT_EQ(r.game.rolls_shown(), 2);
}

// A stop from the toggle key's thread ends the run within its waits.
TEST_F(RefineRunTest, AStopFromAnotherThreadEndsTheRunAtItsNextCheck) {
  Rig r;
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(50, roll(-0.04));
  ASSERT_TRUE(r.run->start_familiar_reforge(Rig::params()));
  for (int i = 0; i < 4000 && r.game.rolls_shown() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  r.run->stop_familiar_reforge();
  ASSERT_TRUE(r.run->join(60));
  EXPECT_LT(r.game.rolls_shown(), 5);
  EXPECT_TRUE(r.logged("宠物洗炼: 已手动停止"));
  EXPECT_FALSE(r.run->pet_active());
}

// A replace tap the game ignored is no replacement: the result page stays,
// nothing is counted and the run rolls again.
TEST_F(RefineRunTest, AReplacementIsCountedOnlyOnceTheScreenShowsTheNewValues) {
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
  EXPECT_TRUE(r.logged("本次替换未确认")) << r.trail();
  EXPECT_FALSE(r.logged("已替换(第1次)")) << r.trail();
}

// With a row no reading can see, the target is claimed only after a second
// reading agrees; when that reading cannot be had, the run stops unconfirmed.
TEST_F(RefineRunTest, TheTargetIsClaimedOnlyWhenItsConfirmationIsRead) {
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
    EXPECT_EQ(st->goal_reached, confirm_readable) << r.trail();
    EXPECT_EQ(st->stop_msg.value_or(""), confirm_readable ? "✓ 已达成目标：紫" : "目标品质未确认，已停止：紫")
        << r.trail();
    EXPECT_EQ(r.logged("但复核未确认，已停止"), !confirm_readable) << r.trail();
  }
}

// The frames right after the replacement show the picked row one tier too
// high; the confirmation reading sees the row as it is, so the target is not
// claimed and the run goes on to its roll limit.
TEST_F(RefineRunTest, AConfirmationThatDisagreesKeepsTheRunGoing) {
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
  EXPECT_TRUE(r.logged("复核读数未达目标品质「紫」")) << r.trail();
  EXPECT_TRUE(r.logged("[宠物洗炼] 已达次数上限 3，停止")) << r.trail();
  auto st = r.run->stats().snapshot();
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->goal_reached) << r.trail();
  EXPECT_EQ(st->replaced, 1) << r.trail();
  EXPECT_NE(st->stop_msg.value_or(""), "✓ 已达成目标：紫") << r.trail();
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

// A start while the previous worker still ends is refused; the old worker's
// finish never ends the run started after it.
TEST_F(RefineRunTest, AStartWhileTheLastWorkerEndsIsRefusedAndTheOldFinishLeavesTheNewRun) {
  Rig r;
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(50, roll(-0.04));
  ASSERT_TRUE(r.run->start_familiar_reforge(Rig::params()));
  r.run->stop_familiar_reforge();
  if (r.run->worker_alive()) {
    EXPECT_FALSE(r.run->start_familiar_reforge(Rig::params()));
    EXPECT_TRUE(r.logged("上一轮洗炼还在结束中"));
  }
  ASSERT_TRUE(r.run->join(60));
  // The first run's finish is still queued for the UI thread.
  ASSERT_TRUE(r.run->start_familiar_reforge(Rig::params()));
  r.drain();
  EXPECT_TRUE(r.run->pet_active()) << "the old finish ended the new run";
  r.run->stop_familiar_reforge();
  ASSERT_TRUE(r.run->join(60));
}

}  // namespace
