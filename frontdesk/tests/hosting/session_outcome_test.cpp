#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "autopilot/hosting_session.h"
#include "autopilot/task_table.h"
#include "tests/hosting/session_fixture.h"

namespace fdtest {
namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Unix time of today's local hh:mm on the fake clock's day.
double local_time(int h, int m) { return common::local_time_on_day(common::now(), h, m); }

class Outcome : public ::testing::Test {
 protected:
  HostingRig rig;
  TestController ctl;
  AccountEntry acc{"甲", "窗口A", 100, "", "", ""};

  void SetUp() override {
    ctl.services = rig.services();
    ctl.add_account(acc);
    ctl.set_enabled(true);
  }
  void TearDown() override { EXPECT_TRUE(ctl.runner.stop_and_join(5)); }

  void run(const std::string& mode, FakeSession::Script script) {
    rig.scripts[mode] = std::move(script);
    c().host_state = autopilot::RunState::idle;
    ASSERT_EQ(ctl.start_session(autopilot::mode_named(mode), true), true) << mode;
    ASSERT_TRUE(ctl.runner.join_session(5));
    ASSERT_EQ(ctl.host_session(), nullptr);
  }
  rota_engine::AccountContext& c() { return ctl.ctx(); }
  double now() { return common::now(); }
};

TEST_F(Outcome, AShieldInterruptionRequeuesTheTaskFirstAndDropsItsRetries) {
  c()._retry_at = {{"claim", now() + 50}, {"explore", now() + 60}, {"daily", now() + 70}};
  c()._pending_tasks = {"daily"};
  run("claim", [this](FakeSession& s) {
    ctl._shield_interrupted = true;
    s.stop();
  });
  EXPECT_EQ(c()._pending_tasks, (std::vector<std::string>{"explore", "daily"}));
  EXPECT_EQ(c()._retry_at.count("claim") + c()._retry_at.count("explore"), 0u);
  EXPECT_EQ(c().host_msg, "被自动开罩打断，开罩后继续");
  run("all", [this](FakeSession& s) {
    ctl._shield_interrupted = true;
    s.stop();
  });
  EXPECT_TRUE(c()._needs_scan);
  EXPECT_EQ(c()._pending_tasks.size(), 2u);
}

// A run that ends while attack alerts wait kicks the dispatch 10 ms later
// on the UI thread, so the shield run comes next; without alerts nothing is
// kicked. A kick whose dispatch fails goes to the error log.
TEST_F(Outcome, AnEndWithAlertsWaitingKicksTheDispatchTenMillisecondsLater) {
  auto kicks = [this] {
    const auto d = rig.scheduler->pending_delays();
    return std::count(d.begin(), d.end(), 10LL);
  };
  run("daily", ends(autopilot::RunState::done));
  rig.run_jobs();
  EXPECT_EQ(kicks(), 0);
  {
    std::lock_guard guard(ctl.kernel().lock());
    ctl.kernel().state().shield_alerts[100] = now();
  }
  run("daily", ends(autopilot::RunState::done));
  rig.run_jobs();
  ASSERT_EQ(kicks(), 1);
  rig.scripts["shield"] = ends(autopilot::RunState::done);
  rig.scheduler->advance(10);
  ASSERT_EQ(rig.session_count(), 3u);
  EXPECT_EQ(rig.sessions.back()->start.mode, autopilot::Mode::shield);
  ASSERT_TRUE(ctl.runner.join_session(5));

  {
    std::lock_guard guard(ctl.kernel().lock());
    ctl.kernel().state().shield_alerts[100] = now();
  }
  run("daily", ends(autopilot::RunState::done));
  rig.run_jobs();
  ctl.services.make_session = [](frontdesk::hosting::SessionStart) -> std::shared_ptr<HostedSession> {
    throw std::runtime_error("建不起来");
  };
  rig.errors.clear();
  rig.scheduler->advance(10);
  EXPECT_EQ(rig.errors, std::vector<std::string>{"自动开罩调度"});
}

// The bear rally keeps its own slot rule; every other task goes back to the front.
TEST_F(Outcome, AShieldInterruptionRequeuesEachTaskButTheBearRally) {
  const std::vector<std::pair<std::string, bool>> cases = {{"lab", true}, {"shop", true}, {"bear", false}};
  for (const auto& c_ : cases) {
    c()._pending_tasks.clear();
    run(c_.first, [this](FakeSession& s) {
      ctl._shield_interrupted = true;
      s.stop();
    });
    EXPECT_EQ(c()._pending_tasks == std::vector<std::string>{c_.first}, c_.second) << c_.first;
  }
}

// Claims reported through the session callback the controller hands every
// session: each one counts, and the record shows the last one's time.
TEST_F(Outcome, EachClaimTheSessionReportsCountsAndShowsItsTime) {
  run("claim", [](FakeSession& s) {
    s.start.callbacks.on_claim(autopilot::ClaimRecord{0, "09:07:03", "已领取"});
    s.start.callbacks.on_claim(autopilot::ClaimRecord{0, "09:08:10", "已领取"});
  });
  EXPECT_EQ(c().host_claim, (autopilot::ClaimRecord{2, "09:08:10", "已领取"}));
  run("claim", [](FakeSession& s) { s.start.callbacks.on_claim(autopilot::ClaimRecord{0, "10:00:00", "已领取"}); });
  EXPECT_EQ(c().host_claim.count, 3);
}

TEST_F(Outcome, AUserStopKeepsRetriesAndMarkersButStillSavesTheDailyState) {
  c()._retry_at = {{"lab", now() + 50}};
  ctl.snapshots.store_snapshot("100", {});
  run("lab", [](FakeSession& s) { s.stop(); });
  EXPECT_EQ(c()._retry_at.at("lab"), now() + 50);
  EXPECT_TRUE(ctl.results.empty());
  EXPECT_EQ(ctl.daily_saves, 1);
  EXPECT_TRUE(ctl.snapshots.snapshot_of("100")->last_results.empty());
  EXPECT_EQ(c().host_msg, "当前操作已停止，进度已保留");
  run("lab", [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); });
  EXPECT_TRUE(ctl.snapshots.snapshot_of("100")->last_results.count("lab"));
  // Stopped while hosting is switched off: the same words.
  ctl.set_enabled(false);
  run("all", [](FakeSession& s) { s.stop(); });
  EXPECT_EQ(c().host_msg, "当前操作已停止，进度已保留");
}

TEST_F(Outcome, StatesTurnIntoRetriesAndTheFailureTracker) {
  struct Case {
    std::string mode;
    autopilot::RunState state;
    std::optional<double> deferred;
    std::optional<double> retry_in;  // none: no retry left
    std::vector<std::pair<std::string, bool>> results;
  };
  const std::vector<Case> cases = {
      {"daily", autopilot::RunState::waiting, 300, 300, {}},
      {"all", autopilot::RunState::error, std::nullopt, 120, {}},
      {"sidebar", autopilot::RunState::error, std::nullopt, 120, {}},
      {"daily", autopilot::RunState::error, std::nullopt, 300, {{"daily", false}}},
      {"daily", autopilot::RunState::done, std::nullopt, std::nullopt, {{"daily", true}}},
  };
  for (const auto& k : cases) {
    ctl.results.clear();
    c()._retry_at.clear();
    c()._scan_failures = 0;
    run(k.mode, [&](FakeSession& s) {
      s.result.deferred_until = k.deferred ? std::optional<double>(now() + *k.deferred) : std::nullopt;
      s.report(k.state, "x");
    });
    auto it = c()._retry_at.find(k.mode);
    if (k.retry_in)
      EXPECT_TRUE(it != c()._retry_at.end() && it->second == now() + *k.retry_in)
          << k.mode << autopilot::run_state_name(k.state);
    else
      EXPECT_TRUE(it == c()._retry_at.end()) << k.mode << autopilot::run_state_name(k.state);
    EXPECT_EQ(ctl.results, k.results) << k.mode << autopilot::run_state_name(k.state);
  }
}

TEST_F(Outcome, AnExceptionPausesOnlyThisAccountAndReleasesTheController) {
  c()._pending_tasks = {"lab", "arena"};
  run("lab", [](FakeSession&) { throw std::runtime_error("坏了"); });
  EXPECT_TRUE(c()._account_blocked);
  EXPECT_TRUE(c()._pending_tasks.empty());
  EXPECT_EQ(c().host_msg, "该账号执行异常已暂停，请查看错误日志");
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "该账号暂停，其他账号继续；错误详情已写入错误日志"));
  EXPECT_EQ(rig.errors.size(), 1u);
}

TEST_F(Outcome, AForcedLogoutPausesWithAGrowingDelay) {
  run("daily", [](FakeSession& s) {
    s.result.kicked_offline = true;
    s.report(autopilot::RunState::error, "下线");
  });
  EXPECT_TRUE(c()._account_blocked);
  EXPECT_TRUE(c()._pending_kicked_reconnect);
  EXPECT_EQ(c()._recovery_delay, 1800);
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "约 30 分钟后("));
  EXPECT_TRUE(ctl.results.empty());
  c()._account_blocked = false;
  ctl.auto_recover = false;
  run("daily", [](FakeSession& s) {
    s.result.kicked_offline = true;
    s.report(autopilot::RunState::error, "下线");
  });
  EXPECT_EQ(c()._recovery_delay, 3600);
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "开启「故障自动恢复」"));
}

// The forced-logout back-off grows only over logouts with no good scan
// between them.
TEST_F(Outcome, AGoodScanStartsTheRecoveryBackOffAgain) {
  auto kicked = [](FakeSession& s) {
    s.result.kicked_offline = true;
    s.report(autopilot::RunState::error, "下线");
  };
  run("daily", kicked);
  ASSERT_EQ(c()._recovery_delay, 1800);
  c()._account_blocked = false;
  run("all", [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); });
  EXPECT_EQ(c()._recovery_delay, 0);
  run("daily", kicked);
  EXPECT_EQ(c()._recovery_delay, 1800);
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "约 30 分钟后("));
  // A failed scan keeps it.
  c()._account_blocked = false;
  run("all", [](FakeSession& s) { s.report(autopilot::RunState::error, "x"); });
  EXPECT_EQ(c()._recovery_delay, 1800);
}

TEST_F(Outcome, TheThirdFailedScanPausesTheAccount) {
  for (int i = 0; i < 3; ++i) run("all", [](FakeSession& s) { s.report(autopilot::RunState::error, "x"); });
  const auto lines = ctl.journal.log_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](auto& l) { return l == "该账号扫描失败，两分钟后重新扫描；其他账号继续"; }),
            2);
  EXPECT_TRUE(c()._account_blocked);
  EXPECT_TRUE(has_line(lines, "该账号扫描已暂停；请检查"));
  EXPECT_EQ(c()._retry_at.at("all"), now() + 120);
}

TEST_F(Outcome, AGoodScanPlansWithTheResumedTaskFirst) {
  c()._resume_task = "explore";
  c()._scan_failures = 2;
  ctl.planned = {"daily", "explore", "donate"};
  run("all", [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); });
  EXPECT_EQ(c()._pending_tasks, (std::vector<std::string>{"explore", "daily", "donate"}));
  EXPECT_EQ(c()._scan_failures, 0);
  EXPECT_FALSE(c()._needs_scan);
  EXPECT_TRUE(c()._resume_task.empty());
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "本轮待办：探险领取 → 每日奖励 → 联盟捐献"));
  ctl.planned = {};
  ctl.next_text = "08:00 探险";
  run("sidebar", [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); });
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "本轮待办：无，下次：08:00 探险"));
}

TEST_F(Outcome, EmptyResultsRightAfterMidnightAreLookedAtAgain) {
  rig.clock->set_now(local_time(0, 3));
  auto empty_lab = [](FakeSession& s) {
    s.result.chore_report = autopilot::DailyTally{false, 0};
    s.report(autopilot::RunState::done, "ok");
  };
  run("lab", empty_lab);
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "炼晶实验室：刚过0点次数为0，5分钟后再复查（第 1/2 次）"));
  EXPECT_EQ(c()._retry_at.at("lab"), now() + 300);
  EXPECT_FALSE(c().completed_in("lab"));
  run("lab", empty_lab);
  run("lab", empty_lab);
  EXPECT_TRUE(c().completed_in("lab"));
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "炼晶实验室：今日已处理，等待明天0点后再检查"));
}

// Work the chore left, or a free supply still cooling down: a retry after
// the row's wait with its line, and no done mark.
TEST_F(Outcome, WorkLeftRetriesAfterItsRowsWaitWithItsLine) {
  struct Case {
    std::string mode;
    autopilot::ChoreReport report;
    double wait;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"lab", autopilot::DailyTally{true, 3}, 7200, "炼晶实验室：今天的次数还没提炼完，2小时后再试"},
      {"academy", autopilot::DailyTally{true, 0}, 7200, "战争学院：深度探秘未领取或钢材兑换未完成，2小时后再试"},
      {"shop", autopilot::DailyTally{true, 1}, 1800, "储值中心宝箱：仍有未确认可领项，30分钟后再重试"},
      {"arena", autopilot::ArenaTally{true, 2, std::nullopt}, 7200, "竞技场：次数还没打空，2小时后再试"},
      {"journey", autopilot::JourneyTally{600, false}, 630, "游历免费补给：冷却还剩 600 秒，到点后再领"},
  };
  for (const auto& k : cases) {
    run(k.mode, [&](FakeSession& s) {
      s.result.chore_report = k.report;
      s.report(autopilot::RunState::done, "ok");
    });
    EXPECT_EQ(c()._retry_at.at(k.mode), now() + k.wait) << k.mode;
    EXPECT_FALSE(c().completed.count(k.mode)) << k.mode;
    EXPECT_TRUE(has_line(ctl.journal.log_lines(), k.line)) << k.mode;
  }
}

TEST_F(Outcome, NothingClaimedCountsAsEmptyButNoReportDoesNot) {
  rig.clock->set_now(local_time(0, 5));
  struct Case {
    std::string mode;
    std::function<void(FakeSession&)> set;
    bool recheck;
  };
  const std::vector<Case> cases = {
      {"logingift", [](FakeSession& s) { s.result.chore_report = autopilot::ClaimTally{0}; }, true},
      {"logingift", [](FakeSession&) {}, false},
      {"bullseye", [](FakeSession& s) { s.result.chore_report = autopilot::SigninTally{true}; }, false},
      {"bullseye", [](FakeSession& s) { s.result.chore_report = autopilot::SigninTally{false}; }, true},
      {"bullseye", [](FakeSession& s) { s.result.chore_report = autopilot::SigninTally{}; }, false},
      {"lab", [](FakeSession&) {}, false},
      {"journey",
       [](FakeSession& s) {
         s.result.chore_report = autopilot::JourneyTally{std::nullopt, true};
       },
       false},
      {"journey", [](FakeSession&) {}, false},
  };
  for (const auto& k : cases) {
    c().host_daily_progress = Json::object();
    const auto before = ctl.journal.log_lines().size();
    run(k.mode, [&](FakeSession& s) {
      k.set(s);
      s.report(autopilot::RunState::done, "ok");
    });
    const auto lines = ctl.journal.log_lines();
    const bool rechecked = std::any_of(lines.begin() + static_cast<long>(before), lines.end(),
                                       [](auto& l) { return l.find("5分钟后再复查") != std::string::npos; });
    EXPECT_EQ(rechecked, k.recheck) << k.mode;
  }
}

TEST_F(Outcome, AFailedRefreshTaskIsNeverFiledAsDoneAndRetriesOnItsBackOff) {
  // A task that could not look (a missing picture) reports nothing claimed
  // and fails; its slot stays open.
  rig.clock->set_now(local_time(14, 0));
  struct Case {
    std::string mode;
    std::function<void(FakeSession&)> set;
    std::function<bool()> filed;
  };
  const std::vector<Case> cases = {
      {"feast",
       [](FakeSession& s) {
         s.result.chore_report = autopilot::FeastTally{0, 0};
       },
       [this] { return c().completed.count("feast"); }},
      {"call", [](FakeSession& s) { s.result.chore_report = autopilot::ClaimTally{0}; },
       [this] { return c().completed.count("call"); }},
  };
  for (const auto& k : cases) {
    ctl.results.clear();
    const auto before = ctl.journal.log_lines().size();
    run(k.mode, [&](FakeSession& s) {
      k.set(s);
      s.report(autopilot::RunState::error, "缺少图片");
    });
    EXPECT_FALSE(k.filed()) << k.mode;
    EXPECT_EQ(c()._retry_at.at(k.mode), now() + ctl.failure_wait) << k.mode;
    EXPECT_EQ(ctl.results, (std::vector<std::pair<std::string, bool>>{{k.mode, false}})) << k.mode;
    const auto lines = ctl.journal.log_lines();
    EXPECT_FALSE(has_line({lines.begin() + static_cast<long>(before), lines.end()}, "已检查")) << k.mode;
    // The same readings of a run that succeeded file it.
    run(k.mode, [&](FakeSession& s) {
      k.set(s);
      s.report(autopilot::RunState::done, "ok");
    });
    EXPECT_TRUE(k.filed()) << k.mode;
  }
}

// What a run learned stays for the account's later runs, also after a stop;
// a run of another task keeps none of it.
TEST_F(Outcome, TheDonatedTechnologyIsKeptAlsoAfterAStop) {
  run("donate", [](FakeSession& s) {
    s.options.donate_tech = Json{{"name", "建造"}, {"tab", 1}};
    s.stop();
  });
  EXPECT_EQ(c()._donate_tech, (Json{{"name", "建造"}, {"tab", 1}}));
  run("lab", [](FakeSession& s) { s.options.donate_tech = Json{{"name", "攻击"}}; });
  EXPECT_EQ(c()._donate_tech, (Json{{"name", "建造"}, {"tab", 1}}));
  // The record is kept with its keys in the order the chore wrote them.
  Json record = Json::object();
  record["tab"] = 2;
  record["swipes"] = 4;
  record["name"] = "城防";
  record["pos"] = Json::array({0.3, 0.455});
  run("donate", [&record](FakeSession& s) { s.options.donate_tech = record; });
  EXPECT_EQ(c()._donate_tech.dump(), record.dump());
}

// A done sweep only waits two minutes: the sidebar as read still offers it,
// so the next plan after that queues it again; nothing is said of it.
TEST_F(Outcome, TheCaveSweepLooksAgainTwoMinutesAfterADoneRun) {
  autopilot::QueueItem entry;
  entry.name = "地心探险";
  entry.status = "可扫荡";
  c().host_town = {entry};
  auto said = ctl.journal.log_lines();
  said.push_back("地心探险扫荡: 甲");  // the start's own line
  run("cave",
      [](FakeSession& s) { s.report(autopilot::RunState::done, "地心探险：已领取 1 个扫荡奖励，无其他感叹号"); });
  EXPECT_EQ(c()._retry_at.at("cave"), now() + 120);
  EXPECT_FALSE(c().completed_in("cave"));
  EXPECT_EQ(c().host_town.at(0).status, "可扫荡");
  EXPECT_EQ(ctl.journal.log_lines(), said);

  // The plans of the scans after it, on the real planner.
  ctl.planning.planned_fn = nullptr;
  const auto queued_after = [this](double seconds) {
    rig.clock->advance(seconds);
    run("sidebar", ends(autopilot::RunState::done));
    const auto& p = c()._pending_tasks;
    return std::find(p.begin(), p.end(), "cave") != p.end();
  };
  EXPECT_FALSE(queued_after(119));
  EXPECT_TRUE(queued_after(1));

  // A failed sweep waits its normal back-off instead and leaves the entry.
  c().host_town = {entry};
  run("cave", [](FakeSession& s) {
    s.report(autopilot::RunState::error, "地心探险：已确认 0 个扫荡奖励，后续画面未确认，停止本轮");
  });
  EXPECT_EQ(c()._retry_at.at("cave"), now() + ctl.failure_wait);
  EXPECT_EQ(c().host_town.at(0).status, "可扫荡");
}

// A claimed supply is not planned again from the entry as read before the
// claim (a recheck of another sidebar screen keeps it); a failed one stays.
TEST_F(Outcome, AClaimedSupplyMarksItsSidebarEntryClaimed) {
  const auto supply_status = [this] {
    for (const auto& i : c().host_town)
      if (i.name == "仓库补给") return i.status;
    return std::string();
  };
  autopilot::QueueItem entry;
  entry.name = "仓库补给";
  entry.status = "可领取";
  autopilot::QueueItem tree;
  tree.name = "生命之树";
  tree.status = "可收集";
  c().host_town = {entry, tree};
  run("supply", [](FakeSession& s) { s.report(autopilot::RunState::error, "未定位侧边栏可领取仓库补给"); });
  EXPECT_EQ(supply_status(), "可领取");
  run("supply", [](FakeSession& s) { s.report(autopilot::RunState::done, "仓库补给已领取，复扫额外领取罐头 1 次"); });
  EXPECT_EQ(supply_status(), "已领取");
  EXPECT_EQ(c().host_town.at(1).status, "可收集");
}

// A done incentive run marks its entry claimed on the account's own town
// list, read by group and name together: "活跃激励" across the two fields, or
// either word in one of them. Other entries, and the wild list, keep theirs.
TEST_F(Outcome, ADoneIncentiveMarksItsTownEntriesByGroupAndName) {
  const auto item = [](std::string group, std::string name, std::string status) {
    autopilot::QueueItem i;
    i.group = std::move(group);
    i.name = std::move(name);
    i.status = std::move(status);
    return i;
  };
  const autopilot::QueueItems town = {item("每日活跃", "激励", "可领取"), item("联盟激励", "宝箱", "可领取"),
                                      item("", "联盟激励", "可领取"), item("联盟", "活跃度", "可领取"),
                                      item("", "联盟捐献", "可捐献")};
  c().host_town = town;
  c().host_wild = {item("", "联盟激励", "可领取")};
  run("aincent", [](FakeSession& s) { s.report(autopilot::RunState::error, "联盟激励：未打开"); });
  EXPECT_EQ(c().host_town, town) << "a failed run marks nothing";
  run("aincent", [](FakeSession& s) { s.report(autopilot::RunState::done, "联盟激励：已领取"); });
  std::vector<std::string> statuses;
  for (const auto& i : c().host_town) statuses.push_back(i.status);
  EXPECT_EQ(statuses, (std::vector<std::string>{"已领取", "已领取", "已领取", "可领取", "可捐献"}));
  EXPECT_EQ(c().host_wild.at(0).status, "可领取");
  EXPECT_NEAR(c()._retry_at.at("aincent"), now() + 43200, 1.0);
}

// The evening feast as its rows say, on the day the game shows it: the
// sidebar's countdown ends at 19:00 and its rescan finds the feast claimable
// while the noon slot is still the current one (for 120 s past the hour), so
// the claimed noon slot opens again; the run claims the cans and counts for
// the slot it began in. From 19:02 the evening slot is due: two empty runs
// are looked at again five minutes apart, the third is filed done. A later
// claimable entry opens the evening once more, and no second time.
TEST_F(Outcome, TheEveningFeastRunsAsItsSlotsAndRechecksSay) {
  for (const auto& row : autopilot::TASK_TABLE) ctl.enabled[std::string(row.key)] = row.key == "feast";
  c()._needs_scan = false;
  const auto at = [&](int h, int m, int sec) { rig.clock->set_now(local_time(h, m) + sec); };
  const auto planned = [&] { return ctl.engine()._plan_account_task(now(), false); };
  const auto claims = [](int n) {
    return [n](FakeSession& s) {
      s.result.chore_report = autopilot::FeastTally{n, 0};
      s.report(autopilot::RunState::done, n ? "丰盛的招待：已领取 " + std::to_string(n) + " 次"
                                            : "丰盛的招待：仓库上没有罐头，等下一次刷新(12点/19点)");
    };
  };
  const auto lines_with = [&](const std::string& part) {
    const auto lines = ctl.journal.log_lines();
    return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
  };
  const auto claimable = [&] {
    autopilot::QueueItem feast;
    feast.name = "丰盛的招待";
    feast.status = "可领取";
    ctl.intake.on_queues(autopilot::QueueItems{feast}, {});
  };
  const std::string reopened = "侧边栏检测到「丰盛的招待」可领取，重新加入待办";
  const std::string done = "丰盛的招待：本次刷新已检查，等12点/19点刷新后再看";
  const std::string recheck = "丰盛的招待：刚过刷新点暂未检测到罐头，5分钟后再复查（第 ";

  at(12, 5, 0);
  run("feast", claims(2));
  const auto noon = ctl.engine()._feast_active_slot(now());
  EXPECT_EQ(c().completed_in("feast"), noon);
  at(19, 0, 5);
  EXPECT_NE(planned(), autopilot::Mode::feast);
  claimable();
  EXPECT_EQ(lines_with(reopened), 1);
  ASSERT_EQ(planned(), autopilot::Mode::feast);
  at(19, 0, 20);
  run("feast", claims(2));
  EXPECT_EQ(c().completed_in("feast"), noon) << "the run began in the noon slot";
  EXPECT_EQ(lines_with(done), 2);
  EXPECT_NE(planned(), autopilot::Mode::feast);

  at(19, 2, 1);
  const auto evening = ctl.engine()._feast_active_slot(now());
  EXPECT_NE(evening, noon);
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(planned(), autopilot::Mode::feast) << k;
    run("feast", claims(0));
    if (k < 3) {
      EXPECT_EQ(lines_with(recheck + std::to_string(k) + "/2 次）"), 1) << k;
      EXPECT_EQ(c().completed_in("feast"), noon) << k;
      EXPECT_EQ(c()._retry_at.at("feast"), now() + 300) << k;
      rig.clock->advance(299);
      EXPECT_NE(planned(), autopilot::Mode::feast) << k;
      rig.clock->advance(1);
    }
  }
  EXPECT_EQ(c().completed_in("feast"), evening);
  EXPECT_EQ(lines_with(recheck), 2);
  EXPECT_EQ(lines_with(done), 3);

  at(19, 20, 0);
  claimable();
  EXPECT_EQ(lines_with(reopened), 2);
  ASSERT_EQ(planned(), autopilot::Mode::feast);
  run("feast", claims(0));
  EXPECT_EQ(c().completed_in("feast"), evening) << "past 15 minutes an empty run is no longer looked at again";
  EXPECT_EQ(lines_with(recheck), 2);
  claimable();
  EXPECT_EQ(lines_with(reopened), 2);
  EXPECT_NE(planned(), autopilot::Mode::feast);
}

// The supply chest a feast run claimed on its way is marked claimed only
// after a run that ended done: a failed run (it could not look for cans)
// leaves the supply to its own task, whatever it counted.
TEST_F(Outcome, TheFeastsSupplyIsMarkedClaimedOnlyAfterADoneRun) {
  autopilot::QueueItem entry;
  entry.name = "仓库补给";
  entry.status = "可领取";
  c().host_town = {entry};
  c()._pending_tasks = {"supply"};
  run("feast", [](FakeSession& s) {
    s.result.chore_report = autopilot::FeastTally{0, 1};
    s.report(autopilot::RunState::error,
             "丰盛的招待：缺少图片 supply_can.png，未确认有无罐头，稍后重试（先领了仓库补给 1 次）");
  });
  EXPECT_EQ(c()._pending_tasks, std::vector<std::string>{"supply"});
  EXPECT_EQ(c().host_town.at(0).status, "可领取");
  EXPECT_FALSE(c().completed.count("feast"));
  run("feast", [](FakeSession& s) {
    s.result.chore_report = autopilot::FeastTally{0, 1};
    s.report(autopilot::RunState::done, "丰盛的招待：仓库上没有罐头，等下一次刷新(12点/19点)（先领了仓库补给 1 次）");
  });
  EXPECT_TRUE(c()._pending_tasks.empty());
  EXPECT_EQ(c().host_town.at(0).status, "已领取");
}

// The pause sets no recovery time of its own and leaves one already set.
TEST_F(Outcome, UnsafeGiftsPauseTheAccountAndEmptyItsList) {
  const double recover_at = now() + 100;
  c()._recover_at = recover_at;
  c()._pending_tasks = {"lab"};
  run("gifts", [](FakeSession& s) {
    s.result.chore_report = autopilot::GiftTally{1, true};
    s.report(autopilot::RunState::done, "ok");
  });
  EXPECT_TRUE(c()._account_blocked);
  EXPECT_TRUE(c()._pending_tasks.empty());
  EXPECT_EQ(c()._recover_at, recover_at);
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "[错误] 统帅礼包未返回主界面"));
  run("gifts", [](FakeSession& s) { s.report(autopilot::RunState::error, "x"); });
  EXPECT_EQ(c()._gift_next, now() + 1800);
}

TEST_F(Outcome, TheBearHuntRetriesAMinuteLaterAfterAnyFailure) {
  c()._retry_at["mining"] = now() + 600;
  run("bear", [](FakeSession& s) { s.report(autopilot::RunState::error, "x"); });
  EXPECT_EQ(c()._retry_at.at("bear"), now() + 60);
  // The preparation too, after any failure, however long the back-off asked.
  for (int i = 0; i < 3; ++i) run("bear_prep", [](FakeSession& s) { s.report(autopilot::RunState::error, "x"); });
  EXPECT_EQ(c()._retry_at.at("bear_prep"), now() + 60);
  EXPECT_EQ(c()._retry_at.count("mining"), 1u) << "a preparation releases no mining retry";
  ctl._bear_slot_running = "slot-1";
  run("bear", [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); });
  EXPECT_EQ(c()._bear_done_slot, Json("slot-1"));
  EXPECT_EQ(c()._retry_at.count("mining"), 0u);
}

TEST_F(Outcome, MiningWaitsForTheMuskOxOrTheNextGatheringEnd) {
  struct FakeMiner : frontdesk::hosting::HostingMiner {
    void step(bool) override {}
  };
  auto m = std::make_shared<FakeMiner>();
  ctl.services.make_miner = [m](const AccountEntry&, HostedSession&, const autopilot::LogFn&) { return m; };
  m->queue_full = true;
  m->next_check = now() + 5000;
  m->params = Json{{"musk", true}};
  struct Case {
    double musk_in;
    double want_in;
    const char* line;
  };
  for (const Case& k : {Case{120, 122, "按麝牛冷却结束时间"}, Case{900, 602, "按最近采集完成时间"}}) {
    c().host_daily_progress = Json{{"mining_deadline", now() + 600}};
    m->musk_deadline = now() + k.musk_in;
    run("mining", [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); });
    EXPECT_EQ(c()._retry_at.at("mining"), now() + k.want_in);
    EXPECT_TRUE(has_line(ctl.journal.log_lines(), k.line));
  }
}

// A beast that stopped on full queues may go at once after a mining run when
// a march is free beyond the auto-join queues; otherwise it keeps its wait.
TEST_F(Outcome, AMiningRunFreesTheFullBeastOnlyWithAQueueBeyondTheAutoJoinQueues) {
  struct FakeMiner : frontdesk::hosting::HostingMiner {
    void step(bool) override {}
  };
  auto m = std::make_shared<FakeMiner>();
  ctl.services.make_miner = [m](const AccountEntry&, HostedSession&, const autopilot::LogFn&) { return m; };
  m->next_check = now() + 600;
  m->params = Json::object();
  const int reserve = ctl.engine()._autojoin_reserve();
  ASSERT_EQ(reserve, 1);
  struct Case {
    Json queue;
    const char* reason;
    bool freed;
  };
  const Case cases[] = {
      {Json::array({3, 5}), "full", true},
      {Json::array({4, 5}), "full", false},
      {Json::array({1, 5}), "stamina", false},
      {Json::array({3}), "full", false},
  };
  for (const Case& k : cases) {
    c().host_daily_progress = Json{{"march_queue", k.queue}};
    c()._beast_last_reason = k.reason;
    c()._retry_at["beast"] = now() + 1800;
    run("mining", [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); });
    EXPECT_EQ(c()._retry_at.count("beast") == 0, k.freed) << k.queue.dump() << " " << k.reason;
  }
}

// A task of the test's own, a row and a chore and nothing else, runs through
// a hosting session on the program's own composed session: its progress
// text, its chore, its report, its outcome rule and its done mark.
TEST(TaskRows, ATaskOfItsOwnRunsFromItsRowAlone) {
  static int runs = 0;
  runs = 0;
  static constexpr autopilot::TaskFacts row{
      .key = "tally",
      .label = "清点仓库",
      .description = "清点仓库的箱子",
      .run_label = "清点仓库",
      .chore = [](autopilot::HostingSession&) -> autopilot::ChoreOutcome {
        ++runs;
        return {{true, "清点仓库：已清点 3 箱"}, autopilot::ClaimTally{3}};
      },
      .outcome =
          [](const autopilot::OutcomeFacts& f, autopilot::OutcomeBook& b) {
            const auto n = autopilot::report_of<autopilot::ClaimTally>(f.report).claimed;
            if (!f.done || !n) return;
            b.mark_done();
            b.log("清点仓库：今日已清点 " + std::to_string(*n) + " 箱，明天再来");
          },
      .done = autopilot::DoneBy::call_day,
      .day_keyed = true,
  };
  ASSERT_EQ(autopilot::task_facts(row.key), nullptr);
  HostingRig rig;
  TestController ctl;
  frontdesk::hosting::HostingServices services = rig.services();
  std::shared_ptr<HostedSession> ran;
  services.make_session = [&ran, make = frontdesk::hosting::program_services().make_session](
                              frontdesk::hosting::SessionStart start) { return ran = make(std::move(start)); };
  ctl.services = services;
  ctl.add_account(AccountEntry{"甲", "窗口A", 100, "", "", ""});
  ctl.set_enabled(true);
  ASSERT_EQ(ctl.start_task(row, true), true);
  ASSERT_TRUE(ctl.runner.join_session(5));
  EXPECT_EQ(runs, 1);
  EXPECT_NE(std::find(ctl.states.begin(), ctl.states.end(), "running|托管 · 清点仓库…"), ctl.states.end());
  EXPECT_EQ(ctl.states.back(), "done|清点仓库：已清点 3 箱");
  const auto lines = ctl.journal.log_lines();
  EXPECT_TRUE(has_line(lines, "清点仓库: "));
  EXPECT_TRUE(has_line(lines, "清点仓库：今日已清点 3 箱，明天再来"));
  ASSERT_TRUE(ctl.ctx().completed.count("tally"));
  EXPECT_EQ(ctl.ctx().completed.at("tally"), rota_engine::RotaEngine::call_day_at(common::now()));
  EXPECT_EQ(ctl.results, (std::vector<std::pair<std::string, bool>>{{"tally", true}}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->result.chore_report, autopilot::ChoreReport(autopilot::ClaimTally{3}));
  EXPECT_TRUE(ctl.runner.stop_and_join(5));
}

}  // namespace
}  // namespace fdtest
