#include "autopilot/task_table.h"
#include "rota_engine/task_plan.h"

#include <gtest/gtest.h>

#include <functional>

namespace rota_engine {
namespace {

using Keys = std::vector<std::string>;
constexpr double NOW = 1'800'000'000;

// A scanned account at NOW with nothing switched on, nothing done or queued.
PlanFacts facts(std::initializer_list<const char*> on = {}) {
  PlanFacts f;
  f.now = NOW;
  for (auto k : on) f.enabled.insert(k);
  f.daily_checked_at = NOW - 1000;
  return f;
}

autopilot::QueueItem item(std::string name, std::string status) {
  autopilot::QueueItem i;
  i.name = std::move(name);
  i.status = std::move(status);
  return i;
}

struct PassCase {
  const char* name;
  std::function<void(PlanFacts&)> setup;
  Keys pending;
  Keys consumed = {};
  bool release = false;
  bool companion = false;
};

TEST(TaskPlan, ThePassQueuesWhatFellDueAndDropsWhatMayNotRun) {
  const PassCase cases[] = {
      {"nothing on, nothing queued", [](PlanFacts&) {}, {}},
      {"a switched-off key leaves the list", [](PlanFacts& f) { f.pending = {"train"}; }, {}},
      {"a switched-on key stays", [](PlanFacts& f) { f.enabled = {"train"}, f.pending = {"train"}; }, {"train"}},
      {"the daily deadline passed: daily first",
       [](PlanFacts& f) {
         f.enabled = {"daily", "train"};
         f.pending = {"train"};
         f.daily_refresh_deadline = NOW;
       },
       {"daily", "train"}},
      {"the daily deadline still ahead",
       [](PlanFacts& f) {
         f.enabled = {"daily"};
         f.daily_refresh_deadline = NOW + 1;
       },
       {}},
      {"pet skill at its time, first, its time used up",
       [](PlanFacts& f) {
         f.enabled = {"petskill", "train"};
         f.pending = {"train"};
         f.progress["petskill_next"] = NOW;
       },
       {"petskill", "train"},
       {"petskill_next"}},
      {"pet skill before its time",
       [](PlanFacts& f) {
         f.enabled = {"petskill"};
         f.progress["petskill_next"] = NOW + 1;
       },
       {}},
      {"explore one cycle after the claim",
       [](PlanFacts& f) {
         f.enabled = {"explore"};
         f.explore_claimed_at = NOW - f.explore_cycle;
       },
       {"explore"}},
      {"explore a second short of its cycle",
       [](PlanFacts& f) {
         f.enabled = {"explore"};
         f.explore_claimed_at = NOW - f.explore_cycle + 1;
       },
       {}},
      {"explore ready in the sidebar but its claim waits",
       [](PlanFacts& f) {
         f.enabled = {"explore"};
         f.progress["explore_sidebar_ready"] = true;
         f.retry_at["claim"] = NOW + 5;
       },
       {}},
      {"pet treasure two seconds late",
       [](PlanFacts& f) {
         f.enabled = {"pet"};
         f.progress["pet_deadline"] = NOW - 2;
       },
       {"pet"},
       {"pet_deadline"}},
      {"pet treasure one second late waits",
       [](PlanFacts& f) {
         f.enabled = {"pet"};
         f.progress["pet_deadline"] = NOW - 1;
       },
       {}},
      {"pet treasure gone from the sidebar is dropped, even switched off",
       [](PlanFacts& f) {
         f.progress["pet_deadline"] = NOW - 100;
         f.gone = {"pet"};
       },
       {},
       {"pet_deadline"}},
      {"snow at its deadline",
       [](PlanFacts& f) {
         f.enabled = {"snow"};
         f.progress["snow_deadline"] = NOW;
       },
       {"snow"},
       {"snow_deadline"}},
      {"intel never confirmed finished stays out", [](PlanFacts& f) { f.enabled = {"intel"}; }, {}},
      {"intel done in an earlier slot comes back",
       [](PlanFacts& f) {
         f.enabled = {"intel"};
         f.finished = {"intel"};
       },
       {"intel"}},
      {"intel done in this slot stays out",
       [](PlanFacts& f) {
         f.enabled = {"intel"};
         f.finished = {"intel"};
         f.done = {"intel"};
       },
       {}},
      {"intel with a passed retry comes back",
       [](PlanFacts& f) {
         f.enabled = {"intel"};
         f.retry_at["intel"] = NOW;
       },
       {"intel"}},
      {"intel waits for stamina",
       [](PlanFacts& f) {
         f.enabled = {"intel"};
         f.retry_at["intel"] = NOW;
         f.stamina_blocked = true;
       },
       {}},
      {"gifts at the later of their time and retry",
       [](PlanFacts& f) {
         f.enabled = {"gifts"};
         f.gift_next = NOW - 10;
         f.retry_at["gifts"] = NOW + 1;
       },
       {}},
      {"gifts due", [](PlanFacts& f) { f.enabled = {"gifts"}, f.gift_next = NOW; }, {"gifts"}},
      {"beast due", [](PlanFacts& f) { f.enabled = {"beast"}, f.beast_due = true; }, {"beast"}},
      {"the sweep in its order, done and held rows out",
       [](PlanFacts& f) {
         f.enabled = {"feast", "journey", "achest", "academy", "lab"};
         f.done = {"journey"};
         f.held = {"lab"};
       },
       {"achest", "academy", "feast"}},
      {"a swept row waits for its retry",
       [](PlanFacts& f) {
         f.enabled = {"achest"};
         f.retry_at["achest"] = NOW + 1;
       },
       {}},
      {"auto-join done today leaves the list",
       [](PlanFacts& f) {
         f.enabled = {"autojoin"};
         f.pending = {"autojoin"};
         f.done = {"autojoin"};
         f.retry_at["autojoin"] = NOW + 50;
       },
       {}},
      {"mining held by the auto-join rallies leaves the list",
       [](PlanFacts& f) {
         f.enabled = {"mining"};
         f.pending = {"mining"};
         f.held = {"mining"};
       },
       {}},
      {"a stamina-bound key leaves the list while stamina lacks",
       [](PlanFacts& f) {
         f.enabled = {"pet", "train"};
         f.pending = {"pet", "train"};
         f.stamina_blocked = true;
       },
       {"train"}},
      {"the stamina wait ends", [](PlanFacts& f) { f.progress["stamina_wait_until"] = NOW + 100; }, {}, {}, true},
      {"no stamina wait, nothing released", [](PlanFacts&) {}, {}, {}, false},
      {"the companion skill goes first while stamina lacks",
       [](PlanFacts& f) {
         f.enabled = {"petskill"};
         f.stamina_blocked = true;
         f.companion_due = true;
         f.progress["stamina_wait_until"] = NOW + 100;
         f.progress["petskill_next"] = NOW + 100;
       },
       {"petskill"},
       {"petskill_next"},
       false,
       true},
  };
  for (const auto& c : cases) {
    PlanFacts f = facts();
    c.setup(f);
    const PendingPass p = pass_pending(f);
    EXPECT_EQ(p.pending, c.pending) << c.name;
    EXPECT_EQ(p.consumed, c.consumed) << c.name;
    EXPECT_EQ(p.release_stamina, c.release) << c.name;
    EXPECT_EQ(p.companion_first, c.companion) << c.name;
  }
}

TEST(TaskPlan, TheDailyResetIsReportedAndFreesTheDailyClaim) {
  PlanFacts f = facts({"daily"});
  f.daily_refresh_deadline = NOW - 1;
  f.daily_done_until = NOW + 500;
  EXPECT_TRUE(pass_pending(f).daily_reset);
  f.daily_refresh_deadline = NOW + 1;
  EXPECT_FALSE(pass_pending(f).daily_reset);
}

struct PickCase {
  const char* name;
  std::function<void(PlanFacts&)> setup;
  std::optional<std::string> ready;
  Keys left;
};

TEST(TaskPlan, ThePickTakesTheFirstQueuedKeyThatMayRun) {
  const PickCase cases[] = {
      {"the first of the list",
       [](PlanFacts& f) {
         f.pending = {"supply", "tree"};
       },
       "supply",
       {"tree"}},
      {"intel goes first",
       [](PlanFacts& f) {
         f.pending = {"supply", "intel"};
       },
       "intel",
       {"supply"}},
      {"a waiting mode is skipped",
       [](PlanFacts& f) {
         f.pending = {"explore", "supply"};
         f.retry_at["claim"] = NOW + 1;
       },
       "supply",
       {"explore"}},
      {"a passed mode retry runs",
       [](PlanFacts& f) {
         f.pending = {"explore"};
         f.retry_at["claim"] = NOW;
       },
       "explore",
       {}},
      {"training waits for the war call",
       [](PlanFacts& f) {
         f.pending = {"train", "call"};
       },
       "call",
       {"train"}},
      {"training runs while the war call waits",
       [](PlanFacts& f) {
         f.pending = {"train", "call"};
         f.retry_at["call"] = NOW + 1;
       },
       "train",
       {"call"}},
      {"daily waits two minutes after a check",
       [](PlanFacts& f) {
         f.pending = {"daily"};
         f.daily_checked_at = NOW - 119;
       },
       std::nullopt,
       {"daily"}},
      {"daily two minutes after a check",
       [](PlanFacts& f) {
         f.pending = {"daily"};
         f.daily_checked_at = NOW - 120;
       },
       "daily",
       {}},
      {"daily waits until its done time",
       [](PlanFacts& f) {
         f.pending = {"daily"};
         f.daily_done_until = NOW + 1;
       },
       std::nullopt,
       {"daily"}},
      {"a switched-off key is never picked",
       [](PlanFacts& f) {
         f.pending = {"supply"};
         f.enabled.erase("supply");
       },
       std::nullopt,
       {"supply"}},
  };
  for (const auto& c : cases) {
    PlanFacts f = facts({"supply", "tree", "intel", "explore", "train", "call", "daily"});
    c.setup(f);
    const ReadyPick p = pick_ready(f);
    EXPECT_EQ(p.ready, c.ready) << c.name;
    EXPECT_EQ(p.pending, c.left) << c.name;
  }
}

TEST(TaskPlan, AQueuedKeyIsDueOnItsModesRetry) {
  PlanFacts f = facts({"explore"});
  f.pending = {"explore"};
  f.retry_at["explore"] = NOW + 100;  // the key's own retry does not hold the dispatch
  EXPECT_TRUE(any_pending_due(f));
  f.retry_at["claim"] = NOW + 1;
  EXPECT_FALSE(any_pending_due(f));
  f.retry_at["claim"] = NOW;
  EXPECT_TRUE(any_pending_due(f));
  f.enabled.clear();
  EXPECT_FALSE(any_pending_due(f));
}

struct ScanCase {
  const char* name;
  const char* key;
  std::function<void(PlanFacts&)> setup;
  bool due;
};

TEST(TaskPlan, TheScanPlanJudgesEachTaskByItsRule) {
  const ScanCase cases[] = {
      {"pet skill without a time", "petskill", [](PlanFacts&) {}, true},
      {"pet skill before its time", "petskill", [](PlanFacts& f) { f.progress["petskill_next"] = NOW + 1; }, false},
      {"explore ready in the sidebar", "explore", [](PlanFacts& f) { f.progress["explore_sidebar_ready"] = 1; }, true},
      {"explore by its badge", "explore", [](PlanFacts& f) { f.progress["explore_badge"] = true; }, true},
      {"explore claimed, its cycle ahead", "explore",
       [](PlanFacts& f) {
         f.progress["explore_badge"] = true;
         f.explore_claimed_at = NOW - 10;
       },
       false},
      {"daily by its badge", "daily", [](PlanFacts& f) { f.progress["daily_badge"] = true; }, true},
      {"daily by a claimable task", "daily",
       [](PlanFacts& f) {
         diurnal_board::DailyTaskItem t;
         t.state = "可领取";
         f.daily_tasks.push_back(t);
       },
       true},
      {"daily badge but just checked", "daily",
       [](PlanFacts& f) {
         f.progress["daily_badge"] = true;
         f.daily_checked_at = NOW - 10;
       },
       false},
      {"donation at the minimum", "donate", [](PlanFacts& f) { f.town = {item("联盟捐献", "20/30")}; }, true},
      {"donation below the minimum", "donate", [](PlanFacts& f) { f.town = {item("联盟捐献", "19/30")}; }, false},
      {"cave sweepable", "cave", [](PlanFacts& f) { f.town = {item("地心探险", "可扫荡")}; }, true},
      {"cave sweepable but waiting", "cave",
       [](PlanFacts& f) {
         f.town = {item("地心探险", "可扫荡")};
         f.retry_at["cave"] = NOW + 1;
       },
       false},
      {"idle barracks of a chosen troop", "train",
       [](PlanFacts& f) {
         f.troops = {"步兵"};
         f.town = {item("步兵", "空闲")};
       },
       true},
      {"a troop still training", "train",
       [](PlanFacts& f) {
         f.troops = {"步兵"};
         f.town = {item("步兵", "空闲")};
         f.training_timers["步兵"] = NOW + 60;
       },
       false},
      {"free recruit", "recruit", [](PlanFacts& f) { f.town = {item("英雄招募", "免费")}; }, true},
      {"recruit on a countdown", "recruit", [](PlanFacts& f) { f.town = {item("英雄招募", "免费 01:20")}; }, false},
      {"supply claimable", "supply", [](PlanFacts& f) { f.town = {item("仓库补给", "可领取")}; }, true},
      {"supply claimed", "supply", [](PlanFacts& f) { f.town = {item("仓库补给", "已领取")}; }, false},
      {"snow full", "snow", [](PlanFacts& f) { f.town = {item("雪原游历", "100/100")}; }, true},
      // A full store shows how long it has been full: the time does not rule it out.
      {"a full tree beside a time", "tree", [](PlanFacts& f) { f.town = {item("生命之树", "已满 12:30")}; }, true},
      {"a claim beside a time waits", "supply", [](PlanFacts& f) { f.town = {item("仓库补给", "可领取 12:30")}; },
       false},
      {"snow not full", "snow", [](PlanFacts& f) { f.town = {item("雪原游历", "99/100")}; }, false},
      // A count of more digits than the integer holds is past 100.
      {"snow past every count", "snow", [](PlanFacts& f) { f.town = {item("雪原游历", "99999999999999999999/100")}; },
       true},
      {"snow with leading zeros", "snow",
       [](PlanFacts& f) { f.town = {item("雪原游历", "000000000000000000099/100")}; }, false},
      {"the bear never by the scan", "bear", [](PlanFacts&) {}, false},
      {"a day task not done", "academy", [](PlanFacts&) {}, true},
      {"a day task done", "academy", [](PlanFacts& f) { f.done = {"academy"}; }, false},
      {"a day task held", "academy", [](PlanFacts& f) { f.held = {"academy"}; }, false},
      {"a timed task past its retry", "achest", [](PlanFacts& f) { f.retry_at["achest"] = NOW; }, true},
      {"a timed task before its retry", "achest", [](PlanFacts& f) { f.retry_at["achest"] = NOW + 1; }, false},
      {"beast due", "beast", [](PlanFacts& f) { f.beast_due = true; }, true},
      {"beast not due", "beast", [](PlanFacts&) {}, false},
  };
  for (const auto& c : cases) {
    PlanFacts f = facts({c.key});
    c.setup(f);
    const auto v = scan_plan(f);
    ASSERT_EQ(v.size(), 1u) << c.name;
    EXPECT_EQ(v[0].due, c.due) << c.name;
  }
}

TEST(TaskPlan, TheScanPlanKeepsTableOrderAndNamesTheStaminaWaits) {
  PlanFacts f = facts({"supply", "pet", "petskill"});
  f.stamina_blocked = true;
  EXPECT_EQ(scan_plan(f),
            (std::vector<ScanVerdict>{{"petskill", true, false}, {"supply", false, false}, {"pet", false, true}}));
}

TEST(TaskPlan, ThePageRowShowsRunningStaminaQueuedRecheckOrWaiting) {
  const autopilot::TaskFacts& pet = *autopilot::task_facts("pet");
  const autopilot::TaskFacts& explore = *autopilot::task_facts("explore");
  PlanFacts f = facts({"pet", "explore"});
  EXPECT_EQ(plan_row(f, pet, 0, std::nullopt).state, PlanRow::waiting);
  EXPECT_EQ(plan_row(f, pet, 0, std::nullopt).check_at, std::nullopt);
  EXPECT_EQ(plan_row(f, pet, NOW + 5, std::nullopt).state, PlanRow::recheck);
  EXPECT_EQ(plan_row(f, pet, NOW + 5, std::nullopt).check_at, NOW + 5);
  EXPECT_EQ(plan_row(f, pet, NOW, std::nullopt).state, PlanRow::waiting);
  f.pending = {"pet"};
  EXPECT_EQ(plan_row(f, pet, NOW + 5, std::nullopt).state, PlanRow::queued);
  EXPECT_EQ(plan_row(f, pet, NOW + 5, std::nullopt).check_at, std::nullopt);
  f.retry_at["pet"] = NOW + 1;
  EXPECT_EQ(plan_row(f, pet, NOW + 5, std::nullopt).state, PlanRow::recheck) << "queued, but its retry waits";
  f.progress["stamina_wait_until"] = NOW + 50;
  EXPECT_EQ(plan_row(f, pet, NOW + 5, std::nullopt).state, PlanRow::stamina);
  EXPECT_EQ(plan_row(f, pet, NOW + 5, std::nullopt).check_at, NOW + 50);
  EXPECT_EQ(plan_row(f, pet, NOW + 5, autopilot::Mode::pet).state, PlanRow::running);
  // Explore runs as the claim mode and is no stamina task.
  EXPECT_EQ(plan_row(f, explore, 0, autopilot::Mode::claim).state, PlanRow::running);
  EXPECT_EQ(plan_row(f, explore, 0, std::nullopt).state, PlanRow::waiting);
  f.pending = {"explore"};
  f.retry_at["claim"] = NOW + 1;
  EXPECT_EQ(plan_row(f, explore, 0, std::nullopt).state, PlanRow::waiting) << "its mode's retry waits";
}

struct StandbyCase {
  const char* name;
  std::function<void(PlanFacts&)> setup;
  bool standby;
};

TEST(TaskPlan, StandbyOnlyWhenNothingCanRunBeforeAnAlarm) {
  const StandbyCase cases[] = {
      {"nothing on", [](PlanFacts&) {}, true},
      {"before the first scan", [](PlanFacts& f) { f.needs_scan = true; }, false},
      {"blocked", [](PlanFacts& f) { f.account_blocked = true; }, false},
      {"intel to do", [](PlanFacts& f) { f.enabled = {"intel"}; }, false},
      {"intel done", [](PlanFacts& f) { f.enabled = {"intel"}, f.done = {"intel"}; }, true},
      {"intel waiting for stamina", [](PlanFacts& f) { f.enabled = {"intel"}, f.stamina_blocked = true; }, true},
      {"mining without a worker", [](PlanFacts& f) { f.enabled = {"mining"}; }, false},
      {"mining full and waiting",
       [](PlanFacts& f) {
         f.enabled = {"mining"};
         f.miner_present = f.miner_idle = true;
         f.retry_at["mining"] = NOW + 1;
       },
       true},
      {"mining full, its retry passed",
       [](PlanFacts& f) {
         f.enabled = {"mining"};
         f.miner_present = f.miner_idle = true;
         f.retry_at["mining"] = NOW;
       },
       false},
      {"mining with free queues",
       [](PlanFacts& f) {
         f.enabled = {"mining"};
         f.miner_present = true;
         f.retry_at["mining"] = NOW + 1;
       },
       false},
      {"mining held by the auto-join", [](PlanFacts& f) { f.enabled = {"mining"}, f.held = {"mining"}; }, true},
      {"a queued key due", [](PlanFacts& f) { f.enabled = {"supply"}, f.pending = {"supply"}; }, false},
      {"a queued key waiting",
       [](PlanFacts& f) {
         f.enabled = {"supply"};
         f.pending = {"supply"};
         f.retry_at["supply"] = NOW + 1;
       },
       true},
  };
  for (const auto& c : cases) {
    PlanFacts f = facts();
    c.setup(f);
    EXPECT_EQ(in_standby(f), c.standby) << c.name;
  }
}

}  // namespace
}  // namespace rota_engine
