#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include "common/clock.h"
#include "runtime/run_log.h"
#include "sandbox.h"
#include "testing/fake_clock.h"

namespace frontdesk {
namespace {

namespace fs = std::filesystem;

// The file size limit refuses one write, as a disk that is full for a moment
// does; the limit is lifted again before the next line.
struct SizeLimit {
  rlimit before{};
  void (*signal_before)(int) = nullptr;
  explicit SizeLimit(std::uintmax_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before);
    signal_before = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &tight);
  }
  ~SizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signal_before);
  }
};

// A write the system refuses loses that line; the next line goes to the same
// day's file, opened again, without a day switch and so without a pruning
// pass.
TEST(RunLogWrite, ARefusedWriteLosesItsLineAndTheNextGoesToTheSameFile) {
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{testkit::local_at(2026, 3, 9, 12, 0, 0)};
  test::Sandbox box;
  RunLog log{box.logs};
  log.append("kept 1");
  const fs::path file = box.logs / "run_20260309.log";
  const fs::path old_file = box.logs / "run_20260101.log";
  std::ofstream(old_file) << "old\n";
  // Thirty days old by the program's clock: a day switch would prune it.
  const auto old_at =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(common::now() - 30 * 86400.0)));
  fs::last_write_time(old_file, std::chrono::file_clock::from_sys(old_at));
  {
    SizeLimit full(fs::file_size(file));
    log.append("lost");
  }
  // The day's file cannot be opened again at once either (a folder stands in
  // its place): that line is lost too, still with no day switch.
  const fs::path aside = box.logs / "aside";
  fs::rename(file, aside);
  fs::create_directory(file);
  log.append("lost 2");
  EXPECT_EQ(log.open_day(), "20260309");
  fs::remove(file);
  fs::rename(aside, file);
  log.append("kept 2");
  EXPECT_EQ(testkit::read_file(file), test::written("kept 1\nkept 2\n"));
  EXPECT_EQ(log.open_day(), "20260309");
  EXPECT_TRUE(fs::exists(old_file));
  EXPECT_EQ(box.error_records(), 0) << box.error_text();
}

}  // namespace
}  // namespace frontdesk
