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

// The warm-up's thread runs every initialiser of its list and leaves the one
// of a thread of its own; after a shutdown neither thread runs anything.
TEST(StartupService, TheWarmUpThreadRunsItsListAndAShutdownBeforeItSkipsIt) {
  test::Sandbox box;
  {
    StartupService service(box.errors);
    std::atomic<int> runs{0};
    std::atomic<bool> own{false};
    service.add("a", [&] { ++runs; });
    service.add(
        "ocr", [&] { own = true; }, StartupService::Start::own_thread);
    service.add("b", [&] { ++runs; });
    service.start_warm_up();
    service.join();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(own.load()) << "the warm-up ran the initialiser of a thread of its own";
    EXPECT_FALSE(service.ready("ocr"));
    EXPECT_TRUE(service.all_ready());
  }
  StartupService late(box.errors);
  std::atomic<bool> ran{false};
  late.add("a", [&] { ran = true; });
  late.add(
      "ocr", [&] { ran = true; }, StartupService::Start::own_thread);
  late.shutdown();
  late.start_warm_up();
  late.start_own_thread("ocr");
  late.join();
  EXPECT_FALSE(ran.load());
}

// An initialiser of its own thread runs there, once: a use meanwhile shares
// that run, a shutdown waits for it, and its failure is logged once.
TEST(StartupService, AnOwnThreadRunsItsInitialiserOnceAndAShutdownWaitsForIt) {
  test::Sandbox box;
  StartupService service(box.errors);
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  std::atomic<bool> finished{false};
  std::atomic<int> runs{0};
  std::thread::id ran_on;
  service.add(
      "ocr",
      [&] {
        ++runs;
        std::unique_lock g(m);
        ran_on = std::this_thread::get_id();
        entered = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
        finished = true;
      },
      StartupService::Start::own_thread);
  service.start_own_thread("ocr");
  {
    std::unique_lock g(m);
    cv.wait(g, [&] { return entered; });
  }
  EXPECT_NE(ran_on, std::this_thread::get_id());
  std::thread user([&] { EXPECT_TRUE(service.ensure("ocr")); });
  std::thread quit([&] { service.shutdown(); });
  {
    std::lock_guard g(m);
    release = true;
    cv.notify_all();
  }
  quit.join();
  EXPECT_TRUE(finished.load()) << "the shutdown did not wait for the initialiser";
  user.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(service.ready("ocr"));

  StartupService failing(box.errors);
  failing.add(
      "ocr", [] { throw std::runtime_error("model missing"); }, StartupService::Start::own_thread);
  failing.start_own_thread("ocr");
  failing.join();
  EXPECT_FALSE(failing.ready("ocr"));
  EXPECT_EQ(box.error_records(), 1);
  EXPECT_NE(box.error_text().find("启动项 ocr 初始化失败: std::runtime_error: model missing"), std::string::npos);
  EXPECT_THROW(failing.start_own_thread("matcher"), std::invalid_argument);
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
