#include "duty_health/failure_tracker.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "testing/fake_clock.h"

namespace duty_health {
namespace {

class FailureTrackerTest : public ::testing::Test {
 protected:
  testkit::ScopedTimeZone tz_{"Asia/Shanghai"};
  FailureTracker tracker_;
  const TaskKey key_{"模拟器A", "intel"};
};

TEST_F(FailureTrackerTest, ThirdFailurePausesUntilLocalMidnightAndExpiryClearsTheCount) {
  const double ten = testkit::local_at(2026, 3, 14, 10);
  const double midnight = testkit::local_at(2026, 3, 15, 0);
  EXPECT_EQ(tracker_.record(key_, false, ten), (FailureOutcome{1, false}));
  EXPECT_EQ(tracker_.record(key_, false, ten + 60), (FailureOutcome{2, false}));
  EXPECT_EQ(tracker_.record(key_, false, ten + 120), (FailureOutcome{1, true}));
  EXPECT_EQ(tracker_.pause_end(key_), midnight);
  EXPECT_EQ(tracker_.counts().at(key_), 3);

  EXPECT_TRUE(tracker_.is_paused(key_, midnight - 1));
  EXPECT_FALSE(tracker_.is_paused(key_, midnight));
  EXPECT_TRUE(tracker_.counts().empty());
  EXPECT_TRUE(tracker_.paused().empty());
  EXPECT_EQ(tracker_.record(key_, false, midnight + 5), (FailureOutcome{1, false}));
}

TEST_F(FailureTrackerTest, FailureAfterAnUnqueriedExpiryCountsAsFirst) {
  const double t = testkit::local_at(2026, 3, 14, 10);
  for (int i = 0; i < 3; ++i) tracker_.record(key_, false, t + i);
  EXPECT_EQ(tracker_.record(key_, false, testkit::local_at(2026, 3, 15, 0, 0, 1)), (FailureOutcome{1, false}));
  EXPECT_EQ(tracker_.counts().at(key_), 1);
  EXPECT_FALSE(tracker_.pause_end(key_).has_value());
}

TEST_F(FailureTrackerTest, SuccessClearsCountAndLiftsARunningPause) {
  const double t = testkit::local_at(2026, 3, 14, 10);
  tracker_.record(key_, false, t);
  EXPECT_EQ(tracker_.record(key_, true, t + 1), (FailureOutcome{1, false}));
  EXPECT_EQ(tracker_.record(key_, false, t + 2), (FailureOutcome{1, false}));

  tracker_.record(key_, false, t + 3);
  tracker_.record(key_, false, t + 4);
  ASSERT_TRUE(tracker_.is_paused(key_, t + 5));
  EXPECT_EQ(tracker_.record(key_, true, t + 6), (FailureOutcome{1, false}));
  EXPECT_FALSE(tracker_.is_paused(key_, t + 7));
  EXPECT_TRUE(tracker_.counts().empty());
}

TEST_F(FailureTrackerTest, CallerNamedPauseEndIsUsedOnlyWhenLater) {
  struct Case {
    double pause_offset;  // relative to the third failure
    bool until_midnight;
  };
  const double t = testkit::local_at(2026, 3, 14, 10);
  for (const Case& c : {Case{7200, false}, Case{0, true}, Case{-60, true}}) {
    FailureTracker tracker;
    tracker.record(key_, false, t - 2);
    tracker.record(key_, false, t - 1);
    EXPECT_EQ(tracker.record(key_, false, t, t + c.pause_offset), (FailureOutcome{1, true}));
    EXPECT_EQ(tracker.pause_end(key_), c.until_midnight ? testkit::local_at(2026, 3, 15, 0) : t + c.pause_offset)
        << c.pause_offset;
  }
}

TEST_F(FailureTrackerTest, FurtherFailureWhilePausedMovesTheEnd) {
  const double t = testkit::local_at(2026, 3, 14, 10);
  tracker_.record(key_, false, t);
  tracker_.record(key_, false, t + 1);
  tracker_.record(key_, false, t + 2, t + 3600);
  EXPECT_EQ(tracker_.record(key_, false, t + 10, t + 7200), (FailureOutcome{1, true}));
  EXPECT_EQ(tracker_.pause_end(key_), t + 7200);
  EXPECT_EQ(tracker_.counts().at(key_), 4);
  // Without a caller's end the new end is the midnight after this failure.
  EXPECT_EQ(tracker_.record(key_, false, t + 20), (FailureOutcome{1, true}));
  EXPECT_EQ(tracker_.pause_end(key_), testkit::local_at(2026, 3, 15, 0));
}

TEST_F(FailureTrackerTest, KeysAreIndependentAndUnknownKeysAreClean) {
  const double t = testkit::local_at(2026, 3, 14, 10);
  const TaskKey other{"模拟器A", "feast"};
  const TaskKey other_account{"模拟器B", "intel"};
  for (int i = 0; i < 3; ++i) tracker_.record(key_, false, t + i);
  EXPECT_FALSE(tracker_.is_paused(other, t + 5));
  EXPECT_FALSE(tracker_.is_paused(other_account, t + 5));
  EXPECT_EQ(tracker_.record(other, false, t + 6), (FailureOutcome{1, false}));
  EXPECT_EQ(tracker_.counts().size(), 2u);
  EXPECT_EQ(tracker_.paused().size(), 1u);
}

// The pauses are listed in the order they began; a renewed pause keeps its
// place, one that ended and began again goes last.
TEST_F(FailureTrackerTest, PausesAreListedInTheOrderTheyBegan) {
  const double t = testkit::local_at(2026, 3, 14, 10);
  const TaskKey a{"模拟器A", "arena"}, b{"模拟器A", "intel"};
  auto keys = [&] {
    std::vector<TaskKey> out;
    for (const auto& [k, end] : tracker_.paused()) out.push_back(k);
    return out;
  };
  for (int i = 0; i < 3; ++i) tracker_.record(b, false, t + i);
  for (int i = 0; i < 3; ++i) tracker_.record(a, false, t + i);
  EXPECT_EQ(keys(), (std::vector<TaskKey>{b, a}));
  tracker_.record(b, false, t + 10, t + 7200);
  EXPECT_EQ(keys(), (std::vector<TaskKey>{b, a}));
  EXPECT_EQ(tracker_.pause_end(b), t + 7200);
  tracker_.record(b, true, t + 20);
  for (int i = 0; i < 3; ++i) tracker_.record(b, false, t + 30 + i);
  EXPECT_EQ(keys(), (std::vector<TaskKey>{a, b}));
}

TEST_F(FailureTrackerTest, MissingNowUsesTheClock) {
  testkit::ScopedFakeClock clock(testkit::local_at(2026, 3, 14, 23, 59, 58));
  for (int i = 0; i < 3; ++i) tracker_.record(key_, false);
  EXPECT_TRUE(tracker_.is_paused(key_));
  clock->advance(2.0);
  EXPECT_FALSE(tracker_.is_paused(key_));
}

TEST_F(FailureTrackerTest, MidnightIsTheNextLocalMidnight) {
  EXPECT_EQ(FailureTracker::_midnight(testkit::local_at(2026, 3, 14, 10)), testkit::local_at(2026, 3, 15, 0));
  EXPECT_EQ(FailureTracker::_midnight(testkit::local_at(2026, 3, 15, 0)), testkit::local_at(2026, 3, 15, 0) + 86400);
  EXPECT_EQ(FailureTracker::_midnight(testkit::local_at(2026, 12, 31, 23, 59, 59)), testkit::local_at(2027, 1, 1, 0));
}

TEST(FailureTrackerMidnight, FollowsDaylightSavingTime) {
  testkit::ScopedTimeZone tz("America/New_York");
  // 2026-03-08 is 23 hours long there.
  const double start = testkit::local_at(2026, 3, 8, 0);
  EXPECT_EQ(FailureTracker::_midnight(start + 3600), start + 23 * 3600);
}

TEST(FailureTrackerThreads, ConcurrentRecordsAndReadsStayConsistent) {
  FailureTracker tracker;
  const TaskKey key{"a", "intel"};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      auto paused = tracker.paused();
      auto counts = tracker.counts();
      tracker.is_paused(key, 1.0);
      for (const auto& [k, end] : paused) EXPECT_GT(end, 0.0) << k.first;
    }
  });
  for (int i = 0; i < 2000; ++i) tracker.record(key, i % 4 == 3, 1.0);
  done = true;
  reader.join();
}

}  // namespace
}  // namespace duty_health
