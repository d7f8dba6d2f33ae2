#include <gtest/gtest.h>

#include "hosting/bear_schedule.h"
#include "testing/fake_clock.h"

namespace frontdesk::hosting {
namespace {

using testkit::local_at;

TEST(BearSchedule, ReadsTheStoredTimeAndLengthAndKeepsDefaultsForTheRest) {
  struct Case {
    Json stored;
    BearSchedule want;
  };
  const std::vector<Case> cases = {
      {Json::object(), {20, 0, 30}},
      {Json{{"time", "21:30"}, {"minutes", 45}}, {21, 30, 45}},
      {Json{{"time", "7:05"}}, {7, 5, 30}},
      {Json{{"time", " 07:05 "}}, {7, 5, 30}},
      {Json{{"time", "24:00"}}, {20, 0, 30}},
      {Json{{"time", "12:60"}}, {20, 0, 30}},
      {Json{{"time", "123:00"}}, {20, 0, 30}},
      {Json{{"time", "12:5"}}, {20, 0, 30}},
      {Json{{"time", ":30"}}, {20, 0, 30}},
      {Json{{"time", "+1:30"}}, {20, 0, 30}},
      {Json{{"time", 2130}}, {20, 0, 30}},
      {Json{{"minutes", 1}}, {20, 0, 5}},
      {Json{{"minutes", 500}}, {20, 0, 120}},
      {Json{{"minutes", "60"}}, {20, 0, 60}},
      {Json{{"minutes", 0}}, {20, 0, 30}},
      {Json{{"minutes", "abc"}}, {20, 0, 30}},
      {Json::array(), {20, 0, 30}},
  };
  for (const auto& k : cases) EXPECT_EQ(bear_schedule(k.stored), k.want) << k.stored.dump();
}

TEST(BearSchedule, PeriodsRunFromTheLeadsToTheEndAndMoveToTomorrowOnceOver) {
  testkit::ScopedTimeZone tz("Asia/Shanghai");
  const BearSchedule s{20, 0, 30};
  auto t = [](int h, int m, int sec = 0, int d = 10) { return local_at(2025, 3, d, h, m, sec); };
  struct Case {
    double now;
    std::optional<std::string> kind;
    std::string slot;
  };
  const std::vector<Case> cases = {
      {t(19, 49, 59), std::nullopt, "2025-03-10"}, {t(19, 50), "prep", "2025-03-10"},
      {t(19, 59, 39), "prep", "2025-03-10"},       {t(19, 59, 40), "hunt", "2025-03-10"},
      {t(20, 29, 59), "hunt", "2025-03-10"},       {t(20, 30), std::nullopt, "2025-03-11"},
      {t(23, 0), std::nullopt, "2025-03-11"},
  };
  for (const auto& k : cases) {
    const auto e = bear_event_at(s, k.now);
    EXPECT_EQ(e.kind, k.kind) << k.now - t(0, 0);
    EXPECT_EQ(e.slot, k.slot) << k.now - t(0, 0);
    EXPECT_EQ(e.end - e.start, 1800);
  }
  // Shortly after midnight an event just before midnight is still running.
  const BearSchedule late{23, 50, 30};
  const auto e = bear_event_at(late, t(0, 10, 0, 11));
  EXPECT_EQ(e.kind, std::nullopt) << "today's 23:50 is the next one: yesterday's is not looked at";
  EXPECT_EQ(bear_event_at(late, t(23, 51)).kind, "hunt");
}

TEST(BearSchedule, TheRunsAreGivenFormationOneAndTheEventsEnd) {
  testkit::ScopedTimeZone tz("Asia/Shanghai");
  const double now = local_at(2025, 3, 10, 19, 55);
  const BearConfig c = bear_run_config({20, 0, 30}, now);
  EXPECT_TRUE(c.default_groups);
  EXPECT_EQ(c.cfg["groups"], Json::array({Json{{"formation", 1}}}));
  EXPECT_EQ(c.cfg["end"].get<double>(), local_at(2025, 3, 10, 20, 30));
}

}  // namespace
}  // namespace frontdesk::hosting
