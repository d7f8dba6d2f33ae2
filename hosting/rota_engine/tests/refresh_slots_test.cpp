#include <gtest/gtest.h>

#include <cmath>

#include "fake_controller.h"
#include "testing/fake_clock.h"

namespace rota_engine {
namespace {

using testing::local_at;

class Slots : public ::testing::Test {
 protected:
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{local_at_noon()};
  testing::FakeController ctl;
  static double local_at_noon() {
    testkit::ScopedTimeZone z{"Asia/Shanghai"};
    return local_at(2026, 3, 10, 12);
  }
};

struct SlotCase {
  const char* function;
  int hour, minute, second;
  SlotKey want;  // on 2026-03-10 (day 69); day 68 is the day before
};

class SlotTable : public Slots, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotTable, KeyAtLocalTime) {
  const auto& p = GetParam();
  const double t = local_at(2026, 3, 10, p.hour, p.minute, p.second);
  EXPECT_EQ(ctl._eval_slot(p.function, t), p.want) << p.function << " " << p.hour << ":" << p.minute << ":" << p.second;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SlotTable,
                         ::testing::Values(
                             // The day begins for hosting at 00:02.
                             SlotCase{"_call_day", 0, 1, 59, {2026, 68}}, SlotCase{"_call_day", 0, 2, 0, {2026, 69}},
                             // Intel refreshes at 0, 8 and 16 o'clock, 120 s late.
                             SlotCase{"_intel_refresh_slot", 0, 1, 0, {2026, 68, 2}},
                             SlotCase{"_intel_refresh_slot", 0, 2, 0, {2026, 69, 0}},
                             SlotCase{"_intel_refresh_slot", 8, 1, 59, {2026, 69, 0}},
                             SlotCase{"_intel_refresh_slot", 8, 2, 0, {2026, 69, 1}},
                             SlotCase{"_intel_refresh_slot", 16, 2, 0, {2026, 69, 2}},
                             // The journey supply at 8 and 16; before 08:02 the previous day's 16 holds.
                             SlotCase{"_journey_refresh_slot", 8, 1, 0, {2026, 68, 16}},
                             SlotCase{"_journey_refresh_slot", 8, 2, 0, {2026, 69, 8}},
                             SlotCase{"_journey_refresh_slot", 16, 1, 59, {2026, 69, 8}},
                             SlotCase{"_journey_refresh_slot", 16, 2, 0, {2026, 69, 16}},
                             // The feast slot itself has no grace: 12 and 19 o'clock.
                             SlotCase{"_feast_slot", 11, 59, 59, {2026, 68, 19}},
                             SlotCase{"_feast_slot", 12, 0, 0, {2026, 69, 12}},
                             SlotCase{"_feast_slot", 18, 59, 59, {2026, 69, 12}},
                             SlotCase{"_feast_slot", 19, 0, 0, {2026, 69, 19}}));

TEST_F(Slots, FeastActiveSlotLagsTwoMinutes) {
  EXPECT_EQ(ctl._feast_active_slot(local_at(2026, 3, 10, 12, 1)), (SlotKey{2026, 68, 19}));
  EXPECT_EQ(ctl._feast_active_slot(local_at(2026, 3, 10, 12, 2, 1)), (SlotKey{2026, 69, 12}));
  EXPECT_EQ(ctl._feast_active_slot(local_at(2026, 3, 10, 19, 1)), (SlotKey{2026, 69, 12}));
  EXPECT_EQ(ctl._feast_active_slot(local_at(2026, 3, 10, 19, 2)), (SlotKey{2026, 69, 19}));
}

TEST_F(Slots, NowDefaultsToTheClock) {
  EXPECT_EQ(ctl._eval_slot("_call_day"), (SlotKey{2026, 69}));
  clock->advance(12 * 3600 + 119);
  EXPECT_EQ(ctl._eval_slot("_call_day"), (SlotKey{2026, 69}));
  clock->advance(1);
  EXPECT_EQ(ctl._eval_slot("_call_day"), (SlotKey{2026, 70}));
  EXPECT_EQ(ctl._autojoin_day(), (SlotKey{2026, 70}));
}

TEST_F(Slots, UnknownSlotFunctionIsAClearError) { EXPECT_THROW(ctl._eval_slot("_bear_slot"), std::invalid_argument); }

TEST_F(Slots, SinceLastBoundary) {
  EXPECT_EQ(RotaEngine::_since_last_boundary(local_at(2026, 3, 10, 0, 1), {0}), 60);
  EXPECT_EQ(RotaEngine::_since_last_boundary(local_at(2026, 3, 10, 7, 59), {8, 16}), 57540);
  EXPECT_EQ(RotaEngine::_since_last_boundary(local_at(2026, 3, 10, 12), {12, 19}), 0);
  EXPECT_EQ(RotaEngine::_since_last_boundary(local_at(2026, 3, 10, 12, 30), {12.5}), 0);
  EXPECT_TRUE(std::isinf(RotaEngine::_since_last_boundary(local_at(2026, 3, 10, 12), {})));
}

TEST(SlotsDst, BoundariesAreMidnightPlusHoursOnADaylightSavingDay) {
  testkit::ScopedTimeZone tz{"Europe/Berlin"};
  // 2026-03-29: the clocks go from 02:00 to 03:00, the day has 23 hours.
  const double midnight = local_at(2026, 3, 29, 0);
  EXPECT_EQ(local_at(2026, 3, 29, 9) - midnight, 8 * 3600);
  // Midnight plus eight hours is 09:00 on the wall clock that day.
  EXPECT_EQ(RotaEngine::_since_last_boundary(local_at(2026, 3, 29, 9), {8, 16}), 0);
  EXPECT_EQ(RotaEngine::_since_last_boundary(local_at(2026, 3, 29, 1), {0}), 3600);
  // Before the first boundary of the day, yesterday's is exactly 86400 s earlier.
  EXPECT_EQ(RotaEngine::_since_last_boundary(midnight + 3600, {16}), 3600 + 8 * 3600);
  // Day keys follow the wall clock: the day still starts at 00:02.
  EXPECT_EQ(RotaEngine::call_day_at(midnight + 119), (SlotKey{2026, 87}));
  EXPECT_EQ(RotaEngine::call_day_at(midnight + 120), (SlotKey{2026, 88}));
  // Autumn: 2026-10-25 has 25 hours; 16:00 on the wall is midnight plus 17 h.
  const double autumn = local_at(2026, 10, 25, 0);
  EXPECT_EQ(RotaEngine::_since_last_boundary(autumn + 16 * 3600, {16}), 0);
  EXPECT_EQ(RotaEngine::intel_slot_at(autumn + 16 * 3600 + 120), (SlotKey{2026, 298, 1}));
}

// Empty results just after a refresh: at 00:02 and 00:07 they are rechecked,
// the third one is accepted.
TEST_F(Slots, EmptyResultsNearTheBoundaryAreRecheckedTwice) {
  auto& c = ctl.activate(testing::account("A"));
  const SlotKey day = ctl._call_day(local_at(2026, 3, 10, 0, 2));
  struct Step {
    int minute, second;
    int want;
  };
  const Step steps[] = {{2, 0, 1}, {7, 0, 2}, {12, 0, 0}, {13, 0, 1}};
  for (const auto& s : steps) {
    const double t = local_at(2026, 3, 10, 0, s.minute, s.second);
    EXPECT_EQ(ctl._defer_empty_near_boundary("bank", day, {0}, t), s.want) << s.minute;
    if (s.want) {
      EXPECT_EQ(c._retry_at["bank"], t + 300);
    }
  }
}

TEST_F(Slots, EmptyResultWindowEndsAfterNineHundredSeconds) {
  auto& c = ctl.activate(testing::account("A"));
  const SlotKey slot{2026, 69, 12};
  EXPECT_EQ(ctl._defer_empty_near_boundary("feast", slot, {12, 19}, local_at(2026, 3, 10, 12, 15, 0)), 1);
  EXPECT_EQ(ctl._defer_empty_near_boundary("feast", slot, {12, 19}, local_at(2026, 3, 10, 12, 15, 1)), 0);
  EXPECT_FALSE(c.host_daily_progress["_empty_rechecks"].contains("feast"));
}

TEST_F(Slots, ARecheckOfYesterdaysSlotDoesNotCount) {
  auto& c = ctl.activate(testing::account("A"));
  c.host_daily_progress["_empty_rechecks"]["call"] = Json::array({Json::array({2026, 68}), 2});
  EXPECT_EQ(ctl._defer_empty_near_boundary("call", {2026, 69}, {0}, local_at(2026, 3, 10, 0, 3)), 1);
  c.host_daily_progress["_empty_rechecks"]["call"] = "junk";
  EXPECT_EQ(ctl._defer_empty_near_boundary("call", {2026, 69}, {0}, local_at(2026, 3, 10, 0, 3)), 1);
}

TEST_F(Slots, NoProgressRecordNoRecheck) {
  auto& c = ctl.activate(testing::account("A"));
  c.host_daily_progress = nullptr;
  EXPECT_EQ(ctl._defer_empty_near_boundary("bank", {2026, 69}, {0}, local_at(2026, 3, 10, 0, 3)), 0);
  EXPECT_TRUE(c._retry_at.empty());
}

TEST_F(Slots, ClearingForgetsOnlyThatTask) {
  auto& c = ctl.activate(testing::account("A"));
  const double t = local_at(2026, 3, 10, 0, 3);
  ctl._defer_empty_near_boundary("bank", {2026, 69}, {0}, t);
  ctl._defer_empty_near_boundary("lab", {2026, 69}, {0}, t);
  ctl._clear_empty_recheck("bank");
  EXPECT_FALSE(c.host_daily_progress["_empty_rechecks"].contains("bank"));
  EXPECT_TRUE(c.host_daily_progress["_empty_rechecks"].contains("lab"));
  EXPECT_EQ(ctl._defer_empty_near_boundary("bank", {2026, 69}, {0}, t), 1);
}

TEST_F(Slots, ArenaCacheReadsOnlyTodaysTownItems) {
  auto& c = ctl.activate(testing::account("A"));
  EXPECT_FALSE(ctl._arena_cache_exhausted());
  autopilot::QueueItem arena;
  arena.group = "town";
  arena.name = "竞技场";
  arena.status = "0/5";
  arena._observed_at = local_at(2026, 3, 9, 23);  // yesterday's reading
  c.host_town = {arena};
  const bool yesterday = ctl._arena_cache_exhausted(local_at(2026, 3, 10, 12));
  arena._observed_at = local_at(2026, 3, 10, 9);
  c.host_town = {arena};
  const bool today = ctl._arena_cache_exhausted(local_at(2026, 3, 10, 12));
  EXPECT_FALSE(yesterday);
  EXPECT_TRUE(today);
}

}  // namespace
}  // namespace rota_engine
