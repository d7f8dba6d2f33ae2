// The account status scan over the scripted home screen, lord profile,
// resource overview and sidebar; the daily list and the stamina are fakes.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "autopilot/session.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/sidebar_model.h"

namespace autopilot::test {
namespace {

class ScanSession : public SessionCore {
 public:
  using SessionCore::SessionCore;
  common::TaskResult daily{true, "今日活跃 40/100"};
  std::vector<std::pair<bool, bool>> daily_args;
  int stamina_reads = 0;
  common::TaskResult read_daily(bool claim, bool force) override {
    daily_args.emplace_back(claim, force);
    return daily;
  }
  void read_home_stamina() override { ++stamina_reads; }
};

const common::OcrLines PROFILE = {{"领主档案", 0.5, 0.05}, {"玩家名称", 0.3, 0.3}, {"小明", 0.6, 0.3}};

struct ScanRig {
  testkit::ScopedFakeClock clock;
  testkit::ScreenScript script;
  std::vector<std::string> logs;
  std::vector<std::string> running;
  std::unique_ptr<ScanSession> s;

  // What works: the profile opens, the overview opens, the sidebar has rows.
  struct Setup {
    bool profile = true;
    bool resources = true;
    bool town = true;
    bool wild = true;
  };
  explicit ScanRig(Setup up, std::shared_ptr<testkit::ScriptedChannel> channel = {})
      : script(&*clock, 540, 960, std::move(channel)) {
    script.screen("profile", PROFILE);
    script.screen("res", {{"资源产量", 0.5, 0.1}});
    if (up.profile) script.on_tap("home", {0.04, 0.0, 0.09, 0.06}, "profile");
    script.on_key("profile", "esc", "home");
    if (up.resources) script.on_tap("home", {0.65, 0.0, 0.69, 0.05}, "res");
    script.on_tap("res", {0.94, 0.26, 0.98, 0.3}, "home");
    testkit::SidebarModel m;
    m.pages["town"] = {up.town ? common::OcrLines{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"空闲", 0.3, 0.32}}
                               : common::OcrLines{{"建筑队列", 0.09, 0.26}}};
    m.wild =
        up.wild
            ? common::OcrLines{{"行军队列 1/3", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"采集中 01:00:00", 0.3, 0.32}}
            : common::OcrLines{{"行军队列 0/3", 0.09, 0.25}};
    m.install(script);
    script.start("home");
    SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& l) { logs.push_back(l); };
    a.on_state = [this](RunState st, const std::string& t) {
      EXPECT_EQ(st, RunState::running);
      running.push_back(t);
    };
    s = std::make_unique<ScanSession>(std::move(a));
  }
  bool logged_prefix(const std::string& p) const {
    for (const auto& l : logs)
      if (l.rfind(p, 0) == 0) return true;
    return false;
  }
};

TEST(StatusScan, EveryStepCompletes) {
  ScanRig rig({});
  const auto r = rig.s->_scan_account();
  EXPECT_EQ(r, (common::TaskResult{true, "账号状态扫描完成，已返回主界面"}));
  EXPECT_EQ(rig.running,
            (std::vector<std::string>{"第一步 · 清理登录弹窗…", "第一步 · 读取领主档案…", "第二步 · 读取资源总览…",
                                      "第三步 · 读取城镇/野外队列…", "第四步 · 首次扫描每日任务列表…"}));
  EXPECT_EQ(rig.s->stamina_reads, 1);
  for (const char* line : {"第一步完成", "第二步完成", "第四步完成: 今日活跃 40/100"})
    EXPECT_NE(std::find(rig.logs.begin(), rig.logs.end(), line), rig.logs.end()) << line;
  EXPECT_TRUE(rig.logged_prefix("第三步完成: 城镇 1 项 / 野外 "));
  EXPECT_EQ(rig.s->daily_args, (std::vector<std::pair<bool, bool>>{{true, true}}));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(StatusScan, FailedStepsAreNamedInOrderAndTheScanGoesOn) {
  struct Case {
    ScanRig::Setup up;
    bool daily_ok;
    const char* message;
  };
  const Case cases[] = {
      {{false, true, true, true}, true, "部分步骤未完成: 领主档案"},
      {{true, false, true, true}, true, "部分步骤未完成: 资源总览"},
      {{true, true, true, true}, false, "部分步骤未完成: 每日任务扫描"},
      {{false, false, false, false}, false, "部分步骤未完成: 领主档案、资源总览、队列、每日任务扫描"},
  };
  for (const Case& c : cases) {
    ScanRig rig(c.up);
    rig.s->daily = {c.daily_ok, "每日任务页没打开"};
    EXPECT_EQ(rig.s->_scan_account(), (common::TaskResult{false, c.message}));
    EXPECT_EQ(rig.running.size(), 5u) << c.message;
    EXPECT_EQ(rig.s->daily_args.size(), 1u);
    // The message of a failed daily read is not logged by the scan.
    EXPECT_EQ(rig.logged_prefix("第四步完成: 每日任务页没打开"), c.daily_ok) << c.message;
    EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "每日任务页没打开"), 0);
  }
}

TEST(StatusScan, AnUnreadProfileKeepsTheLaterStepsFromActing) {
  for (bool profile : {true, false}) {
    ScanRig rig({profile, true, true, true});
    rig.s->options.daily_auto_claim = true;
    rig.s->_scan_account();
    ASSERT_EQ(rig.s->daily_args.size(), 1u);
    EXPECT_EQ(rig.s->daily_args[0], std::make_pair(profile, true)) << profile;
  }
  ScanRig no_claim({});
  no_claim.s->options.daily_auto_claim = false;
  no_claim.s->_scan_account();
  EXPECT_EQ(no_claim.s->daily_args[0], std::make_pair(false, true));
}

// The controller's claim test may hang on what the profile step makes known
// (the account's game id): it is asked when the daily list is read, and not
// at all when no profile was read.
TEST(StatusScan, TheClaimTestIsAskedOnceTheProfileIsRead) {
  for (bool profile : {true, false}) {
    ScanRig rig({profile, true, true, true});
    bool account_known = false;
    int asked = 0;
    rig.s->on_profile = [&](const ProfileRecord&) { account_known = true; };
    rig.s->options.daily_auto_claim = false;
    rig.s->options.daily_auto_claim_test = [&] {
      ++asked;
      return account_known;
    };
    rig.s->_scan_account();
    ASSERT_EQ(rig.s->daily_args.size(), 1u);
    EXPECT_EQ(rig.s->daily_args[0], std::make_pair(profile, true)) << profile;
    EXPECT_EQ(asked, profile ? 1 : 0) << profile;
  }
}

// Notes how many frames were grabbed when the first tap after `arm` came.
class TapWatch : public testkit::ScriptedChannel {
 public:
  bool armed = false;
  std::optional<int> grabs_at_tap;
  bool click(common::FracPoint p) override {
    if (armed && !grabs_at_tap) grabs_at_tap = grabs();
    return ScriptedChannel::click(p);
  }
};

TEST(StatusScan, TownOpportunitiesOnlyForAKnownAccount) {
  // Looking for survivors and alliance help reads the town screen once
  // before the sidebar is opened.
  auto grabs_before_sidebar = [](bool profile, std::optional<bool> opportunities) {
    auto watch = std::make_shared<TapWatch>();
    ScanRig rig({profile, true, true, true}, watch);
    rig.s->options.check_town_opportunities = opportunities;
    int at_step = 0;
    rig.s->on_state = [&](RunState, const std::string& t) {
      if (t != "第三步 · 读取城镇/野外队列…") return;
      at_step = watch->grabs();
      watch->armed = true;
    };
    rig.s->_scan_account();
    EXPECT_TRUE(watch->grabs_at_tap);
    return watch->grabs_at_tap.value_or(0) - at_step;
  };
  EXPECT_EQ(grabs_before_sidebar(true, std::nullopt), grabs_before_sidebar(true, false) + 1);
  EXPECT_EQ(grabs_before_sidebar(true, true), grabs_before_sidebar(true, std::nullopt));
  EXPECT_EQ(grabs_before_sidebar(false, std::nullopt), grabs_before_sidebar(false, false));
}

TEST(StatusScan, EmptyTownWithWildRowsIsNoError) {
  ScanRig rig({true, true, false, true});
  EXPECT_TRUE(rig.s->_scan_account().ok);
  EXPECT_TRUE(rig.logged_prefix("第三步完成: 城镇 0 项 / 野外 "));
}

TEST(StatusScan, PopupsThatCannotBeClearedEndTheScan) {
  ScanRig rig({});
  rig.script.screen("maintenance", {{"服务器维护中", 0.5, 0.5}, {"维护公告", 0.5, 0.3}});
  rig.script.start("maintenance");
  const auto r = rig.s->_scan_account();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(rig.running, std::vector<std::string>{"第一步 · 清理登录弹窗…"});
  EXPECT_NE(std::find(rig.logs.begin(), rig.logs.end(), r.message), rig.logs.end());
  EXPECT_EQ(rig.s->stamina_reads, 0);
  EXPECT_TRUE(rig.s->daily_args.empty());
}

TEST(StatusScan, AnErrorOfAStepEndsTheScan) {
  ScanRig rig({});
  // From the profile on no tap is carried out: the overview's entry raises.
  rig.script.on_enter([&](const std::string& name) {
    if (name == "profile") rig.script.channel()->set_fail_inputs(true);
  });
  EXPECT_THROW(rig.s->_scan_account(), std::runtime_error);
  EXPECT_TRUE(rig.s->daily_args.empty());
}

}  // namespace
}  // namespace autopilot::test
