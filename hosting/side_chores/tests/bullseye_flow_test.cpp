#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "sign_frames.h"
#include "side_chores/detail/town_hud.h"
#include "side_chores/steps.h"
#include "side_chores/templates.h"
#include "side_rig.h"
#include "testing/temp_dir.h"

namespace side_chores::test {
namespace {

const FracPoint SIGN_ENTRY{0.1, 0.38};

OcrLines panel_rows() {
  OcrLines rows = {{"签到奖励", 0.5, 0.18}};
  for (int d = 0; d < 12; ++d)
    rows.push_back({"第" + std::to_string(d + 1) + "天", 0.2 + 0.2 * (d % 4), 0.4 + 0.1 * (d / 4)});
  return rows;
}

testkit::Painter panel_paint(int next, bool highlight) {
  return [next, highlight](common::Frame& f) {
    cv::resize(sign_frame(next, highlight), f, f.size(), 0, 0, cv::INTER_LINEAR);
  };
}

FracPoint card_point(int day) {
  return {SIGN_CARDS[static_cast<std::size_t>(day)].x / 403.0, SIGN_CARDS[static_cast<std::size_t>(day)].y / 716.0};
}

struct BullseyeFlow {
  testkit::TempDir dir;
  SideRig rig;
  // The panel shows `next` (lit or not); tapping it leads through a reward
  // page to a panel whose cards up to `after` carry their marks.
  BullseyeFlow(int next = 3, bool highlight = true, int after = 4) {
    cv::imwrite((dir.path() / SIGN_CHECK_TEMPLATE).string(), check_mark());
    detail::set_town_assets_dir(dir.path());
    detail::reset_templates();
    rig.home_by_esc({"page", "panel", "reward", "panel_after"});
    rig.script.screen("home", home_with_entry());
    rig.script.screen(
        "page", with(event_page_rows("正中靶心", {"银行", "正中靶心"}), {{"签到奖励", SIGN_ENTRY.x, SIGN_ENTRY.y}}));
    testkit::Screen panel{"panel", panel_rows(), {}, {}, panel_paint(next, highlight), true, false};
    rig.script.screen(panel);
    testkit::Screen done{"panel_after", panel_rows(), {}, {}, panel_paint(after, false), true, false};
    rig.script.screen(done);
    rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}});
    rig.script.on_tap("home", VALUE_EVENT_TAP, "page");
    rig.script.on_tap("page", ChoreRig::near(SIGN_ENTRY), "panel");
    if (next < 12) rig.script.on_tap("panel", ChoreRig::near(card_point(next)), "reward");
    rig.script.on_tap("reward", ChoreRig::near({0.5, 0.9}), "panel_after");
    rig.script.start("home");
  }
  ~BullseyeFlow() {
    detail::set_town_assets_dir(std::nullopt);
    detail::reset_templates();
  }
};

TEST(BullseyeSignin, ClaimsTheLitCardAndGoesHome) {
  BullseyeFlow f;
  const auto run = bullseye_signin(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "正中靶心：已领取第 4 天签到奖励"}));
  EXPECT_EQ(run.tally, autopilot::SigninTally{true});
  EXPECT_EQ(f.rig.taps_near(card_point(3)), 1);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(BullseyeSignin, AClaimWithoutTheWayHomeIsNoSuccess) {
  BullseyeFlow f;
  // After the claim the game no longer shows its home screen.
  f.rig.script.on_enter([&](const std::string& name) {
    if (name == "reward") f.rig.script.screen("home", {{"加载中", 0.5, 0.5}});
  });
  f.rig.script.screen("lost", {{"加载中", 0.5, 0.5}});
  f.rig.script.on_key("reward", "esc", "lost");
  const auto run = bullseye_signin(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{false, "正中靶心：已点击第 4 天签到奖励，但未确认返回主界面"}));
  EXPECT_EQ(run.tally, autopilot::SigninTally{});
  EXPECT_EQ(f.rig.taps_near(card_point(3)), 1);
}

// The way home takes the game past the reward; the panel is not read again.
TEST(BullseyeSignin, TheCardTapIsFollowedByTheWayHomeOnly) {
  BullseyeFlow f(3, true, 3);
  const auto run = bullseye_signin(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "正中靶心：已领取第 4 天签到奖励"}));
  EXPECT_EQ(run.tally, autopilot::SigninTally{true});
  EXPECT_EQ(f.rig.taps_near(card_point(3)), 1);
  EXPECT_EQ(f.rig.taps_near({0.5, 0.9}), 0);
  EXPECT_EQ(f.rig.script.reads_of("panel_after"), 0);
}

TEST(BullseyeSignin, NothingLitLeavesFalseForTheRecheck) {
  BullseyeFlow all(12, false);
  const auto run = bullseye_signin(*all.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "正中靶心：没有高亮的下一项签到奖励"}));
  EXPECT_EQ(run.tally, autopilot::SigninTally{false});

  BullseyeFlow dark(5, false);
  EXPECT_EQ(bullseye_signin(*dark.rig.s).message, "正中靶心：没有高亮的下一项签到奖励");
  EXPECT_EQ(dark.rig.taps_near(card_point(5)), 0);
}

TEST(BullseyeSignin, TheSecondLookFindsAHighlightThatCameLate) {
  BullseyeFlow f(3, false);
  testkit::Screen lit{"panel_lit", panel_rows(), {}, {}, panel_paint(3, true), true, false};
  f.rig.script.screen(lit);
  f.rig.script.on_tap("panel_lit", ChoreRig::near(card_point(3)), "reward");
  f.rig.script.on_key("panel_lit", "esc", "home");
  // The highlight shows once the first look has read the unlit panel.
  f.rig.clock->on_advance([&](double) {
    if (f.rig.script.current() == "panel" && f.rig.script.reads_of("panel") >= 1) f.rig.script.go("panel_lit");
  });
  const auto run = bullseye_signin(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "正中靶心：已领取第 4 天签到奖励"}));
  EXPECT_EQ(f.rig.taps_near(card_point(3)), 1);
  EXPECT_GE(f.rig.script.grabs_of("panel_lit"), 1);
}

// No event entry is nothing claimable: done once home, false for the
// near-midnight recheck.
TEST(BullseyeSignin, MissingEntryIsNothingToClaimOnceHome) {
  BullseyeFlow f;
  f.rig.script.screen("home", home_with_entry(false));
  const auto run = bullseye_signin(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "正中靶心：未确认活动入口或页面"}));
  EXPECT_EQ(run.tally, autopilot::SigninTally{false});
}

// Without the check-mark picture the reading of the panel raises: the step
// ends where it stands, on the panel, with no tap on a card, no way home and
// no line of its own; the run reports the error.
TEST(BullseyeSignin, MissingMarkPictureEndsTheStepOnThePanelWithItsError) {
  BullseyeFlow f;
  std::filesystem::remove(f.dir.path() / SIGN_CHECK_TEMPLATE);
  detail::reset_templates();
  try {
    (void)bullseye_signin(*f.rig.s);
    ADD_FAILURE() << "the step ended without an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "缺少或无法读取图片 bullseye_sign_check.png");
  }
  EXPECT_EQ(f.rig.taps_near(card_point(3)), 0);
  EXPECT_EQ(f.rig.script.current(), "panel");
  for (const std::string& l : f.rig.logs) EXPECT_EQ(l.find("bullseye_sign_check"), std::string::npos) << l;
}

TEST(BullseyeSignin, StopOnThePanelEndsOnThePanelFailure) {
  BullseyeFlow f;
  f.rig.script.on_enter([&](const std::string& s) {
    if (s == "panel") f.rig.s->stop();
  });
  const auto run = bullseye_signin(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{false, "正中靶心：未确认签到奖励页面，未点击其他活动按钮"}));
  EXPECT_EQ(run.tally, autopilot::SigninTally{});
  EXPECT_EQ(f.rig.taps_near(card_point(3)), 0);
}

}  // namespace
}  // namespace side_chores::test
