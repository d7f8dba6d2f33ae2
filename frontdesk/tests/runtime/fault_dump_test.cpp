// The last words of a dying process: a fatal fault and an uncaught exception
// both end up in the held error log.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "runtime/error_log.h"
#include "sandbox.h"

namespace frontdesk {
namespace {

TEST(FaultDumpDeathTest, AFatalFaultLeavesItsNameAndTheStackInTheHeldLog) {
  test::Sandbox box;
  const auto path = box.logs / "error.log";
  EXPECT_DEATH(
      {
        box.errors->hold_open();
        std::raise(SIGSEGV);
      },
      "");
  const std::string text = testkit::read_file(path);
  EXPECT_NE(text.find("Fatal fault: access violation (SIGSEGV)"), std::string::npos) << text;
  EXPECT_NE(text.find("Current thread:"), std::string::npos) << text;
}

TEST(FaultDumpDeathTest, AnExceptionNothingCatchesIsRecordedBeforeTheProcessEnds) {
  test::Sandbox box;
  EXPECT_DEATH(
      {
        install_error_logging();
        std::thread([] { throw std::runtime_error("会话线程崩溃"); }).join();
      },
      "");
  const std::string text = box.error_text();
  EXPECT_NE(text.find("未捕获的异常，程序终止: std::runtime_error: 会话线程崩溃"), std::string::npos) << text;
  EXPECT_NE(text.find("Fatal fault: abort (SIGABRT)"), std::string::npos) << text;
}

}  // namespace
}  // namespace frontdesk
