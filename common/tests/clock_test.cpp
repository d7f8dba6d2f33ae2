#include "common/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "testing/fake_clock.h"

using namespace common;

TEST(Clock, FakeClockAdvancesOnSleepAndWait) {
  testkit::ScopedFakeClock fake;
  double t0 = now(), m0 = monotonic();
  common::sleep(2.5);
  EXPECT_DOUBLE_EQ(now() - t0, 2.5);
  EXPECT_DOUBLE_EQ(monotonic() - m0, 2.5);

  StopSignal stop;
  EXPECT_FALSE(stop.wait_for(10));  // no real time spent
  EXPECT_DOUBLE_EQ(fake->slept(), 12.5);
  stop.request_stop();
  EXPECT_TRUE(stop.wait_for(10));
  EXPECT_DOUBLE_EQ(fake->slept(), 12.5);  // a stopped wait returns at once
}

// A wait wakes for its own signal only, as soon as that is set while the
// time moves; another signal set meanwhile, or a plain sleep, runs the time.
TEST(Clock, FakeClockHooksCanStopAWait) {
  testkit::ScopedFakeClock fake;
  StopSignal own, other;
  fake->on_advance([&](double) { other.request_stop(); });
  EXPECT_FALSE(own.wait_for(5));
  EXPECT_DOUBLE_EQ(fake->slept(), 5);
  fake->on_advance([&](double) { own.request_stop(); });
  EXPECT_TRUE(own.wait_for(5));
  EXPECT_DOUBLE_EQ(fake->slept(), 5 + testkit::FakeClock::WAIT_STEP_S);
  common::sleep(5);
  EXPECT_DOUBLE_EQ(fake->slept(), 10 + testkit::FakeClock::WAIT_STEP_S);
}

TEST(Clock, RealStopSignalWakesAWaiter) {
  StopSignal stop;
  std::thread t([&] { stop.request_stop(); });
  EXPECT_TRUE(stop.wait_for(30));
  t.join();
  stop.reset();
  EXPECT_FALSE(stop.stop_requested());
}

TEST(Clock, LocalMidnightsFollowTheTimeZone) {
  testkit::ScopedTimeZone tz("Asia/Shanghai");
  // 2026-01-01 12:00:00 +08:00
  const double noon = 1767240000.0;
  EXPECT_DOUBLE_EQ(local_day_start(noon), noon - 12 * 3600);
  EXPECT_DOUBLE_EQ(next_local_midnight(noon), noon + 12 * 3600);
  EXPECT_DOUBLE_EQ(local_time_on_day(noon, 19), noon + 7 * 3600);
  EXPECT_EQ(local_tm(noon).tm_hour, 12);
}

TEST(Clock, MidnightAcrossDaylightSaving) {
  testkit::ScopedTimeZone tz("Europe/Berlin");
  // 2026-03-29 is 23 hours long in Berlin.
  const double day = 1774738800.0;  // 2026-03-29 00:00 +01:00
  EXPECT_DOUBLE_EQ(next_local_midnight(day + 3600), day + 23 * 3600);
}

TEST(Clock, TimesNoCalendarHoldsReadAsTheEpoch) {
  testkit::ScopedTimeZone tz("Asia/Shanghai");
  const std::tm epoch = local_tm(0);
  EXPECT_EQ(epoch.tm_year, 70);
  EXPECT_EQ(epoch.tm_hour, 8);
  for (double t : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300}) {
    const std::tm tm = local_tm(t);
    EXPECT_EQ(tm.tm_year, epoch.tm_year) << t;
    EXPECT_EQ(tm.tm_mday, epoch.tm_mday) << t;
    EXPECT_EQ(tm.tm_hour, epoch.tm_hour) << t;
  }
  EXPECT_EQ(local_tm(-0.5).tm_sec, 59);  // floored, not cut toward zero
}

TEST(Clock, ClockTextIsLocalTimeInTheFormat) {
  testkit::ScopedTimeZone tz("Asia/Shanghai");
  const double t = 1767240000.0 + 5 * 60 + 7;  // 2026-01-01 12:05:07 +08:00
  EXPECT_EQ(clock_text(t), "12:05");
  EXPECT_EQ(clock_text(t, "%H:%M:%S"), "12:05:07");
  EXPECT_EQ(clock_text(t, "%m-%d %H:%M:%S"), "01-01 12:05:07");
  EXPECT_EQ(clock_text(std::nan("")), "08:00");
  // Text that does not fit is empty, never what the buffer held before.
  EXPECT_EQ(clock_text(t, std::string(60, 'x').append("%Y-%m-%d %H:%M:%S").c_str()), "");
}
