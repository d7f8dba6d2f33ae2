// Hosting on the whole simulated game through the program's start, one or a
// few tasks on: what the rows, the detail panel and the log say after a
// chore, a pause and a stop is what the game and the program did.
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "familiar_reforge/ocr.h"
#include "program_day.h"
#include "program_rig.h"
#include "sim_day.h"
#include "testing/temp_dir.h"

namespace programtest {
namespace {

class GameProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  }
};

// Starts hosting by its button and runs the day until `done` holds.
bool host_until(ProgramRig& r, const std::function<bool()>& done, double fake_s, double real_s = 900) {
  HostingWindow* h = r.open_hosting();
  if (!h) return false;
  r.pump(400);
  ProgramRig::click(h->btn_master());
  if (!r.pump_until([&] { return devsim::sessions_running(r.controller()); }, 600'000)) return false;
  return run_day(r, done, fake_s, real_s);
}

std::size_t lines_with(ProgramRig& r, const std::string& part) { return count_from(r.hosting_lines(), 0, part); }

// The detail panel's countdown rows, "left · right".
std::vector<std::string> countdowns(HostingWindow* h) {
  std::vector<std::string> out;
  for (QWidget* row : h->detail_timers_box()->findChildren<QWidget*>("detail_timer_row")) {
    if (row->isHidden()) continue;
    const auto labels = row->findChildren<QLabel*>();
    std::string text;
    for (QLabel* l : labels) text += (text.empty() ? "" : " · ") + l->text().toStdString();
    out.push_back(text);
  }
  return out;
}

// The row's cells as one text.
std::string row_text(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "|";
  return all;
}

// The one-tap claim on the task page (here the first scan's) takes its
// reward: the row's 每日 cell shows the day's points the page shows after it,
// and keeps them after 停止托管.
TEST_F(GameProgram, AfterTheOneTapClaimTheRowShowsTheDaysPoints) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(devsim::day_settings(rig.world(), {"daily"}).dump(2));
  simgame::SimGame& game = *rig.world().windows()[0].game;
  game.set_value("daily_points", 120);
  game.set_value("daily_reward", 1);
  rig.run([&](ProgramRig& r) {
    const auto claimed_and_read = [&] {
      return lines_with(r, "每日任务：点击奖励界面空白处退出") > 0 && lines_with(r, "第四步完成") > 0;
    };
    ASSERT_TRUE(host_until(r, claimed_and_read, 3600)) << r.trail();
    r.pump(1'500);
    EXPECT_EQ(game.value("daily_points"), 140);
    const auto rows = r.table_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(row_text(rows[0].second).find("140/325"), std::string::npos) << row_text(rows[0].second);
    r.hosting()->grab().save(QString::fromStdString(testkit::picture_file("rows_before_stop.png")));
    ProgramRig::click(r.hosting()->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
    r.pump(6'000);
    // Stopped, the row keeps the points it read, and its state cell still
    // names the account's next item.
    const auto after = r.table_rows();
    ASSERT_EQ(after.size(), 1u);
    const std::vector<std::string>& cells = after[0].second;
    ASSERT_EQ(cells.size(), 6u) << row_text(cells);
    EXPECT_EQ(cells[2], "140/325") << row_text(cells);
    EXPECT_EQ(cells[4], "托管已停止，已保留子功能选择") << row_text(cells);
    EXPECT_EQ(cells[5].rfind("下次 ", 0), 0u) << row_text(cells);
    r.hosting()->grab().save(QString::fromStdString(testkit::picture_file("rows_after_stop.png")));
  });
}

// 停止托管 just after the scan read the day's points: the scan ends before
// the page's next pass, and that pass closes the engine. The row, the page's
// own account, shows the points the scan read, not the page's copy from the
// pass before them ("—" over "未读取").
TEST_F(GameProgram, AStopRightAfterTheScanReadTheDaysPointsKeepsThemOnTheRow) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(devsim::day_settings(rig.world(), {"daily"}).dump(2));
  simgame::SimGame& game = *rig.world().windows()[0].game;
  game.set_value("daily_points", 120);
  game.set_value("daily_reward", 1);
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return lines_with(r, "第三步完成") > 0; }, 1'200'000, 600)) << r.trail();
    const auto engines = r.engines();
    ASSERT_EQ(engines.size(), 1u);
    HostingController& engine = *engines[0];
    const auto points = [&]() -> nlohmann::ordered_json {
      std::lock_guard guard(engine.kernel().lock());
      const auto c = engine.kernel().active_context();
      if (!c || !c->host_daily_progress.is_object() || !c->host_daily_progress.contains("current")) return nullptr;
      return c->host_daily_progress["current"];
    };
    // The session's waits go on the fake clock; the page's passes wait for
    // its timers, which stay still.
    const auto session_only = [&](const std::function<bool()>& ready) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
      while (!ready() && std::chrono::steady_clock::now() < limit) {
        r.clock().advance(0.1);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return ready();
    };
    // The points come as the page shows them, a number or its text.
    ASSERT_TRUE(session_only([&] {
      const auto p = points();
      return p == 140 || p == "140";
    })) << points().dump()
        << "\n"
        << r.trail();
    ASSERT_EQ(r.table_rows().at(0).second.at(2), "—") << "the page has not passed since the points came";
    ProgramRig::click(h->btn_stop());
    ASSERT_TRUE(session_only([&] { return !engine.host_session(); })) << r.trail();
    r.pump_until([&] { return r.engines().empty(); }, 4'000);
    ASSERT_TRUE(r.engines().empty());
    r.pump(2'000);
    const auto rows = r.table_rows();
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string>& cells = rows[0].second;
    ASSERT_EQ(cells.size(), 6u) << row_text(cells);
    EXPECT_EQ(cells[2], "140/325") << row_text(cells);
    EXPECT_EQ(cells[4], "托管已停止，已保留子功能选择") << row_text(cells);
    r.hosting()->grab().save(QString::fromStdString(testkit::picture_file("rows_after_a_stop_past_the_read.png")));
  });
}

// The cave sweep takes every stage's reward and leaves the sidebar as it was
// read: the detail panel still shows the cave ready to sweep, and a plan
// after the sweep's two minutes queues it again; that run finds nothing to
// sweep in the game's sidebar and skips.
TEST_F(GameProgram, AfterTheCaveSweepThePanelStillOffersItAndALaterPlanLooksAgain) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(devsim::day_settings(rig.world(), {"cave"}).dump(2));
  rig.run([&](ProgramRig& r) {
    ASSERT_TRUE(host_until(
        r, [&] { return lines_with(r, "个扫荡奖励，无其他感叹号") > 0; }, 3600))
        << r.trail();
    r.pump(1'500);
    HostingWindow* h = r.hosting();
    auto& rows = h->account_view().rows;
    ASSERT_EQ(rows.size(), 1u);
    QTest::mouseClick(rows.begin()->second.frame, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    r.pump(500);
    const auto c = countdowns(h);
    EXPECT_NE(std::find(c.begin(), c.end(), "地心探险 · 可扫荡"), c.end()) << r.trail();
    EXPECT_EQ(lines_with(r, "地心探险扫荡: "), 1u) << r.trail();
    ASSERT_TRUE(run_day(
        r, [&] { return lines_with(r, "地心探险：侧栏未确认可扫荡入口，跳过") > 0; }, 7200, 900))
        << r.trail();
    EXPECT_EQ(lines_with(r, "地心探险扫荡: "), 2u) << r.trail();
    EXPECT_EQ(lines_with(r, "个扫荡奖励，无其他感叹号"), 1u) << r.trail();
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// 暂停 a few seconds into the cave sweep on both windows: each running chore
// logs its own result once (the sweep's own text among them) and none of it
// is an error: no error line, no snapshot, no count on the main window's bar.
TEST_F(GameProgram, APauseDuringTheCaveSweepLogsItsOwnResultAndNoError) {
  ProgramRig rig(2, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(devsim::day_settings(rig.world(), {"cave"}).dump(2));
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0, 1}));
    const auto sweeping = [&] { return r.hosting()->status_strip()->box("task")->value_text().contains("地心探险"); };
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    ASSERT_TRUE(run_day(r, sweeping, 3600, 900)) << r.trail();
    const std::size_t before = r.hosting_lines().size();
    const std::size_t snapshots = snapshot_files(r.root());
    r.pump(3'000);
    ProgramRig::click(h->btn_pause());
    ASSERT_TRUE(r.pump_until([&] { return !devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    r.pump(1'500);
    const auto lines = r.hosting_lines();
    // The sweep's own lines; its result, where the pause cut it, said once.
    std::set<std::string> cut;
    std::size_t sweep = 0;
    for (std::size_t i = before; i < lines.size(); ++i) {
      if (lines[i].find("] 地心探险：") == std::string::npos) continue;
      ++sweep;
      if (lines[i].find("停止本轮") == std::string::npos) continue;
      EXPECT_TRUE(cut.insert(lines[i].substr(lines[i].find("][") + 1)).second) << lines[i] << "\n" << r.trail();
    }
    EXPECT_GE(sweep, 1u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "[错误]"), 0u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "错误现场已保存"), 0u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "出错: "), 0u) << r.trail();
    EXPECT_EQ(snapshot_files(r.root()), snapshots);
    EXPECT_EQ(r.main().status_label()->text().toStdString(), "托管已暂停");
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// 暂停 while the cave sweep's reward popup ("扫荡奖励 / 矿石 x30 / 领取") is
// open, 继续 20 s later: the popup cleaner of the run after it closes the
// popup with the back key, as the game's popups close, and hosting goes on
// to the sweep's end; the cut sweep's own result is logged once and is no
// error.
TEST_F(GameProgram, APauseInsideTheSweepsRewardPopupGoesOnAfterContinue) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(devsim::day_settings(rig.world(), {"cave"}).dump(2));
  testkit::SimulatedDevice& device = *rig.world().windows()[0].device;
  // The game holds the first command after the sweep's tap until the pause
  // is in: the popup is then still open.
  device.hold_after_entering("cave:loot:");
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    ASSERT_TRUE(run_day(
        r, [&] { return device.held(); }, 3600, 900))
        << r.trail();
    const std::size_t before = r.hosting_lines().size();
    ProgramRig::click(h->btn_pause());
    device.release();
    ASSERT_TRUE(r.pump_until([&] { return !devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    EXPECT_EQ(device.current().rfind("cave:loot:", 0), 0u) << device.current();
    r.pump(20'000);
    ASSERT_EQ(h->btn_pause()->text(), "继续");
    ProgramRig::click(h->btn_pause());
    const std::size_t resumed = r.hosting_lines().size();
    const auto swept = [&] { return count_from(r.hosting_lines(), resumed, "个扫荡奖励，无其他感叹号") > 0; };
    EXPECT_TRUE(run_day(r, swept, 3600, 900)) << r.trail();
    const auto lines = r.hosting_lines();
    // The pause cut the sweep short: its own result, logged once, and no
    // error then or after 继续.
    const std::string cut = "地心探险：已确认 0 个扫荡奖励，后续画面未确认，停止本轮";
    EXPECT_EQ(count_from(lines, before, "[错误]"), 0u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "] " + cut), 1u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "错误现场已保存"), 0u) << r.trail();
    // The popup cleaner's line says the home screen was reached, not that
    // no back key was needed: it closed the popup and the stage behind it.
    const auto cleaned = std::find_if(lines.begin() + static_cast<long>(resumed), lines.end(),
                                      [](const std::string& l) { return l.find("玩家主界面") != std::string::npos; });
    ASSERT_NE(cleaned, lines.end()) << r.trail();
    EXPECT_NE(cleaned->find("] 已确认回到玩家主界面"), std::string::npos) << *cleaned << "\n" << r.trail();
    EXPECT_EQ(count_from(lines, before, "所有账号均需检查，托管已停止"), 0u) << r.trail();
    EXPECT_EQ(device.current().rfind("cave:loot:", 0), std::string::npos) << device.current();
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// 停止托管 while the pet skills' panel is open: the chore logs its own
// result once, and no error line, snapshot or count on the main window's bar
// follows; the row says hosting stopped.
TEST_F(GameProgram, StopHostingDuringThePetSkillsLogsTheirOwnResultAndNoError) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(devsim::day_settings(rig.world(), {"petskill"}).dump(2));
  testkit::SimulatedDevice& device = *rig.world().windows()[0].device;
  // The game holds the first command on the skills' panel until the stop is in.
  device.hold_after_entering("petskill");
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    ASSERT_TRUE(run_day(
        r, [&] { return device.held(); }, 3600, 900))
        << r.trail();
    const std::size_t before = r.hosting_lines().size();
    const std::size_t snapshots = snapshot_files(r.root());
    ProgramRig::click(h->btn_stop());
    device.release();
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
    r.pump(1'500);
    const auto lines = r.hosting_lines();
    std::size_t own = 0;
    for (const char* said : {"] 宠物技能已停止", "] 宠物技能点击失败或已停止", "] 宠物技能界面未打开，30分钟后再试"})
      own += count_from(lines, before, said);
    EXPECT_EQ(own, 1u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "[错误]"), 0u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "错误现场已保存"), 0u) << r.trail();
    EXPECT_EQ(count_from(lines, before, "出错: "), 0u) << r.trail();
    EXPECT_EQ(snapshot_files(r.root()), snapshots);
    EXPECT_EQ(r.main().status_label()->text().toStdString(), "就绪");
    const auto rows = r.table_rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].second.size(), 6u) << row_text(rows[0].second);
    EXPECT_EQ(rows[0].second[4], "托管已停止，已保留子功能选择") << row_text(rows[0].second);
  });
}

// Bear-hunt settings whose hunt starts in twenty minutes (whole minutes):
// its preparation phase opens ten minutes before, once the first scan is
// over. The start, as Unix seconds, in `start`.
nlohmann::ordered_json bear_soon(ProgramRig& r, double& start) {
  start = std::floor((common::now() + 20 * 60) / 60) * 60;
  nlohmann::ordered_json settings = devsim::day_settings(r.world(), {"bear"});
  settings["auto_bear"] = {{"time", common::clock_text(start, "%H:%M")}, {"minutes", 30}};
  return settings;
}

// Every march queue out, one of them gathering: the preparation recalls the
// gathering march, and the game shows it coming back.
TEST_F(GameProgram, TheBearPreparationRecallsTheGatheringMarch) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  double start = 0;
  rig.settings_text(bear_soon(rig, start).dump(2));
  simgame::SimGame& game = *rig.world().windows()[0].game;
  rig.run([&](ProgramRig& r) {
    // The day's gathering march is out; two rallies take the other queues.
    ASSERT_TRUE(game.march_out("rally", 3 * 3600));
    ASSERT_TRUE(game.march_out("rally", 3 * 3600));
    ASSERT_FALSE(game.march_out("rally", 3 * 3600)) << "a queue was free";
    // The preparation's outcome is its one line.
    const auto prepared = [&] { return lines_with(r, "打熊准备：") > 0; };
    ASSERT_TRUE(host_until(r, prepared, start - common::now())) << r.trail();
    EXPECT_EQ(game.claimed("recalled"), 1) << r.trail();
    EXPECT_EQ(lines_with(r, "打熊：已确认召回，等待队列空位后继续"), 1u) << r.trail();
    EXPECT_EQ(lines_with(r, "召回采集队没成功"), 0u) << r.trail();
    EXPECT_EQ(lines_with(r, "[错误]"), 0u) << r.trail();
    ProgramRig::click(r.hosting()->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// Every march queue out on rallies and no gathering march to take back: the
// preparation ends with the session running, so it is done for the day and
// says what it found, once, with no error and no give-up.
TEST_F(GameProgram, WithEveryQueueOnRalliesTheBearPreparationSaysSoOnceForTheDay) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  double start = 0;
  rig.settings_text(bear_soon(rig, start).dump(2));
  simgame::SimGame& game = *rig.world().windows()[0].game;
  rig.run([&](ProgramRig& r) {
    game.set_value("march_until:0", 0);  // the day's gathering march is home
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(game.march_out("rally", 3 * 3600));
    const std::string found = "打熊准备：队列已满，没有可召回的采集队";
    // To the end of the preparation phase, 20 s before the hunt.
    host_until(
        r, [&] { return common::now() >= start - 20; }, start - common::now());
    const auto lines = r.hosting_lines();
    EXPECT_EQ(count_from(lines, 0, found), 1u) << r.trail();
    EXPECT_EQ(count_from(lines, 0, "[错误] " + found), 0u) << r.trail();
    EXPECT_EQ(count_from(lines, 0, "任务「打熊准备」连续失败"), 0u) << r.trail();
    EXPECT_EQ(game.claimed("recalled"), 0) << r.trail();
    ProgramRig::click(r.hosting()->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

}  // namespace
}  // namespace programtest
