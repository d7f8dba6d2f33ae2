#include "runtime/error_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "sandbox.h"
#include "testing/fake_clock.h"

namespace frontdesk {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& p, std::size_t n, char fill = 'x') {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << std::string(n, fill);
}

fs::path with_suffix(const fs::path& p, const char* suffix) {
  fs::path q = p;
  q += suffix;
  return q;
}

TEST(ErrorLogTime, IsLocalIsoWithMicrosecondsOmittedWhenZero) {
  testkit::ScopedTimeZone tz("UTC");
  EXPECT_EQ(error_log_time(1738310709.120345), "2025-01-31T08:05:09.120345");
  EXPECT_EQ(error_log_time(1738310709.0), "2025-01-31T08:05:09");
  EXPECT_EQ(error_log_time(1738310709.000001), "2025-01-31T08:05:09.000001");
}

TEST(ErrorLog, ARecordIsAnEmptyLineTheTimeAndTheReport) {
  testkit::ScopedTimeZone tz("UTC");
  testkit::ScopedFakeClock clock(1738310709.0);
  test::Sandbox box;
  box.errors->record("RuntimeError: boom");
  EXPECT_EQ(box.error_text(), test::written("\n[2025-01-31T08:05:09]\nRuntimeError: boom\n"));
}

struct RotationCase {
  const char* name;
  std::size_t size;
  bool backup1;
  bool backup2;
  bool rotated;
};

class ErrorLogRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(ErrorLogRotation, AtTheLimitWithTwoBackups) {
  const RotationCase& c = GetParam();
  test::Sandbox box;
  const fs::path log = box.logs / "error.log";
  write_bytes(log, c.size, 'c');
  if (c.backup1) write_bytes(with_suffix(log, ".1"), 3, '1');
  if (c.backup2) write_bytes(with_suffix(log, ".2"), 3, '2');
  box.errors->record("ValueError: x");
  if (!c.rotated) {
    EXPECT_GT(fs::file_size(log), c.size);
    EXPECT_EQ(fs::exists(with_suffix(log, ".1")), c.backup1);
    return;
  }
  EXPECT_EQ(fs::file_size(with_suffix(log, ".1")), c.size);  // the full file moved whole
  if (c.backup1) {
    EXPECT_EQ(testkit::read_file(with_suffix(log, ".2")), "111");
  }
  EXPECT_FALSE(fs::exists(with_suffix(log, ".3")));
  EXPECT_LT(fs::file_size(log), 100u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLogRotation,
                         ::testing::Values(RotationCase{"exactly_the_limit", 5242880, false, false, true},
                                           RotationCase{"one_byte_less", 5242879, false, false, false},
                                           RotationCase{"both_backups_shift", 5242880, true, true, true},
                                           RotationCase{"only_backup_one", 5242880, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorLog, TheHeldFileIsRotatedOnceItPassesTheSizeMidRun) {
  test::Sandbox box;
  ErrorLog log(box.logs / "mid.log", 300);
  ASSERT_TRUE(log.hold_open());
  for (int i = 0; i < 12; ++i) log.record("RuntimeError: record " + std::to_string(i));
  EXPECT_TRUE(fs::exists(box.logs / "mid.log.1"));
  EXPECT_TRUE(log.holding());
  // The newest record went into the fresh file, which stays below the size.
  EXPECT_NE(testkit::read_file(box.logs / "mid.log").find("record 11"), std::string::npos);
  EXPECT_LT(fs::file_size(box.logs / "mid.log"), 300u + 80u);
}

TEST(ErrorLog, HoldingTwiceRotatesAndOpensOnlyOnce) {
  test::Sandbox box;
  const fs::path path = box.logs / "twice.log";
  write_bytes(path, 400);
  ErrorLog log(path, 300);
  ASSERT_TRUE(log.hold_open());
  write_bytes(path, 400);  // passes the size again
  ASSERT_TRUE(log.hold_open());
  EXPECT_EQ(fs::file_size(path), 400u);
  EXPECT_FALSE(fs::exists(with_suffix(path, ".2")));
}

TEST(ErrorLog, AnUnwritableFolderLosesTheRecordQuietlyAndTheNextOneTriesAgain) {
  test::Sandbox box;
  write_bytes(box.dir.path() / "blocker", 1);  // a file where the folder should be
  ErrorLog log(box.dir.path() / "blocker" / "error.log");
  EXPECT_FALSE(log.hold_open());
  EXPECT_NO_THROW(log.record("lost"));
  fs::remove(box.dir.path() / "blocker");
  log.record("RuntimeError: kept");
  EXPECT_NE(testkit::read_file(box.dir.path() / "blocker" / "error.log").find("kept"), std::string::npos);
}

TEST(RunGuarded, WritesWhatTheBodyThrowsAndReturns) {
  test::Sandbox box;
  run_guarded("托管会话", [] { throw std::runtime_error("窗口丢失"); });
  const std::string text = box.error_text();
  EXPECT_NE(text.find("托管会话: std::runtime_error: 窗口丢失"), std::string::npos) << text;
}

}  // namespace
}  // namespace frontdesk
