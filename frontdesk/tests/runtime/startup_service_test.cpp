#include "runtime/startup_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>
#include <stdexcept>
#include <thread>

#include "sandbox.h"

namespace frontdesk {
namespace {

TEST(StartupService, AFirstUseBeforeTheWarmUpRunsTheInitialiserOnce) {
  test::Sandbox box;
  StartupService service(box.errors);
  std::atomic<int> runs{0};
  service.add("familiar_reforge", [&] { ++runs; });
  EXPECT_FALSE(service.ready("familiar_reforge"));
  EXPECT_TRUE(service.ensure("familiar_reforge"));
  EXPECT_TRUE(service.ensure("familiar_reforge"));
  EXPECT_TRUE(service.warm_up());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(service.all_ready());
}

TEST(StartupService, TwoFirstUsesAtOnceShareOneRun) {
  test::Sandbox box;
  StartupService service(box.errors);
  std::atomic<int> runs{0};
  service.add("matcher", [&] {
    ++runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  std::thread a([&] { EXPECT_TRUE(service.ensure("matcher")); });
  std::thread b([&] { EXPECT_TRUE(service.ensure("matcher")); });
  a.join();
  b.join();
  EXPECT_EQ(runs.load(), 1);
}

// A first use during the warm-up waits for the whole pass: the pass, not the
// use, runs the later initialiser.
TEST(StartupService, AFirstUseDuringTheWarmUpWaitsForThePass) {
  test::Sandbox box;
  StartupService service(box.errors);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  auto note = [&](const std::string& e) {
    std::lock_guard g(m);
    events.push_back(e);
    cv.notify_all();
  };
  std::thread user;
  const auto pass_thread = std::this_thread::get_id();
  service.add("ocr", [&] {
    user = std::thread([&] { EXPECT_TRUE(service.ensure("matcher")); });
    std::unique_lock g(m);
    // Long enough for a use that did not wait to have run the matcher.
    cv.wait_for(g, std::chrono::milliseconds(300), [&] { return !events.empty(); });
    events.push_back("ocr done");
  });
  service.add("matcher",
              [&] { note(std::this_thread::get_id() == pass_thread ? "matcher by the pass" : "matcher by the use"); });
  EXPECT_TRUE(service.warm_up());
  user.join();
  EXPECT_EQ(events, (std::vector<std::string>{"ocr done", "matcher by the pass"}));
}

TEST(StartupService, AFailureIsLoggedOnceAndTheOthersStillStart) {
  test::Sandbox box;
  StartupService service(box.errors);
  int broken_runs = 0;
  bool fixed = false;
  bool capture = false;
  service.add("ocr", [&] {
    ++broken_runs;
    if (!fixed) throw std::runtime_error("model missing");
  });
  service.add("capture", [&] { capture = true; });
  EXPECT_FALSE(service.warm_up());
  EXPECT_TRUE(capture);
  EXPECT_FALSE(service.warm_up());  // the failed one is not tried again
  EXPECT_EQ(broken_runs, 1);
  EXPECT_FALSE(service.ensure("ocr"));  // a use tries again, but logs nothing new
  EXPECT_EQ(broken_runs, 2);
  EXPECT_EQ(box.error_records(), 1);
  EXPECT_NE(box.error_text().find("启动项 ocr 初始化失败: std::runtime_error: model missing"), std::string::npos);
  fixed = true;
  EXPECT_TRUE(service.ensure("ocr"));
  EXPECT_TRUE(service.warm_up());
  EXPECT_TRUE(service.all_ready());
}

TEST(StartupService, TheWarmUpThreadRunsEveryInitialiserAndAShutdownDuringTheDelaySkipsIt) {
  test::Sandbox box;
  {
    StartupService service(box.errors);
    std::atomic<int> runs{0};
    service.add("a", [&] { ++runs; });
    service.add("b", [&] { ++runs; });
    service.start_warm_up();
    service.join();
    EXPECT_EQ(runs.load(), 2);
  }
  StartupService late(box.errors);
  bool ran = false;
  late.add("a", [&] { ran = true; });
  late.start_warm_up(60);
  late.shutdown();
  EXPECT_FALSE(ran);
}

TEST(StartupService, UnknownAndDoubleNamesAreErrors) {
  test::Sandbox box;
  StartupService service(box.errors);
  service.add("a", [] {});
  EXPECT_THROW(service.add("a", [] {}), std::invalid_argument);
  EXPECT_THROW(service.ensure("b"), std::invalid_argument);
}

}  // namespace
}  // namespace frontdesk
