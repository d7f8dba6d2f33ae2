// A stop the user asks for, through the program: 停止托管, closing the
// automation window and quitting cut each running scan short; each logs its
// own result, and no error line, snapshot or count follows; every row then
// says the run stopped. A failure that came back before the stop stays an
// error.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <QDir>
#include <QLabel>
#include <QTimer>

#include "common/on_exit.h"
#include "day_main.h"
#include "familiar_reforge/ocr.h"
#include "program_rig.h"
#include "testing/temp_dir.h"
#include "sim_day.h"

namespace programtest {
namespace {

class StopProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  }
};

// Lets every device's held command go.
void let_scans_go(ProgramRig& r) {
  for (auto& w : r.world().windows()) w.device->release();
}

// The devices keep the scans' first read of the screen until the test lets
// it go, after its stop, so the stop lands in the popups step: one that came
// while the step's last read was under way would find the home screen read
// and the scan on in its next step (the test of that moment is below). Let
// go on every way out of the test's body, once the program has had the
// events it was sent.
struct HeldScans {
  ProgramRig& r;
  ~HeldScans() {
    QTimer::singleShot(0, [&rig = r] { let_scans_go(rig); });
  }
};

// Both windows hosted and each in the middle of its first scan: its popups
// step reads the screen, the game's welcome back showing, and waits for it
// (see HeldScans).
HostingWindow* host_both_mid_scan(ProgramRig& r) {
  HostingWindow* h = r.open_hosting();
  if (!h || !r.choose_windows({0, 1})) {
    ADD_FAILURE() << "the automation window or its window choice did not come";
    return nullptr;
  }
  for (auto& w : r.world().windows()) {
    w.device->hold_after_entering("welcome");
    w.device->start("welcome");
  }
  ProgramRig::click(h->btn_master());
  const bool running = r.pump_until(
      [&] {
        const auto engines = r.engines();
        if (engines.size() != 2) return false;
        for (const auto& e : engines)
          if (!e->host_session() || e->host_state_seen() != "running") return false;
        for (auto& w : r.world().windows())
          if (!w.device->held()) return false;
        return true;
      },
      600'000);
  if (!running) {
    ADD_FAILURE() << "hosting did not start both scans\n" << r.trail();
    return nullptr;
  }
  return h;
}

// The window a hosting line is of: "[time][title] text" gives title.
std::string title_of(const std::string& line) {
  const std::size_t open = line.find("][");
  const std::size_t close = open == std::string::npos ? open : line.find(']', open + 2);
  return close == std::string::npos ? std::string() : line.substr(open + 2, close - open - 2);
}

// Each window's scan, cut short by the stop, logs its own result (its popups
// step stopped, or the steps it did not finish); none of it is an error: no
// error line, no snapshot, no other failure.
void expect_each_scan_logs_its_own_result_and_no_error(const std::vector<std::string>& lines, std::size_t before,
                                                       std::size_t windows, const std::string& trail) {
  std::set<std::string> cut;
  for (std::size_t i = before; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const std::string stopped = "] 已停止";
    const bool popups = l.size() >= stopped.size() && l.substr(l.size() - stopped.size()) == stopped;
    if (popups || l.find("] 部分步骤未完成: ") != std::string::npos) cut.insert(title_of(l));
  }
  EXPECT_EQ(cut.size(), windows) << trail;
  EXPECT_EQ(count_from(lines, before, "[错误]"), 0u) << trail;
  EXPECT_EQ(count_from(lines, before, "错误现场已保存"), 0u) << trail;
  EXPECT_EQ(count_from(lines, before, "出错: "), 0u) << trail;
  EXPECT_EQ(count_from(lines, before, "该账号扫描失败"), 0u) << trail;
}

std::string status_text(ProgramRig& r) { return r.main().status_label()->text().toStdString(); }

// Each row's state cell says how hosting ended: no progress text of a step
// that is no longer running, no failure.
void expect_rows_show_the_end(ProgramRig& r, const char* when) {
  const auto rows = r.table_rows();
  ASSERT_EQ(rows.size(), 2u) << when;
  for (const auto& [title, lines] : rows) {
    std::string all;
    for (const auto& l : lines) all += l + "|";
    EXPECT_NE(all.find("已停止"), std::string::npos) << when << ": " << title << ": " << all;
    EXPECT_EQ(all.find("…"), std::string::npos) << when << ": a step's progress text stays: " << all;
    EXPECT_EQ(all.find("失败"), std::string::npos) << when << ": " << all;
    EXPECT_EQ(all.find("正在执行"), std::string::npos) << when << ": " << all;
    // The state cell's second line still names the account's next item, or
    // nothing: no line of a step.
    ASSERT_EQ(lines.size(), 6u) << when << ": " << all;
    const std::string& next = lines[5];
    EXPECT_TRUE(next.empty() || next == "待执行" || next.rfind("下次 ", 0) == 0) << when << ": " << all;
  }
}

// After 停止托管 every window's engine closes once its chore has ended and
// says hosting stopped, and so does each row. A close ends the engines while
// their chores still run: the row of the page's own account says hosting
// stopped, every other row how its chore ended, stopped with its progress
// kept, or, idle, hosting stopped.
void expect_rows_say_hosting_stopped(ProgramRig& r, const char* when) {
  for (const auto& [title, row] : r.table_rows()) {
    std::string all;
    for (const auto& l : row) all += l + "|";
    EXPECT_NE(all.find("托管已停止，已保留子功能选择"), std::string::npos) << when << ": " << title << ": " << all;
  }
}

void expect_rows_say_which_stop(ProgramRig& r, const std::set<std::string>& cut, const char* when) {
  const std::string page_account = r.controller().kernel().active_title();
  for (const auto& [title, row] : r.table_rows()) {
    std::string all;
    for (const auto& l : row) all += l + "|";
    const bool page_row = !page_account.empty() && title.find(page_account) != std::string::npos;
    const bool was_cut =
        std::any_of(cut.begin(), cut.end(), [&](const std::string& t) { return title.find(t) != std::string::npos; });
    const char* said = page_row || !was_cut ? "托管已停止，已保留子功能选择" : "当前操作已停止，进度已保留";
    EXPECT_NE(all.find(said), std::string::npos) << when << ": " << title << " (page: " << page_account << "): " << all;
  }
}

// The windows whose running chore a stop asked to stop, by the stop's line
// after `before`.
std::set<std::string> cut_windows(const std::vector<std::string>& lines, std::size_t before) {
  std::set<std::string> out;
  for (std::size_t i = before; i < lines.size(); ++i)
    if (lines[i].find("已关闭托管总开关，请求停止当前操作") != std::string::npos) out.insert(title_of(lines[i]));
  return out;
}

TEST_F(StopProgram, StopHostingEndsEachScanWithItsOwnResultAndNoErrorAndEveryRowShowsTheEnd) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    HeldScans held{r};
    HostingWindow* h = host_both_mid_scan(r);
    ASSERT_NE(h, nullptr);
    const std::size_t before = r.hosting_lines().size();
    const std::size_t snapshots = snapshot_files(r.root());

    ProgramRig::click(h->btn_stop());
    let_scans_go(r);
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
    // The issue saw the old text still 6 s after the stop.
    r.pump(6'000);
    const auto lines = r.hosting_lines();
    expect_each_scan_logs_its_own_result_and_no_error(lines, before, 2, r.trail());
    EXPECT_EQ(snapshot_files(r.root()), snapshots);
    EXPECT_EQ(r.controller().host_logs->troubles(), 0u) << r.trail();
    EXPECT_EQ(status_text(r), "就绪");
    expect_rows_show_the_end(r, "after 停止托管");
    EXPECT_EQ(cut_windows(lines, before).size(), 2u) << r.trail();
    expect_rows_say_hosting_stopped(r, "after 停止托管");
    EXPECT_EQ(h->btn_master()->text(), "开始托管");
    // For a person to look at: the rows and the bar after the stop.
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_rows_after_stop.png")));
    r.main().grab().save(QString::fromStdString(testkit::picture_file("vexo_main_after_stop.png")));
  });
}

// The other side of a stop's moment: 停止托管 while the popups step reads
// the home screen. The step ends well and the scan goes on to its next
// step, which the stop cuts with no result of its own: still no error line,
// snapshot or count, and every row says hosting stopped.
TEST_F(StopProgram, AStopWhileThePopupsStepReadsTheHomeScreenIsNoErrorEither) {
  ProgramRig rig(2);
  for (auto& w : rig.world().windows()) w.device->hold_after_entering("home");
  rig.run([](ProgramRig& r) {
    HeldScans held{r};
    HostingWindow* h = r.open_hosting();
    ASSERT_TRUE(h && r.choose_windows({0, 1}));
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until(
        [&] {
          for (auto& w : r.world().windows())
            if (!w.device->held()) return false;
          return true;
        },
        600'000))
        << r.trail();
    const std::size_t before = r.hosting_lines().size();
    const std::size_t snapshots = snapshot_files(r.root());
    ProgramRig::click(h->btn_stop());
    let_scans_go(r);
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
    r.pump(6'000);
    const auto lines = r.hosting_lines();
    EXPECT_EQ(count_from(lines, before, "] 已在玩家主界面，无需按 ESC"), 2u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "[错误]"), 0u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "出错: "), 0u) << r.trail();
    EXPECT_EQ(snapshot_files(r.root()), snapshots);
    EXPECT_EQ(r.controller().host_logs->troubles(), 0u) << r.trail();
    EXPECT_EQ(status_text(r), "就绪");
    expect_rows_show_the_end(r, "after 停止托管 past the popups");
    expect_rows_say_hosting_stopped(r, "after 停止托管 past the popups");
  });
}

TEST_F(StopProgram, ClosingTheWindowEndsEachScanWithItsOwnResultAndNoErrorAndTheReopenedRowsShowTheEnd) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    HeldScans held{r};
    HostingWindow* h = host_both_mid_scan(r);
    ASSERT_NE(h, nullptr);
    const std::size_t before = r.hosting_lines().size();
    const std::size_t snapshots = snapshot_files(r.root());
    h->close();
    let_scans_go(r);
    ASSERT_TRUE(r.pump_until([&] { return r.controller().services.closing->size() == 0; }, 6'000'000, 300))
        << r.trail();
    HostingWindow* again = r.open_hosting();
    ASSERT_EQ(again, h);
    // The issue saw the old text 15 s after the reopening.
    r.pump(15'000);
    const auto lines = r.hosting_lines();
    expect_each_scan_logs_its_own_result_and_no_error(lines, before, 2, r.trail());
    EXPECT_EQ(snapshot_files(r.root()), snapshots);
    EXPECT_EQ(status_text(r), "就绪");
    expect_rows_show_the_end(r, "after close and reopen");
    const std::set<std::string> cut = cut_windows(lines, before);
    EXPECT_EQ(cut.size(), 2u) << r.trail();
    expect_rows_say_which_stop(r, cut, "after close and reopen");
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_rows_after_close.png")));
  });
}

TEST_F(StopProgram, QuittingWhileHostingEndsEachScanWithItsOwnResultAndNoError) {
  ProgramRig rig(2);
  // The hosting log outlives the windows: the lines of the quit are read after it.
  std::shared_ptr<rota_engine::HostingLogs> logs;
  std::size_t before = 0, snapshots = 0;
  // The quit waits for the scans it stopped, off the event loop: the held
  // reads are let go once the quit's stop has reached both scans.
  std::vector<std::shared_ptr<frontdesk::hosting::HostedSession>> scans;
  std::atomic<bool> body_done{false};
  std::thread let_go([&] {
    while (!body_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const auto& s : scans)
      while (!s->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    let_scans_go(rig);
  });
  const int code = rig.run([&](ProgramRig& r) {
    common::OnExit done{[&] { body_done = true; }};
    ASSERT_NE(host_both_mid_scan(r), nullptr);
    for (const auto& e : r.engines()) scans.push_back(e->host_session());
    logs = r.controller().host_logs;
    before = r.hosting_lines().size();
    snapshots = snapshot_files(r.root());
  });
  body_done = true;
  let_go.join();
  EXPECT_EQ(code, 0);
  ASSERT_NE(logs, nullptr);
  const auto lines = logs->snapshot(std::nullopt).second.value_or(std::vector<std::string>{});
  std::string trail;
  for (const auto& l : lines) trail += l + "\n";
  expect_each_scan_logs_its_own_result_and_no_error(lines, before, 2, trail);
  EXPECT_EQ(snapshot_files(rig.root()), snapshots);
}

std::vector<std::string> reminders(HostingWindow* h) {
  std::vector<std::string> out;
  for (QLabel* l : h->detail_reminders_box()->findChildren<QLabel*>("detail_reminder"))
    if (!l->isHidden()) out.push_back(l->text().toStdString());
  return out;
}

// The global 暂停 says what it is on the pause button, the detail panel and
// the main window's status bar, while the start switch still says hosting is
// on; the scans it cut short log their own results and count as no error.
// The bar counts hosting's troubles and does not go back to a green 就绪
// over them.
TEST_F(StopProgram, PauseAndTroublesAreSaidTruly) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    HeldScans held{r};
    HostingWindow* h = host_both_mid_scan(r);
    ASSERT_NE(h, nullptr);
    r.pump(1'500);
    EXPECT_EQ(status_text(r), "托管中 · 2 个窗口");
    const std::size_t before = r.hosting_lines().size();
    const std::size_t snapshots = snapshot_files(r.root());

    ProgramRig::click(h->btn_pause());
    let_scans_go(r);
    r.pump(1'500);
    EXPECT_EQ(h->btn_pause()->text(), "继续");
    EXPECT_EQ(h->btn_master()->text(), "托管中");
    const auto ended = [&] {
      for (const auto& e : r.engines())
        if (e->host_session()) return false;
      return true;
    };
    ASSERT_TRUE(r.pump_until(ended, 600'000)) << r.trail();
    r.pump(1'500);
    EXPECT_EQ(status_text(r), "托管已暂停") << r.trail();
    expect_each_scan_logs_its_own_result_and_no_error(r.hosting_lines(), before, 2, r.trail());
    EXPECT_EQ(snapshot_files(r.root()), snapshots);
    r.main().grab().save(QString::fromStdString(testkit::picture_file("vexo_main_paused.png")));
    // The strip says the pause in its first cell; the next item keeps its own text.
    EXPECT_EQ(h->status_strip()->box("state")->value_text(), "已暂停");
    EXPECT_NE(h->status_strip()->box("next")->value_text(), "继续后");
    auto& rows = h->account_view().rows;
    ASSERT_FALSE(rows.empty());
    QTest::mouseClick(rows.begin()->second.frame, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    r.pump(500);
    const auto said = reminders(h);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), "提示：托管已暂停，点「继续」后恢复自动操作");
    for (const auto& l : said) EXPECT_EQ(l.find("单独暂停"), std::string::npos) << l;
    // For a person to look at: the paused page and the bar.
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_paused_hosting.png")));

    ProgramRig::click(h->btn_pause());
    r.pump(1'500);
    EXPECT_EQ(h->btn_master()->text(), "托管中");
    // Not every page of the simulated game opens: a scan logs an error. The
    // sessions run in real time while the clock is pumped, so a slower machine
    // (Wine) gets there later on the fake clock: the real limit bounds the wait.
    ASSERT_TRUE(r.pump_until([&] { return r.logged("[错误]"); }, 3'600'000, 150)) << r.trail();
    // Both windows may log their error together: the bar catches up with the count.
    auto counted = [&] {
      return status_text(r) ==
             "托管中 · 2 个窗口 · 本次 " + std::to_string(r.controller().host_logs->troubles()) + " 条错误";
    };
    ASSERT_TRUE(r.pump_until(counted, 10'000)) << status_text(r);
    ASSERT_GT(r.controller().host_logs->troubles(), 0u);
    // The log's badge counts every warning and error of the log, the bar
    // this run's hosting errors: each says what it counts, neither borrows
    // the other's word for another number.
    // The log page is built when its tab is first shown.
    QTest::mouseClick(r.main().tab_btns()[1].second.item, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    r.pump(500);
    QPushButton* badge = r.main().log_page().anomaly_button();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text().left(3), "异常 ");
    EXPECT_EQ(status_text(r).find("异常"), std::string::npos) << status_text(r);
    r.main().grab().save(QString::fromStdString(testkit::picture_file("vexo_main_hosting_troubles.png")));

    ProgramRig::click(h->btn_stop());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
    r.pump(1'500);
    EXPECT_EQ(status_text(r).rfind("托管已停止 · 本次 ", 0), 0u) << status_text(r);
    EXPECT_EQ(h->btn_master()->text(), "开始托管");
  });
}

// A chore that failed on its own (not every page of the simulated game
// opens) just before 停止托管 stays an error: its line, its snapshot and the
// bar's count are still there after the stop, and the stop adds none.
TEST_F(StopProgram, AFailureThatCameBackBeforeTheStopStaysAnError) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_TRUE(h && r.choose_windows({0})) << "the automation window or its window choice did not come";
    ProgramRig::click(h->btn_master());
    // The sessions run in real time while the clock is pumped: the real limit bounds the wait.
    ASSERT_TRUE(r.pump_until([&] { return r.logged("] [错误] "); }, 3'600'000, 150)) << r.trail();
    const std::size_t errors = r.controller().host_logs->troubles();
    ProgramRig::click(h->btn_stop());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
    // The snapshot is taken on the session's thread after its line.
    ASSERT_TRUE(r.pump_until([&] { return snapshot_files(r.root()) > 0; }, 60'000)) << r.trail();
    r.pump(1'500);
    const auto lines = r.hosting_lines();
    EXPECT_GE(errors, 1u);
    EXPECT_EQ(r.controller().host_logs->troubles(), errors) << r.trail();
    EXPECT_EQ(count_from(lines, 0, "] [错误] "), errors) << r.trail();
    EXPECT_GE(count_from(lines, 0, "错误现场已保存"), 1u) << r.trail();
    EXPECT_EQ(status_text(r), "托管已停止 · 本次 " + std::to_string(errors) + " 条错误，详情见日志");
    r.main().grab().save(QString::fromStdString(testkit::picture_file("vexo_main_stopped_after_a_failure.png")));
  });
}

// Lets Qt's events run until `ready` holds, at most `real_s` seconds: after
// the day the program's own timer moves its clock, the test moves nothing.
bool wait_for(const std::function<bool()>& ready, double real_s) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_s);
  // Wakes the wait when nothing else comes, so the bound holds.
  QTimer wake;
  wake.start(100);
  while (!ready() && std::chrono::steady_clock::now() < limit)
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return ready();
}

// vexo_dev --day through its own start, on a short day: past the day's end
// the page still answers, 暂停 pauses and 停止托管 stops.
TEST_F(StopProgram, PastTheDaysEndPauseAndStopHostingStillAct) {
  testkit::TempDir tmp;
  testkit::ScopedEnv env("LOCALAPPDATA", (tmp.path() / "local").string());
  devsim::SimWorld world(tmp.path() / "devices", 1, 1, true);
  devsim::DayRun run;
  run.length_s = 120;
  bool reached = false;
  run.after = [&](MainWindow&) {
    HostingWindow* h = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!h) h = qobject_cast<HostingWindow*>(w);
    ASSERT_NE(h, nullptr);
    reached = true;
    auto state = [h] { return h->status_strip()->box("state")->value_text().toStdString(); };
    ASSERT_TRUE(wait_for([&] { return state() == "运行中"; }, 60)) << state();
    ProgramRig::click(h->btn_pause());
    EXPECT_TRUE(wait_for([&] { return state() == "已暂停" && h->btn_pause()->text() == "继续"; }, 60)) << state();
    ProgramRig::click(h->btn_pause());
    EXPECT_TRUE(wait_for([&] { return state() == "运行中"; }, 60)) << state();
    ProgramRig::click(h->btn_stop());
    EXPECT_TRUE(wait_for(
        [&] {
          return state() != "运行中" && state() != "已暂停" && h->controller()._live_engines().empty() &&
                 h->btn_master()->text() == "开始托管";
        },
        120))
        << state();
  };
  static char name[] = "program_tests";
  static char platform[] = "-platform";
  // As ProgramRig chooses it (Wine asks for "windows").
  std::string chosen = qEnvironmentVariable("VEXO_QPA_PLATFORM", "offscreen").toStdString();
  char* argv[] = {name, platform, chosen.data(), nullptr};
  const int code = devsim::run_day(world, tmp.path() / "program", 3, argv, run);
  EXPECT_TRUE(reached) << "the day did not reach its end";
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace programtest
