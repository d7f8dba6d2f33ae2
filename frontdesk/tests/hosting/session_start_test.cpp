#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "common/clock.h"
#include "hosting/mining_link.h"
#include "mining/mining_worker.h"
#include "os_bridge/sim_desktop.h"
#include "runtime/folders.h"
#include "tests/hosting/session_fixture.h"

namespace fdtest {
namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// One account of window 100, hosting on.
struct Bench {
  HostingRig rig;
  TestController ctl;
  AccountEntry acc{"甲", "窗口A", 100, "", "", ""};
  Bench() {
    ctl.services = rig.services();
    ctl.add_account(acc);
    ctl.set_enabled(true);
  }
  ~Bench() { EXPECT_TRUE(ctl.runner.stop_and_join(5)); }
  rota_engine::AccountContext& c() { return ctl.ctx(); }
};

class SessionStart : public ::testing::Test {
 protected:
  Bench b;
  HostingRig& rig = b.rig;
  TestController& ctl = b.ctl;
  AccountEntry& acc = b.acc;

  std::optional<bool> run(const std::string& mode, FakeSession::Script script) {
    rig.scripts[mode] = std::move(script);
    auto r = ctl.start_session(autopilot::mode_named(mode), true);
    EXPECT_TRUE(ctl.runner.join_session(5));
    return r;
  }
  rota_engine::AccountContext& c() { return ctl.ctx(); }
};

TEST_F(SessionStart, RefusalsAnswerNoneOrFalseAndLogOnlyTheirOwnLines) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> arrange;
    std::string mode;
    std::optional<bool> want;
    std::string line;  // empty: no log line
  };
  const std::vector<Case> cases = {
      {"busy", [](Bench& t) { t.c().host_state = autopilot::RunState::running; }, "daily", std::nullopt, ""},
      {"paused", [](Bench& t) { t.ctl.pause.host_paused = true; }, "daily", false, ""},
      {"off", [](Bench& t) { t.ctl.set_enabled(false); }, "daily", std::nullopt, ""},
      {"closing", [](Bench& t) { t.ctl.services.closing->add(&t); }, "daily", false, "请等待上次托管停止后再启动托管"},
      {"mining",
       [](Bench& t) {
         t.ctl.services.root = [] {
           rota_engine::FeatureRoot r;
           r.mining_active = true;
           return r;
         };
       },
       "daily", false, "请等待独立采矿停止后再启动托管"},
      {"switch off",
       [](Bench& t) {
         t.ctl.switches()["donate"] = false;
         t.ctl.enabled["donate"] = false;
       },
       "donate", false, ""},
      {"ocr",
       [](Bench& t) {
         t.ctl.services.ocr_ready = [] { return false; };
         t.ctl.services.ocr_error = [] { return std::optional<std::string>("模型缺失"); };
       },
       "daily", std::nullopt, "文字识别组件未就绪（模型缺失）"},
      {"window",
       [](Bench& t) { t.ctl.services.is_window_valid = [](long long) -> bool { throw std::runtime_error("x"); }; },
       "daily", std::nullopt, "找不到模拟器窗口"},
  };
  for (const auto& k : cases) {
    Bench t;
    k.arrange(t);
    const auto before = t.ctl.journal.log_lines().size();
    EXPECT_EQ(t.ctl.start_session(autopilot::mode_named(k.mode), false), k.want) << k.name;
    const auto lines = t.ctl.journal.log_lines();
    if (k.line.empty())
      EXPECT_EQ(lines.size(), before) << k.name;
    else
      EXPECT_TRUE(has_line(lines, k.line)) << k.name;
    EXPECT_EQ(t.rig.session_count(), 0u) << k.name;
  }
}

// A silent start writes its refusal's line and opens no box; one that is not
// silent also shows it. A window that is gone never shows a box.
TEST_F(SessionStart, OnlyAStartThatIsNotSilentShowsItsRefusal) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> arrange;
    std::string text;
    bool box;
  };
  const std::vector<Case> cases = {
      {"closing", [](Bench& t) { t.ctl.services.closing->add(&t); }, "请等待上次托管停止后再启动托管", true},
      {"no window",
       [](Bench& t) {
         t.ctl.accounts().clear();
         t.ctl._hosting_account.reset();
       },
       "请先点击「选择模拟器窗口」勾选要托管的窗口。", true},
      {"ocr", [](Bench& t) { t.ctl.services.ocr_ready = [] { return false; }; }, "文字识别组件未就绪", true},
      {"window", [](Bench& t) { t.ctl.services.is_window_valid = [](long long) { return false; }; }, "", false},
  };
  for (const auto& k : cases)
    for (bool silent : {true, false}) {
      Bench t;
      k.arrange(t);
      t.ctl.start_session(autopilot::Mode::daily, silent);
      const std::vector<std::string> want =
          !silent && k.box ? std::vector<std::string>{k.text} : std::vector<std::string>{};
      EXPECT_EQ(t.rig.warnings, want) << k.name << " silent " << silent;
    }
}

// Every start names its window in one line, except the alliance help's. A
// mode with no start label of its own starts with its task label, never with
// the name it has in the files.
TEST_F(SessionStart, TheAllianceHelpStartsWithoutItsLine) {
  run("alliance_help", ends(autopilot::RunState::done));
  EXPECT_FALSE(has_line(ctl.journal.log_lines(), ": 甲"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"daily", "托管 · 刷新每日任务: 甲"}, {"sidebar", "复扫侧边栏: 甲"}, {"roles", "扫描角色名单: 甲"}};
  for (const auto& [mode, line] : cases) {
    run(mode, ends(autopilot::RunState::done));
    EXPECT_TRUE(has_line(ctl.journal.log_lines(), line)) << mode;
  }
}

TEST_F(SessionStart, AStatusScanRunsWithHostingOffAndNamesItsWindow) {
  ctl.set_enabled(false);
  EXPECT_EQ(run("all", ends(autopilot::RunState::done)), true);
  EXPECT_TRUE(has_line(ctl.journal.log_lines(), "刷新子账号状态（四步）: 甲"));
  EXPECT_EQ(rig.sessions.at(0)->ran_mode, "all");
}

// A status scan starts from nothing read: the profile, resources and both
// queue lists are emptied at its start (the page shows them empty until it
// reads them again); a task run keeps them.
TEST_F(SessionStart, AStatusScanStartsFromNothingReadAndATaskRunKeepsWhatWasRead) {
  autopilot::QueueItem explore;
  explore.name = "探险挂机收益";
  explore.status = "01:00:00";
  const Json profile = {{"name", "北境之王"}};
  const Json resources = Json::array({Json{{"name", "木材"}}});
  c().host_profile = profile;
  c().host_resources = resources;
  c().host_town = {explore};
  c().host_wild = {explore};
  run("donate", ends(autopilot::RunState::done));
  EXPECT_EQ(c().host_profile, profile);
  EXPECT_EQ(c().host_resources, resources);
  EXPECT_EQ(c().host_town.size(), 1u);
  EXPECT_EQ(c().host_wild.size(), 1u);
  run("all", ends(autopilot::RunState::done));
  EXPECT_EQ(c().host_profile, Json::object());
  EXPECT_EQ(c().host_resources, Json::array());
  EXPECT_TRUE(c().host_town.empty());
  EXPECT_TRUE(c().host_wild.empty());
}

TEST_F(SessionStart, NoBackgroundChannelFailsTheStartAndLeavesNoSession) {
  rig.no_channel.insert(100);
  ctl.services = rig.services();
  EXPECT_EQ(ctl.start_session(autopilot::Mode::daily, true), false);
  EXPECT_EQ(c().host_state, autopilot::RunState::error);
  EXPECT_EQ(c().host_msg, "后台模式不可用：找不到模拟器实例");
  EXPECT_EQ(ctl.host_session(), nullptr);
}

// The bear settings fail: the hand-over throws after the session was
// stored. The error goes on to the caller, and the controller is given back
// with nothing booked: no line of its own, no retry, the next start runs.
TEST_F(SessionStart, AFailedHandOverReachesTheCallerAndGivesTheControllerBack) {
  ctl.services.bear_cfg = []() -> frontdesk::hosting::BearConfig { throw std::runtime_error("打熊配置坏了"); };
  const auto before = ctl.journal.log_lines().size();
  EXPECT_THROW(ctl.start_session(autopilot::Mode::bear, true), std::runtime_error);
  EXPECT_EQ(ctl.host_session(), nullptr);
  EXPECT_FALSE(ctl.host_session_running.load());
  EXPECT_EQ(c().host_state, autopilot::RunState::idle) << "the state came back by itself";
  const auto lines = ctl.journal.log_lines();
  ASSERT_EQ(lines.size(), before + 1) << "the start line alone";
  EXPECT_FALSE(has_line(lines, "无法启动"));
  EXPECT_FALSE(c()._retry_at.count("bear"));
  EXPECT_EQ(rig.session_count(), 1u);
  EXPECT_EQ(run("daily", ends(autopilot::RunState::done)), true);
}

// A mode without its engine fails the start with that error at the caller
// (the dispatch's loop, which writes it to the error log): the account is
// neither blocked nor held, and the next start runs.
TEST_F(SessionStart, AModeWithoutItsEngineFailsItsStartAtTheCaller) {
  ctl.services.make_miner = nullptr;
  EXPECT_THROW(ctl._start(autopilot::Mode::mining, true), std::runtime_error);
  EXPECT_FALSE(c()._account_blocked);
  EXPECT_EQ(c().host_state, autopilot::RunState::idle);
  EXPECT_FALSE(c()._retry_at.count("mining"));
  EXPECT_FALSE(has_line(ctl.journal.log_lines(), "无法启动"));
  EXPECT_EQ(run("daily", ends(autopilot::RunState::done)), true);
  // A refusal for another reason still reports false.
  ctl.services.ocr_ready = [] { return false; };
  EXPECT_FALSE(ctl._start(autopilot::Mode::daily, true));
}

TEST_F(SessionStart, DonateSkipsTheDailyListOnlyUntilItsDoneTime) {
  c()._daily_done_until = 50;
  c()._daily_checked_at = common::now();
  run("donate", ends(autopilot::RunState::done));
  run("daily", ends(autopilot::RunState::done));
  EXPECT_EQ(rig.sessions.at(0)->start.daily_skip_until, 50);
  EXPECT_EQ(rig.sessions.at(1)->start.daily_skip_until, common::now() + 120);
}

// A status scan or a daily read that is due (the later of the done time and
// 120 s after the last check has come) starts from the kept progress alone
// and no daily tasks; one not yet due, or a task run, keeps both.
TEST_F(SessionStart, ADueDailyReadKeepsOnlyTheKeptProgress) {
  const std::vector<std::string> kept = {
      "daily_badge",     "intel_badge",        "explore_badge",          "pet_deadline",
      "pet_probe_until", "pet_weak_until",     "snow_deadline",          "recruit_timers",
      "petskill",        "petskill_next",      "petskill_musk_active",   "stamina",
      "stamina_at",      "stamina_wait_until", "stamina_resume_target",  "march_queue",
      "march_queue_at",  "_empty_rechecks",    "_feast_sidebar_unlocked"};
  Json everything = Json{{"daily_points", 40}, {"claimable", true}};
  Json only_kept = Json::object();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    everything[kept[i]] = static_cast<int>(i);
    only_kept[kept[i]] = static_cast<int>(i);
  }
  struct Case {
    const char* what;
    std::string mode;
    double checked_ago;  // seconds since the last daily check
    double done_in;      // the daily list's done time, from now
    bool trims;
  };
  const std::vector<Case> cases = {
      {"daily, 119 s after the check", "daily", 119, -1e6, false},
      {"daily, 120 s after the check", "daily", 120, -1e6, true},
      {"daily, 121 s after the check", "daily", 121, -1e6, true},
      {"status scan, 119 s after the check", "all", 119, -1e6, false},
      {"status scan, 120 s after the check", "all", 120, -1e6, true},
      {"daily, done until a second from now", "daily", 1e6, 1, false},
      {"daily, done until now", "daily", 1e6, 0, true},
      {"a task run long after the check", "donate", 1e6, -1e6, false},
  };
  for (const auto& k : cases) {
    c().host_state = autopilot::RunState::idle;
    c()._daily_checked_at = common::now() - k.checked_ago;
    c()._daily_done_until = common::now() + k.done_in;
    c().host_daily_progress = everything;
    c().host_daily_tasks = {diurnal_board::DailyTaskItem{}};
    // The progress as the start left it, before the session reports.
    Json at_start;
    std::size_t tasks_at_start = 9;
    rig.scripts[k.mode] = [&](FakeSession& s) {
      std::lock_guard guard(ctl._state_guard());
      at_start = ctl.ctx().host_daily_progress;
      tasks_at_start = ctl.ctx().host_daily_tasks.size();
      s.report(autopilot::RunState::done, "完成");
    };
    ASSERT_EQ(ctl.start_session(autopilot::mode_named(k.mode), true), true) << k.what;
    ASSERT_TRUE(ctl.runner.join_session(5)) << k.what;
    EXPECT_EQ(at_start, k.trims ? only_kept : everything) << k.what;
    EXPECT_EQ(tasks_at_start, k.trims ? 0u : 1u) << k.what;
  }
}

TEST_F(SessionStart, SessionLinesKeepTheTitleOfTheirWindow) {
  run("daily", [](FakeSession& s) {
    s.log("读取中");
    s.report(autopilot::RunState::done, "完成");
  });
  // The page's buffer stamps each line with the window it came from.
  const auto lines = ctl.host_logs->snapshot(std::nullopt).second.value_or(std::vector<std::string>{});
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.size() >= std::string("[甲] 读取中").size() && l.ends_with("[甲] 读取中");
  }));
}

TEST_F(SessionStart, KickedReconnectIsAllowedOnlyAfterAForcedLogout) {
  run("daily", ends(autopilot::RunState::done));
  c()._pending_kicked_reconnect = true;
  c().host_state = autopilot::RunState::idle;
  run("daily", [](FakeSession& s) { s.report(autopilot::RunState::error, "x"); });
  EXPECT_FALSE(rig.sessions.at(0)->options.allow_kicked_reconnect);
  EXPECT_TRUE(rig.sessions.at(1)->options.allow_kicked_reconnect);
}

TEST_F(SessionStart, TheStatusScanAutoClaimsOnlyWithAGameAccountId) {
  run("all", ends(autopilot::RunState::done));
  const std::function<bool()> first = rig.sessions.at(0)->options.daily_auto_claim_test;
  ASSERT_TRUE(first);
  EXPECT_FALSE(first());
  EXPECT_TRUE(rig.sessions.at(0)->options.check_roles);
  // The scan asks once it has read the profile: an id learned from that
  // profile lets the account's very first scan claim.
  ctl.identities.set_entry_role(acc, std::nullopt, "G1");
  EXPECT_TRUE(first());
  run("all", ends(autopilot::RunState::done));
  EXPECT_TRUE(rig.sessions.at(1)->options.daily_auto_claim_test());
  rig.scripts["all"] = ends(autopilot::RunState::done);
  ctl.start_session(autopilot::Mode::all, false, true);
  ctl.runner.join_session(5);
  EXPECT_FALSE(rig.sessions.at(2)->options.daily_auto_claim_test());
  EXPECT_EQ(rig.sessions.at(2)->options.check_town_opportunities, false);
}

TEST_F(SessionStart, MarchQueueIsHandedOverOnlyAsTwoNumbersWithACapacity) {
  struct Case {
    Json queue;
    std::optional<int> capacity;
  };
  const std::vector<Case> cases = {{Json::array({3, 0}), std::nullopt},
                                   {Json(4), std::nullopt},
                                   {Json::array({1, 2, 3}), std::nullopt},
                                   {Json::array({2, 5}), 5}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    c().host_daily_progress = Json{{"march_queue", cases[i].queue}};
    c().host_state = autopilot::RunState::idle;
    run("daily", ends(autopilot::RunState::done));
    EXPECT_EQ(rig.sessions.at(i)->options.known_march_capacity, cases[i].capacity) << i;
  }
}

// The bear hunt says it marches with formation 1 when the main window has no
// bear settings; its preparation does not.
TEST_F(SessionStart, OnlyTheHuntSaysItFallsBackToTheFirstFormation) {
  ctl.services.bear_cfg = [] { return frontdesk::hosting::BearConfig{Json::object(), true}; };
  const std::string line = "打熊低保：主界面没有「打熊配置」，用编队1出征";
  auto said = [&] {
    const auto lines = ctl.journal.log_lines();
    return std::count(lines.begin(), lines.end(), line);
  };
  run("bear_prep", ends(autopilot::RunState::done));
  EXPECT_EQ(said(), 0);
  run("bear", ends(autopilot::RunState::done));
  EXPECT_EQ(said(), 1);
}

// The pages to rescan are taken by the next start of any mode; only a sidebar
// rescan is given them, with the town list it read last.
TEST_F(SessionStart, RecheckPagesGoToTheNextSidebarStartOnly) {
  const std::set<autopilot::PageTag> pages{autopilot::PageTag::number(3)};
  autopilot::QueueItem town;
  town.name = "联盟捐献";
  c().host_town = {town};
  ctl.intake._recheck_pages = pages;
  run("daily", ends(autopilot::RunState::done));
  EXPECT_FALSE(rig.sessions.at(0)->options.recheck_pages);
  EXPECT_FALSE(ctl.intake._recheck_pages);
  run("sidebar", ends(autopilot::RunState::done));
  EXPECT_FALSE(rig.sessions.at(1)->options.recheck_pages) << "the daily start took them";
  ctl.intake._recheck_pages = pages;
  run("sidebar", ends(autopilot::RunState::done));
  EXPECT_EQ(rig.sessions.at(2)->options.recheck_pages, pages);
  ASSERT_TRUE(rig.sessions.at(2)->options.known_town);
  ASSERT_EQ(rig.sessions.at(2)->options.known_town->size(), 1u);
  EXPECT_EQ(rig.sessions.at(2)->options.known_town->front().name, "联盟捐献");
  EXPECT_FALSE(ctl.intake._recheck_pages);
}

// What the rally runner records of the cleared beasts reaches the account's
// next beast run, and no other account's.
TEST_F(SessionStart, EachAccountsBeastRunsShareTheirClearedBeasts) {
  const Json cleared{{"30", 2}};
  run("beast", [cleared](FakeSession& s) {
    s.options.beast_cleared = cleared;
    s.report(autopilot::RunState::done, "完成");
  });
  run("beast", ends(autopilot::RunState::done));
  EXPECT_EQ(rig.sessions.at(1)->options.beast_cleared, std::optional<Json>(cleared));
  AccountEntry other{"乙", "窗口B", 200, "", "", ""};
  ctl.add_account(other);
  run("beast", ends(autopilot::RunState::done));
  EXPECT_EQ(rig.sessions.at(2)->options.beast_cleared, std::optional<Json>(Json::object()));
}

// The daily beast is told whose run it is, so an account's own beast profile
// applies: the window's title, its app and its role.
TEST_F(SessionStart, TheBeastRunIsGivenItsAccountsOwnProfile) {
  std::vector<Json> asked;
  ctl.services.beast_params = [&asked](const Json& account) {
    asked.push_back(account);
    return Json{{"minutes", 9}};
  };
  run("beast", ends(autopilot::RunState::done));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].value("title", std::string()), "窗口A");
  EXPECT_EQ(asked[0].value("hwnd", 0LL), 100);
  EXPECT_EQ(rig.sessions.at(0)->options.beast_params, std::optional<Json>(Json{{"minutes", 9}}));
}

// The donations left that the sidebar showed, town items then wild ones,
// reach the session as the count its donation chore reads.
TEST_F(SessionStart, TheSidebarsDonationsLeftReachTheSession) {
  autopilot::QueueItem donation;
  donation.group = "其他";
  donation.name = "联盟捐献";
  donation.status = "可捐献 15/20";
  c().host_town = {donation};
  run("donate", ends(autopilot::RunState::done));
  EXPECT_EQ(rig.sessions.at(0)->options.sidebar_donation, std::make_optional(std::make_pair(15LL, 20LL)));
  c().host_town.clear();
  run("donate", ends(autopilot::RunState::done));
  EXPECT_FALSE(rig.sessions.at(1)->options.sidebar_donation);
}

// The mining run's launch test reads whether hosting is on under the state
// lock: while another thread holds it, the test waits.
TEST_F(SessionStart, TheMiningLaunchTestReadsHostingUnderTheStateLock) {
  struct Kept : frontdesk::hosting::HostingMiner {
    void step(bool) override {}
  };
  ctl.services.make_miner = [](const AccountEntry&, HostedSession&, const autopilot::LogFn&) {
    auto m = std::make_shared<Kept>();
    m->params = Json::object();
    return m;
  };
  run("mining", ends(autopilot::RunState::done));
  auto allowed = rig.sessions.at(0)->mining_allowed;
  ASSERT_TRUE(allowed);
  EXPECT_TRUE(allowed());
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    std::lock_guard guard(ctl.controller.kernel().lock());
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  auto asked = std::async(std::launch::async, allowed);
  EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  holder.join();
  EXPECT_TRUE(asked.get());
}

// A session that ended confirmed on the home screen hands its home time and
// lines to the next session of its window.
TEST_F(SessionStart, TheHomeScreenASessionEndedOnReachesTheNextSessionOfItsWindow) {
  const double confirmed = common::monotonic() + 1;
  run("daily", [confirmed](FakeSession& s) {
    s.ch = std::make_shared<humanize::HumanChannel>(std::make_shared<testkit::ScriptedChannel>(100),
                                                    [](double) { return true; });
    s.options._home_at = confirmed;
    s.options._home_lines = common::OcrLines{{"城镇", 0.5, 0.25}, {"联盟", 0.75, 0.9}};
    s.report(autopilot::RunState::done, "完成");
  });
  run("daily", ends(autopilot::RunState::done));
  const auto& next = rig.sessions.at(1)->options;
  ASSERT_TRUE(next._home_at.has_value());
  EXPECT_EQ(*next._home_at, confirmed);
  EXPECT_EQ(next._home_lines,
            std::optional<common::OcrLines>(common::OcrLines{{"城镇", 0.5, 0.25}, {"联盟", 0.75, 0.9}}));
}

// The account's gathering worker is made on its first mining start and used
// again; each start tells it the march capacity known then.
TEST_F(SessionStart, TheSecondMiningStartReusesTheWorkerAndRefreshesItsCapacity) {
  struct Kept : frontdesk::hosting::HostingMiner {
    void step(bool) override {}
  };
  int made = 0;
  std::shared_ptr<Kept> miner;
  ctl.services.make_miner = [&](const AccountEntry&, HostedSession&, const autopilot::LogFn&) {
    ++made;
    miner = std::make_shared<Kept>();
    miner->next_check = common::now() + 600;
    miner->params = Json::object();
    return miner;
  };
  c().host_daily_progress = Json{{"march_queue", Json::array({1, 4})}};
  run("mining", ends(autopilot::RunState::done));
  ASSERT_TRUE(miner);
  EXPECT_EQ(miner->known_capacity, std::optional<int>(4));
  c().host_daily_progress = Json{{"march_queue", Json::array({2, 5})}};
  run("mining", ends(autopilot::RunState::done));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(rig.sessions.at(1)->mining_worker, miner);
  EXPECT_EQ(miner->known_capacity, std::optional<int>(5));
}

// The program's gathering worker: its engine presses keys by hardware scan
// code and reads its pictures from "mining" in the program's assets.
TEST_F(SessionStart, TheProgramsMiningWorkerTakesTheHardwareKeysAndTheMiningPictures) {
  ctl.services.make_miner = frontdesk::hosting::program_services().make_miner;
  run("mining", ends(autopilot::RunState::done));
  const auto miner = std::static_pointer_cast<frontdesk::hosting::HostingMiner>(c()._hosting_miner);
  ASSERT_TRUE(miner);
  EXPECT_EQ(frontdesk::hosting::hosting_miner_engine(*miner), nullptr) << "built at its first round";
  miner->alive_fn = [] { return false; };
  miner->step(false);
  const mining::MiningWorker* engine = frontdesk::hosting::hosting_miner_engine(*miner);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->asset_dir(), frontdesk::resource_path("assets") / "mining");
  ASSERT_TRUE(engine->key_fn());
  os_bridge::ScopedSimDesktop desk;
  engine->key_fn()("a");
  const auto sent = desk->sent_inputs();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].ii.ki.wScan, 30);
}

}  // namespace
}  // namespace fdtest

namespace fdtest {
namespace {

// One app of a multi-app emulator: its session is told to close the window's other saved apps.
TEST(AppStart, ASessionOfOneAppOfSeveralClosesTheOtherSavedApps) {
  HostingRig rig;
  TestController ctl;
  ctl.services = rig.services();
  ctl.presets = std::make_shared<frontdesk::hosting::SharedPresets>();
  ctl.presets->hosting_apps = Json::parse(R"({"窗口A":{"apps":[
      {"package":"com.a","label":"A","selected":true},{"package":"com.b","label":"B","selected":true},
      {"package":"com.c","label":"C","selected":true}]}})");
  AccountEntry b{"乙", "窗口A", 100, "", "com.b", "com.b"};
  ctl.add_account(b);
  ctl.set_enabled(true);
  rig.scripts["daily"] = ends(autopilot::RunState::done);
  ctl.start_session(autopilot::Mode::daily, true);
  ASSERT_TRUE(ctl.runner.join_session(5));
  ASSERT_EQ(rig.sessions.size(), 1u);
  EXPECT_EQ(rig.sessions[0]->options.close_packages, (std::vector<std::string>{"com.a", "com.c"}));
  EXPECT_EQ(rig.sessions[0]->options.expect_package, std::optional<std::string>("com.b"));
  EXPECT_TRUE(ctl.runner.stop_and_join(5));
}

// Failure counts follow the context key, not the window title.
TEST(AppStart, AFailedTaskIsCountedUnderTheAccountsContextKey) {
  HostingRig rig;
  TestController ctl;
  ctl.services = rig.services();
  AccountEntry r{"甲", "窗口A", 100, "甲#1001", "", ""};
  ctl.add_account(r);
  ctl.set_enabled(true);
  rig.scripts["lab"] = ends(autopilot::RunState::error);
  ctl.start_session(autopilot::Mode::lab, true);
  ASSERT_TRUE(ctl.runner.join_session(5));
  ASSERT_EQ(ctl.result_keys.size(), 1u);
  EXPECT_EQ(ctl.result_keys[0], frontdesk::hosting::account_ckey(r));
  EXPECT_TRUE(ctl.runner.stop_and_join(5));
}

// The account scan's session: a hosting session of the window in the "roles"
// mode, told which app to expect, and stoppable before it runs.
TEST(RolesScan, TheScanRunsARolesSessionOnItsChannelAndKeepsItsRoles) {
  HostingRig rig;
  TestController ctl;
  ctl.services = rig.services();
  rig.scripts["roles"] = [](FakeSession& s) {
    autopilot::RoleRecord r;
    r.name = "北境之王";
    s.result.roles_result = {r};
  };
  auto channel = std::make_shared<testkit::ScriptedChannel>(100);
  auto scan = ctl.scan._roles_session(100, channel);
  std::vector<std::string> states;
  scan->set_on_state(
      [&](autopilot::RunState st, const std::string&) { states.emplace_back(autopilot::run_state_name(st)); });
  scan->set_app("com.b", {"com.a"});
  scan->run_roles();
  ASSERT_EQ(rig.sessions.size(), 1u);
  EXPECT_EQ(rig.sessions[0]->ran_mode, "roles");
  EXPECT_EQ(rig.sessions[0]->start.channel, channel);
  EXPECT_EQ(rig.sessions[0]->options.expect_package, std::optional<std::string>("com.b"));
  EXPECT_EQ(rig.sessions[0]->options.close_packages, (std::vector<std::string>{"com.a"}));
  ASSERT_EQ(scan->roles_result().size(), 1u);
  EXPECT_EQ(scan->roles_result()[0].name, std::optional<std::string>("北境之王"));
  EXPECT_FALSE(scan->cancelled());
  // A stop before the session exists still stops it.
  auto early = ctl.scan._roles_session(100, channel);
  early->stop();
  early->run_roles();
  EXPECT_TRUE(rig.sessions.back()->cancelled());
  EXPECT_TRUE(early->cancelled());
}

}  // namespace
}  // namespace fdtest
