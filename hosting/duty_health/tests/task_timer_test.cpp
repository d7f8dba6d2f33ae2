#include "duty_health/task_timer.h"

#include <gtest/gtest.h>

namespace duty_health {
namespace {

TEST(TaskTimer, RecordsTotalsRunsAndLongest) {
  TaskTimer timer;
  EXPECT_EQ(timer.stats("x"), (TaskStats{0.0, 0, 0.0}));
  timer.record("x", 2.0);
  timer.record("x", 5.5);
  timer.record("x", 1.0);
  EXPECT_EQ(timer.stats("x"), (TaskStats{8.5, 3, 5.5}));
}

TEST(TaskTimer, SummaryLineFormat) {
  TaskTimer timer;
  timer.record("模拟器A · intel", 41.6);
  timer.record("模拟器A · intel", 30.0);
  timer.record("模拟器A · intel", 23.8);
  ASSERT_EQ(timer.summary().size(), 1u);
  EXPECT_EQ(timer.summary()[0], "模拟器A · intel：3 次，共 95 秒，平均 31.8 秒，最长 42 秒");
}

TEST(TaskTimer, RoundsHalvesToEven) {
  struct Case {
    double seconds;
    const char* line;
  };
  for (const Case& c :
       {Case{0.5, "k：1 次，共 0 秒，平均 0.5 秒，最长 0 秒"}, Case{2.5, "k：1 次，共 2 秒，平均 2.5 秒，最长 2 秒"},
        Case{3.5, "k：1 次，共 4 秒，平均 3.5 秒，最长 4 秒"}, Case{0.25, "k：1 次，共 0 秒，平均 0.2 秒，最长 0 秒"},
        Case{0.75, "k：1 次，共 1 秒，平均 0.8 秒，最长 1 秒"}}) {
    TaskTimer timer;
    timer.record("k", c.seconds);
    EXPECT_EQ(timer.summary(), std::vector<std::string>{c.line}) << c.seconds;
  }
}

TEST(TaskTimer, SummarySortsByTotalWithTiesInFirstRecordedOrder) {
  TaskTimer timer;
  EXPECT_TRUE(timer.summary().empty());
  timer.record("b", 10);
  timer.record("a", 30);
  timer.record("c", 10);
  timer.record("d", 5);
  timer.record("b", 0);  // a later recording does not move b behind c
  const auto lines = timer.summary();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("a："));
  EXPECT_TRUE(lines[1].starts_with("b：2 次"));
  EXPECT_TRUE(lines[2].starts_with("c："));
  EXPECT_TRUE(lines[3].starts_with("d："));
}

}  // namespace
}  // namespace duty_health
