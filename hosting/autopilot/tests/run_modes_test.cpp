// The run over every row of its mode order: what it reports first, its one
// final state, and the channel closed once, whatever the way out.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "picture_shelf.h"
#include "run_rig.h"

namespace autopilot::test {
namespace {

class FakeRunner : public BearRunner {
 public:
  common::TaskResult answer{true, "打熊低保完成：已上 1 车"};
  bool free = true;
  common::TaskResult run() override { return answer; }
  common::TaskResult prepare() override { return {free, free ? "打熊准备：已确认空闲队列" : "打熊准备：已停止"}; }
};

class FakeWorker : public MiningWorker {
 public:
  std::function<void(FakeWorker&, bool)> on_step;
  int steps = 0;
  void step(bool allow_launch) override {
    ++steps;
    if (on_step) on_step(*this, allow_launch);
  }
};

// Installs a bear runner factory for one test.
struct ScopedBearFactory {
  explicit ScopedBearFactory(BearRunnerFactory f) { set_bear_runner_factory(std::move(f)); }
  ~ScopedBearFactory() { set_bear_runner_factory({}); }
};

struct Row {
  const char* mode;     // the mode, and after a colon the role it runs against
  const char* running;  // first state; "" when none is reported
  const char* final_state;
  const char* final_text;  // a prefix of the final text
  bool logged;             // the final text is also logged before it is reported
};

// `target`: the role a role check or switch runs against; empty: none.
void prepare(RunRig& rig, const std::string& mode, const std::string& target = "") {
  auto& s = *rig.s;
  s.answers["auto_shield"] = [] { return common::TaskResult{true, "自动开罩：未发现来袭"}; };
  s.answers["daily_beast"] = [] { return common::TaskResult{true, "每日巨兽：已集结 1 次"}; };
  s.answers["_scan_account"] = [&s] {
    return s.mode == Mode::all ? common::TaskResult{true, "账号状态扫描完成，已返回主界面"}
                               : common::TaskResult{false, "部分步骤未完成: 队列"};
  };
  s.answers["market_runner_daily"] = [] { return common::TaskResult{true, "游荡商人：已购买 2 件"}; };
  s.answers["use_pet_skills"] = [] { return common::TaskResult{true, "宠物技能：已使用 1 个"}; };
  s.answers["claim_explore"] = [] { return common::TaskResult{false, "探险收益：没有可领取"}; };
  s.answers["claim_daily_rewards"] = [] { return common::TaskResult{true, "每日奖励：已领取"}; };
  s.chores["intel"] = [] { return common::TaskResult{true, "情报本轮处理 1 项"}; };
  s.chores["achest"] = [] { return common::TaskResult{true, "联盟宝箱：已领取 1 个"}; };
  s.chores["donate"] = [] { return common::TaskResult{true, "联盟捐献：已捐献 3 次"}; };
  if (!target.empty()) s.options.switch_target.name = target;
  if (mode_named(mode) == Mode::mining) {
    auto w = std::make_shared<FakeWorker>();
    w->on_step = [](FakeWorker& me, bool) { me.stats.state = "采集中 1 队"; };
    s.mining_worker = w;
    s.mining_allowed = [] { return true; };
    s.mining_reserve = [] { return 0; };
  }
}

TEST(RunModes, EveryRowOfTheModeOrder) {
  // The town HUD's pictures, so that the help check looks.
  const PictureShelf town{"alliance_help_icon.png", "survivor_arrival_icon.png"};
  const Row rows[] = {
      {"roles", "多号 · 扫描角色…", "error", "", true},
      {"shield", "自动开罩 · 检查来袭…", "done", "自动开罩：未发现来袭", true},
      {"beast", "每日巨兽 · 集结冰原巨兽…", "done", "每日巨兽：已集结 1 次", true},
      {"bear", "打熊低保 · 盯集结页…", "done", "打熊低保完成：已上 1 车", true},
      {"bear_prep", "打熊低保 · 开场前确认空闲队列…", "done", "打熊准备：已确认空闲队列", true},
      {"chests", "托管 · 联盟宝箱…", "done", "联盟宝箱：已领取 1 个", true},
      {"verify:小明同学", "多号 · 核对当前登录的角色…", "done", "角色核对通过", true},
      {"switch_role", "多开 · 核对切换后的账号…", "done", "已切换到该 App 并核对账号", true},
      {"switch_role:小明同学", "多号 · 切换到 小明同学…", "done", "「小明同学」已是当前角色", true},
      {"all", "托管启动 · 首次扫描账号、资源、侧边栏和每日任务…", "done", "账号状态扫描完成，已返回主界面", true},
      {"alliance_help", "托管 · 检查联盟帮助…", "done", "联盟帮助：本轮未点击握手", false},
      {"sidebar", "托管 · 复扫侧边栏状态…", "done", "侧边栏复扫完成：城镇 1 项 / 野外 ", true},
      {"shopbuy", "托管 · 游荡刷高迁…", "done", "游荡商人：已购买 2 件", true},
      {"mining", "托管 · 采矿监控与补队…", "done", "本轮未确认新派队伍 · 采集中 1 队", false},
      {"intel", "托管 · 自动情报…", "done", "情报本轮处理 1 项", true},
      {"donate", "托管 · 联盟资源捐献…", "done", "联盟捐献：已捐献 3 次", true},
      {"petskill", "托管 · 宠物技能领取…", "done", "宠物技能：已使用 1 个", true},
      {"claim", "托管 · 领取探险 / 挂机收益…", "error", "探险收益：没有可领取", true},
      {"daily", "托管 · 一键领取每日奖励…", "done", "每日奖励：已领取", true},
      {"no_such_mode", "", "error", "部分步骤未完成: 队列", true},
  };
  ScopedBearFactory bear([](HostingSession&, const nlohmann::json&) { return std::make_shared<FakeRunner>(); });
  for (const Row& row : rows) {
    const std::string label = row.mode;
    const std::size_t colon = label.find(':');
    const std::string mode = label.substr(0, colon);
    RunRig rig(mode);
    prepare(rig, mode, colon == std::string::npos ? "" : label.substr(colon + 1));
    rig.s->run();
    const auto states = rig.states();
    ASSERT_FALSE(states.empty()) << label;
    if (*row.running) {
      EXPECT_EQ(states.front(), (Report{"running", row.running})) << label;
    } else {
      EXPECT_NE(states.front().state, "running") << label;
    }
    EXPECT_EQ(rig.finals(), 1) << label;
    ASSERT_TRUE(rig.final_state()) << label;
    EXPECT_EQ(rig.final_state()->state, row.final_state) << label;
    EXPECT_EQ(rig.final_state()->text.rfind(row.final_text, 0), 0u) << label << ": " << rig.final_state()->text;
    if (row.logged) {
      const auto logs = rig.logs();
      EXPECT_NE(std::find(logs.begin(), logs.end(), rig.final_state()->text), logs.end()) << label;
    }
    EXPECT_EQ(rig.channel->closes, 1) << label;
    EXPECT_FALSE(rig.s->result.deferred_until) << label;
  }
}

TEST(RunModes, NoModeOrAnEmptyOneRunsTheSessionsOwn) {
  for (const std::optional<Mode>& given : {std::optional<Mode>{}, std::optional<Mode>{Mode::none}}) {
    RunRig rig("daily");
    prepare(rig, "daily");
    rig.s->run(given);
    EXPECT_EQ(rig.states().front(), (Report{"running", "托管 · 一键领取每日奖励…"}));
    EXPECT_EQ(rig.called("claim_daily_rewards"), 1);
  }
}

TEST(RunModes, FailedAppCheckRunsNoMode) {
  for (const char* mode : {"roles", "shield"}) {
    RunRig rig(mode);
    prepare(rig, mode);
    rig.s->options.expect_package = "com.gof.china";
    rig.channel->front = "com.android.launcher";
    rig.channel->launch_ok = false;
    rig.s->run();
    const std::string msg = "拉起游戏 App 失败：com.gof.china(可能已卸载)";
    EXPECT_EQ(rig.states(), (std::vector<Report>{{"error", msg}})) << mode;
    EXPECT_EQ(rig.logs().back(), msg);
    EXPECT_TRUE(rig.s->calls.empty()) << mode;
    EXPECT_EQ(rig.channel->closes, 1);
  }
}

TEST(RunModes, ShieldTakesTheSessionsOptions) {
  RunRig rig("shield");
  prepare(rig, "shield");
  rig.s->options.shield_options.min_troops = 5000;
  rig.s->run();
  ASSERT_TRUE(rig.s->shield_seen);
  EXPECT_EQ(rig.s->shield_seen->min_troops, 5000);
}

TEST(RunDeferral, RetryTimeFromTheDelayOnTheFakeClock) {
  struct Case {
    std::optional<double> delay;
    bool cancelled;
    double expect_after;
  };
  for (const Case& c : {Case{300.0, false, 300.0}, Case{std::nullopt, false, 30.0}, Case{5.0, true, 5.0}}) {
    testkit::ScopedTimeZone tz("Asia/Shanghai");
    RunRig rig("all");
    rig.clock->set_now(testkit::local_at(2026, 3, 1, 10, 0, 0));
    rig.s->answers["_scan_account"] = [&]() -> common::TaskResult {
      if (c.cancelled) rig.s->stop();
      if (c.delay) throw HostingDeferred("行军队列已满，稍后再试", *c.delay);
      throw HostingDeferred("行军队列已满，稍后再试");
    };
    rig.s->run();
    ASSERT_TRUE(rig.s->result.deferred_until);
    EXPECT_DOUBLE_EQ(*rig.s->result.deferred_until, testkit::local_at(2026, 3, 1, 10, 0, 0) + c.expect_after);
    EXPECT_EQ(rig.reports.back(), (Report{"waiting", "行军队列已满，稍后再试"}));
    EXPECT_EQ(rig.reports[rig.reports.size() - 2], (Report{"log", "行军队列已满，稍后再试"}));
    EXPECT_EQ(rig.finals(), 1);
    EXPECT_EQ(rig.channel->closes, 1);
  }
}

TEST(RunFailure, ReportedThenLoggedUnlessStopped) {
  for (bool stopped : {false, true}) {
    RunRig rig("claim");
    rig.s->answers["claim_explore"] = [&]() -> common::TaskResult {
      if (stopped) rig.s->stop();
      throw std::runtime_error("画面读取失败");
    };
    rig.s->run();
    if (stopped) {
      EXPECT_EQ(rig.states(), (std::vector<Report>{{"running", "托管 · 领取探险 / 挂机收益…"}}));
      EXPECT_TRUE(rig.logs().empty());
    } else {
      ASSERT_GE(rig.reports.size(), 2u);
      EXPECT_EQ(rig.reports[rig.reports.size() - 2], (Report{"error", "出错: 画面读取失败"}));
      EXPECT_EQ(rig.reports.back(), (Report{"log", "出错: 画面读取失败"}));
    }
    EXPECT_FALSE(rig.s->result.deferred_until);
    EXPECT_EQ(rig.channel->closes, 1);
  }
}

TEST(RunFailure, ATerminationThatIsNoFailurePassesAfterTheChannelIsClosed) {
  struct Halt {};
  RunRig rig("daily");
  rig.s->answers["claim_daily_rewards"] = []() -> common::TaskResult { throw Halt{}; };
  EXPECT_THROW(rig.s->run(), Halt);
  EXPECT_EQ(rig.finals(), 0);
  EXPECT_EQ(rig.channel->closes, 1);
}

// Off the town screen, or without its picture, the help is not looked for:
// a normal state of an idle account, never an error (no error line, no
// error snapshot every two minutes).
TEST(RunModes, AllianceHelpOffTheTownScreenEndsDoneWithoutATap) {
  RunRig rig("alliance_help");
  rig.script.screen("loading", {{"加载中", 0.5, 0.5}});
  rig.script.start("loading");
  rig.s->run();
  EXPECT_EQ(rig.final_state(), (Report{"done", "联盟帮助：当前不在城镇主界面，本轮跳过"}));
  EXPECT_TRUE(rig.channel->clicks().empty());
  EXPECT_EQ(rig.script.current(), "loading");
  RunRig bare("alliance_help");
  bare.s->run();
  EXPECT_EQ(bare.final_state(), (Report{"done", "联盟帮助：本轮未点击握手"}));
}

// A check whose target records nothing to compare passes, the profile it
// read left for the controller: the role check and the app switch check.
TEST(RunModes, ChecksWithNothingToComparePassAndLeaveTheProfileRead) {
  RunRig verify("verify");
  verify.s->run();
  EXPECT_EQ(verify.final_state(), (Report{"done", "角色核对通过"}));
  EXPECT_TRUE(verify.s->result.verified_profile);

  RunRig app("switch_role");
  app.s->run();
  EXPECT_EQ(app.final_state(), (Report{"done", "已切换到该 App 并核对账号"}));
  ASSERT_TRUE(app.s->result.verified_name);
  EXPECT_EQ(*app.s->result.verified_name, "小明同学");
}

TEST(RunModes, HomeFailureTextsOfTheRoleModes) {
  struct Case {
    const char* mode;
    bool kicked;
    const char* text;
  };
  const Case cases[] = {{"verify", false, "核对角色前无法回到主界面"},
                        {"verify", true, "账号在其他设备登录，已被强制下线"},
                        {"switch_role", false, "切换 App 后无法回到主界面"},
                        {"sidebar", false, "侧边栏复扫前无法返回主界面"},
                        {"sidebar", true, "账号在其他设备登录，已被强制下线"}};
  for (const Case& c : cases) {
    RunRig rig(c.mode);
    rig.script.screen("maintenance", {{"服务器维护中", 0.5, 0.5}});
    rig.script.start("maintenance");
    rig.s->result.kicked_offline = c.kicked;
    rig.s->run();
    EXPECT_EQ(rig.final_state(), (Report{"error", c.text})) << c.mode << c.kicked;
    EXPECT_EQ(rig.logs().back(), c.text);
    EXPECT_TRUE(rig.s->daily_args.empty());
  }
}

// The modes outside the task table, each failing on a screen that is no
// home screen, and the app check before any mode: once the user stopped the
// run, the handler logs its own message as it does unstopped, and no final
// state follows; unstopped, the same failure is the run's error.
TEST(StoppedRuns, EachHandlersFailureOnceStoppedIsLoggedAndReportsNoFinalState) {
  struct Case {
    const char* mode;   // the mode, and after a colon the role it runs against
    bool app_check;     // a game app is expected that is not in front
    const char* error;  // the unstopped run's error
    const char* said;   // the stopped run's message
    bool logged;        // the mode logs its message
  } cases[] = {
      {"roles", false, "没进入角色管理页", "没进入角色管理页", true},
      {"verify:小明同学", false, "核对角色前无法回到主界面", "核对角色前无法回到主界面", true},
      {"switch_role", false, "切换 App 后无法回到主界面", "切换 App 后无法回到主界面", true},
      {"switch_role:别的角色", false, "没进入角色管理页", "没进入角色管理页", true},
      {"sidebar", false, "侧边栏复扫前无法返回主界面", "侧边栏复扫前无法返回主界面", true},
      {"mining", false, "采矿前未确认主界面", "采矿前未确认主界面", false},
      {"bear", false, "没打开联盟集结页", "没打开联盟集结页", true},
      {"bear_prep", false, "打熊准备：已停止", "打熊准备：已停止", true},
      {"shield", true, "拉起游戏 App 失败：com.gof.china(可能已卸载)", "已停止", true},
  };
  ScopedBearFactory bear([](HostingSession&, const nlohmann::json&) {
    auto r = std::make_shared<FakeRunner>();
    r->answer = {false, "没打开联盟集结页"};
    r->free = false;
    return r;
  });
  for (const Case& c : cases) {
    for (bool stopped : {false, true}) {
      const std::string label = c.mode;
      SCOPED_TRACE(label + (stopped ? " (stopped)" : ""));
      const std::size_t colon = label.find(':');
      const std::string mode = label.substr(0, colon);
      RunRig rig(mode);
      prepare(rig, mode, colon == std::string::npos ? "" : label.substr(colon + 1));
      rig.script.screen("maintenance", {{"服务器维护中", 0.5, 0.5}});
      rig.script.start("maintenance");
      if (c.app_check) {
        rig.s->options.expect_package = "com.gof.china";
        rig.channel->front = "com.android.launcher";
        rig.channel->launch_ok = stopped;
      }
      if (stopped) rig.s->stop();
      rig.s->run();
      if (stopped) {
        EXPECT_EQ(rig.finals(), 0);
        for (const Report& r : rig.states()) EXPECT_EQ(r.state, "running") << r.text;
      } else {
        EXPECT_EQ(rig.final_state(), (Report{"error", c.error}));
        EXPECT_EQ(rig.finals(), 1);
      }
      const std::vector<std::string> logs = rig.logs();
      const std::string message = stopped ? c.said : c.error;
      EXPECT_EQ(std::count(logs.begin(), logs.end(), message), c.logged ? 1 : 0);
      EXPECT_EQ(rig.channel->closes, 1);
      EXPECT_FALSE(rig.s->result.deferred_until);
    }
  }
}

// The profile shows another role and no role manager opens from it: the
// switch fails with its own text, unless the account was logged in elsewhere.
TEST(RunModes, AFailedRoleSwitchOfAnAccountLoggedInElsewhereSaysSo) {
  for (bool kicked : {false, true}) {
    RunRig rig("switch_role");
    rig.s->options.switch_target.name = "别的角色";
    rig.s->result.kicked_offline = kicked;
    rig.s->run();
    const std::string text = kicked ? "账号在其他设备登录，已被强制下线" : "没进入角色管理页";
    EXPECT_EQ(rig.states().front(), (Report{"running", "多号 · 切换到 别的角色…"})) << kicked;
    EXPECT_EQ(rig.final_state(), (Report{"error", text})) << kicked;
    const auto logs = rig.logs();
    EXPECT_EQ(logs.back(), text) << kicked;
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "没进入角色管理页"), kicked ? 0 : 1);
  }
}

TEST(RunModes, RoleScanKeepsWhatItFoundEvenOnFailure) {
  RunRig rig("roles");
  rig.s->result.roles_result = {RoleRecord{}};
  rig.s->run();
  EXPECT_EQ(rig.final_state()->state, "error");
  EXPECT_TRUE(rig.s->result.roles_result.empty());
}

}  // namespace
}  // namespace autopilot::test
