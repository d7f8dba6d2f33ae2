#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "legion_rig.h"
#include "testing/synthetic.h"

namespace legion_chores::test {
namespace {

using M = LegionChoresMixin;

const OcrLines TABS = {{"盾兵营", 0.186, 0.95}, {"矛兵营", 0.5, 0.95}, {"射手营", 0.814, 0.95}};

OcrLines page(OcrLines extra) {
  OcrLines l = TABS;
  l.insert(l.end(), extra.begin(), extra.end());
  return l;
}

TEST(TrainingPage, PageTestAndTabPoints) {
  EXPECT_FALSE(M::_is_training_page({}));
  EXPECT_TRUE(M::_is_training_page(TABS));
  EXPECT_FALSE(M::_is_training_page({{"盾兵营", 0.2, 0.95}, {"矛兵营", 0.5, 0.95}, {"射手营", 0.8, 0.9}}));
  EXPECT_TRUE(M::_is_training_page({{"盾兵营矛兵营射手营", 0.5, 0.95}}));
  EXPECT_TRUE(
      M::_is_training_page({{"盾兵", 0.15, 0.95}, {"营", 0.2, 0.95}, {"矛兵营", 0.5, 0.95}, {"射手营", 0.8, 0.95}}));
  const auto defaults = M::_barracks_tab_positions({});
  EXPECT_EQ(defaults.at("盾兵"), (FracPoint{0.186, 0.965}));
  EXPECT_EQ(defaults.at("射手"), (FracPoint{0.814, 0.965}));
  auto p = M::_barracks_tab_positions({{"矛兵营", 0.52, 0.955}});
  EXPECT_NEAR(p.at("矛兵").y, 0.94, 1e-9);
  EXPECT_EQ(M::_barracks_tab_positions({{"矛兵营", 0.5, 0.99}}).at("矛兵"), (FracPoint{0.5, 0.965}));
  EXPECT_EQ(M::_barracks_tab_positions({{"矛兵营", 0.5, 0.85}}).at("矛兵"), (FracPoint{0.501, 0.965}));
  EXPECT_EQ(M::_barracks_tab_positions({{"射手营", 0.7, 0.95}, {"射手营", 0.9, 0.95}}).at("射手").x, 0.7);
}

common::Frame tabs_frame(double shield, double spear, double archer) {
  common::Frame f = testkit::blank(540, 960, testkit::Color(60, 40, 20));
  const double xs[] = {0.186, 0.501, 0.814};
  const double shares[] = {shield, spear, archer};
  for (int i = 0; i < 3; ++i) {
    testkit::fill(f, {xs[i] - 0.11, 0.93, xs[i] - 0.11 + 0.22 * shares[i], 0.975}, testkit::Color(240, 240, 240));
  }
  return f;
}

TEST(TrainingPage, ActiveTabByColourThenByTitle) {
  EXPECT_EQ(M::_active_barracks_tab({}, tabs_frame(0.8, 0.5, 0.1)), "盾兵");
  // Not decisive: the margin is not above 0.25, or the top share not above 0.5.
  EXPECT_EQ(M::_active_barracks_tab({}, tabs_frame(0.7, 0.5, 0.1)), std::nullopt);
  EXPECT_EQ(M::_active_barracks_tab({}, tabs_frame(0.45, 0.0, 0.0)), std::nullopt);
  // On a picture 600 wide each tab patch is 132 columns: white columns 99 and
  // 66 are shares of 0.75 and 0.5 exactly, a margin of 0.25 that does not decide.
  for (const auto& [shield_cols, tab] :
       {std::pair{99, std::optional<std::string>()}, std::pair{100, std::optional<std::string>("盾兵")}}) {
    common::Frame f = testkit::blank(600, 960, testkit::Color(60, 40, 20));
    f(cv::Rect(45, 0, shield_cols, 960)).setTo(cv::Scalar(240, 240, 240));
    f(cv::Rect(234, 0, 66, 960)).setTo(cv::Scalar(240, 240, 240));
    EXPECT_EQ(M::_active_barracks_tab({}, f), tab) << shield_cols;
  }
  EXPECT_EQ(M::_active_barracks_tab({{"矛兵", 0.5, 0.04}}, tabs_frame(0.7, 0.5, 0.1)), "矛兵");
  EXPECT_EQ(M::_active_barracks_tab({{"步兵营", 0.5, 0.04}}), "盾兵");
  EXPECT_EQ(M::_active_barracks_tab({{"矛兵 射手", 0.5, 0.04}}), "矛兵");
  EXPECT_EQ(M::_active_barracks_tab({{"射手", 0.5, 0.08}}), std::nullopt);
  EXPECT_EQ(M::_active_barracks_tab({{"射手", 0.19, 0.04}}), std::nullopt);
  EXPECT_EQ(M::_active_barracks_tab({{"射手", 0.8, 0.04}}), "射手");
  EXPECT_EQ(M::_active_barracks_tab({{"射手", 0.5, 0.04}}, testkit::blank(540, 1)), "射手");
}

TEST(TrainingStatus, InProgressRemainingAndTrainButton) {
  EXPECT_FALSE(M::_is_training_in_progress({}));
  EXPECT_FALSE(M::_is_training_in_progress({{"训练中", 0.5, 0.6}}));
  EXPECT_TRUE(M::_is_training_in_progress({{"训练中", 0.1, 0.61}}));
  EXPECT_FALSE(M::_is_training_in_progress({{"训 练中", 0.5, 0.7}}));
  EXPECT_TRUE(M::_is_training_in_progress({{"加 速", 0.7, 0.85}}));
  EXPECT_FALSE(M::_is_training_in_progress({{"加速!", 0.7, 0.85}}));
  EXPECT_FALSE(M::_is_training_in_progress({{"加速", 0.7, 0.93}}));

  EXPECT_EQ(M::_training_remaining_seconds({{"00:10:00", 0.7, 0.72}}), 600);
  EXPECT_EQ(M::_training_remaining_seconds({{"00:10:00", 0.7, 0.72}, {"00:10:00", 0.6, 0.75}}), std::nullopt);
  EXPECT_EQ(M::_training_remaining_seconds({{"00:00:00", 0.7, 0.72}}), std::nullopt);
  EXPECT_EQ(M::_training_remaining_seconds({{"00:10:00", 0.86, 0.72}}), std::nullopt);

  const OcrLines ready = page({{"立即完成", 0.3, 0.88}, {"训 练", 0.75, 0.86}});
  EXPECT_EQ(M::_training_button(ready), (FracPoint{0.75, 0.86}));
  EXPECT_EQ(M::_training_button({}), std::nullopt);
  EXPECT_EQ(M::_training_button(page({{"立即完成", 0.3, 0.8}, {"训练", 0.75, 0.86}})), std::nullopt);
  EXPECT_EQ(M::_training_button(page({{"立即完成", 0.3, 0.88}, {"训练", 0.75, 0.86}, {"晋升", 0.6, 0.84}})),
            std::nullopt);
  EXPECT_EQ(M::_training_button(page({{"立即完成", 0.3, 0.88}, {"训练", 0.6, 0.85}, {"训练", 0.75, 0.86}})),
            (FracPoint{0.6, 0.85}));
  // No label read: a training time and a bare quantity stand in for it.
  for (const std::string q : {"1,000", "1，000", " 1000 "}) {
    EXPECT_EQ(M::_training_button(page({{"立即完成", 0.3, 0.88}, {"0:05:30", 0.7, 0.88}, {q, 0.75, 0.76}})),
              (FracPoint{0.75, 0.86}))
        << q;
  }
  for (const std::string q : {"x1000", "10 00"}) {
    EXPECT_EQ(M::_training_button(page({{"立即完成", 0.3, 0.88}, {"0:05:30", 0.7, 0.88}, {q, 0.75, 0.76}})),
              std::nullopt)
        << q;
  }
  EXPECT_EQ(M::_training_button(page({{"立即完成", 0.3, 0.88}, {"05:30", 0.7, 0.88}, {"100", 0.75, 0.76}})),
            std::nullopt);
  EXPECT_EQ(M::_training_button(page({{"立即完成", 0.3, 0.88}, {"训练", 0.75, 0.915}, {"100", 0.75, 0.76}})),
            std::nullopt);
  EXPECT_EQ(M::_training_button(page({{"立即完成", 0.3, 0.88}, {"训练中", 0.5, 0.7}, {"训练", 0.75, 0.86}})),
            std::nullopt);
}

TEST(BarracksHand, OneOrangeBlobInTheBand) {
  const cv::Scalar orange(0, 140, 255);
  common::Frame f = testkit::blank(467, 830);
  EXPECT_FALSE(M::_find_barracks_hand(f));
  cv::rectangle(f, cv::Rect(193, 232, 30, 40), orange, -1);
  EXPECT_EQ(M::_find_barracks_hand(f), (PixelPoint{208, 252}));
  cv::rectangle(f, cv::Rect(300, 400, 30, 40), orange, -1);
  EXPECT_FALSE(M::_find_barracks_hand(f));
  common::Frame outside = testkit::blank(467, 830);
  cv::rectangle(outside, cv::Rect(193, 100, 30, 40), orange, -1);
  EXPECT_FALSE(M::_find_barracks_hand(outside));
  // Two parts one above the other close into one blob.
  common::Frame split = testkit::blank(467, 830);
  cv::rectangle(split, cv::Rect(193, 232, 30, 18), orange, -1);
  cv::rectangle(split, cv::Rect(193, 254, 30, 18), orange, -1);
  EXPECT_TRUE(M::_find_barracks_hand(split));
  // An L of orange fills less than 0.6 of its box: no hand.
  common::Frame ell = testkit::blank(467, 830);
  cv::rectangle(ell, cv::Rect(193, 232, 10, 56), orange, -1);
  cv::rectangle(ell, cv::Rect(193, 278, 30, 10), orange, -1);
  EXPECT_FALSE(M::_find_barracks_hand(ell));
}

TEST(MiningReserve, DefaultsToNoSlot) { EXPECT_EQ(M::mining_reserve(), 0); }

// A barracks round: the sidebar's barracks entry, the home screen with the
// building's train entry, and the training page on the shield tab with its
// train button; the spear tab is already training.
struct TrainFlow {
  LegionRig rig;
  OcrLines spear = page({{"矛兵", 0.5, 0.04}, {"训练中", 0.5, 0.7}, {"01:00:00", 0.7, 0.72}});
  explicit TrainFlow(const std::string& status = "空闲") {
    rig.home_by_esc({"side", "town", "shield", "shield_busy", "spear"});
    rig.sidebar({{"盾兵营", 0.3, 0.4}, {status, 0.3, 0.42}});
    rig.on_entry(0.4, "town");
    OcrLines town = autopilot::test::home_rows();
    town.push_back({"训练", 0.6, 0.7});
    rig.script.screen("town", town);
    rig.script.on_tap("town", ChoreRig::near({0.6, 0.7}), "shield");
    rig.script.screen("shield", page({{"盾兵", 0.5, 0.04}, {"立即完成", 0.3, 0.88}, {"训练", 0.75, 0.86}}));
    rig.script.on_tap("shield", ChoreRig::near({0.75, 0.86}), "shield_busy");
    rig.script.screen("shield_busy", page({{"盾兵", 0.5, 0.04}, {"训练中", 0.5, 0.7}, {"00:10:00", 0.7, 0.72}}));
    rig.script.on_tap("shield_busy", ChoreRig::near({0.5, 0.935}), "spear");
    rig.script.screen("spear", spear);
    rig.script.start("home");
    rig.l->options.train_troops = std::vector<std::string>{"盾兵", "矛兵", "盾兵", "弓兵"};
  }
  std::optional<double> timer(const std::string& troop) {
    std::optional<double> v;
    for (const auto& p : rig.progress)
      if (p.contains("training_timers") && p["training_timers"].contains(troop)) v = p["training_timers"][troop];
    return v;
  }
};

TEST(TrainIdleSoldiers, TrainsOneTypeAndFindsTheOtherBusy) {
  TrainFlow f;
  auto& rig = f.rig;
  const double now = common::now();
  EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{true, "士兵领取与训练完成：启动 1 项，训练中 1 项"}));
  EXPECT_EQ(rig.taps_near({0.75, 0.86}), 1);
  // The finish-now button costs diamonds: never tapped.
  EXPECT_EQ(rig.taps_near({0.3, 0.88}), 0);
  ASSERT_TRUE(f.timer("盾兵"));
  EXPECT_NEAR(*f.timer("盾兵"), now + 600, 60);
  EXPECT_NEAR(*f.timer("矛兵"), now + 3600, 60);
  EXPECT_TRUE(rig.logged("士兵：盾兵已确认开始训练（已自动领取完成士兵）"));
  EXPECT_TRUE(rig.logged("士兵：矛兵正在训练中，无需领取（已记录剩余训练时间）"));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(TrainIdleSoldiers, AnUnreadableTabAfterTheSwitchCountsAsSwitched) {
  TrainFlow f;
  auto& rig = f.rig;
  // The spear tab shows a train button but no title the tab can be told by.
  rig.script.screen("spear", page({{"立即完成", 0.3, 0.88}, {"训练", 0.75, 0.86}}));
  rig.script.screen("spear_busy", page({{"训练中", 0.5, 0.7}, {"00:20:00", 0.7, 0.72}}));
  rig.script.on_tap("spear", ChoreRig::near({0.75, 0.86}), "spear_busy");
  rig.home_by_esc({"spear_busy"});
  EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{true, "士兵领取与训练完成：启动 2 项"}));
  EXPECT_FALSE(rig.logged("士兵：未能确认切换到矛兵营，跳过不点击训练"));
  EXPECT_TRUE(rig.logged("士兵：矛兵已确认开始训练（已自动领取完成士兵）"));
  EXPECT_EQ(rig.taps_near({0.75, 0.86}), 2);
}

TEST(TrainIdleSoldiers, AFailedEntryTapOrAStopIsNoBusyBarracks) {
  {
    TrainFlow f;
    auto& rig = f.rig;
    auto flaky = std::make_shared<FlakyChannel>();
    // The home seen before the sidebar is stale by the time the tap fails, so
    // the way home looks again and closes the sidebar.
    flaky->fail_click = [&](FracPoint p) {
      const bool entry = p.x > 0.54 && p.x < 0.6 && p.y > 0.4 && p.y < 0.43;
      if (entry) rig.clock->advance(5);
      return entry;
    };
    rig.use(flaky);
    EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{false, "兵营入口点击失败"}));
    EXPECT_EQ(rig.script.current(), "home");
  }
  {
    // The tap failed and home is not reached: the way home's answer.
    TrainFlow f;
    auto& rig = f.rig;
    auto flaky = std::make_shared<FlakyChannel>();
    flaky->fail_click = [&](FracPoint p) {
      const bool entry = p.x > 0.54 && p.x < 0.6 && p.y > 0.4 && p.y < 0.43;
      if (entry) {
        rig.clock->advance(5);
        rig.s->stop();
      }
      return entry;
    };
    rig.use(flaky);
    EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{false, "检查兵营状态后无法返回主界面"}));
  }
  {
    TrainFlow f;
    auto& rig = f.rig;
    rig.script.on_enter([&](const std::string& n) {
      if (n == "side") rig.s->stop();
    });
    // A stopped session does not reach home again.
    EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{false, "检查兵营状态后无法返回主界面"}));
  }
  {
    TrainFlow f("01:00:00");
    EXPECT_EQ(f.rig.l->train_idle_soldiers(), (TaskResult{true, "兵营均在训练中，暂无可领取或空闲兵营"}));
  }
}

TEST(TrainIdleSoldiers, AReadyEntryThatNeverHoldsStillIsARetryNotABusyBarracks) {
  TrainFlow f;
  auto& rig = f.rig;
  // Every read finds the idle barracks a little lower: the list keeps moving.
  testkit::Screen moving;
  moving.name = "side";
  for (int i = 0; i < 8; ++i) {
    const double y = 0.35 + 0.05 * i;
    moving.reads.push_back(
        {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}, {"盾兵营", 0.3, y}, {"空闲", 0.3, y + 0.02}});
  }
  rig.script.screen(moving);
  EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{false, "兵营入口点击失败"}));
  EXPECT_TRUE(rig.l->town_entry().unsettled);
  EXPECT_TRUE(rig.logged("侧边栏未停稳或目标已滚出，本轮不按旧坐标点击"));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(TrainIdleSoldiers, TheCentreIsTappedFourTimesAtMostThenTheRunGivesUp) {
  // The town shows no train entry and no war-call icon on every read.
  for (const std::string status : {"空闲", "可领取"}) {
    TrainFlow f(status);
    auto& rig = f.rig;
    rig.script.screen("town", autopilot::test::home_rows());
    EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{false, "未能进入兵营训练界面"})) << status;
    EXPECT_EQ(rig.taps_near(M::BARRACKS_CENTER), 4) << status;
    const bool claim = status == "可领取";
    EXPECT_TRUE(
        rig.logged(claim ? "士兵：点击居中兵营领取已完成士兵" : "士兵：未见训练按钮，点击居中兵营尝试领取或展开入口"))
        << status;
    EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "士兵：再次点击兵营展开训练入口"), 3) << status;
    // Attempts 0 to 8, then the run gives up without a further read.
    EXPECT_EQ(rig.script.reads_of("town"), 9) << status;
    EXPECT_TRUE(rig.logged_start("士兵：未能进入兵营训练界面，当前屏幕 home（")) << status;
  }
}

TEST(TrainIdleSoldiers, AButtonSeenInOnePollOnlyIsNotTapped) {
  TrainFlow f;
  auto& rig = f.rig;
  rig.l->options.train_troops = std::vector<std::string>{"盾兵"};
  testkit::Screen shield;
  shield.name = "shield";
  shield.reads = {page({{"盾兵", 0.5, 0.04}, {"立即完成", 0.3, 0.88}, {"训练", 0.75, 0.86}}),
                  page({{"盾兵", 0.5, 0.04}, {"立即完成", 0.3, 0.88}})};
  rig.script.screen(shield);
  EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{false, "士兵领取与训练完成：启动 0 项；未确认：盾兵"}));
  EXPECT_EQ(rig.taps_near({0.75, 0.86}), 0);
  EXPECT_TRUE(rig.logged("士兵：盾兵未识别到训练或训练中状态"));
}

TEST(TrainIdleSoldiers, AStartThatShowsNoTrainingIsNeverTappedTwice) {
  TrainFlow f;
  auto& rig = f.rig;
  // The train tap leads to a page that still offers the button.
  rig.script.screen("shield_busy", page({{"盾兵", 0.5, 0.04}, {"立即完成", 0.3, 0.88}, {"训练", 0.75, 0.86}}));
  EXPECT_EQ(rig.l->train_idle_soldiers(),
            (TaskResult{false, "士兵领取与训练完成：启动 0 项，训练中 1 项；未确认：盾兵"}));
  EXPECT_EQ(rig.taps_near({0.75, 0.86}), 1);
  EXPECT_GE(rig.script.reads_of("shield_busy"), 8);
  EXPECT_TRUE(rig.logged("士兵：盾兵点击训练后未确认启动，不重复点击"));
  EXPECT_TRUE(rig.logged("士兵：矛兵正在训练中，无需领取（已记录剩余训练时间）"));
}

TEST(TrainIdleSoldiers, ACoveringLayerGetsTheBackKeyEveryThirdAttempt) {
  LegionRig rig;
  rig.home_by_esc({"side"});
  rig.sidebar({{"盾兵营", 0.3, 0.4}, {"空闲", 0.3, 0.42}});
  rig.on_entry(0.4, "popup");
  rig.script.screen("popup", {{"活动公告", 0.5, 0.3}, {"前往", 0.5, 0.7}});
  rig.script.start("home");
  EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{false, "未能进入兵营训练界面"}));
  // Attempts 2, 5, 8 and 11 only; nothing is tapped on the layer.
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "士兵：兵营训练界面被遮挡，ESC 后重新扫描"), 4);
  EXPECT_EQ(rig.taps_near(M::BARRACKS_CENTER), 0);
  // Fourteen attempts, then one more read.
  EXPECT_GE(rig.script.reads_of("popup"), 14 + 1);
  EXPECT_TRUE(rig.logged_start("士兵：未能进入兵营训练界面，当前屏幕 "));
}

TEST(TrainIdleSoldiers, LeavingThePageStopsTheRemainingTypes) {
  TrainFlow f;
  auto& rig = f.rig;
  rig.l->options.train_troops = std::vector<std::string>{"盾兵", "矛兵", "射手"};
  // The shield tab shows neither a button nor training, then the page goes.
  testkit::Screen shield;
  shield.name = "shield";
  shield.reads = {page({{"盾兵", 0.5, 0.04}}), {{"活动公告", 0.5, 0.3}}};
  rig.script.screen(shield);
  EXPECT_EQ(rig.l->train_idle_soldiers(),
            (TaskResult{false, "士兵领取与训练完成：启动 0 项；未确认：盾兵、矛兵、射手"}));
  EXPECT_TRUE(rig.logged("士兵：盾兵未识别到训练或训练中状态"));
  EXPECT_TRUE(rig.logged("士兵：已离开兵营训练界面，停止检查剩余兵种（矛兵、射手）"));
  EXPECT_EQ(rig.taps_near({0.5, 0.935}) + rig.taps_near({0.814, 0.935}), 0);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(TrainIdleSoldiers, NothingSelectedDoesNothing) {
  LegionRig rig;
  rig.l->options.train_troops = std::vector<std::string>{"弓兵"};
  EXPECT_EQ(rig.l->train_idle_soldiers(), (TaskResult{true, "未选择要训练的兵种"}));
  EXPECT_TRUE(rig.ch().clicks().empty());
}

}  // namespace
}  // namespace legion_chores::test
