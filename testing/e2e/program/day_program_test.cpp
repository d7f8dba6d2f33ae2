// Hosting on the whole simulated game, as the user runs it: the program's own
// start, the automation window's buttons, simulated devices drawing every
// page of the game, the real background channel and the real OCR. A full
// turn brings every task to its outcome; a day of two accounts on two
// windows follows the refresh hours.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <QDir>

#include <fmt/format.h>

#include "common/clock.h"
#include "familiar_reforge/ocr.h"
#include "program_rig.h"
#include "testing/temp_dir.h"
#include "runtime/daily_state.h"
#include "sim_day.h"

namespace programtest {
namespace {

// What a task's run ends with, as its line in the hosting log says it; any
// of them counts.
struct Outcome {
  const char* task;
  std::vector<std::string> lines;
};

// Every task of the page, in the order a turn runs them. The bear hunt is
// closed: no event is on, so it never runs (its own day tests cover it).
const std::vector<Outcome>& turn_outcomes() {
  static const std::vector<Outcome> all = {
      {"intel", {"一键情报：已完成（执行 1 轮，领取 1 轮）"}},
      {"petskill", {"宠物技能：已使用 心灵伴侣、敏锐感官、大地馈赠、重物搬运"}},
      {"explore", {"探险 / 挂机收益已从侧边栏确认领取", "探险 / 挂机收益已确认领取"}},
      {"feast", {"丰盛的招待：已领取 2 次（先领了仓库补给 1 次）"}},
      {"recruit", {"免费招募完成，共 2 次"}},
      // The feast took the warehouse supply first; two hours on it waits again.
      {"supply", {"仓库补给已领取，复扫额外领取罐头 1 次"}},
      {"tree", {"生命之树：已收集，侧栏不再显示已满"}},
      {"dawn", {"晨曦回礼：已领取并返回主界面"}},
      {"journey", {"游历免费补给：领取完成"}},
      {"achest", {"联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"}},
      {"academy", {"战争学院：深度探秘领取 2 项"}},
      {"aincent", {"联盟激励：已从侧边栏领取每日活跃激励"}},
      {"gifts", {"统帅礼包：已检查"}},
      {"bullseye", {"正中靶心：已领取第 3 天签到奖励"}},
      {"logingift", {"登录好礼：已领取 1 个高亮奖励"}},
      {"donate", {"联盟资源捐献完成，剩余次数 0"}},
      {"autojoin", {"自动加入集结：冰原巨兽已领满 5/5，已停止自动加入"}},
      {"pet", {"宠物寻宝：已确认派遣，今日剩余0次"}},
      {"call", {"战火的呼唤：已领取盾兵兵营奖励；已领取忠诚令牌"}},
      {"shop", {"储值中心宝箱：已领取 1 个免费宝箱"}},
      {"shopbuy", {"游荡刷高迁：今日已完成"}},
      {"bank", {"银行：首个 5% 宝箱已拉满存储"}},
      {"snow", {"雪原游历：挂机已结束并领取奖励"}},
      {"arena", {"竞技场：今日次数已打空(本轮 5 场，胜 5)；每日挑战宝箱已领取"}},
      {"lab", {"炼晶实验室：今日次数已用完(本轮提炼 3 次)"}},
      {"cave", {"地心探险：已领取 2 个扫荡奖励，无其他感叹号"}},
      {"mining", {"托管采矿：本轮已确认派出"}},
      {"train", {"士兵领取与训练完成：启动"}},
      {"beast", {"每日巨兽：今天的集结次数已完成"}},
      {"daily", {"每日任务奖励已一键领取"}},
  };
  return all;
}

// The done marks the daily state file keeps once a turn has run.
const std::vector<std::string>& turn_marks() {
  static const std::vector<std::string> fields = {
      "_call_completed_day",    "_shop_completed_day",    "_shopbuy_completed_day",  "_lab_completed_day",
      "_academy_completed_day", "_beast_completed_day",   "_autojoin_completed_day", "_feast_completed_slot",
      "_intel_completed_slot",  "_journey_completed_slot"};
  return fields;
}

class DayProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  }
};

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The hosting log's lines since the program started, every engine's.
class LogTail {
 public:
  void take(ProgramRig& r) {
    const auto [version, lines] = r.controller().host_logs->snapshot(std::nullopt);
    const auto fresh = static_cast<std::size_t>(std::max(0LL, version - version_));
    version_ = version;
    const auto all = lines.value_or(std::vector<std::string>{});
    for (std::size_t k = all.size() > fresh ? all.size() - fresh : 0; k < all.size(); ++k) {
      if (std::getenv("VEXO_DAY_TRACE"))
        std::fprintf(stderr, "[%5.0f s, %s] %s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count(),
                     common::clock_text(r.clock().now(), "%d %H:%M:%S").c_str(), all[k].c_str());
      lines_.push_back(all[k]);
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const {
    std::string out;
    for (const auto& l : lines_) out += l + "\n";
    return out;
  }

 private:
  long long version_ = 0;
  std::vector<std::string> lines_;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

// Runs the day until `done` holds, at most `fake_s` simulated and `real_s`
// real seconds.
bool run_until(ProgramRig& r, LogTail& log, const std::function<bool()>& done, double fake_s, double real_s) {
  devsim::DayPump pump(r.clock(), r.scheduler());
  const double until = r.clock().monotonic() + fake_s;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_s);
  double next_look = 0;
  bool reached = false;
  while (!reached && r.clock().monotonic() < until && std::chrono::steady_clock::now() < limit) {
    pump.step(devsim::sessions_running(r.controller()));
    if (r.clock().monotonic() >= next_look) {
      next_look = r.clock().monotonic() + 5;
      log.take(r);
      reached = done();
    }
  }
  log.take(r);
  if (std::getenv("VEXO_DAY_TRACE")) {
    const auto& f = pump.figures();
    std::fprintf(stderr, "pump: %lld busy steps in %.0f s, %lld idle steps in %.0f s\n", f.busy_steps, f.busy_real_s,
                 f.idle_steps, f.idle_real_s);
  }
  return reached || done();
}

std::map<std::string, nlohmann::ordered_json> marks_of(const std::filesystem::path& file) {
  std::map<std::string, nlohmann::ordered_json> out;
  std::ifstream in(file);
  if (!in) return out;
  const auto doc = nlohmann::ordered_json::parse(in, nullptr, false);
  if (!doc.is_object()) return out;
  for (const auto& [key, record] : doc.items())
    if (record.is_object() && record.contains("fields")) out[key] = record["fields"];
  return out;
}

// One account's full turn: every task of the page runs to its outcome on the
// game, no run ends in an error, and the done marks are saved and read back
// after the program restarts.
TEST_F(DayProgram, AFullTurnBringsEveryTaskToItsOutcomeAndItsMarksOutliveARestart) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(devsim::day_settings(rig.world()).dump(2));
  simgame::SimGame& game = *rig.world().windows()[0].game;
  // The day's rallies were joined before the turn: the auto-join is full.
  game.set_value("rallies", 5);
  game.set_value("autojoin_on", 1);
  LogTail log;
  std::filesystem::path state_file;
  const auto all_reached = [&] {
    for (const auto& o : turn_outcomes()) {
      const bool any =
          std::any_of(o.lines.begin(), o.lines.end(), [&](const auto& l) { return has_line(log.lines(), l); });
      if (!any) return false;
    }
    return true;
  };
  const int code = rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ASSERT_EQ(r.table_rows().size(), 1u);
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    const auto began = std::chrono::steady_clock::now();
    const double start = r.clock().monotonic();
    run_until(r, log, all_reached, 4 * 3600, 1500);
    std::printf("turn: %.0f s real for %.0f simulated minutes\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(),
                (r.clock().monotonic() - start) / 60);
    state_file = frontdesk::daily_state_path();
    // For a person to look at: the page after a full turn.
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_day_turn.png")));
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
  EXPECT_EQ(code, 0);
  for (const auto& o : turn_outcomes()) {
    const bool any =
        std::any_of(o.lines.begin(), o.lines.end(), [&](const auto& l) { return has_line(log.lines(), l); });
    EXPECT_TRUE(any) << o.task << " never reached its outcome: " << o.lines.front();
  }
  EXPECT_FALSE(has_line(log.lines(), "[错误]")) << log.text();
  EXPECT_FALSE(has_line(log.lines(), "缺少图片")) << log.text();
  EXPECT_FALSE(has_line(log.lines(), "打熊低保")) << "no bear event is on";
  // Every run's start line names it in Chinese, the sidebar rescan's too.
  EXPECT_FALSE(has_line(log.lines(), "sidebar: ")) << log.text();
  EXPECT_TRUE(has_line(log.lines(), "复扫侧边栏: ")) << log.text();
  std::printf("turn: the game counted %s\n",
              [&] {
                std::string s;
                for (const auto& [k, n] : game.claims()) s += k + "=" + std::to_string(n) + " ";
                return s;
              }()
                  .c_str());

  const auto saved = marks_of(state_file);
  ASSERT_EQ(saved.size(), 1u) << state_file;
  const nlohmann::ordered_json record = saved.begin()->second;
  for (const auto& f : turn_marks())
    EXPECT_TRUE(record.contains(f) && !record[f].is_null()) << f << " missing: " << record.dump();

  // The program again, on the same folder: the marks are read back, the
  // tasks done today wait, and the file still holds them.
  LogTail again;
  const int second = rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    run_until(
        r, again, [&] { return has_line(again.lines(), "本轮待办"); }, 3600, 400);
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
  EXPECT_EQ(second, 0);
  const auto plan = std::find_if(again.lines().begin(), again.lines().end(),
                                 [](const std::string& l) { return l.find("本轮待办") != std::string::npos; });
  ASSERT_NE(plan, again.lines().end()) << again.text();
  for (const char* label :
       {"战火的呼唤", "储值中心宝箱", "游荡刷高迁", "炼晶实验室", "战争学院", "丰盛的招待", "游历补给"})
    EXPECT_EQ(plan->find(label), std::string::npos) << label << " done today, planned again: " << *plan;
  const auto after = marks_of(state_file);
  ASSERT_EQ(after.size(), 1u);
  for (const auto& f : turn_marks())
    EXPECT_EQ(after.begin()->second.value(f, nlohmann::ordered_json()), record[f]) << f;
}

}  // namespace
}  // namespace programtest

namespace programtest {
namespace {

// The window's lines of the hosting log.
std::vector<std::string> lines_of(const LogTail& log, const std::string& window) {
  std::vector<std::string> out;
  for (const auto& l : log.lines())
    if (l.find(window) != std::string::npos) out.push_back(l);
  return out;
}

// A refresh hour of the day: the standby alarm that waits for it and the
// marks the file keeps anew once the tasks it gives back have run.
struct RefreshHour {
  int hour;
  std::string alarm;
  std::vector<std::string> marks;
};

// A day of two accounts on two windows, from noon to noon: before each
// refresh hour both accounts wait with its alarm set, and after it the tasks
// it gives back run and their marks move on to the new slot or day. Faults
// come on the way (an event notice over the town, a slow page, a lost
// connection, the login screen, an attack) and the chores' recoveries run
// through them.
TEST_F(DayProgram, ADayOfTwoAccountsFollowsEveryRefreshHour) {
  ProgramRig rig(2, nlohmann::ordered_json::object(), 1, true);
  // The tasks whose marks the refresh hours move; the full turn runs the rest.
  nlohmann::ordered_json settings = devsim::day_settings(rig.world(), {"intel", "journey", "feast", "call", "shop"});
  settings["auto_shield"] = {{"enabled", true}, {"interval", 2}};
  rig.settings_text(settings.dump(2));
  // The attack guard's pauses wait for the day to move the clock: a pause
  // that moved it would run the guard flat out, a capture per half second
  // of the day on each window, beside the sessions it slows.
  rig.clock().set_waits_move_time(false);
  const std::vector<RefreshHour> hours = {
      {16, "情报刷新", {"_intel_completed_slot", "_journey_completed_slot"}},
      {19, "丰盛的招待刷新", {"_feast_completed_slot"}},
      {24, "情报刷新", {"_call_completed_day", "_shop_completed_day", "_intel_completed_slot"}},
      {32, "游历补给刷新", {"_intel_completed_slot", "_journey_completed_slot"}},
      {36, "丰盛的招待刷新", {"_feast_completed_slot"}},
  };
  LogTail log;
  std::filesystem::path state_file;
  const int code = rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ASSERT_EQ(r.table_rows().size(), 2u);
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    state_file = frontdesk::daily_state_path();
    const double noon = r.clock().monotonic();
    const auto began = std::chrono::steady_clock::now();
    auto& w = r.world().windows();
    const std::vector<std::string> titles = {w[0].title, w[1].title};
    for (const RefreshHour& hour : hours) {
      const double at = noon + (hour.hour - 12) * 3600.0;
      // Both accounts wait for the hour, its alarm set for two past it.
      const std::string alarm = fmt::format("{:02}:02 {}", hour.hour % 24, hour.alarm);
      const bool waited = run_until(
          r, log,
          [&] {
            if (r.clock().monotonic() < at - 600) return false;
            for (const auto& t : titles) {
              const auto mine = lines_of(log, t);
              const auto last = std::find_if(mine.rbegin(), mine.rend(), [](const std::string& l) {
                return l.find("进入待机，闹钟：") != std::string::npos;
              });
              if (last == mine.rend() || last->find(alarm) == std::string::npos) return false;
            }
            return true;
          },
          at - r.clock().monotonic() - 60, 1800);
      // Said at once: a person watching the day sees the hour that failed.
      if (!waited) ADD_FAILURE() << fmt::format("before {}:00 no account waited with \"{}\"", hour.hour % 24, alarm);
      const auto before = marks_of(state_file);
      // The hour's tasks run again on both accounts.
      const bool moved = run_until(
          r, log,
          [&] {
            const auto now = marks_of(state_file);
            if (now.size() != 2) return false;
            for (const auto& [key, record] : now)
              for (const auto& f : hour.marks) {
                const auto was =
                    before.count(key) ? before.at(key).value(f, nlohmann::ordered_json()) : nlohmann::ordered_json();
                if (record.value(f, nlohmann::ordered_json()) == was ||
                    record.value(f, nlohmann::ordered_json()).is_null())
                  return false;
              }
            return true;
          },
          at + 2 * 3600 - r.clock().monotonic(), 1800);
      if (!moved)
        ADD_FAILURE() << fmt::format("after {}:00 the marks did not move on: {}", hour.hour % 24,
                                     nlohmann::ordered_json(marks_of(state_file)).dump());
      std::printf("day: %02d:00 done after %.0f s real\n", hour.hour % 24,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      std::fflush(stdout);
      // The faults of the evening and the night, one after each hour.
      if (hour.hour == 16) w[0].game->popup_in_the_way();
      if (hour.hour == 19) w[1].game->slow_pages(1.5);
      if (hour.hour == 24) w[0].game->lose_connection();
      if (hour.hour == 32) w[1].game->ask_login();
      if (hour.hour == 19) r.world().glow_attack(0, true);
    }
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_day_two_accounts.png")));
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
  EXPECT_EQ(code, 0);
  // The recoveries: the notice closed, the connection and the login back,
  // the town shielded; no account paused for the user.
  EXPECT_GE(rig.world().windows()[0].game->claimed("popups_closed"), 1) << log.text();
  EXPECT_GE(rig.world().windows()[0].game->claimed("reconnected"), 1) << log.text();
  EXPECT_GE(rig.world().windows()[1].game->claimed("logins"), 1) << log.text();
  EXPECT_EQ(rig.world().windows()[0].attack->shields_raised(), 1) << log.text();
  EXPECT_FALSE(has_line(log.lines(), "该账号已暂停")) << log.text();
  EXPECT_FALSE(has_line(log.lines(), "缺少图片")) << log.text();
}

}  // namespace
}  // namespace programtest
