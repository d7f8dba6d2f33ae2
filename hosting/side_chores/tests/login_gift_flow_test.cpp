#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "gift_frames.h"
#include "side_chores/steps.h"
#include "side_rig.h"

namespace side_chores::test {
namespace {

const FracPoint ENTRY{0.9, 0.3};
const OcrLines GIFT_PAGE = {{"超值活动", 0.2, 0.03}, {"登录好礼", 0.15, 0.2}, {"免费", 0.2, 0.37}};

// A gift page with icons at layout pixels (x, y).
testkit::Painter gifts(std::vector<cv::Point> icons) {
  return [icons](common::Frame& f) {
    cv::Mat page = gift_page();
    for (const auto& p : icons) draw_gift(page, p.x, p.y);
    cv::resize(page, f, f.size(), 0, 0, cv::INTER_LINEAR);
  };
}
FracPoint at(cv::Point p) { return {p.x / 403.0, p.y / 716.0}; }

const cv::Point FREE{80, 400};
const cv::Point PAID{200, 400};

struct GiftFlow {
  SideRig rig;
  explicit GiftFlow(const std::string& after_tap = "reward", const std::string& after_close = "gift_done",
                    cv::Point free = FREE) {
    rig.home_by_esc({"gift", "gift_done", "reward", "other"});
    rig.script.screen("home", with(autopilot::test::home_rows(), {{"登录好礼", ENTRY.x, ENTRY.y}}));
    testkit::Screen gift{"gift", GIFT_PAGE, {}, {}, gifts({free, PAID}), true, false};
    rig.script.screen(gift);
    testkit::Screen done{"gift_done", GIFT_PAGE, {}, {}, gifts({PAID}), true, false};
    rig.script.screen(done);
    rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}});
    rig.script.screen("other", {{"活动中心", 0.5, 0.1}});
    rig.script.on_tap("home", ChoreRig::near({ENTRY.x, ENTRY.y - 0.026}), "gift");
    rig.script.on_tap("gift", ChoreRig::near(at(free), 0.02), after_tap);
    rig.script.on_tap("reward", ChoreRig::near({0.5, 0.9}), after_close);
    rig.script.start("home");
  }
};

TEST(ClaimLoginGift, ClaimsTheFreeColumnOnlyAndCountsIt) {
  GiftFlow f;
  const auto run = claim_login_gift(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "登录好礼：已领取 1 个高亮奖励"}));
  EXPECT_EQ(run.tally, autopilot::ClaimTally{1});
  EXPECT_EQ(f.rig.taps_near(at(FREE), 0.02), 1);
  // The paid column is never touched.
  EXPECT_EQ(f.rig.taps_near(at(PAID), 0.05), 0);
  EXPECT_EQ(f.rig.script.current(), "home");
  // A claim high on the page leaves nothing below it to look for.
  EXPECT_TRUE(swipes(f.rig).empty());
}

TEST(ClaimLoginGift, AClaimNearTheBottomLooksOnceFurtherDown) {
  const cv::Point low{80, 620};  // y 0.866, below 0.8
  GiftFlow f("reward", "gift_done", low);
  EXPECT_EQ(claim_login_gift(*f.rig.s), (common::TaskResult{true, "登录好礼：已领取 1 个高亮奖励"}));
  EXPECT_EQ(f.rig.taps_near(at(low), 0.02), 1);
  // Down once; with a claim made, never back up.
  const auto sw = swipes(f.rig);
  ASSERT_EQ(sw.size(), 1u);
  EXPECT_EQ(sw[0].point, (FracPoint{0.5, 0.82}));
  EXPECT_EQ(sw[0].to, (FracPoint{0.5, 0.46}));
  EXPECT_DOUBLE_EQ(sw[0].duration, 0.6);
  EXPECT_EQ(sw[0].steps, 18);
}

// A tap that leaves the login-gift page counts as a claim, with no swipe
// after it.
TEST(ClaimLoginGift, LeavingThePageAfterTheTapCountsAsAClaim) {
  GiftFlow f("other");
  const auto run = claim_login_gift(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "登录好礼：已领取 1 个高亮奖励"}));
  EXPECT_EQ(run.tally, autopilot::ClaimTally{1});
  EXPECT_EQ(f.rig.taps_near(at(FREE), 0.02), 1);
  EXPECT_TRUE(swipes(f.rig).empty());
}

TEST(ClaimLoginGift, StillGlowingIconIsNotTappedTwice) {
  GiftFlow f("reward", "gift");
  EXPECT_EQ(claim_login_gift(*f.rig.s),
            (common::TaskResult{false, "登录好礼：点击高亮图标后未确认领取状态变化，稍后重试"}));
  EXPECT_TRUE(f.rig.logged("登录好礼：点击后图标仍高亮，跳过该位置避免重复点击"));
  // One tap per pass: the first, and after each of the two swipes.
  EXPECT_EQ(f.rig.taps_near(at(FREE), 0.02), 3);
  EXPECT_EQ(swipes(f.rig).size(), 2u);
}

TEST(ClaimLoginGift, NoEntryOnTheConfirmedHomeMeansAllClaimed) {
  GiftFlow f;
  f.rig.script.screen("home", autopilot::test::home_rows());
  EXPECT_EQ(claim_login_gift(*f.rig.s), (common::TaskResult{true, "登录好礼：主界面右侧未出现入口，今日已领完"}));
  EXPECT_TRUE(f.rig.ch().clicks().empty());
}

// One HUD word on the screen read after the town view is enough to call it
// the home screen, whatever else the screen shows.
TEST(ClaimLoginGift, OneHudWordAfterTheTownViewConfirmsTheHome) {
  GiftFlow f;
  f.rig.script.screen("home", autopilot::test::map_rows());
  f.rig.script.screen("town", {{"野外", 0.9, 0.95}});
  f.rig.script.on_tap("home", ChoreRig::near({0.9, 0.95}), "town");
  EXPECT_EQ(claim_login_gift(*f.rig.s), (common::TaskResult{true, "登录好礼：主界面右侧未出现入口，今日已领完"}));
  EXPECT_EQ(f.rig.script.current(), "town");
}

TEST(ClaimLoginGift, StopMidStepIsAStop) {
  GiftFlow f;
  f.rig.script.on_enter([&](const std::string& s) {
    if (s == "reward") f.rig.s->stop();
  });
  const auto run = claim_login_gift(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{false, "登录好礼已停止"}));
  EXPECT_EQ(run.tally, autopilot::ClaimTally{0});
  EXPECT_TRUE(swipes(f.rig).empty());
}

}  // namespace
}  // namespace side_chores::test
