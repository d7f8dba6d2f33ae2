#include "titan_runner/runner_constants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "titan_muster/levels.h"

namespace titan_runner {
namespace {

TEST(RunnerConstants, DefaultsInKeyOrderWithTheMusterLevel) {
  std::vector<std::string> keys;
  for (auto it = DEFAULTS.begin(); it != DEFAULTS.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"level", "fallback", "minutes", "shield", "interval", "step_wait",
                                            "max_launch"}));
  EXPECT_EQ(DEFAULTS["level"], titan_muster::DEFAULT_LEVEL);
  EXPECT_TRUE(DEFAULTS["fallback"].is_array() && DEFAULTS["fallback"].empty());
  EXPECT_EQ(DEFAULTS["minutes"], 3);
  EXPECT_EQ(DEFAULTS["shield"], false);
  EXPECT_EQ(DEFAULTS["interval"].get<double>(), 10.0);
  EXPECT_EQ(DEFAULTS["step_wait"].get<double>(), 0.8);
  EXPECT_EQ(DEFAULTS["max_launch"], 0);
  EXPECT_EQ(MAX_WINDOWS, 4);
  EXPECT_EQ(REASON_TEXT.at("no_beast"), "巨兽被清完");
  EXPECT_EQ(REASON_TEXT.size(), 6u);
}

TEST(InputLock, ReentrantForItsHolderExclusiveForOthers) {
  std::atomic<bool> got{false};
  INPUT_LOCK.lock();
  ASSERT_TRUE(INPUT_LOCK.try_lock());  // the holder takes it again
  std::thread other([&] {
    std::lock_guard<std::recursive_mutex> lock(INPUT_LOCK);
    got = true;
  });
  INPUT_LOCK.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got);  // still held once
  INPUT_LOCK.unlock();
  other.join();
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace titan_runner
