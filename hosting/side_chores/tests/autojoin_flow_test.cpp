#include <algorithm>

#include <gtest/gtest.h>

#include "common/text.h"
#include "side_chores/autojoin_dialog.h"
#include "side_chores/steps.h"
#include "side_rig.h"

namespace side_chores::test {
namespace {

const OcrLines ALLIANCE = {{"联盟", 0.3, 0.05}, {"联盟战争", 0.3, 0.5}};
const FracPoint TICK{AUTOJOIN_TICK_X, 0.609};

OcrLines war(bool running) {
  return {{"联盟战争", 0.3, 0.05}, {"集结", 0.18, 0.1}, {running ? "自动加入中..." : "自动加入", 0.5, 0.957}};
}
OcrLines dialog(int queues, const std::string& claims, bool active = false) {
  return {{"自动加入", 0.5, 0.11},
          {"加入队列最大数量", 0.3, 0.46},
          {std::to_string(queues), 0.8, 0.46},
          {"冰原巨兽", 0.3, 0.6},
          {"队员奖励已领取次数：" + claims, 0.3, 0.63},
          {active ? "重新开启" : "开启", 0.7, 0.855},
          {"停止", 0.26, 0.855}};
}
// A plain grey dialog (its shade told by the count), the box ticked or not.
testkit::Painter ticked(int queues, bool tick) {
  return [queues, tick](common::Frame& f) {
    f.setTo(cv::Scalar(80, 80, 80));
    testkit::fill(f, {0.3, 0.3, 0.7, 0.35}, testkit::Color(100 + 20 * queues, 100, 100));
    if (tick) testkit::fill(f, {TICK.x - 0.02, TICK.y - 0.015, TICK.x + 0.02, TICK.y + 0.015}, GREEN);
  };
}

struct AutojoinFlow {
  SideRig rig;
  // The dialog with `queues`, the claims and the tick; start leads to `after_start`.
  // With `running` the dialog opens on auto-join running (a stop leads to the
  // stopped dialog); the plus button moves the count up to `limit` only.
  AutojoinFlow(int queues, const std::string& claims = "3/50", bool tick = true,
               const std::string& after_start = "war_running", bool running = false, int limit = 6) {
    rig.home_by_esc({"alliance", "war", "war_running"});
    rig.script.screen("alliance", ALLIANCE);
    rig.script.screen("war", war(false));
    rig.script.screen("war_running", war(true));
    for (int q = 1; q <= 6; ++q) {
      for (bool t : {false, true}) {
        const std::string name = "dialog" + std::to_string(q) + (t ? "t" : "");
        rig.script.screen(testkit::Screen{name, dialog(q, claims), {}, {}, ticked(q, t), true, false});
        rig.script.on_key(name, "esc", "home");
        rig.script.on_tap(name, ChoreRig::near({0.7, 0.855}), after_start);
        const std::string run = "run" + std::to_string(q) + (t ? "t" : "");
        rig.script.screen(testkit::Screen{
            run, with(dialog(q, claims, true), {{"剩余01:02:03", 0.5, 0.15}}), {}, {}, ticked(q, t), true, false});
        rig.script.on_key(run, "esc", "home");
        rig.script.on_tap(run, ChoreRig::near({0.26, 0.855}), name);
        rig.script.on_tap(run, ChoreRig::near({0.7, 0.855}), after_start);
        if (q < limit)
          rig.script.on_tap(name, ChoreRig::near(AUTOJOIN_PLUS, 0.003),
                            "dialog" + std::to_string(q + 1) + (t ? "t" : ""));
        if (q > 1)
          rig.script.on_tap(name, ChoreRig::near(AUTOJOIN_MINUS, 0.003),
                            "dialog" + std::to_string(q - 1) + (t ? "t" : ""));
      }
    }
    rig.script.on_tap("home", ChoreRig::near(autopilot::SessionCore::BTN_ALLIANCE), "alliance");
    rig.script.on_tap("alliance", ChoreRig::near({0.3, 0.5}), "war");
    rig.script.on_tap("war", ChoreRig::near({0.5, 0.957}),
                      (running ? "run" : "dialog") + std::to_string(queues) + (tick ? "t" : ""));
    rig.script.start("home");
    rig.s->options.autojoin_queues = queues;
  }
  int raw_taps(FracPoint p) {
    const auto c = rig.ch().clicks();
    return static_cast<int>(std::count(c.begin(), c.end(), p));
  }
};

TEST(AutoJoinRally, StartsAndConfirmsTheRunningButton) {
  AutojoinFlow f(2);
  const auto run = auto_join_rally(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：已开启（2 队 · 冰原巨兽 3/50）"}));
  EXPECT_EQ(run.tally.status, "started");
  EXPECT_EQ(run.tally.queues, 2);
  EXPECT_EQ(run.tally.claimed, nlohmann::json::array({3, 50}));
  EXPECT_EQ(f.rig.script.current(), "home");
}

// The dialog gone and the war page's title back confirm the start.
TEST(AutoJoinRally, TheWarPageBackWithoutTheDialogConfirmsTheStart) {
  AutojoinFlow f(2, "3/50", true, "war");
  const auto run = auto_join_rally(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：已开启（2 队 · 冰原巨兽 3/50）"}));
  EXPECT_EQ(run.tally.status, "started");

  // Still the stopped dialog after the tap: not confirmed.
  AutojoinFlow stays(2, "3/50", true, "dialog2t");
  EXPECT_EQ(auto_join_rally(*stays.rig.s), (common::TaskResult{false, "自动加入集结：点击「开启」后未确认开启状态"}));
}

// The tick is tapped once and not read back; the start follows.
TEST(AutoJoinRally, TickIsTappedOnceAndNotReadBack) {
  AutojoinFlow f(2, "3/50", false);
  // The tick does not take: the box stays empty, and the start goes on.
  EXPECT_EQ(auto_join_rally(*f.rig.s), (common::TaskResult{true, "自动加入集结：已开启（2 队 · 冰原巨兽 3/50）"}));
  EXPECT_EQ(f.raw_taps(TICK), 1);
  EXPECT_EQ(f.rig.taps_near({0.7, 0.855}), 1);
}

TEST(AutoJoinRally, QueueCountIsMovedToTheWantedOne) {
  AutojoinFlow f(2);
  f.rig.s->options.autojoin_queues = 4;
  EXPECT_EQ(auto_join_rally(*f.rig.s), (common::TaskResult{true, "自动加入集结：已开启（4 队 · 冰原巨兽 3/50）"}));
  EXPECT_EQ(f.raw_taps(AUTOJOIN_PLUS), 2);
}

TEST(AutoJoinRally, FullClaimsWithAutoJoinOffTouchNothingInTheDialog) {
  AutojoinFlow f(2, "50/50");
  const auto run = auto_join_rally(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：冰原巨兽已领满 50/50，当前未开启，直接退出"}));
  EXPECT_EQ(run.tally.status, "full_idle");
  EXPECT_EQ(f.rig.taps_near({0.7, 0.855}), 0);
  EXPECT_EQ(f.rig.taps_near({0.26, 0.855}), 0);
}

TEST(AutoJoinRally, FullClaimsWhileRunningStopAutoJoinAndConfirmIt) {
  // A reading above the limit is full as well.
  for (const std::string claims : {"50/50", "51/50"}) {
    AutojoinFlow f(2, claims, true, "war_running", true);
    const auto run = auto_join_rally(*f.rig.s);
    EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：冰原巨兽已领满 " + claims + "，已停止自动加入"}));
    EXPECT_EQ(run.tally.status, "full_stopped");
    EXPECT_EQ(run.tally.claimed, nlohmann::json::parse("[" + common::replace_all(claims, "/", ",") + "]"));
    EXPECT_FALSE(run.tally.queues);
    EXPECT_EQ(f.rig.taps_near({0.26, 0.855}), 1);
    EXPECT_EQ(f.rig.taps_near({0.7, 0.855}), 0);
  }
}

TEST(AutoJoinRally, RunningWithNothingToChangeIsOnlyRestarted) {
  AutojoinFlow f(2, "3/50", true, "war_running", true);
  const auto run = auto_join_rally(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：已重新开启（2 队 · 冰原巨兽 3/50 · 原剩余 01:02:03）"}));
  EXPECT_TRUE(f.rig.logged("自动加入集结：当前自动加入中，剩余时间 01:02:03（冰原巨兽 3/50）"));
  EXPECT_EQ(run.tally.status, "started");
  EXPECT_EQ(run.tally.queues, 2);
  EXPECT_EQ(f.rig.taps_near({0.26, 0.855}), 0);
  EXPECT_EQ(f.rig.taps_near({0.7, 0.855}), 1);
  EXPECT_EQ(f.raw_taps(AUTOJOIN_PLUS) + f.raw_taps(AUTOJOIN_MINUS) + f.raw_taps(TICK), 0);
}

TEST(AutoJoinRally, AnUnreadCountAloneChangesNothingAndTheWantedOneIsReported) {
  AutojoinFlow f(2, "3/50", true, "war_running", true);
  OcrLines rows = with(dialog(2, "3/50", true), {{"剩余01:02:03", 0.5, 0.15}});
  std::erase_if(rows, [](const common::OcrLine& l) { return l.text == "2"; });
  f.rig.script.screen(testkit::Screen{"run2t", rows, {}, {}, ticked(2, true), true, false});
  f.rig.s->options.autojoin_queues = 4;
  const auto run = auto_join_rally(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：已重新开启（4 队 · 冰原巨兽 3/50 · 原剩余 01:02:03）"}));
  EXPECT_EQ(run.tally.queues, 4);
  EXPECT_EQ(f.rig.taps_near({0.26, 0.855}), 0);
  EXPECT_EQ(f.raw_taps(AUTOJOIN_PLUS) + f.raw_taps(AUTOJOIN_MINUS) + f.raw_taps(TICK), 0);
}

// The count is read off the reading after the tick: unread before it, read
// there, it is moved to the wanted one.
TEST(AutoJoinRally, ACountReadOnlyAfterTheTickIsMovedToTheWantedOne) {
  AutojoinFlow f(2, "3/50", false);
  OcrLines rows = dialog(2, "3/50");
  std::erase_if(rows, [](const common::OcrLine& l) { return l.text == "2"; });
  f.rig.script.screen(testkit::Screen{"dialog2", rows, {}, {}, ticked(2, false), true, false});
  f.rig.script.on_tap("dialog2", ChoreRig::near(TICK, 0.003), "dialog2t");
  f.rig.s->options.autojoin_queues = 4;
  const auto run = auto_join_rally(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：已开启（4 队 · 冰原巨兽 3/50）"}));
  EXPECT_EQ(f.raw_taps(TICK), 1);
  EXPECT_EQ(f.raw_taps(AUTOJOIN_PLUS), 2);
  const auto h = f.rig.script.history();
  EXPECT_NE(std::find(h.begin(), h.end(), "dialog4t"), h.end());
}

TEST(AutoJoinRally, RunningWithAWrongCountIsStoppedFirstThenStartedAnew) {
  AutojoinFlow f(2, "3/50", true, "war_running", true);
  f.rig.s->options.autojoin_queues = 3;
  const auto run = auto_join_rally(*f.rig.s);
  // Stopped for the change, so no "重新" and no remaining time.
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：已开启（3 队 · 冰原巨兽 3/50）"}));
  EXPECT_EQ(f.rig.taps_near({0.26, 0.855}), 1);
  EXPECT_EQ(f.raw_taps(AUTOJOIN_PLUS), 1);
  const auto h = f.rig.script.history();
  EXPECT_LT(std::find(h.begin(), h.end(), "dialog2t"), std::find(h.begin(), h.end(), "dialog3t"));
}

// An unticked ice beast alone is a change: a running auto-join is stopped
// before the tick, and started again without "重新".
TEST(AutoJoinRally, RunningWithTheIceBeastUntickedIsStoppedBeforeTheTick) {
  AutojoinFlow f(2, "3/50", false, "war_running", true);
  f.rig.script.on_tap("dialog2", ChoreRig::near(TICK, 0.003), "dialog2t");
  const auto run = auto_join_rally(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：已开启（2 队 · 冰原巨兽 3/50）"}));
  EXPECT_EQ(f.rig.taps_near({0.26, 0.855}), 1);
  EXPECT_EQ(f.raw_taps(TICK), 1);
  EXPECT_EQ(f.raw_taps(AUTOJOIN_PLUS) + f.raw_taps(AUTOJOIN_MINUS), 0);
  const auto h = f.rig.script.history();
  EXPECT_LT(std::find(h.begin(), h.end(), "dialog2"), std::find(h.begin(), h.end(), "dialog2t"));
}

TEST(AutoJoinRally, ACountThatStopsMovingIsLoggedAndReportedAsIs) {
  AutojoinFlow f(2, "3/50", true, "war_running", false, 3);
  f.rig.s->options.autojoin_queues = 5;
  const auto run = auto_join_rally(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "自动加入集结：已开启（3 队 · 冰原巨兽 3/50）"}));
  EXPECT_EQ(run.tally.queues, 3);
  EXPECT_TRUE(f.rig.logged("自动加入集结：队列数量维持在 3（可能已达账号可用队列上限）"));
  EXPECT_EQ(f.raw_taps(AUTOJOIN_PLUS), 2);
}

TEST(AutoJoinRally, TheWantedCountIsClampedToOneToSix) {
  for (auto [wanted, reported] : std::vector<std::pair<int, int>>{{0, 1}, {9, 6}}) {
    AutojoinFlow f(3);
    f.rig.s->options.autojoin_queues = wanted;
    EXPECT_EQ(auto_join_rally(*f.rig.s).tally.queues, reported) << wanted;
  }
}

TEST(AutoJoinRally, StopMidStepStartsNothing) {
  AutojoinFlow f(2);
  f.rig.script.on_enter([&](const std::string& s) {
    if (s == "dialog2t") f.rig.s->stop();
  });
  EXPECT_FALSE(auto_join_rally(*f.rig.s).ok);
  EXPECT_EQ(f.rig.taps_near({0.7, 0.855}), 0);
}

}  // namespace
}  // namespace side_chores::test
