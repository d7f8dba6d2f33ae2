#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <thread>

#include "../runtime/sandbox.h"
#include "books_fixture.h"
#include "testing/scripted_channel.h"
#include "testing/wait.h"

namespace frontdesk::hosting::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> buffer(const Books& c) {
  return c.host_logs->snapshot(std::nullopt).second.value_or(std::vector<std::string>{});
}

std::shared_ptr<autopilot::SessionCore> session_on(std::shared_ptr<common::InputChannel> ch, const char* mode) {
  autopilot::SessionArgs args;
  args.channel = std::move(ch);
  args.mode = autopilot::mode_named(mode);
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

// Every line is written each time it is said, a condition said again by
// each new channel too.
TEST_F(LogTest, EveryLineIsWrittenEachTimeItIsSaid) {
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
  EXPECT_EQ(said("[青龙] 清理弹窗失败"), 3);
  EXPECT_EQ(said("[青龙] [错误] 清理弹窗失败"), 1);
  EXPECT_EQ(said("[青龙] " + backup), 18);
  EXPECT_EQ(said("[另一个窗口] " + backup), 1);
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

// The 30 seconds are counted per display title: two accounts of one title
// share them, an account of another title has its own.
TEST_F(LogTest, TheSnapshotWindowIsKeptPerDisplayTitle) {
  c.session = session_on(std::make_shared<testkit::ScriptedChannel>(11), "daily");
  AccountEntry a = role_of(20, "MuMu-2", "1:甲", "同名");
  AccountEntry b = role_of(20, "MuMu-2", "2:乙", "同名");
  AccountEntry other = role_of(20, "MuMu-2", "3:丙", "另一个");
  for (const auto& who : {a, b, other}) {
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

// The UI thread goes on while its snapshot is taken, but the lines it says
// meanwhile follow the snapshot's report, as if it had waited; a line of a
// session thread is not held. An error line among the held ones takes its
// own snapshot, in its place.
TEST_F(LogTest, LinesSaidOnTheUiThreadDuringItsSnapshotFollowTheReport) {
  auto ch = std::make_shared<SlowChannel>(12);  // a window of its own: no capture of it is kept
  c.session = session_on(ch, "intel");
  c.log("[错误] 界面线程上的错误");
  c.log("之后的一行");
  c._log_for_window("另一个窗口", "窗口行");
  std::thread([&] { c.log("会话线程的行"); }).join();
  c._log_for_window("另一个窗口", "[错误] 窗口的错误行");
  clock->advance(31);
  c.log("[错误] 再一次的错误");
  {
    std::unique_lock lock(ch->m);
    ch->cv.wait(lock, [&] { return ch->entered; });
    ch->released = true;
    ch->cv.notify_all();
  }
  c.journal._join_snapshot_workers();
  std::vector<std::string> said;
  for (const auto& l : buffer(c)) said.push_back(l.substr(10));
  ASSERT_EQ(said.size(), 8u);
  EXPECT_EQ(said[0], "[青龙] [错误] 界面线程上的错误");
  EXPECT_EQ(said[1], "[青龙] 会话线程的行");
  EXPECT_EQ(said[2].rfind("[青龙] 错误现场已保存：", 0), 0u) << said[2];
  EXPECT_EQ(said[3], "[青龙] 之后的一行");
  EXPECT_EQ(said[4], "[另一个窗口] 窗口行");
  EXPECT_EQ(said[5], "[另一个窗口] [错误] 窗口的错误行");
  EXPECT_EQ(said[6], "[青龙] [错误] 再一次的错误");
  EXPECT_EQ(said[7].rfind("[青龙] 错误现场已保存：", 0), 0u) << said[7];
  // The hold ends with the snapshot: the next line is written at once.
  c.log("最后一行");
  EXPECT_EQ(buffer(c).back().substr(10), "[青龙] 最后一行");
}

// A night of error lines on the UI thread: each finished snapshot thread is
// joined when the next one starts, not kept until hosting stops.
TEST_F(LogTest, FinishedSnapshotThreadsAreJoinedAsTheNextOneStarts) {
  auto ch = std::make_shared<testkit::ScriptedChannel>(11);
  c.session = session_on(ch, "intel");
  for (int i = 1; i <= 6; ++i) {
    c.session->result._error_snapshot = autopilot::ErrorSnapshot{common::Frame(8, 8, CV_8UC3), {}};
    c.log("[错误] 第" + std::to_string(i) + "次");
    // The worker's last step is its line, after the file it wrote.
    const auto saved = [&] {
      int n = 0;
      for (const auto& l : buffer(c)) n += l.find("错误现场已保存") != std::string::npos;
      return n;
    };
    ASSERT_TRUE(testkit::wait_until([&] { return saved() >= i; }));
    ASSERT_EQ(snapshots_in(snaps), i);
    clock->advance(31);
  }
  EXPECT_LE(c.journal.snapshot_workers_kept(), 2u);
  c.journal._join_snapshot_workers();
  EXPECT_EQ(c.journal.snapshot_workers_kept(), 0u);
}

// ---- failure back-off ----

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
