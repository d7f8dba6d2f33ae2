// The war-report list wait: which screens count as the list, its poll pace in
// and out of urgent mode, its time-out and a stopped session.

#include <gtest/gtest.h>

#include "common/clock.h"
#include "intel_rig.h"

namespace scout_chores::test {
namespace {

using L = common::OcrLines;

TEST(WarReportListWait, WhatCountsAsTheList) {
  struct Case {
    const char* what;
    L lines;
    bool want;
  };
  const Case cases[] = {
      {"title on top, personal tab below", {{"军情", 0.5, 0.05}, {"个人", 0.3, 0.2}}, true},
      {"ignore-all button", {{"军情", 0.5, 0.05}, {"全部忽略", 0.5, 0.9}}, true},
      {"activity tab", {{"军情", 0.5, 0.05}, {"活动", 0.7, 0.2}}, true},
      {"no list word", {{"军情", 0.5, 0.05}, {"侦查", 0.3, 0.2}}, false},
      {"title only at the band's edge", {{"军情", 0.5, 0.16}, {"个人", 0.3, 0.2}}, false},
      {"a detail: from in the top band", {{"军情", 0.4, 0.05}, {"来自", 0.6, 0.1}, {"全部忽略", 0.5, 0.9}}, false},
      {"from lower down", {{"军情", 0.5, 0.05}, {"来自", 0.5, 0.3}, {"个人", 0.3, 0.2}}, true},
      {"title split over two rows", {{"军", 0.45, 0.05}, {"情", 0.55, 0.05}, {"个人", 0.3, 0.2}}, true},
      {"split title in the wrong order", {{"情", 0.55, 0.05}, {"军", 0.45, 0.05}, {"个人", 0.3, 0.2}}, false},
      {"nothing read", {}, false},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("screen", c.lines);
    rig.script.start("screen");
    EXPECT_EQ(rig.i()._wait_junqing_list(), c.want) << c.what;
    if (c.want) {
      EXPECT_EQ(rig.script.reads_of("screen"), 1) << c.what;
    }
    // It only looks.
    EXPECT_TRUE(rig.ch().events().empty()) << c.what;
  }
}

TEST(WarReportListWait, TheListComingUpLaterIsWaitedFor) {
  IntelRig rig;
  rig.script.screen("detail", {{"军情", 0.4, 0.05}, {"来自", 0.6, 0.1}});
  rig.script.screen("list", {{"军情", 0.5, 0.05}, {"个人", 0.3, 0.2}});
  rig.script.after("detail", 1.0, "list");
  rig.script.start("detail");
  const double t0 = common::monotonic();
  EXPECT_TRUE(rig.i()._wait_junqing_list());
  EXPECT_GE(common::monotonic() - t0, 1.0 - 1e-6);  // the clock is a sum of floating steps
  EXPECT_EQ(rig.script.reads_of("list"), 1);
}

TEST(WarReportListWait, PollPaceAndTimeOutInAndOutOfUrgentMode) {
  struct Case {
    bool urgent;
    double timeout;
    int min_reads, max_reads;
  };
  // 0.35 s steps with the session's jitter of a fifth either way; exact 0.18 s
  // steps in urgent mode, each read taking a little time of its own.
  const Case cases[] = {{false, 2.5, 6, 9}, {true, 2.5, 12, 14}, {true, 1.0, 5, 6}};
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("home", autopilot::test::home_rows());
    rig.script.start("home");
    rig.i()._urgent_mode = c.urgent;
    const double t0 = common::monotonic();
    EXPECT_FALSE(rig.i()._wait_junqing_list(c.timeout));
    const double spent = common::monotonic() - t0;
    EXPECT_GE(spent, c.timeout - 1e-6);
    // Past the time-out by at most one read and one step.
    EXPECT_LE(spent, c.timeout + (c.urgent ? 0.18 : 0.42) + 0.1);
    EXPECT_GE(rig.script.reads_of("home"), c.min_reads) << c.urgent << " " << c.timeout;
    EXPECT_LE(rig.script.reads_of("home"), c.max_reads) << c.urgent << " " << c.timeout;
  }
}

TEST(WarReportListWait, AStoppedSessionReadsNothing) {
  IntelRig rig;
  rig.script.screen("list", {{"军情", 0.5, 0.05}, {"个人", 0.3, 0.2}});
  rig.script.start("list");
  rig.s->stop();
  EXPECT_FALSE(rig.i()._wait_junqing_list());
  EXPECT_EQ(rig.script.ocr_calls(), 0);
  EXPECT_EQ(rig.script.grabs_of("list"), 0);
}

}  // namespace
}  // namespace scout_chores::test
