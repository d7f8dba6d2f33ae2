#include <gtest/gtest.h>

#include "autopilot/task_table.h"
#include "fake_controller.h"
#include "testing/fake_clock.h"

namespace rota_engine {
namespace {

using testing::local_at;
using Tasks = std::vector<std::string>;

double noon() {
  testkit::ScopedTimeZone z{"Asia/Shanghai"};
  return local_at(2026, 3, 10, 12, 30);
}

// An account past its first scan with every simple task switched off, so
// each case turns on only what it is about.
class Planning : public ::testing::Test {
 protected:
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{noon()};
  testing::FakeController ctl;
  AccountEntry a = testing::account("A", 100);
  AccountContext& c = ctl.activate(a);
  double now = noon();

  void SetUp() override {
    c._needs_scan = false;
    for (const auto* row : autopilot::SWEEP_TASKS) ctl.disabled.insert(std::string(row->key));
    for (auto key : {"gifts", "explore", "intel", "beast", "daily", "petskill", "pet", "snow"})
      ctl.disabled.insert(key);
  }
  void enable(std::initializer_list<const char*> keys) {
    for (auto k : keys) ctl.disabled.erase(k);
  }
  // The planned mode by its name, as the assertions read it.
  std::optional<std::string> plan(bool offline = false) {
    const std::optional<autopilot::Mode> mode = ctl._plan_account_task(now, offline);
    return mode ? std::optional<std::string>(autopilot::mode_name(*mode)) : std::nullopt;
  }
};

TEST_F(Planning, FullScanFirstAndNothingElseBeforeItsRetry) {
  c._needs_scan = true;
  c._pending_tasks = {"train"};
  c._retry_at["all"] = now + 10;
  EXPECT_EQ(plan(), std::nullopt);
  EXPECT_EQ(c._pending_tasks, Tasks{"train"});
  EXPECT_EQ(ctl.standby_notes, 0);
  c._retry_at["all"] = now;
  EXPECT_EQ(plan(), "all");
}

TEST_F(Planning, PetTreasureComesTwoSecondsLateAndOnlyOnce) {
  enable({"pet"});
  c.host_daily_progress["pet_deadline"] = now - 1;
  ctl.sidebar_scan_due = true;
  EXPECT_EQ(plan(), "sidebar");
  EXPECT_TRUE(c.host_daily_progress.contains("pet_deadline"));
  c.host_daily_progress["pet_deadline"] = now - 2;
  EXPECT_EQ(plan(), "pet");
  EXPECT_FALSE(c.host_daily_progress.contains("pet_deadline"));
  EXPECT_EQ(plan(), "sidebar");
}

TEST_F(Planning, PetTreasureGoneFromTheSidebarIsDropped) {
  enable({"pet"});
  c.host_daily_progress["pet_deadline"] = now - 100;
  ctl.sidebar_gone.insert("宠物寻宝");
  EXPECT_EQ(plan(), std::nullopt);
  EXPECT_FALSE(c.host_daily_progress.contains("pet_deadline"));
  EXPECT_TRUE(c._pending_tasks.empty());
}

TEST_F(Planning, ExploreNeedsAClaimTimeOrTheSidebarAndStartsAsClaim) {
  enable({"explore"});
  EXPECT_EQ(plan(), std::nullopt);
  c._explore_claimed_at = now - RotaEngine::EXPLORE_CYCLE + 1;
  EXPECT_EQ(plan(), std::nullopt);
  c._explore_claimed_at = now - RotaEngine::EXPLORE_CYCLE;
  c._retry_at["claim"] = now + 5;
  EXPECT_EQ(plan(), std::nullopt);
  c._retry_at["claim"] = now;
  EXPECT_EQ(plan(), "claim");
  c._explore_claimed_at.reset();
  c.host_daily_progress["explore_sidebar_ready"] = true;
  EXPECT_EQ(plan(), "claim");
}

TEST_F(Planning, DailyWaitsForItsDoneTimeAndTwoMinutesAfterACheck) {
  enable({"daily"});
  c._pending_tasks = {"daily", "train"};
  c._daily_done_until = now + 1;
  EXPECT_EQ(plan(), "train");  // the next pending task instead
  EXPECT_EQ(c._pending_tasks, Tasks{"daily"});
  EXPECT_EQ(plan(), std::nullopt);
  c._daily_done_until = 0;
  c._daily_checked_at = now - 119;
  EXPECT_EQ(plan(), std::nullopt);
  c._daily_checked_at = now - 120;
  EXPECT_EQ(plan(), "daily");
}

TEST_F(Planning, DailyRefreshDeadlineClearsTheDailyMarks) {
  enable({"daily"});
  c._daily_refresh_deadline = now;
  c._daily_done_until = now + 5000;
  c._daily_checked_at = now - 10;
  c._pending_tasks = {"train"};
  ctl.disabled.insert("train");
  EXPECT_EQ(plan(), "daily");
  EXPECT_EQ(c._daily_refresh_deadline, std::nullopt);
  EXPECT_EQ(c._daily_done_until, 0);
}

TEST_F(Planning, TrainingWaitsWhileTheWarCallCanBeClaimed) {
  enable({"call"});
  c._pending_tasks = {"train", "call"};
  EXPECT_EQ(plan(), "call");
  EXPECT_EQ(c._pending_tasks, Tasks{"train"});
  c._retry_at["call"] = now + 60;  // handed to the session, not claimable now
  c._pending_tasks = {"train", "call"};
  EXPECT_EQ(plan(), "train");
}

TEST_F(Planning, IntelGoesFirstInANewSlotOnly) {
  enable({"intel", "gifts"});
  c._pending_tasks = {"train"};
  EXPECT_EQ(plan(), "train");  // never confirmed: no intel from the slot clock
  c.completed["intel"] = ctl._intel_refresh_slot(now);
  c._pending_tasks = {"train"};
  EXPECT_EQ(plan(), "train");
  c.completed["intel"] = SlotKey{2026, 69, 0};
  c._pending_tasks = {"train", "gifts"};
  EXPECT_EQ(plan(), "intel");
  EXPECT_EQ(c._pending_tasks, (Tasks{"train", "gifts"}));
}

TEST_F(Planning, StaminaShortHoldsIntelAndPetThenReleasesOnce) {
  enable({"intel", "pet", "gifts"});
  c._gift_next = now + 999;
  c._pending_tasks = {"pet", "intel", "train"};
  c.host_daily_progress["stamina_wait_until"] = now + 600;
  ctl.stamina_blocked = true;
  EXPECT_EQ(plan(), "train");
  EXPECT_TRUE(c._pending_tasks.empty());
  EXPECT_EQ(ctl.releases, 0);
  ctl.stamina_blocked = false;
  plan();
  EXPECT_EQ(ctl.releases, 1);
  EXPECT_EQ(std::count(ctl.logs.begin(), ctl.logs.end(), "体力够了或招待已刷新，情报/宠物派遣重新加入待办"), 1);
}

TEST_F(Planning, CompanionSkillServesAShortStaminaFirst) {
  enable({"petskill"});
  c._pending_tasks = {"train"};
  c.host_daily_progress["stamina_wait_until"] = now + 600;
  c.host_daily_progress["petskill_next"] = now + 9999;
  ctl.stamina_blocked = true;
  ctl.companion_due = true;
  EXPECT_EQ(plan(), "petskill");
  EXPECT_FALSE(c.host_daily_progress.contains("petskill_next"));
  EXPECT_EQ(ctl.logs.back(), "体力不足：宠物技能「心灵伴侣」已可用，先使用它");
}

TEST_F(Planning, FrontInsertionsLatestStepFirst) {
  enable({"daily", "petskill", "pet", "snow", "gifts"});
  c._daily_refresh_deadline = now;
  c.host_daily_progress["petskill_next"] = now;
  c.host_daily_progress["pet_deadline"] = now - 2;
  c.host_daily_progress["snow_deadline"] = now;
  c._pending_tasks = {"train"};
  EXPECT_EQ(plan(), "snow");
  EXPECT_EQ(c._pending_tasks, (Tasks{"pet", "petskill", "daily", "train", "gifts"}));
}

struct DoneCase {
  const char* key;
  std::function<void(AccountContext&, testing::FakeController&, double)> mark;
};

class DoneForTheSlot : public Planning, public ::testing::WithParamInterface<DoneCase> {};

TEST_P(DoneForTheSlot, NotQueuedWhileDoneButQueuedOtherwise) {
  enable({GetParam().key});
  EXPECT_EQ(plan(), GetParam().key);
  GetParam().mark(c, ctl, now);
  EXPECT_EQ(plan(), std::nullopt) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DoneForTheSlot,
    ::testing::
        Values(
            DoneCase{"autojoin", [](auto& c, auto& ctl, double t) { c.completed["autojoin"] = ctl._call_day(t); }},
            DoneCase{"call", [](auto& c, auto& ctl, double t) { c.completed["call"] = ctl._call_day(t); }},
            DoneCase{"shop", [](auto& c, auto& ctl, double t) { c.completed["shop"] = ctl._call_day(t); }},
            DoneCase{"lab", [](auto& c, auto& ctl, double t) { c.completed["lab"] = ctl._call_day(t); }},
            DoneCase{"lab", [](auto&, auto& ctl, double) { ctl.lab_applicable = false; }},
            DoneCase{"academy", [](auto& c, auto& ctl, double t) { c.completed["academy"] = ctl._call_day(t); }},
            DoneCase{"academy", [](auto&, auto& ctl, double) { ctl.lab_applicable = false; }},
            DoneCase{"feast", [](auto& c, auto& ctl, double t) { c.completed["feast"] = ctl._feast_active_slot(t); }},
            DoneCase{"journey",
                     [](auto& c, auto& ctl, double t) { c.completed["journey"] = ctl._journey_refresh_slot(t); }},
            DoneCase{
                "mining",
                [](auto& c, auto& ctl, double) {
                  ctl.options["autojoin_queues"] = 6;
                  ctl.disabled.erase("autojoin");
                  c.completed["autojoin"] = SlotKey{2026, 1};
                  c._retry_at["autojoin"] = 1e12;
                }},
            DoneCase{"arena",
                     [](auto& c, auto&, double) {
                       autopilot::QueueItem fights;
                       fights.group = "town";
                       fights.name = "竞技场";
                       fights.status = "0/5";
                       c.host_town = {fights};
                     }},
            DoneCase{"bank", [](auto& c, auto&, double t) { c._retry_at["bank"] = t + 1; }}));

TEST_F(Planning, YesterdaysMarkerDoesNotCountToday) {
  enable({"call"});
  c.completed["call"] = ctl._call_day(now - 86400);
  EXPECT_EQ(plan(), "call");
}

TEST_F(Planning, IdleOnlineAccountGetsAllianceHelpEveryTwoMinutes) {
  EXPECT_EQ(plan(), std::nullopt);  // first seen idle: the clock starts now
  EXPECT_EQ(c._last_run["alliance_help"], now);
  EXPECT_EQ(ctl.standby_notes, 1);
  now += 119;
  EXPECT_EQ(plan(), std::nullopt);
  now += 1;
  c._idle_until = 5;
  EXPECT_EQ(plan(), "alliance_help");
  EXPECT_EQ(c._idle_until, 5);  // stays in standby
  EXPECT_EQ(ctl.standby_notes, 3);
  EXPECT_EQ(plan(true), std::nullopt);  // never for an offline role
}

TEST_F(Planning, OfflineRoleSwitchesFirstWithTheTaskBackInFront) {
  enable({"gifts"});
  c._pending_tasks = {"train"};
  c._idle_until = 99;
  EXPECT_EQ(plan(true), "switch_role");
  EXPECT_EQ(c._pending_tasks, (Tasks{"train", "gifts"}));
  EXPECT_EQ(c._idle_until, 0);
}

TEST_F(Planning, MultiRoleWindowIsVerifiedEveryHalfHour) {
  auto b = testing::account("B", 100);
  b.role = "2";
  auto& cb = ctl.activate(b);
  cb._needs_scan = false;
  cb._pending_tasks = {"train"};
  ctl._verified_at[100] = now - 1799;
  EXPECT_EQ(ctl._plan_account_task(now, false), autopilot::Mode::train);
  cb._pending_tasks = {"train"};
  ctl._verified_at[100] = now - 1800;
  EXPECT_EQ(ctl._plan_account_task(now, false), autopilot::Mode::verify);
  EXPECT_EQ(cb._pending_tasks, Tasks{"train"});
  cb._retry_at["verify"] = now + 1;
  EXPECT_EQ(ctl._plan_account_task(now, false), std::nullopt);
  EXPECT_EQ(cb._pending_tasks, Tasks{"train"});
}

}  // namespace
}  // namespace rota_engine
