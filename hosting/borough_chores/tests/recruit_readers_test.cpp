#include <gtest/gtest.h>

#include "borough_rig.h"
#include "common/clock.h"

namespace borough_chores::test {
namespace {

using M = BoroughChoresMixin;

// The recruit page: both section titles, then the given rows.
OcrLines recruit(OcrLines rows) {
  OcrLines l = {{"高级招募", 0.5, 0.35}, {"史诗招募", 0.5, 0.75}};
  l.insert(l.end(), rows.begin(), rows.end());
  return l;
}

TEST(FreeRecruitButtons, OneFreeRowWithItsLabelPerBand) {
  struct Case {
    OcrLines rows;
    std::vector<FracPoint> want;
  } cases[] = {
      {{{"招募1次", 0.25, 0.62}, {"免 费", 0.25, 0.66}, {"招募1次免费", 0.3, 0.94}}, {{0.25, 0.66}, {0.3, 0.94}}},
      // No label, or the label below the band: nothing.
      {{{"免费", 0.25, 0.66}}, {}},
      {{{"免费", 0.25, 0.66}, {"招募1次", 0.25, 0.7}}, {}},
      // Two free rows in one band: nothing for that band.
      {{{"招募1次", 0.25, 0.62}, {"免费", 0.2, 0.66}, {"免费", 0.4, 0.66}, {"招募1次免费", 0.3, 0.97}}, {{0.3, 0.97}}},
      // Outside the x window, or a text that is more than the free word.
      {{{"招募1次免费", 0.47, 0.66}, {"招募10次免费", 0.3, 0.94}, {"免费!", 0.3, 0.94}}, {}},
      {{{"招募1次", 0.25, 0.6}, {"免费", 0.07, 0.63}}, {{0.07, 0.63}}},
      // A label more than 0.035 above the band is out of reach.
      {{{"招募1次", 0.25, 0.59}, {"免费", 0.07, 0.63}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(M::_free_recruit_buttons(recruit(c.rows)), c.want) << c.rows[0].text;
  // Not the recruit page: nothing.
  EXPECT_TRUE(M::_free_recruit_buttons({{"招募1次免费", 0.3, 0.66}}).empty());
}

TEST(RecruitTimers, CountdownsInTheirWindowsBecomeDueTimes) {
  BoroughRig rig;
  const double now = common::now();
  rig.b->_read_recruit_timers(recruit({{"23:59:00", 0.3, 0.6}, {"1天02:00:00", 0.6, 0.9}, {"00:10:00", 0.7, 0.9}}));
  ASSERT_EQ(rig.progress.size(), 1u);
  const auto& t = rig.progress[0]["recruit_timers"];
  ASSERT_EQ(t.size(), 2u);
  EXPECT_NEAR(t["高级招募"].get<double>(), now + 86340, 5);
  EXPECT_NEAR(t["史诗招募"].get<double>(), now + 93600, 5);
  // Nothing readable, or not the page: no report.
  rig.b->_read_recruit_timers(recruit({{"免费", 0.3, 0.6}, {"00:10:00", 0.3, 0.64}}));
  rig.b->_read_recruit_timers({{"00:10:00", 0.3, 0.6}});
  EXPECT_EQ(rig.progress.size(), 1u);
}

}  // namespace
}  // namespace borough_chores::test
