// The failure back-off and the task timing on a kernel of their own.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "hosting/task_health.h"
#include "kernel_rig.h"
#include "testing/fake_clock.h"

namespace frontdesk::hosting::test {
namespace {

AccountEntry role_of(long long hwnd, const std::string& title, const std::string& role, const std::string& label) {
  AccountEntry a;
  a.hwnd = hwnd;
  a.title = title;
  a.role = role;
  a.label = label;
  return a;
}

struct HealthTest : ::testing::Test {
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{testkit::local_at(2025, 3, 10, 12)};
  KernelRig rig;
  TaskHealth health{rig.kernel};
  AccountEntry acc = role_of(11, "MuMu-1", "", "青龙");

  void SetUp() override { rig.host(acc); }
  void at(int h, int m = 0) { clock->set_now(testkit::local_at(2025, 3, 10, h, m)); }
  double fail(std::string_view mode) { return health._record_task_result(rig.kernel.active_key(), mode, false); }
};

struct BackoffCase {
  const char* mode;
  int hour, minute;
  int delay_expected;  // seconds, within 1
  const char* line;
};

TEST_F(HealthTest, TheThirdFailurePausesUntilTheTasksNextRefresh) {
  const BackoffCase cases[] = {
      {"daily", 15, 0, 9 * 3600 + 120, "[错误] 任务「每日奖励」连续失败3次，今天不再重试；明天自动恢复"},
      {"intel", 9, 30, 6 * 3600 + 32 * 60, "[错误] 任务「自动情报」连续失败3次，本档不再重试；下次刷新(16:02)自动恢复"},
      {"intel", 8, 1, 120, "下次刷新(08:02)自动恢复"},
      {"feast", 20, 0, 16 * 3600 + 120, "下次刷新(12:02)自动恢复"},
  };
  for (const auto& k : cases) {
    KernelRig own;
    TaskHealth h{own.kernel};
    own.host(acc);
    at(k.hour, k.minute);
    const std::string key = own.kernel.active_key();
    EXPECT_EQ(h._record_task_result(key, k.mode, false), 120);
    EXPECT_EQ(h._record_task_result(key, k.mode, false), 240);
    EXPECT_TRUE(own.logged("任务「" + TaskHealth::_task_label(k.mode) + "」连续失败2次，重试间隔加倍"));
    EXPECT_NEAR(h._record_task_result(key, k.mode, false), k.delay_expected, 1) << k.mode;
    EXPECT_TRUE(own.logged(k.line)) << k.line;
    EXPECT_TRUE(h._failure_paused(k.mode));
  }
}

TEST_F(HealthTest, ASuccessClearsTheCountAndSameNamedRolesCountApart) {
  EXPECT_EQ(fail("daily"), 120);
  EXPECT_EQ(health._record_task_result(rig.kernel.active_key(), "daily", true), 120);
  EXPECT_EQ(fail("daily"), 120);
  AccountEntry a = role_of(20, "MuMu-2", "1:甲", "同名");
  AccountEntry b = role_of(20, "MuMu-2", "2:乙", "同名");
  rig.host(a);
  for (int i = 0; i < 3; ++i) fail("intel");
  EXPECT_TRUE(health._failure_paused("intel"));
  rig.host(b);
  EXPECT_FALSE(health._failure_paused("intel"));
}

TEST(TaskLabel, TasksThenInternalModesThenTheGeneralName) {
  EXPECT_EQ(TaskHealth::_task_label("explore"), "探险领取");
  EXPECT_EQ(TaskHealth::_task_label("claim"), "探险领取");
  EXPECT_EQ(TaskHealth::_task_label("sidebar"), "复扫侧边栏");
  EXPECT_EQ(TaskHealth::_task_label("roles"), "扫描角色名单");
  EXPECT_EQ(TaskHealth::_task_label("nope"), "托管任务");
}

TEST_F(HealthTest, EveryTwentiethTimingLogsTheSixLongestKeys) {
  for (int i = 0; i < 19; ++i) health._record_task_timing("k", "mode" + std::to_string(i % 8), 10.0 + i);
  EXPECT_FALSE(rig.logged("任务耗时汇总"));
  health._record_task_timing("k", "intel", 100);
  ASSERT_EQ(rig.lines.size(), 7u);
  EXPECT_EQ(rig.lines[0], "任务耗时汇总（耗时最长在前）：");
  EXPECT_EQ(rig.lines[1].rfind("  k · intel：1 次，共 100 秒", 0), 0u);
}

TEST_F(HealthTest, TheTimingSummaryNamesAccountsByTheirTitleNotTheirKey) {
  const AccountEntry role = role_of(20, "MuMu-2", "66056#85:Nord7", "Nord7");
  rig.host(role);
  const std::string key = account_ckey(role);
  ASSERT_NE(key.find("66056#85"), std::string::npos);
  for (int i = 0; i < 20; ++i) health._record_task_timing(key, "intel", 10);
  ASSERT_TRUE(rig.logged("任务耗时汇总"));
  EXPECT_TRUE(rig.logged("  Nord7 · intel：20 次")) << rig.lines.back();
  EXPECT_FALSE(rig.logged("66056#85"));
}

}  // namespace
}  // namespace frontdesk::hosting::test
