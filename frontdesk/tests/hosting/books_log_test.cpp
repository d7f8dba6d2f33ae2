#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <thread>

#include "../runtime/sandbox.h"
#include "books_fixture.h"
#include "testing/scripted_channel.h"

namespace frontdesk::hosting::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> buffer(const Books& c) {
  return c.host_logs->snapshot(std::nullopt).second.value_or(std::vector<std::string>{});
}

std::shared_ptr<autopilot::SessionCore> session_on(std::shared_ptr<common::InputChannel> ch, const char* mode) {
  autopilot::SessionArgs args;
  args.channel = std::move(ch);
  args.mode = mode;
  return std::make_shared<autopilot::SessionCore>(std::move(args));
}

int snapshots_in(const fs::path& dir) {
  if (!fs::exists(dir)) return 0;
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".txt";
  return n;
}

struct LogTest : BooksTest {
  frontdesk::test::Sandbox box;
  std::vector<std::string> main_log;
  fs::path snaps = box.dir.path() / "snapshots";
  void SetUp() override {
    BooksTest::SetUp();
    c.books_root.log = [this](const std::string& l) { main_log.push_back(l); };
    c.books_root.snapshot_dir = snaps;
  }
};

TEST_F(LogTest, ALineGoesToTheHostingBufferAndTheMainLogScopedToTheAccount) {
  at(9, 5, 7);
  c.log("开始扫描");
  c._log_for_window("", "窗口行");
  const auto lines = buffer(c);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[09:05:07][青龙] 开始扫描");
  EXPECT_EQ(lines[1], "[09:05:07][] 窗口行");
  EXPECT_EQ(main_log, (std::vector<std::string>{"[托管][青龙] 开始扫描", "[托管][] 窗口行"}));
  Books none;
  none.books_root.log = [](const std::string&) { throw std::runtime_error("main log gone"); };
  none.log("无账号");
  EXPECT_EQ(buffer(none).back().substr(10), "[未选窗口] 无账号");
}

// The log says each thing once: a copy of the same line seconds later is
// dropped, and a condition of the whole session once an hour with a count.
TEST_F(LogTest, EventsAreSaidEachTimeAndARepeatedConditionOnceWithACount) {
  at(9, 0, 0);
  const std::string backup = "后台高速截图不可用，已切换备用截图模式";
  c.log("清理弹窗失败");
  c.log("清理弹窗失败");
  c.log("[错误] 清理弹窗失败");
  clock->advance(10);
  c.log("清理弹窗失败");
  for (int scan = 0; scan < 18; ++scan) {
    c.log(backup);
    clock->advance(120);
  }
  c._log_for_window("另一个窗口", backup);
  auto said = [&](const std::string& text) {
    return std::count_if(main_log.begin(), main_log.end(),
                         [&](const auto& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_EQ(said("[青龙] 清理弹窗失败"), 3) << "each failure is an event of its own";
  EXPECT_EQ(said("[青龙] [错误] 清理弹窗失败"), 1);
  EXPECT_EQ(said("[青龙] " + backup), 1) << "18 scans in 36 minutes: said once";
  EXPECT_EQ(said("[另一个窗口] " + backup), 1);
  clock->advance(HostingJournal::CONDITION_WINDOW);
  c.log(backup);
  EXPECT_EQ(said("[青龙] " + backup + "（此前又出现 17 次）"), 1);
  EXPECT_EQ(buffer(c).size(), main_log.size());
}

TEST_F(LogTest, AnErrorLineSavesTheKeptSnapshotOncePerThirtySeconds) {
  auto ch = std::make_shared<testkit::ScriptedChannel>(11);
  c.session = session_on(ch, "intel");
  common::Frame kept(40, 60, CV_8UC3, cv::Scalar(0, 0, 255));
  c.session->result._error_snapshot = autopilot::ErrorSnapshot{kept, {{"情报失败", 0.5, 0.5}}};
  // A session thread logs: the snapshot is taken there.
  std::thread([&] { c.log("任务 [错误] 情报失败"); }).join();
  EXPECT_EQ(snapshots_in(snaps), 1);
  EXPECT_FALSE(c.session->result._error_snapshot.has_value());
  EXPECT_TRUE(std::any_of(main_log.begin(), main_log.end(),
                          [](const auto& l) { return l.find("错误现场已保存：") != std::string::npos; }));
  clock->advance(10);
  std::thread([&] { c.log("[错误] 又失败"); }).join();
  EXPECT_EQ(snapshots_in(snaps), 1);
  clock->advance(21);
  ch->push_frame(common::Frame(40, 60, CV_8UC3, cv::Scalar(0, 255, 0)));
  c.session.reset();
  std::thread([&] { c.log("[错误] 没有会话"); }).join();
  EXPECT_EQ(snapshots_in(snaps), 1);
}

TEST_F(LogTest, TwoRolesWithOneLabelEachGetTheirOwnSnapshotWindow) {
  c.session = session_on(std::make_shared<testkit::ScriptedChannel>(11), "daily");
  AccountEntry a = role_of(20, "MuMu-2", "1:甲", "同名");
  AccountEntry b = role_of(20, "MuMu-2", "2:乙", "同名");
  for (const auto& who : {a, b}) {
    c.host(who);
    c.session->result._error_snapshot = autopilot::ErrorSnapshot{common::Frame(8, 8, CV_8UC3), {}};
    std::thread([&] { c.log("[错误] 失败"); }).join();
    clock->advance(1);
  }
  EXPECT_EQ(snapshots_in(snaps), 2);
}

// A channel whose capture waits until the test lets it go.
class SlowChannel : public testkit::ScriptedChannel {
 public:
  using ScriptedChannel::ScriptedChannel;
  std::optional<common::Frame> grab() override {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
    return common::Frame(20, 20, CV_8UC3, cv::Scalar(9, 9, 9));
  }
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool released = false;
};

TEST_F(LogTest, AnErrorLineOnTheUiThreadNeverWaitsForTheCapture) {
  auto ch = std::make_shared<SlowChannel>(11);
  c.session = session_on(ch, "intel");
  c.log("[错误] 界面线程上的错误");  // returns although the capture is still waiting
  {
    std::unique_lock lock(ch->m);
    ch->cv.wait(lock, [&] { return ch->entered; });
    ch->released = true;
    ch->cv.notify_all();
  }
  c.journal._join_snapshot_workers();
  EXPECT_EQ(snapshots_in(snaps), 1);
}

// A night of error lines on the UI thread: each finished snapshot thread is
// joined when the next one starts, not kept until hosting stops.
TEST_F(LogTest, FinishedSnapshotThreadsAreJoinedAsTheNextOneStarts) {
  auto ch = std::make_shared<testkit::ScriptedChannel>(11);
  c.session = session_on(ch, "intel");
  for (int i = 1; i <= 6; ++i) {
    c.session->result._error_snapshot = autopilot::ErrorSnapshot{common::Frame(8, 8, CV_8UC3), {}};
    c.log("[错误] 第" + std::to_string(i) + "次");
    for (int k = 0; k < 2000 && snapshots_in(snaps) < i; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(snapshots_in(snaps), i);
    // The worker's last step follows the file it wrote.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock->advance(31);
  }
  EXPECT_LE(c.journal.snapshot_workers_kept(), 2u);
  c.journal._join_snapshot_workers();
  EXPECT_EQ(c.journal.snapshot_workers_kept(), 0u);
}

// ---- failure back-off ----

struct BackoffCase {
  const char* mode;
  int hour, minute;
  int delay_expected;  // seconds, within 1
  const char* line;
};

TEST_F(BooksTest, TheThirdFailurePausesUntilTheTasksNextRefresh) {
  const BackoffCase cases[] = {
      {"daily", 15, 0, 9 * 3600 + 120, "[错误] 任务「每日奖励」连续失败3次，今天不再重试；明天自动恢复"},
      {"intel", 9, 30, 6 * 3600 + 32 * 60, "[错误] 任务「自动情报」连续失败3次，本档不再重试；下次刷新(16:02)自动恢复"},
      {"intel", 8, 1, 120, "下次刷新(08:02)自动恢复"},
      {"feast", 20, 0, 16 * 3600 + 120, "下次刷新(12:02)自动恢复"},
  };
  for (const auto& k : cases) {
    Books b;
    b.host(acc);
    at(k.hour, k.minute);
    EXPECT_EQ(b._record_task_result(b._account_key(), k.mode, false), 120);
    EXPECT_EQ(b._record_task_result(b._account_key(), k.mode, false), 240);
    EXPECT_TRUE(b.logged("任务「" + TaskHealth::_task_label(k.mode) + "」连续失败2次，重试间隔加倍"));
    EXPECT_NEAR(b._record_task_result(b._account_key(), k.mode, false), k.delay_expected, 1) << k.mode;
    EXPECT_TRUE(b.logged(k.line)) << k.line;
    EXPECT_TRUE(b.health._failure_paused(k.mode));
  }
}

TEST_F(BooksTest, ASuccessClearsTheCountAndSameNamedRolesCountApart) {
  EXPECT_EQ(c._record_task_result(c._account_key(), "daily", false), 120);
  EXPECT_EQ(c._record_task_result(c._account_key(), "daily", true), 120);
  EXPECT_EQ(c._record_task_result(c._account_key(), "daily", false), 120);
  AccountEntry a = role_of(20, "MuMu-2", "1:甲", "同名");
  AccountEntry b = role_of(20, "MuMu-2", "2:乙", "同名");
  c.host(a);
  c._record_task_result(c._account_key(), "intel", false);
  c._record_task_result(c._account_key(), "intel", false);
  c._record_task_result(c._account_key(), "intel", false);
  EXPECT_TRUE(c.health._failure_paused("intel"));
  c.host(b);
  EXPECT_FALSE(c.health._failure_paused("intel"));
}

TEST(TaskLabel, TasksThenInternalModesThenTheGeneralName) {
  EXPECT_EQ(TaskHealth::_task_label("explore"), "探险领取");
  EXPECT_EQ(TaskHealth::_task_label("claim"), "探险领取");
  EXPECT_EQ(TaskHealth::_task_label("sidebar"), "复扫侧边栏");
  EXPECT_EQ(TaskHealth::_task_label("roles"), "扫描角色名单");
  EXPECT_EQ(TaskHealth::_task_label("nope"), "托管任务");
}

TEST_F(BooksTest, EveryTwentiethTimingLogsTheSixLongestKeys) {
  for (int i = 0; i < 19; ++i) c.health._record_task_timing("k", "mode" + std::to_string(i % 8), 10.0 + i);
  EXPECT_FALSE(c.logged("任务耗时汇总"));
  c.health._record_task_timing("k", "intel", 100);
  EXPECT_EQ(c.lines().size(), 7u);
  EXPECT_EQ(c.lines()[0], "任务耗时汇总（耗时最长在前）：");
  EXPECT_EQ(c.lines()[1].rfind("  k · intel：1 次，共 100 秒", 0), 0u);
}

TEST_F(BooksTest, TheTimingSummaryNamesAccountsByTheirTitleNotTheirKey) {
  const AccountEntry role = role_of(20, "MuMu-2", "66056#85:Nord7", "Nord7");
  c.host(role);
  const std::string key = c._ckey(role);
  ASSERT_NE(key.find("66056#85"), std::string::npos);
  for (int i = 0; i < 20; ++i) c.health._record_task_timing(key, "intel", 10);
  ASSERT_TRUE(c.logged("任务耗时汇总"));
  EXPECT_TRUE(c.logged("  Nord7 · intel：20 次")) << c.lines().back();
  EXPECT_FALSE(c.logged("66056#85"));
}

TEST_F(BooksTest, TheControllersOwnLinesAreCappedAsThePagesBufferIs) {
  const std::size_t cap = rota_engine::HostingLogs::CAPACITY;
  for (std::size_t i = 0; i < cap + 25; ++i) c.log("行" + std::to_string(i));
  const auto lines = c.lines();
  ASSERT_EQ(lines.size(), cap);
  EXPECT_EQ(lines.front(), "行25");
  EXPECT_EQ(lines.back(), "行" + std::to_string(cap + 24));
}

TEST(NextBoundary, OffsetsFromLocalMidnightStrictlyAfterNow) {
  testkit::ScopedTimeZone tz("Asia/Shanghai");
  auto t = [](int h, int m, int s = 0, int d = 10) { return testkit::local_at(2025, 3, d, h, m, s); };
  EXPECT_EQ(StandbyPlanner::_next_boundary(t(8, 1, 59), {0, 8, 16}, 120), t(8, 2));
  EXPECT_EQ(StandbyPlanner::_next_boundary(t(8, 2), {0, 8, 16}, 120), t(16, 2));
  EXPECT_EQ(StandbyPlanner::_next_boundary(t(23, 0), {0, 8, 16}, 120), t(0, 2, 0, 11));
  EXPECT_EQ(StandbyPlanner::_next_boundary(t(0, 0), {0}, 0), t(0, 0, 0, 11));
  EXPECT_EQ(StandbyPlanner::_next_boundary(t(5, 0), {}, 0), t(5, 0) + 86400);
}

TEST(NextBoundary, OnADaylightSavingDayTheHoursAreSecondsFromMidnight) {
  testkit::ScopedTimeZone tz("Europe/Berlin");
  // 30 March 2025: the clocks go from 02:00 to 03:00.
  const double midnight = testkit::local_at(2025, 3, 30, 0);
  EXPECT_EQ(StandbyPlanner::_next_boundary(midnight + 60, {8}, 120), midnight + 8 * 3600 + 120);
  EXPECT_EQ(common::local_tm(midnight + 8 * 3600 + 120).tm_hour, 9);
}

}  // namespace
}  // namespace frontdesk::hosting::test
