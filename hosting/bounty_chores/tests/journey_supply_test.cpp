#include <gtest/gtest.h>

#include <limits>

#include "bounty_rig.h"
#include "common/clock.h"
#include "testing/sidebar_model.h"
#include "testing/synthetic.h"

namespace bounty_chores::test {
namespace {

using testkit::SidebarModel;

// A lit button patch on the supply row, so that only its texts decide.
void lit_row(common::Frame& f) { testkit::fill(f, {0.68, 0.44, 0.92, 0.5}, testkit::Color(0, 200, 0)); }

// The sidebar's supply entry with `status`, the journey page with its count
// and plus sign, the supply popup, the snow journey and its idle-run dialog.
struct JourneyFlow {
  BountyRig rig;
  SidebarModel m;
  int clicks_at_dialog = -1;
  explicit JourneyFlow(const std::string& status = "免费领取", const std::string& count = "120/100",
                       OcrLines dialog = {{"游历挂机", 0.5, 0.3}, {"20", 0.7, 0.55}, {"20", 0.5, 0.66}}) {
    m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"空闲", 0.3, 0.32}}};
    m.pages["daily"] = {{{"游历补给", 0.3, 0.3}, {status, 0.3, 0.32}, {"竞技场", 0.3, 0.4}, {"可挑战", 0.3, 0.42}}};
    m.wild = {{"行军队列 0/3", 0.09, 0.25}};
    auto& script = rig.script;
    script.on_tap(SidebarModel::page_screen("daily", 0), {0.55, 0.3, 0.59, 0.33}, "journey");
    script.screen("journey", {{"雪原游历", 0.7, 0.4}, {count, 0.8, 0.04}, {"+", 0.9, 0.04}});
    script.on_tap("journey", ChoreRig::near({0.9, 0.04}), "popup");
    script.screen(
        "popup",
        {{count, 0.8, 0.04}, {"免费领取", 0.5, 0.45}, {"领取", 0.8, 0.47}, {"钻石购买", 0.8, 0.6}, {"300", 0.7, 0.6}},
        lit_row);
    script.on_tap("popup", ChoreRig::near({0.8, 0.47}), "reward");
    script.screen("reward", {{"恭喜获得", 0.5, 0.3}});
    script.on_tap("reward", ChoreRig::near({0.5, 0.8}), "popup_done");
    script.screen("popup_done", {{count, 0.8, 0.04}, {"免费领取", 0.5, 0.45}, {"已领取", 0.8, 0.47}});
    script.on_key("popup", "esc", "journey2");
    script.on_key("popup_done", "esc", "journey2");
    script.screen("journey2", {{"雪原游历", 0.7, 0.4}, {count, 0.8, 0.04}});
    script.on_tap("journey2", ChoreRig::near({0.7, 0.4}), "snow");
    script.screen("snow", {{"挂机", 0.85, 0.9}, {"下一站", 0.5, 0.88}});
    script.on_tap("snow", ChoreRig::near({0.85, 0.9}), "dialog");
    script.screen("dialog", dialog);
    script.on_tap("dialog", ChoreRig::near({0.5, 0.66}), "running");
    script.screen("running", {{"挂机中", 0.5, 0.5}});
    for (const char* s : {"journey", "reward", "journey2", "snow", "dialog", "running"})
      script.on_key(s, "esc", "home");
    script.on_enter([this](const std::string& n) {
      if (n == "dialog") clicks_at_dialog = rig.clicks();
    });
    m.install(script);
    script.start("home");
  }
  std::optional<nlohmann::json> progress_of(const std::string& key) const {
    std::optional<nlohmann::json> v;
    for (const auto& p : rig.progress)
      if (p.contains(key)) v = p[key];
    return v;
  }
};

TEST(ClaimJourneySupply, ClaimsTheFreeSupplyAndStartsTheIdleRun) {
  JourneyFlow f;
  const double start = common::now();
  double sent_at = 0.0;
  const auto report = f.rig.b->on_progress;
  f.rig.b->on_progress = [&](const nlohmann::json& p) {
    if (p.contains("snow_deadline")) sent_at = common::now();
    if (report) report(p);
  };
  const auto run = f.rig.b->claim_journey_supply();
  EXPECT_EQ(run, (TaskResult{true, "游历免费补给：领取完成；已启动20次游历挂机"}));
  EXPECT_TRUE(run.tally.claimed);
  EXPECT_FALSE(run.tally.countdown);
  EXPECT_EQ(f.rig.taps_near({0.8, 0.47}), 1);
  // The diamond purchase beside the free claim is never touched.
  EXPECT_EQ(f.rig.taps_near({0.8, 0.6}, 0.05), 0);
  EXPECT_EQ(f.rig.taps_near({0.5, 0.66}), 1);
  EXPECT_EQ(f.progress_of("journey_count"), nlohmann::json(120));
  EXPECT_EQ(f.progress_of("journey_status"), nlohmann::json("已启动挂机"));
  const double deadline = f.progress_of("snow_deadline").value_or(0).get<double>();
  EXPECT_GE(deadline, start + 103.0);
  EXPECT_LT(deadline, common::now() + 103.0 + 1e-6);
  // Twenty runs of five seconds and three more, from when the run was seen going.
  EXPECT_NEAR(deadline, sent_at + 20 * 5 + 3, 1e-6);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(ClaimJourneySupply, APurchasePromptStopsTheIdleRunUntapped) {
  for (const char* word : {"钻石", "购买", "体力不足"}) {
    JourneyFlow f("免费领取", "120/100",
                  {{"游历挂机", 0.5, 0.3}, {"20", 0.7, 0.55}, {"20", 0.5, 0.66}, {word, 0.5, 0.8}});
    EXPECT_EQ(f.rig.b->claim_journey_supply(),
              (TaskResult{true, "游历免费补给：领取完成；挂机出现购买或不足提示，已停止"}));
    EXPECT_EQ(f.rig.clicks(), f.clicks_at_dialog) << word;
    EXPECT_FALSE(f.progress_of("snow_deadline"));
  }
}

TEST(ClaimJourneySupply, AnAmountAboveTheCountIsNotConfirmed) {
  JourneyFlow f("免费领取", "120/100", {{"游历挂机", 0.5, 0.3}, {"121", 0.7, 0.55}, {"121", 0.5, 0.66}});
  EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{true, "游历免费补给：领取完成；挂机次数未确认，未启动"}));
  EXPECT_EQ(f.rig.clicks(), f.clicks_at_dialog);
}

TEST(ClaimJourneySupply, AnAmountAsLargeAsTheCountIsStartedAndNoneIsNot) {
  JourneyFlow all("免费领取", "120/100", {{"游历挂机", 0.5, 0.3}, {"120", 0.7, 0.55}, {"120", 0.5, 0.66}});
  EXPECT_EQ(all.rig.b->claim_journey_supply(), (TaskResult{true, "游历免费补给：领取完成；已启动120次游历挂机"}));
  EXPECT_EQ(all.rig.taps_near({0.5, 0.66}), 1);

  JourneyFlow none("免费领取", "120/100", {{"游历挂机", 0.5, 0.3}, {"0", 0.7, 0.55}, {"0", 0.5, 0.66}});
  EXPECT_EQ(none.rig.b->claim_journey_supply(), (TaskResult{true, "游历免费补给：领取完成；挂机次数未确认，未启动"}));
  EXPECT_EQ(none.rig.clicks(), none.clicks_at_dialog);
}

// A count of 100 on the popup decides at once: the journey page behind it is
// not looked at, whatever it shows.
TEST(ClaimJourneySupply, AHundredOnThePopupEndsTheRunThere) {
  JourneyFlow f("免费领取", "100/100");
  f.rig.script.screen("journey2", {{"雪原游历", 0.7, 0.4}, {"150/100", 0.8, 0.04}});
  EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{true, "游历免费补给：领取完成；游历次数100，未超过100"}));
  EXPECT_EQ(f.rig.taps_near({0.7, 0.4}), 0);
  EXPECT_EQ(f.progress_of("journey_count"), nlohmann::json(100));
}

// Without a count of 100 or less on the popup the journey page's own count
// decides: 100 ends the run there, 101 goes on to the snow journey.
TEST(ClaimJourneySupply, TheJourneyPagesCountOfAHundredOrLessEndsTheRun) {
  for (const long long n : {100LL, 101LL}) {
    JourneyFlow f("免费领取", "150/100");
    f.rig.script.screen("journey2", {{"雪原游历", 0.7, 0.4}, {std::to_string(n) + "/100", 0.8, 0.04}});
    const auto run = f.rig.b->claim_journey_supply();
    EXPECT_EQ(f.progress_of("journey_count"), nlohmann::json(n));
    if (n == 100) {
      EXPECT_EQ(run, (TaskResult{true, "游历免费补给：领取完成；游历次数100，未超过100"}));
      EXPECT_EQ(f.rig.taps_near({0.7, 0.4}), 0);
    } else {
      EXPECT_EQ(run, (TaskResult{true, "游历免费补给：领取完成；已启动20次游历挂机"}));
      EXPECT_EQ(f.rig.taps_near({0.7, 0.4}), 1);
    }
  }
}

// A snow journey without its idle-run entry beside the next stop, or an
// entry whose dialog never shows, leaves the journey to the player.
TEST(ClaimJourneySupply, NoIdleRunEntryOrDialogNeedsAManualJourney) {
  {
    JourneyFlow f;
    f.rig.script.screen("snow", {{"挂机", 0.85, 0.9}});
    EXPECT_EQ(f.rig.b->claim_journey_supply(),
              (TaskResult{true, "游历免费补给：领取完成；需要人工游历（未确认挂机入口）"}));
    EXPECT_EQ(f.progress_of("journey_status"), nlohmann::json("需要人工游历"));
    EXPECT_EQ(f.rig.taps_near({0.85, 0.9}), 0);
    EXPECT_EQ(f.rig.script.current(), "home");
  }
  JourneyFlow f;
  f.rig.script.screen("dialog", {{"锁定", 0.5, 0.3}});
  EXPECT_EQ(f.rig.b->claim_journey_supply(),
            (TaskResult{true, "游历免费补给：领取完成；需要人工游历（挂机带锁或不可用）"}));
  EXPECT_EQ(f.progress_of("journey_status"), nlohmann::json("需要人工游历"));
  EXPECT_EQ(f.rig.clicks(), f.clicks_at_dialog);
  EXPECT_FALSE(f.progress_of("snow_deadline"));
}

TEST(ClaimJourneySupply, AStopMidRunReturnsAtOnce) {
  JourneyFlow f;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "dialog") f.rig.s->stop();
  });
  EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{false, "游历免费补给：领取完成；挂机入口点击已停止"}));
  EXPECT_EQ(f.rig.script.current(), "dialog");
  EXPECT_EQ(f.rig.taps_near({0.5, 0.66}), 0);
  EXPECT_EQ(f.progress_of("journey_count"), nlohmann::json(120));
}

TEST(ClaimJourneySupply, ARunThatNeverShowsIsNotConfirmedTwice) {
  JourneyFlow f;
  f.rig.script.screen("running", {{"别的", 0.5, 0.5}});
  EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{false, "游历免费补给：领取完成；未确认挂机启动，不重复点击"}));
  EXPECT_EQ(f.rig.taps_near({0.5, 0.66}), 1);
}

TEST(ClaimJourneySupply, AClaimedPopupIsNotTappedAndAHundredOnlyReports) {
  JourneyFlow f("免费领取", "100/100");
  f.rig.script.screen("popup",
                      {{"100/100", 0.8, 0.04}, {"免费领取", 0.5, 0.45}, {"已领取", 0.8, 0.47}, {"领取", 0.8, 0.47}});
  const auto run = f.rig.b->claim_journey_supply();
  EXPECT_EQ(run, (TaskResult{true, "游历免费补给：本周期已领取；游历次数100，未超过100"}));
  EXPECT_FALSE(run.tally.claimed);
  EXPECT_EQ(f.rig.taps_near({0.8, 0.47}), 0);
  EXPECT_EQ(f.progress_of("journey_count"), nlohmann::json(100));
}

TEST(ClaimJourneySupply, OnlyADiamondButtonIsNeverTapped) {
  JourneyFlow f;
  f.rig.script.screen("popup", {{"120/100", 0.8, 0.04}, {"免费领取", 0.5, 0.45}, {"钻石 300", 0.8, 0.47}}, lit_row);
  EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{false, "未识别免费领取按钮，未点击钻石购买"}));
  EXPECT_EQ(f.rig.taps_near({0.8, 0.47}, 0.05), 0);
  // Eight looks for the button and the way home's.
  EXPECT_EQ(f.rig.script.reads_of("popup"), 8 + 1);
}

TEST(ClaimJourneySupply, TwoClaimWordsAreNeitherTapped) {
  JourneyFlow f;
  f.rig.script.screen(
      "popup", {{"120/100", 0.8, 0.04}, {"免费领取", 0.5, 0.45}, {"领取", 0.7, 0.47}, {"领取", 0.9, 0.47}}, lit_row);
  int popup_clicks = -1;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "popup") popup_clicks = f.rig.clicks();
  });
  EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{false, "未识别免费领取按钮，未点击钻石购买"}));
  EXPECT_EQ(f.rig.clicks(), popup_clicks);
}

// The claim tap changes nothing: the popup stays with its lit button. Ten
// looks half a second apart, no second tap, and the way home.
TEST(ClaimJourneySupply, AClaimNotSeenTakenGoesHomeWithoutASecondTap) {
  JourneyFlow f;
  f.rig.script.screen(
      "reward",
      {{"120/100", 0.8, 0.04}, {"免费领取", 0.5, 0.45}, {"领取", 0.8, 0.47}, {"钻石购买", 0.8, 0.6}, {"300", 0.7, 0.6}},
      lit_row);
  const double t0 = common::monotonic();
  const auto run = f.rig.b->claim_journey_supply();
  EXPECT_EQ(run, (TaskResult{false, "游历免费补给未确认到账，不重复点击"}));
  EXPECT_FALSE(run.tally.claimed);
  EXPECT_EQ(f.rig.taps_near({0.8, 0.47}), 1);
  EXPECT_EQ(f.rig.taps_near({0.8, 0.6}, 0.05), 0);
  // Ten looks and the way home's.
  EXPECT_EQ(f.rig.script.reads_of("reward"), 10 + 1);
  EXPECT_GE(common::monotonic() - t0, 10 * 0.5);
  EXPECT_EQ(f.rig.script.current(), "home");
}

// A capture that fails while the claim is being confirmed shows nothing of the
// supply row: the picture read before it (here the reward popup's) is not
// judged in its place. The popup still offers the claim, so nothing confirms,
// with or without the failed capture.
TEST(ClaimJourneySupply, NoPictureWhileConfirmingIsNoConfirmation) {
  for (const bool fails : {true, false}) {
    JourneyFlow f;
    f.rig.script.screen("popup_done",
                        {{"120/100", 0.8, 0.04},
                         {"免费领取", 0.5, 0.45},
                         {"领取", 0.8, 0.47},
                         {"钻石购买", 0.8, 0.6},
                         {"300", 0.7, 0.6}},
                        lit_row);
    auto flaky = std::make_shared<autopilot::test::FlakyChannel>();
    flaky->fail_grab = [&] { return fails && f.rig.script.current() == "popup_done"; };
    f.rig.use(flaky);
    const auto run = f.rig.b->claim_journey_supply();
    EXPECT_EQ(run, (TaskResult{false, "游历免费补给未确认到账，不重复点击"})) << fails;
    EXPECT_FALSE(run.tally.claimed) << fails;
    EXPECT_EQ(f.rig.taps_near({0.8, 0.47}), 1) << fails;
  }
}

// A reward popup that no tap closes: each of the ten looks taps it, lets it
// settle and waits half a second before the next look; no row test runs. The
// waits are exact: with the session's jitter each may end up to a fifth
// early, and a bound at their least sum holds or fails by rounding.
TEST(ClaimJourneySupply, AStayingRewardPopupIsTappedTenTimesHalfASecondApart) {
  JourneyFlow f;
  f.rig.script.screen("popup_done", {{"恭喜获得", 0.5, 0.3}});
  autopilot::SessionCore::UrgentScope exact(*f.rig.b);
  const auto run = f.rig.b->claim_journey_supply();
  EXPECT_EQ(run, (TaskResult{false, "游历免费补给未确认到账，不重复点击"}));
  std::vector<double> taps;
  for (const auto& e : f.rig.ch().events())
    if (e.kind == testkit::InputEvent::Kind::Click && std::abs(e.point.x - 0.5) < 0.02 &&
        std::abs(e.point.y - 0.8) < 0.02)
      taps.push_back(e.time);
  ASSERT_EQ(taps.size(), 10u);
  // The settle runs its whole 0.7 s on the popup that stays, then the wait of 0.5 s.
  for (std::size_t i = 1; i < taps.size(); ++i) EXPECT_GE(taps[i] - taps[i - 1], 0.7 + 0.5 - 1e-9) << i;
}

// Esc from a popup without a count lands on the home screen: the claim's own
// message, with nothing reported of the count.
TEST(ClaimJourneySupply, HomeWithoutACountEndsWithTheClaimsMessage) {
  JourneyFlow f;
  f.rig.script.screen("popup_done", {{"免费领取", 0.5, 0.45}, {"已领取", 0.8, 0.47}});
  f.rig.script.screen("journey2", SidebarModel::home_rows());
  const auto run = f.rig.b->claim_journey_supply();
  EXPECT_EQ(run, (TaskResult{true, "游历免费补给：领取完成"}));
  EXPECT_TRUE(run.tally.claimed);
  EXPECT_FALSE(f.progress_of("journey_count"));
  EXPECT_EQ(f.rig.taps_near({0.7, 0.4}), 0);
}

TEST(ClaimJourneySupply, HomeWithACountLeavesItToTheSnowJourney) {
  JourneyFlow f("免费领取", "150/100");
  f.rig.script.screen("journey2", SidebarModel::home_rows());
  EXPECT_EQ(f.rig.b->claim_journey_supply(),
            (TaskResult{true, "游历免费补给：领取完成；游历次数150，稍后由雪原游历处理"}));
  EXPECT_EQ(f.progress_of("journey_count"), nlohmann::json(150));
}

// A count or an amount too long for the integer is the largest of its kind:
// the count is above 100, so the run goes on; an amount as long is above the
// count of the page and is not confirmed, one as long as it is started.
TEST(ClaimJourneySupply, ACountTooLongToHoldIsAboveAHundred) {
  const std::string huge = "99999999999999999999";
  const std::string most = std::to_string(std::numeric_limits<long long>::max());
  {
    JourneyFlow f("免费领取", huge + "/100");
    f.rig.script.screen("journey2", SidebarModel::home_rows());
    EXPECT_EQ(f.rig.b->claim_journey_supply(),
              (TaskResult{true, "游历免费补给：领取完成；游历次数" + most + "，稍后由雪原游历处理"}));
    EXPECT_EQ(f.progress_of("journey_count"), nlohmann::json(std::numeric_limits<long long>::max()));
  }
  {
    JourneyFlow f("免费领取", huge + "/100");
    EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{true, "游历免费补给：领取完成；已启动20次游历挂机"}));
    EXPECT_EQ(f.rig.taps_near({0.5, 0.66}), 1);
  }
  {
    JourneyFlow f("免费领取", "120/100", {{"游历挂机", 0.5, 0.3}, {huge, 0.7, 0.55}, {"20", 0.5, 0.66}});
    EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{true, "游历免费补给：领取完成；挂机次数未确认，未启动"}));
    EXPECT_EQ(f.rig.clicks(), f.clicks_at_dialog);
  }
  {
    JourneyFlow f("免费领取", huge + "/100", {{"游历挂机", 0.5, 0.3}, {huge, 0.7, 0.55}, {"20", 0.5, 0.66}});
    EXPECT_EQ(f.rig.b->claim_journey_supply(),
              (TaskResult{true, "游历免费补给：领取完成；已启动" + most + "次游历挂机"}));
    EXPECT_GT(f.progress_of("snow_deadline").value_or(0).get<double>(), 4.0e19);
  }
}

TEST(ClaimJourneySupply, ASidebarCountdownClaimsNothing) {
  JourneyFlow f("01:00:00");
  const auto run = f.rig.b->claim_journey_supply();
  EXPECT_EQ(run, (TaskResult{true, "游历补给：冷却中，剩余3600秒，本轮无需领取"}));
  EXPECT_EQ(run.tally.countdown, 3600);
  EXPECT_FALSE(run.tally.claimed);
  EXPECT_EQ(f.rig.taps_near({0.57, 0.31}, 0.03), 0);
}

TEST(ClaimJourneySupply, AClaimedSidebarEntryIsDoneForThePeriod) {
  JourneyFlow f("已领取");
  EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{true, "游历免费补给：侧边栏显示已领取，本周期已领完"}));
}

// No entry in a sidebar read to its end is the period's supply taken; a
// sidebar never opened, or an entry that is neither free nor taken, leaves
// the supply unlocated.
TEST(ClaimJourneySupply, OnlyASidebarReadToItsEndWithoutTheEntryIsDoneForThePeriod) {
  {
    BountyRig rig;
    SidebarModel m;
    m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"空闲", 0.3, 0.32}}};
    m.pages["daily"] = {{{"竞技场", 0.3, 0.4}, {"可挑战", 0.3, 0.42}}};
    m.wild = {{"行军队列 0/3", 0.09, 0.25}};
    m.install(rig.script);
    rig.script.start("home");
    const auto run = rig.b->claim_journey_supply();
    EXPECT_EQ(run, (TaskResult{true, "游历免费补给：侧边栏未见条目，本周期已领完"}));
    EXPECT_FALSE(run.tally.claimed);
    EXPECT_EQ(rig.script.current(), "home");
  }
  {
    BountyRig rig;
    rig.home_by_esc({});
    rig.script.start("home");
    EXPECT_EQ(rig.b->claim_journey_supply(), (TaskResult{false, "未定位侧栏游历补给领取的免费领取入口"}));
  }
  {
    JourneyFlow f("前往");
    EXPECT_EQ(f.rig.b->claim_journey_supply(), (TaskResult{false, "未定位侧栏游历补给领取的免费领取入口"}));
    EXPECT_EQ(f.rig.taps_near({0.57, 0.31}, 0.03), 0);
  }
}

}  // namespace
}  // namespace bounty_chores::test
