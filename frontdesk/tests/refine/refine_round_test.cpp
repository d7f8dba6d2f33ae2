// The head of each refine round on the playing refine screen, with the real
// OCR and the fake clock: a picture that will not come, a confirm dialog in
// the way, a page that is not the one the run believes, and the pacing of
// the refine and re-roll taps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/refine/refine_rig.h"

namespace {

using namespace refinetest;

class RefineRound : public ::testing::Test {
 protected:
  void SetUp() override {
    // The models ship with the project: without them this test cannot tell.
    if (auto why = ocr_missing()) FAIL() << *why;
  }
};

constexpr const char* CONTINUES = "[宠物洗炼] 已替换(第1次)，继续洗炼";

// Five rounds in a row without a picture end the run; each of the first four
// says its count and waits 0.4 s.
TEST_F(RefineRound, FiveRoundsWithoutAPictureEndTheRun) {
  Rig r;
  r.game.rolls = {roll(0.1), roll(-0.04)};
  double failing_since = -1;
  int grabs_before = 0;
  r.on_line = [&](const std::string& l) {
    // After a replacement the next round grabs anew.
    if (l == CONTINUES) {
      grabs_before = r.channel->grabs.load();
      failing_since = common::monotonic();
      r.channel->fail_grabs = true;
    }
  };
  ASSERT_TRUE(r.run_to_end(Rig::params())) << r.trail();
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(r.count("[宠物洗炼] 抓图失败，重试 " + std::to_string(i) + "/5"), 1) << i << "\n" << r.trail();
  EXPECT_EQ(r.count("抓图失败，重试 5/5"), 0);
  EXPECT_TRUE(r.logged("[宠物洗炼] 连续 5 次抓不到画面，停止（请确认模拟器窗口没被最小化/遮挡）")) << r.trail();
  EXPECT_EQ(r.channel->grabs.load() - grabs_before, 5);
  // The round end's pause (0.35 s) and four retry waits.
  EXPECT_NEAR(common::monotonic() - failing_since, 0.35 + 4 * 0.4, 1e-6);
  EXPECT_FALSE(r.run->pet_active());
}

// A confirm dialog over the screen at a round's head is tapped away and the
// round starts again with a fresh picture; the roll goes on after it.
TEST_F(RefineRound, AConfirmDialogAtTheHeadIsClearedAndTheRoundStartsAgain) {
  Rig r;
  r.game.rolls = {roll(0.1), roll(-0.04), roll(-0.03)};
  int rolls_at_dialog = -1;
  r.on_line = [&](const std::string& l) {
    if (l == CONTINUES) {
      rolls_at_dialog = r.game.rolls_shown();
      r.game.show_dialog();
    }
  };
  ASSERT_TRUE(r.run_to_end(Rig::params(3))) << r.trail();
  EXPECT_FALSE(r.game.dialog()) << r.trail();
  EXPECT_EQ(rolls_at_dialog, 1);
  EXPECT_EQ(r.game.rolls_shown(), 3) << "the run went on after the dialog\n" << r.trail();
  EXPECT_TRUE(r.logged("洗炼前")) << r.trail();
}

// The run believes it is on the initial page, but the screen shows a roll:
// a button scan confirms the result page and the next tap is the re-roll.
TEST_F(RefineRound, AResultPageBelievedInitialIsCorrectedBeforeTheTap) {
  Rig r;
  r.game.rolls = {roll(0.1), roll(-0.04), roll(-0.03)};
  std::size_t taps_at = 0;
  r.on_line = [&](const std::string& l) {
    if (l == CONTINUES) {
      std::lock_guard<std::mutex> lock(r.channel->tap_lock);
      taps_at = r.channel->tap_log.size();
      r.game.show_roll();
    }
  };
  ASSERT_TRUE(r.run_to_end(Rig::params(3))) << r.trail();
  EXPECT_EQ(r.count("[宠物洗炼] 检测到当前已处于结果界面，已自动修正点击目标"), 1) << r.trail();
  std::lock_guard<std::mutex> lock(r.channel->tap_lock);
  ASSERT_GT(r.channel->tap_log.size(), taps_at) << r.trail();
  const common::FracPoint next = r.channel->tap_log[taps_at].first;
  EXPECT_LT(std::hypot(next.x - familiar_reforge::BTN_REROLL.x, next.y - familiar_reforge::BTN_REROLL.y), 0.03)
      << "the tap after the correction is not the re-roll: " << next.x << ", " << next.y << "\n"
      << r.trail();
}

// Refine and re-roll taps stand at least the pacing delay (at most 0.8 s)
// apart on the clock; the first tap of the run waits for nothing.
TEST_F(RefineRound, RollTapsStandThePacingDelayApart) {
  for (double delay : {0.8, 1.5}) {
    SCOPED_TRACE(delay);
    Rig r;
    // The other rows turn from green to red and back: each re-roll shows.
    r.game.rolls = {roll(-0.04, 0.03), roll(-0.05, -0.02), roll(-0.06, 0.03), roll(-0.03, -0.02)};
    Json p = Rig::params(4);
    p["pet_delay"] = delay;
    const double started = common::monotonic();
    ASSERT_TRUE(r.run_to_end(p)) << r.trail();
    std::vector<double> roll_taps;
    {
      std::lock_guard<std::mutex> lock(r.channel->tap_lock);
      for (const auto& [pt, at] : r.channel->tap_log) {
        const auto near = [&](common::FracPoint b) { return std::hypot(pt.x - b.x, pt.y - b.y) < 0.03; };
        if (near(familiar_reforge::BTN_REFINE) || near(familiar_reforge::BTN_REROLL)) roll_taps.push_back(at);
      }
    }
    ASSERT_EQ(roll_taps.size(), 4u) << r.trail();
    EXPECT_LT(roll_taps[0] - started, 0.8) << "the first tap waited for pacing";
    double shortest = 1e9;
    for (std::size_t i = 1; i < roll_taps.size(); ++i) shortest = std::min(shortest, roll_taps[i] - roll_taps[i - 1]);
    EXPECT_GE(shortest, 0.8 - 1e-9) << r.trail();
    EXPECT_LT(shortest, 0.8 + 0.3) << "the gap is capped at 0.8 s whatever the delay";
  }
}

}  // namespace
