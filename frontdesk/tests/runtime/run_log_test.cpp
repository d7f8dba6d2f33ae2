#include "runtime/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sandbox.h"
#include "testing/fake_clock.h"

namespace frontdesk {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p, double unix_seconds) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "old\n";
  auto sys = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unix_seconds)));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
}

struct RunLogTest : ::testing::Test {
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{testkit::local_at(2026, 3, 9, 23, 59, 58)};
  test::Sandbox box;
  RunLog log{box.logs};
};

TEST_F(RunLogTest, TheFirstLineContinuesTodaysFile) {
  fs::create_directories(box.logs);
  std::ofstream(box.logs / "run_20260309.log") << "earlier run\n";
  log.append("[23:59:58] 托管开始");
  EXPECT_EQ(testkit::read_file(box.logs / "run_20260309.log"), test::written("earlier run\n[23:59:58] 托管开始\n"));
}

TEST_F(RunLogTest, TheCallersTextIsWrittenAsItIsThenALineEnd) {
  log.append("[23:59:58] 名字\n伪造\r尾");
  log.append("C:\\路径\\a.txt");
  EXPECT_EQ(testkit::read_file(box.logs / "run_20260309.log"),
            "[23:59:58] 名字\n伪造\r尾" + test::written("\n") + "C:\\路径\\a.txt" + test::written("\n"));
}

TEST_F(RunLogTest, ALineAfterMidnightGoesToTheNewDaysFile) {
  log.append("before");
  clock->advance(3);
  log.append("after");
  EXPECT_EQ(testkit::read_file(box.logs / "run_20260309.log"), test::written("before\n"));
  EXPECT_EQ(testkit::read_file(box.logs / "run_20260310.log"), test::written("after\n"));
  EXPECT_EQ(log.open_day(), "20260310");
}

TEST_F(RunLogTest, TheDaySwitchPrunesByModificationTimeAndName) {
  const double now = clock->now();
  const double cutoff = now - 14 * 86400.0;
  struct Case {
    const char* name;
    double modified;
    bool kept;
  } cases[] = {
      {"run_20240101.log", now - 60, true},         // the date in the name plays no part
      {"run_20260220.log", cutoff, true},           // exactly at the cut-off stays
      {"run_20260219.log", cutoff - 1, false},      // one second older goes
      {"run_anything.log", cutoff - 86400, false},  // the part between is not examined
      {"run_20260101.txt", cutoff - 86400, true},   // wrong ending
      {"Run_20260101.log", cutoff - 86400, true},   // names compare case-sensitively
      {"error.log", cutoff - 86400, true},
  };
  for (const auto& c : cases) touch(box.logs / c.name, c.modified);
  log.append("first line prunes");
  for (const auto& c : cases) EXPECT_EQ(fs::exists(box.logs / c.name), c.kept) << c.name;
}

TEST_F(RunLogTest, PruningHappensOnlyAtADaySwitch) {
  log.append("switch");
  touch(box.logs / "run_20200101.log", clock->now() - 30 * 86400.0);
  log.append("same day");
  EXPECT_TRUE(fs::exists(box.logs / "run_20200101.log"));
  clock->advance(3);
  log.append("next day");
  EXPECT_FALSE(fs::exists(box.logs / "run_20200101.log"));
}

TEST_F(RunLogTest, AFailedDeletionEndsThePruningPassUntilTheNextDaySwitch) {
  const double old = clock->now() - 30 * 86400.0;
  const fs::path stuck = box.logs / "run_stuck.log";
#ifdef _WIN32
  // A file another handle holds open cannot be deleted on Windows.
  touch(stuck, old);
  auto holder = std::make_unique<std::ifstream>(stuck);
#else
  // A folder of the run-log name that holds a file cannot be deleted.
  fs::create_directories(stuck);
  std::ofstream(stuck / "inside") << "x";
#endif
  touch(box.logs / "run_old_0.log", old);
  // Names after the stuck one for a folder listed in name order (Windows).
  for (int i = 0; i < 3; ++i) touch(box.logs / ("run_zz_" + std::to_string(i) + ".log"), old);
  auto listed = [&] {
    std::vector<fs::path> order;
    for (const auto& e : fs::directory_iterator(box.logs)) order.push_back(e.path());
    return order;
  };
  auto after_stuck = [&] {
    const auto order = listed();
    return order.end() - std::find(order.begin(), order.end(), stuck) - 1;
  };
  // Old files on both sides of the stuck one in the folder's order.
  for (int i = 1; i < 200 && (after_stuck() < 3 || after_stuck() > static_cast<long>(listed().size()) - 3); ++i)
    touch(box.logs / ("run_old_" + std::to_string(i) + ".log"), old);
  const auto order = listed();
  const auto at = std::find(order.begin(), order.end(), stuck);
  ASSERT_GE(after_stuck(), 3);
  ASSERT_GE(at - order.begin(), 2);
#ifndef _WIN32
  fs::last_write_time(stuck, fs::last_write_time(box.logs / "run_old_0.log"));
#endif

  log.append("first line prunes");
  for (auto it = order.begin(); it != order.end(); ++it)
    EXPECT_EQ(fs::exists(*it), it >= at) << *it;  // visited before the failure: gone

#ifdef _WIN32
  holder.reset();
#else
  fs::remove(stuck / "inside");
  fs::last_write_time(stuck, fs::last_write_time(order.back()));  // emptying it touched it
#endif
  log.append("same day: no pass");
  EXPECT_TRUE(fs::exists(order.back()));
  clock->advance(3);
  log.append("next day");
  for (const auto& p : order) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST_F(RunLogTest, AFailedOpenIsRetriedOnTheNextLineAndNothingIsSaidAnywhere) {
  fs::create_directories(box.logs);
  fs::create_directory(box.logs / "run_20260309.log");  // a folder where the file should be
  log.append("lost 1");
  log.append("lost 2");
  EXPECT_EQ(log.open_day(), std::nullopt);
  fs::remove(box.logs / "run_20260309.log");
  log.append("kept");
  EXPECT_EQ(testkit::read_file(box.logs / "run_20260309.log"), test::written("kept\n"));
  // The lost lines are not reported, not even in the error log.
  EXPECT_EQ(box.error_records(), 0) << box.error_text();
}

// A closed file is no longer held (Windows removes no open file); the next
// line opens the day's file again.
TEST_F(RunLogTest, AClosedFileIsOpenedAgainByTheNextLine) {
  log.append("one");
  log.close();
  fs::rename(box.logs / "run_20260309.log", box.logs / "aside");
  log.append("two");
  EXPECT_EQ(log.open_day(), "20260309");
  EXPECT_EQ(testkit::read_file(box.logs / "aside"), test::written("one\n"));
  EXPECT_EQ(testkit::read_file(box.logs / "run_20260309.log"), test::written("two\n"));
}

}  // namespace
}  // namespace frontdesk
