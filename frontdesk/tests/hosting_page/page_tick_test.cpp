#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <functional>
#include <future>

#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "hosting_page/account_table.h"
#include "hosting_page/hosting_window.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "tests/hosting/scan_fakes.h"
#include "tests/hosting/session_fixture.h"
#include "ui_kit/status_strip.h"

namespace fdtest {
namespace {

using frontdesk::hosting::HostingWindow;

class PageTick : public ::testing::Test {
 protected:
  HostingRig rig;
  std::shared_ptr<TestController> ctl = std::make_shared<TestController>();
  std::unique_ptr<HostingWindow> win;
  std::vector<std::shared_ptr<TestController>> made;
  bool awake_fails = false;

  void SetUp() override {
    qt_app();
    ctl->services = rig.services();
    ctl->pool.make_engine = [this](frontdesk::hosting::HostingServices s,
                                   std::shared_ptr<rota_engine::HostingLogs> logs) {
      auto e = std::make_shared<TestController>();
      e->services = std::move(s);
      e->host_logs = std::move(logs);
      made.push_back(e);
      return TestController::shared(e);
    };
    rig.scripts["all"] = [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); };
    win = std::make_unique<HostingWindow>(ctl->shared_coordinator());
    win->show_initial_mode();
    win->resize(240, 160);
  }
  void TearDown() override {
    ctl->_stop();
    for (auto& e : made) EXPECT_TRUE(e->runner.stop_and_join(5));
    EXPECT_TRUE(ctl->runner.stop_and_join(5));
  }
  struct Buttons {
    std::string master;
    bool master_on, stop_on, pause_on, refresh_on;
    std::string pause;
    bool operator==(const Buttons&) const = default;
  };
  void read_past_the_end(const std::function<void()>& end, bool reopen, const char* picture);
  // Every line of an account's row, cell by cell; none for a row not shown.
  std::vector<std::string> row_lines(const std::string& key) {
    auto& rows = win->account_view().rows;
    auto it = rows.find(key);
    if (it == rows.end()) return {};
    std::vector<std::string> all;
    for (auto* c : it->second.cells)
      for (const auto& l : c->lines()) all.push_back(l);
    return all;
  }
  // An account's state cell, its colour and its row's button.
  std::vector<std::string> state_cell(const std::string& key) {
    auto& rows = win->account_view().rows;
    auto it = rows.find(key);
    if (it == rows.end()) return {};
    const auto* cell = it->second.cells.at(2);
    return {cell->lines().at(0), cell->lines().at(1),
            frontdesk::look::option(cell->line(0), "text_color").toStdString(),
            it->second.pause_btn->text().toStdString()};
  }
  Buttons buttons() {
    return {win->btn_master()->text().toStdString(),
            win->btn_master()->isEnabled(),
            win->btn_stop()->isEnabled(),
            win->btn_pause()->isEnabled(),
            win->btn_refresh()->isEnabled(),
            win->btn_pause()->text().toStdString()};
  }
};

// The page's paint loop and the coordinator's housekeeping each on a timer of
// its own; a pass out of turn leaves one of each.
TEST_F(PageTick, IdleButtonsAndTwoLoopsThatReArm) {
  win->_tick();
  EXPECT_EQ(buttons(), (Buttons{"开始托管", true, false, false, true, "暂停"}));
  EXPECT_EQ(rig.scheduler->pending_delays(), (std::vector<long long>{400, 400}));
  EXPECT_TRUE(win->coordinator().housekeeping_armed());
  EXPECT_TRUE(win->coordinator().paint_armed());
  rig.scheduler->advance(400);
  EXPECT_EQ(rig.scheduler->pending(), 2u);
  const std::uint64_t revision = win->coordinator().page_view()->revision;
  ctl->_page_changed();
  win->coordinator()._housekeeping();
  EXPECT_EQ(rig.scheduler->pending(), 2u);
  EXPECT_GT(win->coordinator().page_view()->revision, revision);
  QImage shot = win->grab().toImage();
  shot.save("page_tick_idle.png");
}

TEST_F(PageTick, APreflightShowsCheckingAndEnablesOnlyStop) {
  // The probe's result waits in the posted jobs, so the page still checks.
  ASSERT_TRUE(ctl->pool.start_preflight({}));
  ctl->pool.join_preflight();
  win->_tick();
  EXPECT_EQ(buttons(), (Buttons{"检查中…", false, true, false, false, "暂停"}));
}

// The press that starts the window check shows it at once, before any pass;
// a press while the check runs repaints nothing.
TEST_F(PageTick, PressingTheSwitchShowsCheckingAtOnce) {
  ctl->accounts().push_back(AccountEntry{"A", "窗口A", 100, "", "", ""});
  ctl->window_exists = [] { return true; };
  win->_tick();
  win->btn_master()->click();
  ctl->pool.join_preflight();
  ASSERT_TRUE(ctl->pool.preflight_busy());
  EXPECT_EQ(win->btn_master()->text().toStdString(), "检查中…");
  EXPECT_FALSE(win->btn_master()->isEnabled());
  win->btn_master()->setEnabled(true);
  win->btn_master()->setText("开始托管");
  win->btn_master()->click();
  EXPECT_EQ(win->btn_master()->text().toStdString(), "开始托管") << "a second press ends at the busy test";
  rig.run_jobs();
  EXPECT_FALSE(ctl->pool.preflight_busy());
}

// An account scan runs as the page's session: while it runs the page is
// busy, and 停止 stops the scan as it stops any running session.
TEST_F(PageTick, AnAccountScanKeepsThePageBusyAndStopEndsIt) {
  win->_tick();
  Buttons during;
  std::size_t lines_before = 0;
  auto book = std::make_shared<SessionBook>();
  book->scripts = {{{},
                    {},
                    [&] {
                      win->coordinator()._housekeeping();
                      win->_tick();
                      during = buttons();
                      win->resize(1280, 780);
                      win->grab().save(QString::fromStdString(testkit::picture_file("page_during_a_scan.png")));
                      lines_before = ctl->journal.log_lines().size();
                      win->btn_stop()->click();
                    }},
                   {}};
  auto ch = std::make_shared<FakeChannel>();
  const auto results = ctl->scan._scan_emulator_apps(
      7, "MuMu-7", {{"com.a", "国际服", true}, {"com.b", "国服", true}}, {}, nullptr, {}, {},
      [ch](long long, auto) { return ch; }, book->factory());
  EXPECT_EQ(during, (Buttons{"开始托管", false, true, false, false, "暂停"}));
  ASSERT_EQ(book->made.size(), 1u) << "the stopped scan goes no further";
  EXPECT_TRUE(book->made[0]->cancelled());
  EXPECT_TRUE(results.empty());
  const auto lines = ctl->journal.log_lines();
  ASSERT_EQ(lines.size(), lines_before + 1);
  EXPECT_NE(lines.back().find("已关闭托管总开关，请求停止当前操作"), std::string::npos) << lines.back();
  // After the scan the page is idle again.
  win->coordinator()._housekeeping();
  win->_tick();
  EXPECT_EQ(buttons(), (Buttons{"开始托管", true, false, false, true, "暂停"}));
}

// Pausing the active account's row stops its scan; until the scan's app
// ends the row says it is stopping, and then that the account rests.
TEST_F(PageTick, APausedRowWaitsForItsStoppedScanThenRests) {
  const AccountEntry a{"甲", "MuMu-7", 7, "", "", ""};
  const std::string key = frontdesk::hosting::account_ckey(a);
  ctl->add_account(a);
  win->resize(1280, 780);
  win->_tick();
  std::vector<std::string> during;
  auto book = std::make_shared<SessionBook>();
  book->scripts = {{{},
                    {},
                    [&] {
                      win->account_view().rows.at(key).pause_btn->click();
                      win->coordinator()._housekeeping();
                      win->_tick();
                      during = state_cell(key);
                      win->grab().save(QString::fromStdString(testkit::picture_file("page_row_stopping_a_scan.png")));
                    }},
                   {}};
  auto ch = std::make_shared<FakeChannel>();
  ctl->scan._scan_emulator_apps(
      7, "MuMu-7", {{"com.a", "国际服", true}, {"com.b", "国服", true}}, {}, nullptr, {}, {},
      [ch](long long, auto) { return ch; }, book->factory());
  ASSERT_EQ(book->made.size(), 1u);
  EXPECT_TRUE(book->made[0]->cancelled());
  EXPECT_EQ(during, (std::vector<std::string>{"正在停止…", "等待当前输入结束", frontdesk::look::P().TXT_WARN, "继续"}));
  win->coordinator()._housekeeping();
  win->_tick();
  EXPECT_EQ(state_cell(key), (std::vector<std::string>{"已暂停", "不执行操作", frontdesk::look::P().TXT_WARN, "继续"}));
}

// The same for a hosting session: stopping while its input ends, then
// paused; another account's paused row never reads as stopping.
TEST_F(PageTick, APausedRowWaitsForItsStoppedSessionThenRests) {
  const AccountEntry a{"A", "窗口A", 100, "", "", ""};
  const AccountEntry b{"B", "窗口B", 200, "", "", ""};
  const std::string key_a = frontdesk::hosting::account_ckey(a);
  const std::string key_b = frontdesk::hosting::account_ckey(b);
  ctl->add_account(b);
  ctl->add_account(a);
  auto entered = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> go = release->get_future().share();
  std::future<void> running = entered->get_future();
  rig.scripts["all"] = [entered, go](FakeSession& s) {
    entered->set_value();
    go.wait();
    s.report(autopilot::RunState::idle, "已停止");
  };
  win->resize(1280, 780);
  win->_tick();
  ASSERT_EQ(ctl->start_session(autopilot::Mode::all, true), std::optional<bool>(true));
  running.wait();
  win->account_view().rows.at(key_b).pause_btn->click();
  win->coordinator()._housekeeping();
  win->_tick();
  EXPECT_FALSE(rig.sessions.at(0)->cancelled()) << "another row's pause leaves the session running";
  EXPECT_EQ(state_cell(key_b).at(0), "已暂停");
  win->account_view().rows.at(key_a).pause_btn->click();
  win->coordinator()._housekeeping();
  win->_tick();
  EXPECT_TRUE(rig.sessions.at(0)->cancelled());
  EXPECT_EQ(state_cell(key_a),
            (std::vector<std::string>{"正在停止…", "等待当前输入结束", frontdesk::look::P().TXT_WARN, "继续"}));
  EXPECT_EQ(state_cell(key_b),
            (std::vector<std::string>{"已暂停", "不执行操作", frontdesk::look::P().TXT_WARN, "继续"}));
  win->grab().save(QString::fromStdString(testkit::picture_file("page_row_stopping_a_session.png")));
  release->set_value();
  ASSERT_TRUE(ctl->runner.join_session(5));
  rig.run_jobs();
  win->coordinator()._housekeeping();
  win->_tick();
  EXPECT_EQ(state_cell(key_a),
            (std::vector<std::string>{"已暂停", "不执行操作", frontdesk::look::P().TXT_WARN, "继续"}));
}

TEST_F(PageTick, LiveEnginesShowHostingAndThePageDoesNotDispatch) {
  ctl->accounts().push_back(AccountEntry{"A", "窗口A", 100, "", "", ""});
  ctl->pool._start_concurrent();
  win->_tick();
  EXPECT_EQ(buttons(), (Buttons{"托管中", false, true, true, false, "暂停"}));
  ctl->pause.host_paused = true;
  win->_tick();
  EXPECT_EQ(win->btn_pause()->text().toStdString(), "暂停") << "the page draws what the controller published";
  rig.scheduler->advance(400);
  EXPECT_EQ(win->btn_pause()->text().toStdString(), "继续");
  EXPECT_EQ(win->btn_master()->text().toStdString(), "托管中") << "paused hosting is still on";
}

// A queue list's signature: each item's group, name and status, in order.
TEST_F(PageTick, AQueueSignatureListsEachItemsThreeTexts) {
  autopilot::QueueItem a;
  a.group = "城镇";
  a.name = "盾兵";
  a.status = "训练中";
  autopilot::QueueItem b;
  b.name = "联盟捐献";
  EXPECT_TRUE(HostingWindow::_queue_sig({}).empty());
  EXPECT_EQ(HostingWindow::_queue_sig({a, b}), (std::vector<std::tuple<std::string, std::string, std::string>>{
                                                   {"城镇", "盾兵", "训练中"}, {"", "联盟捐献", ""}}));
}

TEST_F(PageTick, APassThatThrowsIsLoggedAndTheLoopGoesOn) {
  ctl->on_role_changes = [] { throw std::runtime_error("boom"); };
  win->_tick();
  EXPECT_EQ(rig.errors.size(), 1u);
  EXPECT_EQ(rig.scheduler->pending(), 2u);
  rig.scheduler->advance(400);
  EXPECT_EQ(rig.errors.size(), 2u);
  EXPECT_EQ(rig.scheduler->pending(), 2u);
}

TEST_F(PageTick, AHiddenPageRunsNoPassAndReopeningStartsOneLoop) {
  win->_tick();
  win->_on_user_close();
  EXPECT_TRUE(win->coordinator().hidden);
  EXPECT_FALSE(win->coordinator().paint_armed());
  EXPECT_FALSE(win->coordinator().housekeeping_armed());
  rig.scheduler->advance(400);
  EXPECT_EQ(rig.scheduler->pending(), 0u);
  win->_reopen();
  win->_reopen();
  EXPECT_EQ(rig.scheduler->pending(), 2u);
  win->hide();
}

// A page hidden while it shows work has its activity bar stopped and emptied:
// no pass repaints it until it is opened again.
TEST_F(PageTick, HidingStopsTheStripsActivityBar) {
  win->_tick();
  ui_kit::StatusStrip* strip = win->status_strip();
  ASSERT_NE(strip, nullptr);
  strip->update({}, true);
  strip->activity()->step();
  ASSERT_TRUE(strip->activity()->running());
  win->_on_user_close();
  EXPECT_FALSE(strip->activity_on());
  EXPECT_FALSE(strip->activity()->running());
  EXPECT_EQ(strip->activity()->value(), 0.0);
}

// The window's own close (title bar, Alt+F4, QWidget::close) reaches the
// close handler: the event is refused so the window stays for its next
// opening, it hides, and hosting stops.
TEST_F(PageTick, ClosingTheWindowGoesThroughItsCloseHandler) {
  ctl->accounts() = {AccountEntry{"A", "窗口A", 100, "", "", ""}};
  ctl->pool._start_concurrent();
  win->show();
  win->_tick();
  ASSERT_EQ(ctl->_live_engines().size(), 1u);
  EXPECT_FALSE(win->close()) << "the close event is refused: the window is kept";
  EXPECT_FALSE(win->isVisible());
  EXPECT_TRUE(win->coordinator().hidden);
  EXPECT_TRUE(ctl->_live_engines().empty()) << "closing stops hosting";
  EXPECT_FALSE(win->coordinator().paint_armed()) << "a hidden page runs no pass";
}

TEST_F(PageTick, FinishedEnginesAreClosedInOnePassAndIdleIsReportedOnce) {
  ctl->accounts() = {AccountEntry{"A", "窗口A", 100, "", "", ""}, AccountEntry{"B", "窗口B", 200, "", "", ""}};
  ctl->pool._start_concurrent();
  rig.scheduler->advance(500);  // only the first is kicked
  ctl->pool._engines.front()->_stop();
  for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
  win->_tick();
  EXPECT_EQ(ctl->pool._engines.size(), 2u);  // the second never started
  ctl->_stop();
  for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
  ctl->states.clear();
  win->coordinator()._housekeeping();
  win->coordinator()._housekeeping();
  win->_tick();
  EXPECT_TRUE(ctl->pool._engines.empty());
  EXPECT_EQ(std::count(ctl->states.begin(), ctl->states.end(), "idle|托管已停止，已保留子功能选择"), 1);
  EXPECT_EQ(buttons().master, "开始托管");
}

// An engine whose close fails ends the pass there: the error is written
// down, no idle is reported in that pass, the loop goes on, and the next
// pass closes what is left and reports idle once.
TEST_F(PageTick, AnEngineWhoseCloseFailsEndsThePassBeforeTheIdleReport) {
  ctl->accounts() = {AccountEntry{"A", "窗口A", 100, "", "", ""}, AccountEntry{"B", "窗口B", 200, "", "", ""}};
  ctl->pool._start_concurrent();
  rig.scheduler->advance(3000);
  ctl->_stop();
  for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
  ASSERT_EQ(made.size(), 2u);
  made[1]->controller.seams.on_state = [](autopilot::RunState, std::string_view) {
    throw std::runtime_error("关不上");
  };
  ctl->states.clear();
  rig.errors.clear();
  win->coordinator()._housekeeping();
  EXPECT_EQ(rig.errors, std::vector<std::string>{"托管页面刷新"});
  EXPECT_TRUE(ctl->states.empty()) << "no idle in the failing pass";
  EXPECT_FALSE(ctl->pool._engines.empty());
  EXPECT_TRUE(win->coordinator().housekeeping_armed());
  made[1]->controller.seams.on_state = {};
  win->coordinator()._housekeeping();
  EXPECT_TRUE(ctl->pool._engines.empty());
  EXPECT_EQ(ctl->states, std::vector<std::string>{"idle|托管已停止，已保留子功能选择"});
}

// A view that cannot be built ends the pass before the dispatch: the error
// is written down, nothing starts, and the next pass dispatches.
TEST_F(PageTick, AViewThatCannotBeBuiltEndsThePassBeforeTheDispatch) {
  ctl->add_account(AccountEntry{"A", "窗口A", 100, "", "", ""});
  ctl->set_enabled(true);
  // The detail panel of the account shown reads the bear squads.
  win->coordinator().bear_groups_defined = []() -> bool { throw std::runtime_error("画不出"); };
  rig.errors.clear();
  win->coordinator()._housekeeping();
  EXPECT_EQ(rig.errors, std::vector<std::string>{"托管页面刷新"});
  EXPECT_EQ(rig.session_count(), 0u);
  EXPECT_TRUE(win->coordinator().housekeeping_armed());
  win->coordinator().bear_groups_defined = [] { return true; };
  win->coordinator()._housekeeping();
  EXPECT_EQ(rig.session_count(), 1u);
  ASSERT_TRUE(ctl->runner.join_session(5));
  ctl->set_enabled(false);
}

// Hosting off while a session still ends counts as busy: 停止 stays on,
// 刷新状态 and 开始托管 off. The page dispatches only when hosting is on,
// nothing runs and hosting is not paused.
TEST_F(PageTick, ASessionStillEndingKeepsThePageBusyAndOnlyAnIdleUnpausedPageDispatches) {
  ctl->add_account(AccountEntry{"A", "窗口A", 100, "", "", ""});
  auto entered = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> go = release->get_future().share();
  std::future<void> running = entered->get_future();
  auto first = std::make_shared<std::atomic<bool>>(true);
  rig.scripts["all"] = [entered, go, first](FakeSession& s) {
    if (first->exchange(false)) {
      entered->set_value();
      go.wait();
    }
    s.report(autopilot::RunState::done, "完成");
  };
  ASSERT_EQ(ctl->start_session(autopilot::Mode::all, true), std::optional<bool>(true));
  running.wait();
  win->coordinator()._housekeeping();
  win->_tick();
  EXPECT_EQ(buttons(), (Buttons{"开始托管", false, true, false, false, "暂停"}));
  ctl->set_enabled(true);
  win->coordinator()._housekeeping();
  EXPECT_EQ(rig.session_count(), 1u) << "busy: nothing starts";
  EXPECT_FALSE(ctl->ctx()._account_blocked) << "no dispatch took the running account for a broken one";
  release->set_value();
  ASSERT_TRUE(ctl->runner.join_session(5));
  ctl->ctx()._needs_scan = true;
  ctl->pause.host_paused = true;
  win->coordinator()._housekeeping();
  EXPECT_EQ(rig.session_count(), 1u) << "paused: nothing starts";
  ctl->pause.host_paused = false;
  win->coordinator()._housekeeping();
  EXPECT_EQ(rig.session_count(), 2u);
  ASSERT_TRUE(ctl->runner.join_session(5));
  ctl->set_enabled(false);
}

// Hiding the window hands a running session to the main window's closing
// sessions and asks it to stop; it leaves them when its run has ended.
TEST_F(PageTick, HidingHandsTheRunningSessionToTheClosingSessionsUntilItEnds) {
  ctl->add_account(AccountEntry{"A", "窗口A", 100, "", "", ""});
  auto entered = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> go = release->get_future().share();
  std::future<void> running = entered->get_future();
  rig.scripts["all"] = [entered, go](FakeSession& s) {
    entered->set_value();
    go.wait();
    s.report(autopilot::RunState::idle, "已停止");
  };
  ASSERT_EQ(ctl->start_session(autopilot::Mode::all, true), std::optional<bool>(true));
  running.wait();
  win->_on_user_close();
  EXPECT_EQ(ctl->services.closing->size(), 1u);
  EXPECT_TRUE(rig.sessions.at(0)->cancelled());
  release->set_value();
  ASSERT_TRUE(ctl->runner.join_session(5));
  EXPECT_EQ(ctl->services.closing->size(), 0u);
}

// What a stop says in the log the page and its engines share. The window's
// close stops hosting, which stops each engine, and then closes the engines,
// each stopping once more: a session still running there is asked twice and
// each time it is said. 停止托管 asks once. The page speaks of the switch
// only when it ran nothing itself.
TEST_F(PageTick, ClosingTheWindowAsksARunningEngineSessionToStopOnceMoreThanTheStopButton) {
  ctl->add_account(AccountEntry{"A", "窗口A", 100, "", "", ""});
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> go = release->get_future().share();
  std::atomic<int> entered{0};
  rig.scripts["all"] = [&entered, &go](FakeSession& s) {
    ++entered;
    go.wait();
    s.report(autopilot::RunState::idle, "已停止");
  };
  const auto said = [this](const std::string& line) {
    const auto lines = ctl->host_logs->snapshot(std::nullopt).second.value_or(std::vector<std::string>{});
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(line); });
  };
  const auto pass = [this] {
    rig.scheduler->advance(400);
    rig.run_jobs();
  };
  struct Case {
    const char* how;
    bool engine;  // the session runs in an engine, else on the page itself
    std::function<void()> stop;
    int asked, switched_off;
  };
  const std::vector<Case> cases = {
      {"close box", true, [this] { EXPECT_FALSE(win->close()); }, 2, 1},
      {"停止托管", true, [this] { win->btn_stop()->click(); }, 1, 1},
      {"close box, the page's own session", false, [this] { EXPECT_FALSE(win->close()); }, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    release = std::make_shared<std::promise<void>>();
    go = release->get_future().share();
    entered = 0;
    win->_reopen();
    win->show();
    if (k.engine) {
      win->_tick();
      win->btn_master()->click();
      rig.run_jobs();
      for (int i = 0; i < 60 && entered == 0; ++i) pass();
    } else {
      ASSERT_EQ(ctl->start_session(autopilot::Mode::all, true), std::optional<bool>(true));
    }
    ASSERT_TRUE(testkit::wait_until([&] { return entered == 1; }));
    win->coordinator()._housekeeping();
    win->_tick();
    const int asked = said("已关闭托管总开关，请求停止当前操作");
    const int switched_off = said("托管总开关关闭，已保留子功能选择");
    k.stop();
    EXPECT_EQ(said("已关闭托管总开关，请求停止当前操作") - asked, k.asked);
    EXPECT_EQ(said("托管总开关关闭，已保留子功能选择") - switched_off, k.switched_off);
    release->set_value();
    for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
    ASSERT_TRUE(ctl->runner.join_session(5));
    pass();
    ASSERT_TRUE(ctl->_live_engines().empty());
  }
}

TEST_F(PageTick, SwitchingATaskOnWakesItAndSwitchingOffStopsItsSession) {
  ctl->add_account(AccountEntry{"A", "窗口A", 100, "", "", ""});
  ctl->ctx()._last_run["scan"] = 5;
  ctl->ctx()._retry_at["sidebar"] = 9e9;
  ctl->switches()["intel"] = false;
  win->_toggle_switch("intel", true);
  EXPECT_TRUE(ctl->switches().at("intel"));
  EXPECT_EQ(ctl->ctx()._last_run.count("scan"), 0u);
  EXPECT_EQ(ctl->ctx()._retry_at.count("sidebar"), 0u);
  EXPECT_TRUE(std::find(ctl->journal.log_lines().begin(), ctl->journal.log_lines().end(),
                        "托管子功能「自动情报」已选择") != ctl->journal.log_lines().end());
}

// A switch that tells its note says it on every tick, an empty one too
// (the bear hunt's with no settings form to read).
TEST_F(PageTick, ASwitchThatTellsItsNoteSaysItAlsoWhenEmpty) {
  ctl->switches()["bear"] = false;
  win->_toggle_switch("bear", true);
  const auto& lines = ctl->journal.log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "打熊低保："), lines.end());
}

// Ticking some switches says what they will do; auto-join holding all six
// queues also warns. Clearing says only that it was cleared.
TEST_F(PageTick, TickingASwitchSaysItsLineAndSixAutoJoinQueuesWarn) {
  struct Case {
    std::string key;
    int queues;
    bool on;
    std::string extra;  // empty: none
    bool warned;
  };
  const std::vector<Case> cases = {
      {"autojoin", 6, true, "自动加入集结：", true},
      {"autojoin", 0, true, "自动加入集结：", false},
      {"autojoin", 6, false, "", false},
      {"arena", 1, true, "竞技场：自动完成每日免费竞技场挑战", false},
      {"arena", 1, false, "", false},
  };
  for (const Case& k : cases) {
    rig.warnings.clear();
    ctl->controller.kernel().options.autojoin_queues = k.queues;
    ctl->switches()[k.key] = !k.on;
    const auto before = ctl->journal.log_lines().size();
    win->_toggle_switch(k.key, k.on);
    const auto lines = ctl->journal.log_lines();
    const std::vector<std::string> said(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    ASSERT_FALSE(said.empty()) << k.key;
    EXPECT_NE(said.front().find(k.on ? "」已选择" : "」已取消选择"), std::string::npos) << said.front();
    if (k.extra.empty()) {
      EXPECT_EQ(said.size(), 1u) << k.key << " " << k.on;
    } else {
      ASSERT_EQ(said.size(), 2u) << k.key;
      EXPECT_EQ(said[1].rfind(k.extra, 0), 0u) << said[1];
    }
    EXPECT_EQ(rig.warnings.size(), k.warned ? 1u : 0u) << k.key << " " << k.queues;
    if (k.warned) {
      EXPECT_EQ(rig.warnings.front(), "当前自动加入设置为 6 队：开启期间可用队列为 0，将不会执行自动挖矿与每日巨兽。");
    }
  }
}

TEST_F(PageTick, TurningIntelClaimOnReopensTheSlot) {
  ctl->add_account(AccountEntry{"A", "窗口A", 100, "", "", ""});
  ctl->host_intel_auto_claim = false;
  ctl->ctx().completed["intel"] = rota_engine::SlotKey{2026, 1, 0};
  ctl->ctx()._retry_at["intel"] = 9e9;
  ctl->_set_intel_auto_claim(true);
  EXPECT_FALSE(ctl->ctx().completed_in("intel"));
  EXPECT_EQ(ctl->ctx()._retry_at.count("intel"), 0u);
  ctl->ctx().completed["intel"] = rota_engine::SlotKey{2026, 1, 0};
  ctl->_set_intel_auto_claim(true);  // already on: nothing reopened
  EXPECT_TRUE(ctl->ctx().completed_in("intel"));
}

// 停止托管 on the page's own button: each row keeps the day's points it
// read, and its state cell's second line still says the account's next
// item, as the engine's last snapshot (or, for the page's own account, the
// page's) names it.
TEST_F(PageTick, AfterStopEachRowKeepsItsPointsAndItsNextItem) {
  ctl->add_account(AccountEntry{"B", "窗口B", 200, "", "", ""});
  ctl->add_account(AccountEntry{"A", "窗口A", 100, "", "", ""});
  ctl->next_text = "08:02 情报刷新";
  rig.scripts["all"] = [](FakeSession& s) {
    s.start.callbacks.on_progress(Json{{"current", 40}});
    s.report(autopilot::RunState::done, "扫描完成");
  };
  win->resize(1280, 780);
  win->show();
  win->_tick();
  win->btn_master()->click();
  rig.run_jobs();
  ASSERT_EQ(made.size(), 2u);
  made[0]->next_text = "待执行";
  made[1]->next_text = "08:02 情报刷新";
  auto cells = [&](const char* key) { return row_lines(key); };
  auto pass = [&] {
    rig.scheduler->advance(400);
    rig.run_jobs();
    for (auto& e : made) e->runner.join_session(5);
    rig.run_jobs();
  };
  const std::string b = frontdesk::hosting::account_ckey(AccountEntry{"B", "窗口B", 200, "", "", ""});
  const std::string a = frontdesk::hosting::account_ckey(AccountEntry{"A", "窗口A", 100, "", "", ""});
  auto shows = [&](const std::string& key, const char* next) {
    const auto c = cells(key.c_str());
    return c.size() == 6 && c[2] == "40/325" && c[5] == next;
  };
  for (int i = 0; i < 60 && !(shows(b, "待执行") && shows(a, "下次 08:02 情报刷新")); ++i) pass();
  ASSERT_EQ(cells(b.c_str()).at(2), "40/325");
  ASSERT_EQ(cells(b.c_str()).at(5), "待执行");
  ASSERT_EQ(cells(a.c_str()).at(5), "下次 08:02 情报刷新");
  QApplication::processEvents();
  win->grab().save(QString::fromStdString(testkit::picture_file("page_rows_before_stop.png")));

  win->btn_stop()->click();
  for (int i = 0; i < 10 && !ctl->_live_engines().empty(); ++i) pass();
  ASSERT_TRUE(ctl->_live_engines().empty());
  pass();
  EXPECT_EQ(win->btn_master()->text().toStdString(), "开始托管");
  for (const std::string& key : {a, b}) EXPECT_EQ(cells(key.c_str()).at(2), "40/325") << key;
  EXPECT_EQ(cells(b.c_str()).at(5), "待执行");
  EXPECT_EQ(cells(a.c_str()).at(5), "下次 08:02 情报刷新");
  QApplication::processEvents();
  win->grab().save(QString::fromStdString(testkit::picture_file("page_rows_after_stop.png")));
}

// Each engine's read is under way when hosting ends (`end`): the read
// finishes (it reports the day's points it read) and its session ends before
// the page's next pass. The pass that closes the engines (after `reopen`,
// when the window was closed) shows each row with its engine's last reading,
// the page's own account's too (before, that row went back to the points of
// the pass before, 40, while its engine had read 60); the other engine's
// reading stays on its own row.
void PageTick::read_past_the_end(const std::function<void()>& end, bool reopen, const char* picture) {
  const AccountEntry entry_a{"A", "窗口A", 100, "", "", ""};
  const AccountEntry entry_b{"B", "窗口B", 200, "", "", ""};
  ctl->add_account(entry_a);
  ctl->add_account(entry_b);
  // The page's own account is the first window's: its engine merges first.
  ctl->_activate_account(entry_a);
  std::promise<void> go;
  std::shared_future<void> release = go.get_future().share();
  std::atomic<int> reading{0};
  rig.scripts["all"] = [release, &reading](FakeSession& s) {
    s.start.callbacks.on_progress(Json{{"current", 40}});
    ++reading;
    release.wait();
    s.start.callbacks.on_progress(Json{{"current", s.start.hwnd == 100 ? 60 : 70}, {"march_queue", {1, 3}}});
  };
  win->resize(1280, 780);
  win->show();
  win->_tick();
  win->btn_master()->click();
  rig.run_jobs();
  ASSERT_EQ(made.size(), 2u);
  auto cells = [&](const AccountEntry& e) { return row_lines(frontdesk::hosting::account_ckey(e)); };
  auto points = [&](const AccountEntry& e) {
    const auto c = cells(e);
    return c.size() == 6 ? c[2] + " " + c[3] : std::string();
  };
  auto pass = [&] {
    rig.scheduler->advance(400);
    rig.run_jobs();
  };
  // The passes start both sessions; their reads are held once they have
  // said their first points, and the passes that copy them come after.
  for (int i = 0; i < 60 && rig.session_count() < 2; ++i) pass();
  ASSERT_EQ(rig.session_count(), 2u);
  ASSERT_TRUE(testkit::wait_until([&] { return reading == 2; }));
  for (int i = 0; i < 60 && !(points(entry_a) == "40/325 —" && points(entry_b) == "40/325 —"); ++i) pass();
  ASSERT_EQ(points(entry_a), "40/325 —");
  ASSERT_EQ(points(entry_b), "40/325 —");

  end();
  go.set_value();
  for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
  rig.run_jobs();
  if (reopen) win->_reopen();
  // One pass closes both engines.
  pass();
  ASSERT_TRUE(ctl->_live_engines().empty());
  QApplication::processEvents();
  EXPECT_EQ(points(entry_a), "60/325 行军 1/3") << "the page's own account";
  EXPECT_EQ(points(entry_b), "70/325 行军 1/3");
  win->grab().save(QString::fromStdString(testkit::picture_file(picture)));
  // Later passes keep them.
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(points(entry_a), "60/325 行军 1/3");
  EXPECT_EQ(points(entry_b), "70/325 行军 1/3");
}

TEST_F(PageTick, AReadThatFinishesAfterTheStopShowsItsPointsOnEveryRow) {
  read_past_the_end([&] { win->btn_stop()->click(); }, false, "page_rows_after_a_read_past_the_stop.png");
}

TEST_F(PageTick, AReadThatFinishesAfterTheWindowClosedShowsItsPointsOnEveryRowWhenReopened) {
  read_past_the_end([&] { win->_on_user_close(); }, true, "page_rows_reopened_after_a_read_past_the_close.png");
}

}  // namespace
}  // namespace fdtest
