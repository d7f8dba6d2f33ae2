#include "runtime/error_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <QLoggingCategory>

#include "common/clock.h"
#include "runtime/call_chain.h"
#include "runtime/run_log.h"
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

TEST(ErrorLog, TheHeldFileGrowsPastTheSizeWithinARunAndIsRotatedAtTheNextStart) {
  test::Sandbox box;
  const fs::path path = box.logs / "mid.log";
  {
    ErrorLog log(path, 300);
    ASSERT_TRUE(log.hold_open());
    for (int i = 0; i < 12; ++i) log.record("RuntimeError: record " + std::to_string(i));
    EXPECT_FALSE(fs::exists(with_suffix(path, ".1")));
    EXPECT_GT(fs::file_size(path), 300u);
    EXPECT_NE(testkit::read_file(path).find("record 0"), std::string::npos);
    EXPECT_NE(testkit::read_file(path).find("record 11"), std::string::npos);
  }
  ErrorLog next(path, 300);
  ASSERT_TRUE(next.hold_open());
  EXPECT_NE(testkit::read_file(with_suffix(path, ".1")).find("record 11"), std::string::npos);
  EXPECT_FALSE(fs::exists(path) && fs::file_size(path) > 0);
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

// The report lists the calls that reached the reporter, outermost first,
// and ends with the label, the type and the message.
TEST(RunGuarded, TheReportListsTheChainOfCallsOutermostFirst) {
  test::Sandbox box;
  run_guarded("托管会话", [] { throw std::runtime_error("窗口丢失"); });
  const std::string text = box.error_text();
  const std::size_t head = text.find("Traceback (most recent call last):");
#ifdef _WIN32
  // MinGW's executables carry no symbols the report can read: each call is
  // its module and offset, the test's own calls before the reporter's.
  const std::size_t body = text.find("frontdesk_core_tests.exe+0x");
  const std::size_t guard = text.rfind("libfrontdesk_core.dll+0x");
  const std::size_t last = text.find("托管会话: std::runtime_error: 窗口丢失");
  ASSERT_NE(head, std::string::npos) << text;
  ASSERT_NE(body, std::string::npos) << text;
  ASSERT_NE(guard, std::string::npos) << text;
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_LT(head, body);
  EXPECT_LT(body, guard) << text;
  EXPECT_LT(guard, last);
#else
  const std::size_t body = text.find("TestBody");
  const std::size_t guard = text.find("frontdesk::run_guarded");
  const std::size_t last = text.find("托管会话: std::runtime_error: 窗口丢失");
  ASSERT_NE(head, std::string::npos) << text;
  ASSERT_NE(body, std::string::npos) << text;
  ASSERT_NE(guard, std::string::npos) << text;
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_LT(head, body);
  EXPECT_LT(body, guard) << text;
  EXPECT_LT(guard, last);
  // Each entry names its source file and line where the debug information has them.
  EXPECT_NE(text.find("error_log_test.cpp\", line "), std::string::npos) << text;
  // The log's own reporting functions are not part of the chain.
  EXPECT_EQ(text.find("record_exception"), std::string::npos) << text;
  EXPECT_EQ(text.find("call_chain_here"), std::string::npos) << text;
#endif
  // The error's line is the last one of the record.
  EXPECT_EQ(text.find('\n', last), text.size() - 1);
}

TEST(ErrorReport, WithoutFramesOnlyTheErrorsLineAndEarlierErrorsFirst) {
  std::exception_ptr plain = std::make_exception_ptr(std::runtime_error("boom"));
  EXPECT_EQ(report_exception("", plain, {}), "std::runtime_error: boom");
  EXPECT_EQ(report_exception("存档", plain, {}), "存档: std::runtime_error: boom");
  std::exception_ptr chained;
  try {
    try {
      throw std::out_of_range("第一个");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("第二个"));
    }
  } catch (...) {
    chained = std::current_exception();
  }
  const std::string text = report_exception("存档", chained, {});
  const std::size_t first = text.find("std::out_of_range: 第一个");
  const std::size_t second = text.find("存档: ");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second) << text;
  EXPECT_NE(text.find("存档: std::runtime_error: 第二个"), std::string::npos) << text;
}

std::string run_log_text(double at) {
  const fs::path file = run_log().dir() / ("run_" + run_log_day(at) + ".log");
  std::error_code ec;
  return fs::exists(file, ec) ? testkit::read_file(file) : std::string();
}

Q_LOGGING_CATEGORY(qpa_window, "qt.qpa.window")
Q_LOGGING_CATEGORY(qt_network, "qt.network.ssl")

// What the toolkit reports (under Wine, a failed system call for every
// window) is the developer's: its warnings go to the error log with its
// errors, and the player's run log gets none of them.
TEST(QtMessages, TheToolkitsWarningsAndErrorsGoToTheErrorLogNeverToTheRunLog) {
  struct Case {
    const char* name;
    std::function<void(const char*)> say;
    QtMessageGoes goes;
  };
  const Case cases[] = {
      {"qt_category_warning", [](const char* m) { qCWarning(qpa_window, "%s", m); }, QtMessageGoes::error_log},
      {"default_warning", [](const char* m) { qWarning("%s", m); }, QtMessageGoes::error_log},
      // What Qt's windows platform reports EnableNonClientDpiScaling() with.
      {"errno_warning", [](const char* m) { qErrnoWarning(5, "%s", m); }, QtMessageGoes::error_log},
      {"critical", [](const char* m) { qCritical("%s", m); }, QtMessageGoes::error_log},
      {"qt_category_critical", [](const char* m) { qCCritical(qt_network, "%s", m); }, QtMessageGoes::error_log},
      {"debug", [](const char* m) { qDebug("%s", m); }, QtMessageGoes::console},
  };
  test::Sandbox box;
  // The program's run log opens its file afresh at a day switch: one day,
  // then the day the messages come on (near the real time, since the files'
  // times decide what the log prunes).
  testkit::ScopedFakeClock clock(
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  _append_run_log("the day before");
  clock->advance(86400.0);
  const double today = common::now();
  _append_run_log("the day's own line");
  install_error_logging();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = std::string("message of ") + c.name;
    c.say(token.c_str());
    EXPECT_EQ(box.error_text().find("Qt: " + token) != std::string::npos, c.goes == QtMessageGoes::error_log)
        << box.error_text();
    EXPECT_EQ(run_log_text(today).find(token), std::string::npos) << run_log_text(today);
  }
  qInstallMessageHandler(nullptr);
  EXPECT_NE(run_log_text(today).find("the day's own line"), std::string::npos);
  // A fatal message ends the program: it is the error log's too.
  EXPECT_EQ(qt_message_goes(QtFatalMsg), QtMessageGoes::error_log);
  EXPECT_EQ(qt_message_goes(QtInfoMsg), QtMessageGoes::console);
}

}  // namespace
}  // namespace frontdesk
