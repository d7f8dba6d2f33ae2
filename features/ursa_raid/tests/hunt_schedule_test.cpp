// The daily window and its phases in a time zone set by the test.
#include <gtest/gtest.h>

#include "testing/fake_clock.h"
#include "ursa_raid/hunt_schedule.h"

namespace ursa_raid {
namespace {

using testkit::local_at;

struct Berlin : ::testing::Test {
  testkit::ScopedTimeZone tz{"Europe/Berlin"};
};

TEST_F(Berlin, PhasesAroundAnEveningStart) {
  const BearSettings cfg{"20:00", 30};
  struct Case {
    int h, m, s;
    std::optional<std::string> kind;
    const char* slot;
  };
  const Case cases[] = {
      {19, 49, 59, std::nullopt, "2026-06-10"}, {19, 50, 0, "prep", "2026-06-10"},
      {19, 59, 39, "prep", "2026-06-10"},       {19, 59, 40, "hunt", "2026-06-10"},
      {20, 29, 59, "hunt", "2026-06-10"},       {20, 30, 0, std::nullopt, "2026-06-11"},
  };
  for (const auto& c : cases) {
    const double now = local_at(2026, 6, 10, c.h, c.m, c.s);
    const HuntPhase p = phase(cfg, now);
    EXPECT_EQ(p.kind, c.kind) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_EQ(p.slot, c.slot) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_EQ(due_slot(cfg, now), c.kind == "hunt" ? std::optional<std::string>(c.slot) : std::nullopt);
  }
  const HuntWindow w = window_for(cfg, local_at(2026, 6, 10, 20, 30));
  EXPECT_EQ(w, (HuntWindow{local_at(2026, 6, 11, 20, 0), local_at(2026, 6, 11, 20, 30)}));
}

TEST_F(Berlin, EarlyStartsOpenTheDayBefore) {
  EXPECT_EQ(phase({"00:05", 30}, local_at(2026, 6, 10, 23, 55)), (HuntPhase{"prep", "2026-06-11"}));
  EXPECT_EQ(phase({"00:00", 30}, local_at(2026, 6, 10, 23, 59, 40)), (HuntPhase{"hunt", "2026-06-11"}));
  EXPECT_EQ(phase({"00:00", 30}, local_at(2026, 6, 10, 23, 59, 39)), (HuntPhase{"prep", "2026-06-11"}));
}

// A window that runs past midnight is seen only until then: from local
// midnight the new day's window, not yet ended, is the one computed.
TEST_F(Berlin, AWindowPastMidnightIsSeenOnlyUntilMidnight) {
  const BearSettings cfg{"23:50", 30};
  EXPECT_EQ(phase(cfg, local_at(2026, 6, 10, 23, 59, 59)), (HuntPhase{"hunt", "2026-06-10"}));
  EXPECT_EQ(phase(cfg, local_at(2026, 6, 11, 0, 0, 0)), (HuntPhase{std::nullopt, "2026-06-11"}));
  EXPECT_EQ(phase(cfg, local_at(2026, 6, 11, 0, 19, 59)), (HuntPhase{std::nullopt, "2026-06-11"}));
  EXPECT_EQ(window_for(cfg, local_at(2026, 6, 11, 0, 10)).start, local_at(2026, 6, 11, 23, 50));
  // Two hours from 23:00 would end at 01:00.
  EXPECT_EQ(phase({"23:00", 120}, local_at(2026, 6, 10, 23, 59)), (HuntPhase{"hunt", "2026-06-10"}));
  EXPECT_EQ(phase({"23:00", 120}, local_at(2026, 6, 11, 0, 59)), (HuntPhase{std::nullopt, "2026-06-11"}));
}

// Tomorrow's window is today's one day of seconds later, not recomputed from
// tomorrow's date: over a DST change its clock time moves by the hour.
TEST_F(Berlin, TomorrowsWindowIsTodaysShiftedByADayOfSeconds) {
  // Clocks go forward in the night to 29 March 2026 and back in the night to 25 October.
  const BearSettings cfg{"20:00", 30};
  EXPECT_EQ(window_for(cfg, local_at(2026, 3, 28, 21, 0)).start, local_at(2026, 3, 28, 20, 0) + 86400.0);
  EXPECT_EQ(window_for(cfg, local_at(2026, 3, 28, 21, 0)).start, local_at(2026, 3, 29, 21, 0));
  EXPECT_EQ(window_for(cfg, local_at(2026, 10, 24, 21, 0)).start, local_at(2026, 10, 25, 19, 0));
  // On the change day itself the window is that day's, at its clock time.
  EXPECT_EQ(window_for(cfg, local_at(2026, 3, 29, 12, 0)).start, local_at(2026, 3, 29, 20, 0));
  EXPECT_EQ(window_for({"03:30", 30}, local_at(2026, 3, 29, 1, 0)).start, local_at(2026, 3, 29, 3, 30));
}

TEST(HuntSchedule, ABrokenTimeIsTheCallersError) {
  EXPECT_THROW(window_for({"2000", 30}, 0.0), std::invalid_argument);
  EXPECT_THROW(window_for({"aa:bb", 30}, 0.0), std::invalid_argument);
}

TEST(HuntSchedule, NoTimeGivenTakesTheClock) {
  testkit::ScopedTimeZone tz("UTC");
  testkit::ScopedFakeClock clock(local_at(2026, 6, 10, 19, 59, 50));
  EXPECT_EQ(phase({"20:00", 30}), (HuntPhase{"hunt", "2026-06-10"}));
  EXPECT_EQ(due_slot({"20:00", 30}), "2026-06-10");
}

}  // namespace
}  // namespace ursa_raid
