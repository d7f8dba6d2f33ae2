#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cave_frames.h"
#include "common/clock.h"
#include "side_chores/cave.h"
#include "side_chores/detail/town_hud.h"
#include "side_chores/steps.h"
#include "side_chores/templates.h"
#include "side_rig.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace side_chores::test {
namespace {

const OcrLines SIDEBAR = {
    {"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}, {"地心探险", 0.3, 0.4}, {"可扫荡", 0.3, 0.42}};
const OcrLines HUB = {{"地心探险", 0.2, 0.04}};
const OcrLines PANEL = {{"扫荡奖励", 0.45, 0.78}, {"扫荡", 0.5, 0.95}};
const OcrLines LOOT = {{"扫荡奖励", 0.5, 0.35}, {"领取", 0.5, 0.68}};
const OcrLines STAGE = {{"排行榜", 0.1, 0.13}, {"第3关", 0.2, 0.04}};

FracPoint badge_at(int i) { return {i % 2 ? 0.6 : 0.3, 0.25 + 0.06 * i}; }

testkit::Painter badges(int from, int to) {
  return [from, to](common::Frame& f) {
    cv::Mat map = testkit::blank(407, 724, testkit::Color(70, 90, 60));
    testkit::noise(map, 15);
    const cv::Mat b = badge();
    for (int i = from; i < to; ++i) {
      const FracPoint c = badge_at(i);
      b.copyTo(map(cv::Rect(static_cast<int>(c.x * 407) - b.cols / 2, static_cast<int>(c.y * 724) - b.rows / 2, b.cols,
                            b.rows)));
    }
    cv::resize(map, f, f.size(), 0, 0, cv::INTER_LINEAR);
  };
}

// The overview with badges `count` of them; each sweep removes the topmost
// (or, with `stays`, leaves every badge in place), and after the claim the
// game shows the stage screen (or the overview).
struct CaveFlow {
  testkit::TempDir dir;
  SideRig rig;
  explicit CaveFlow(int count, bool via_stage = true, bool stays = false) {
    cv::imwrite((dir.path() / CAVE_BADGE).string(), badge());
    cv::imwrite((dir.path() / CAVE_BADGE_ALT).string(), badge());
    detail::set_town_assets_dir(dir.path());
    detail::reset_templates();
    detail::reset_cave_templates();
    std::vector<std::string> away = {"side"};
    for (int k = 0; k <= count; ++k) {
      for (const char* kind : {"hub", "panel", "loot", "stage"}) away.push_back(kind + std::to_string(k));
    }
    rig.home_by_esc(away);
    rig.script.screen("side", SIDEBAR);
    rig.script.on_tap("home", {0.0, 0.42, 0.05, 0.46}, "side");
    rig.script.on_tap("side", {0.55, 0.42, 0.59, 0.445}, "hub0");
    for (int k = 0; k <= count; ++k) {
      const std::string n = std::to_string(k);
      const std::string next = std::to_string(k + 1);
      testkit::Screen hub{"hub" + n, HUB, {}, {}, badges(stays ? 0 : k, count), true, false};
      rig.script.screen(hub);
      rig.script.screen("panel" + n, PANEL);
      rig.script.screen("loot" + n, LOOT);
      rig.script.screen("stage" + n, STAGE);
      rig.script.on_tap("hub" + n, ChoreRig::near(badge_at(k), 0.02), "panel" + n);
      rig.script.on_tap("panel" + n, ChoreRig::near({0.5, 0.95}), "loot" + n);
      rig.script.on_tap("loot" + n, ChoreRig::near({0.5, 0.68}), via_stage ? "stage" + n : "hub" + next);
      rig.script.on_tap("stage" + n, ChoreRig::near({0.06, 0.03}), "hub" + next);
    }
    rig.script.start("home");
  }
  ~CaveFlow() {
    detail::set_town_assets_dir(std::nullopt);
    detail::reset_templates();
    detail::reset_cave_templates();
  }
};

TEST(CaveSweep, SweepsEachBadgeTopToBottom) {
  CaveFlow f(3);
  EXPECT_EQ(cave_sweep(*f.rig.s), (common::TaskResult{true, "地心探险：已领取 3 个扫荡奖励，无其他感叹号"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.rig.taps_near(badge_at(i), 0.02), 1) << i;
  EXPECT_TRUE(f.rig.logged("地心探险：已领取第 3 个扫荡奖励"));
  EXPECT_EQ(f.rig.taps_near({0.06, 0.03}), 3);
}

// Seven passes sweep seven stages; the eighth badge is left and the round
// ends as not finished, every step of it confirmed.
TEST(CaveSweep, SevenPassesSweepSevenStagesAndEndTheRoundUnfinished) {
  CaveFlow f(9, false);
  EXPECT_EQ(cave_sweep(*f.rig.s),
            (common::TaskResult{false, "地心探险：已确认 7 个扫荡奖励，后续画面未确认，停止本轮"}));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(f.rig.taps_near(badge_at(i), 0.02), 1) << i;
  EXPECT_EQ(f.rig.taps_near(badge_at(7), 0.02), 0);
  EXPECT_TRUE(f.rig.logged("地心探险：已领取第 7 个扫荡奖励"));
  EXPECT_EQ(f.rig.taps_near({0.06, 0.03}), 0);
}

TEST(CaveSweep, ABadgeThatStaysIsSweptOnlyOnce) {
  CaveFlow f(2, true, true);
  EXPECT_EQ(cave_sweep(*f.rig.s), (common::TaskResult{true, "地心探险：已领取 2 个扫荡奖励，无其他感叹号"}));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(f.rig.taps_near(badge_at(i), 0.02), 1) << i;
  EXPECT_EQ(std::count(f.rig.logs.begin(), f.rig.logs.end(), "地心探险：领取后同一感叹号仍在，不重复扫荡"), 2);
  EXPECT_TRUE(f.rig.logged("地心探险：已领取第 2 个扫荡奖励"));
}

TEST(CaveSweep, ABadgeDrawnLateIsSeenOnTheSecondLook) {
  CaveFlow f(1);
  // The overview draws its badge only after the step has read it once: until
  // then the session's last read is still the one from before the tap.
  auto before = std::make_shared<std::optional<common::Frame>>();
  auto* session = f.rig.s.get();
  const testkit::Painter late = [before, session](common::Frame& frame) {
    if (!*before) *before = session->_last_frame.value_or(common::Frame{});
    const bool read = session->_last_frame && session->_last_frame->data != (*before)->data;
    badges(0, read ? 1 : 0)(frame);
  };
  f.rig.script.screen(testkit::Screen{"hub0", HUB, {}, {}, late, true, false});
  EXPECT_EQ(cave_sweep(*f.rig.s), (common::TaskResult{true, "地心探险：已领取 1 个扫荡奖励，无其他感叹号"}));
  EXPECT_EQ(f.rig.taps_near(badge_at(0), 0.02), 1);
}

TEST(CaveSweep, NoBadgeOnTheOverviewIsAFailure) {
  CaveFlow f(0);
  EXPECT_EQ(cave_sweep(*f.rig.s), (common::TaskResult{false, "地心探险：侧栏显示可扫荡，但总览未识别到感叹号"}));
}

// A badge picture the installation lacks is an error of the run, raised at
// the first look at the overview and naming the picture; no badge is tapped.
TEST(CaveSweep, AMissingBadgePictureRaisesAtTheFirstLookAndNamesIt) {
  CaveFlow f(2);
  std::filesystem::remove(f.dir.path() / CAVE_BADGE);
  detail::reset_templates();
  detail::reset_cave_templates();
  try {
    cave_sweep(*f.rig.s);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(CAVE_BADGE), std::string::npos) << e.what();
  }
  EXPECT_EQ(f.rig.taps_near(badge_at(0), 0.02), 0);
  EXPECT_TRUE(cave_hub(f.rig.s->_last_ocr_lines.value_or(common::OcrLines{})));
}

// A sidebar with no sweep to offer is a skip the day keeps; a stop on the
// way to the sidebar's entry is no skip, and no sweep is tapped either way.
TEST(CaveSweep, AnEntryCutShortByAStopIsNoSkipOfTheDay) {
  const common::TaskResult skipped{true, "地心探险：侧栏未确认可扫荡入口，跳过"};
  {
    CaveFlow f(1);
    f.rig.script.screen("side", {SIDEBAR[0], SIDEBAR[1], SIDEBAR[2]});
    f.rig.script.on_tap("side", testkit::SidebarModel::CLOSE, "home");
    EXPECT_EQ(cave_sweep(*f.rig.s), skipped);
    EXPECT_EQ(f.rig.taps_near(badge_at(0), 0.02), 0);
  }
  // Stopped at home, just seen, before the sidebar opens: the way home needs
  // no step at all.
  {
    CaveFlow f(1);
    ASSERT_TRUE(f.rig.s->back_home());
    f.rig.s->stop();
    EXPECT_EQ(cave_sweep(*f.rig.s), (common::TaskResult{false, skipped.message}));
    EXPECT_EQ(f.rig.taps_near(badge_at(0), 0.02), 0);
  }
  {
    CaveFlow f(1);
    f.rig.script.on_enter([&](const std::string& s) {
      if (s == "side") f.rig.s->stop();
    });
    EXPECT_EQ(cave_sweep(*f.rig.s), (common::TaskResult{false, skipped.message}));
    EXPECT_EQ(f.rig.taps_near(badge_at(0), 0.02), 0);
  }
}

TEST(CaveSweep, StopMidStepEndsTheRound) {
  CaveFlow f(3);
  f.rig.script.on_enter([&](const std::string& s) {
    if (s == "loot1") f.rig.s->stop();
  });
  EXPECT_EQ(cave_sweep(*f.rig.s),
            (common::TaskResult{false, "地心探险：已确认 1 个扫荡奖励，后续画面未确认，停止本轮"}));
  EXPECT_EQ(f.rig.taps_near({0.5, 0.68}), 1);
}

}  // namespace
}  // namespace side_chores::test
