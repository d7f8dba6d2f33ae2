#include <algorithm>

#include <gtest/gtest.h>

#include "session_rig.h"

namespace autopilot::test {
namespace {

class AppChannel : public testkit::ScriptedChannel, public common::AppControl {
 public:
  std::optional<std::string> front;
  std::vector<std::string> launched, stopped;
  bool launch_ok = true;
  std::function<void()> on_launch;
  std::function<void()> on_front;  // each foreground query
  std::optional<std::string> foreground_package() override {
    if (on_front) on_front();
    return front;
  }
  bool launch_app(const std::string& id) override {
    launched.push_back(id);
    if (on_launch) on_launch();
    return launch_ok;
  }
  bool stop_app(const std::string& id) override {
    stopped.push_back(id);
    return true;
  }
};

struct AppRig : SessionRig {
  std::shared_ptr<AppChannel> app;
  explicit AppRig(std::shared_ptr<AppChannel> a) : SessionRig(a), app(std::move(a)) {}
  static std::shared_ptr<AppChannel> make() { return std::make_shared<AppChannel>(); }
};

TEST(EnsureApp, NothingToDo) {
  AppRig rig(AppRig::make());
  EXPECT_EQ(rig.s->_ensure_app(), (common::TaskResult{true, ""}));
  rig.s->options.expect_package = "com.gof.global";
  rig.app->front = "com.gof.global";
  rig.s->options.close_packages = {"com.gof.china"};
  EXPECT_EQ(rig.s->_ensure_app(), (common::TaskResult{true, ""}));
  EXPECT_TRUE(rig.app->stopped.empty());
  SessionRig plain;
  plain.s->options.expect_package = "com.gof.global";
  EXPECT_EQ(plain.s->_ensure_app(), (common::TaskResult{true, ""}));
}

TEST(EnsureApp, ClosesOthersLaunchesAndWaitsForHome) {
  AppRig rig(AppRig::make());
  rig.script.screen("launcher", {});
  rig.script.screen("login", {{"进入游戏", 0.5, 0.8}});
  rig.script.screen("home", home_rows());
  rig.script.after("launcher", 10.0, "login");
  rig.script.on_tap("login", {0.45, 0.78, 0.55, 0.82}, "home");
  rig.script.start("launcher");
  auto& s = *rig.s;
  s.options.expect_package = "com.gof.global";
  s.options.close_packages = {"com.gof.global", "", "com.gof.china"};
  rig.app->on_launch = [&] { rig.app->front = "com.gof.global"; };
  EXPECT_EQ(s._ensure_app(), (common::TaskResult{true, ""}));
  EXPECT_EQ(rig.app->stopped, std::vector<std::string>{"com.gof.china"});
  EXPECT_TRUE(rig.logged("App 切换：关闭游戏 App com.gof.china"));
  EXPECT_TRUE(rig.logged("App 切换：前台是 未知，拉起 com.gof.global"));
  EXPECT_TRUE(s.result.app_switched);
  EXPECT_EQ(s.options._home_at, 0.0);
  EXPECT_EQ(s.options._home_lines, home_rows());
}

// The seconds of the line are whole ones, cut toward zero: 4.9 s is 4.
TEST(EnsureApp, TheLinesSecondsAreCutTowardZero) {
  AppRig rig(AppRig::make());
  rig.script.screen("home", home_rows());
  rig.script.start("home");
  rig.s->options.expect_package = "com.gof.global";
  rig.app->on_launch = [&] { rig.app->front = "com.gof.global"; };
  // A slow device: each foreground query takes 0.7 s. Exact pauses.
  rig.app->on_front = [&] { rig.clock->advance(0.7); };
  autopilot::SessionCore::UrgentScope exact(*rig.s);
  // From the launch: a 3 s pause, its query and 1.2 s on the home screen.
  EXPECT_EQ(rig.s->_ensure_app(), (common::TaskResult{true, ""}));
  EXPECT_TRUE(rig.logged("App 切换完成：com.gof.global 已回到主界面（4秒）"));
}

TEST(EnsureApp, RestartsACrashedGameTwiceAndGoesHomeAfterTwentySeconds) {
  AppRig rig(AppRig::make());
  rig.script.screen("home", home_rows());
  rig.script.start("home");
  rig.s->options.expect_package = "com.gof.global";
  rig.app->on_launch = [&] {
    rig.app->front = rig.app->launched.size() >= 3 ? "com.gof.global" : "com.android.launcher";
  };
  EXPECT_EQ(rig.s->_ensure_app(), (common::TaskResult{true, ""}));
  EXPECT_EQ(rig.app->launched.size(), 3u);
  bool done = false;
  for (const auto& l : rig.logs) done = done || l.rfind("App 切换完成：com.gof.global 已回到主界面（", 0) == 0;
  EXPECT_TRUE(done);

  AppRig slow(AppRig::make());
  slow.script.screen("page", {{"活动页面", 0.5, 0.5}});
  slow.script.screen("home", home_rows());
  slow.script.on_key("page", "esc", "home");
  slow.script.start("page");
  slow.s->options.expect_package = "com.gof.global";
  const double t0 = common::monotonic();
  EXPECT_EQ(slow.s->_ensure_app(), (common::TaskResult{true, ""}));
  EXPECT_GT(common::monotonic() - t0, 20.0);
  EXPECT_TRUE(slow.logged("App 切换完成：com.gof.global 已回到主界面"));
  EXPECT_EQ(slow.ch().keys(), std::vector<std::string>{"esc"});
}

TEST(EnsureApp, GiveUpMessages) {
  {
    AppRig rig(AppRig::make());
    rig.s->options.expect_package = "com.gof.global";
    rig.app->launch_ok = false;
    EXPECT_EQ(rig.s->_ensure_app(), (common::TaskResult{false, "拉起游戏 App 失败：com.gof.global(可能已卸载)"}));
    EXPECT_FALSE(rig.s->result.app_switched);
  }
  {
    AppRig rig(AppRig::make());
    rig.s->options.expect_package = "com.gof.global";
    rig.app->front = "com.android.launcher";
    EXPECT_EQ(rig.s->_ensure_app(), (common::TaskResult{false, "游戏 App 没能停留在前台：com.gof.global"}));
    EXPECT_EQ(rig.app->launched.size(), 3u);
  }
  {
    AppRig rig(AppRig::make());
    rig.script.screen("loading", {{"加载中", 0.5, 0.5}});
    rig.script.start("loading");
    rig.s->options.expect_package = "com.gof.global";
    const double t0 = common::monotonic();
    EXPECT_EQ(rig.s->_ensure_app(), (common::TaskResult{false, "游戏 App com.gof.global 启动后150秒内没回到主界面"}));
    EXPECT_GE(common::monotonic() - t0, 150.0);
  }
  {
    AppRig rig(AppRig::make());
    rig.s->options.expect_package = "com.gof.global";
    rig.s->stop();
    EXPECT_EQ(rig.s->_ensure_app(), (common::TaskResult{false, "已停止"}));
  }
}

TEST(EntryRules, TabsKindsAndStatus) {
  EXPECT_EQ(preferred_tabs({"部队训练"}, std::nullopt), std::vector<std::string>{"town"});
  EXPECT_EQ(preferred_tabs({"仓库补给"}, std::nullopt), std::vector<std::string>{"daily"});
  EXPECT_EQ(preferred_tabs({"高级招募", "英雄招募"}, std::nullopt), (std::vector<std::string>{"daily", "town"}));
  EXPECT_EQ(preferred_tabs({"步兵", "竞技场"}, std::nullopt), std::vector<std::string>{"town"});
  EXPECT_EQ(preferred_tabs({"x"}, std::vector<std::string>{"wild", "town"}),
            (std::vector<std::string>{"wild", "town"}));
  EXPECT_TRUE(EntryRules({"游历补给领取"}, {}).journey_entry);
  EXPECT_FALSE(EntryRules({"补给"}, {}).journey_entry);
  EXPECT_TRUE(EntryRules({"生命结晶收集"}, {}).tree_entry);
  EXPECT_FALSE(EntryRules({"生命之树收集"}, {}).tree_entry);

  EntryRules store({"仓库补给"}, {"已完成", "可领取"});
  EXPECT_TRUE(store.in_column(0.22, 0.235));
  EXPECT_TRUE(store.in_column(0.48, 0.68));
  EXPECT_FALSE(store.in_column(0.3, 0.69));
  EXPECT_TRUE(EntryRules({"地心探险"}, {}).in_column(0.2, 0.4));
  EXPECT_TRUE(store.name_in_row(compact_text("仓库 补给")));
  EXPECT_TRUE(store.status_ready("可领取", false));
  EXPECT_FALSE(store.status_ready("02:15:07", false));
  EXPECT_FALSE(store.status_ready("今日已领", false));

  OcrRows rows = {{"剩余", 0.3, 0.406}, {"0/5", 0.35, 0.444}, {"far", 0.3, 0.46}, {"完成任务后隐藏", 0.3, 0.42}};
  EXPECT_EQ(store.entry_state(rows, 0.4, "标题"), "剩余0/5");
  EXPECT_EQ(store.entry_state({}, 0.4, "标题"), "标题");
  EXPECT_EQ(store.layout({{"B", 0.3, 0.3}, {"A", 0.3, 0.4}, {"A", 0.3, 0.5}, {"Z", 0.9, 0.5}}),
            (std::vector<std::string>{"A", "A", "B"}));

  EntryRules arena({"竞技场"}, {}, true);
  struct Case {
    const char* state;
    bool disallowed;
  };
  const Case cases[] = {{"剩余次数0/5", true}, {"０/５", true},      {"0 / 5", true},
                        {"10/5", false},       {"0/0", false},       {"第2次 0/5", true},
                        {"1/5 0/5", false},    {"0/5可挑战", false}, {"钻石购买次数5/5", true}};
  for (const auto& c : cases) EXPECT_EQ(arena.state_disallowed(c.state), c.disallowed) << c.state;
  EXPECT_TRUE(arena.status_ready("3/5", false));
  EXPECT_TRUE(EntryRules({"宠物寻宝"}, {}).status_ready("00:30:00", false));
  EXPECT_FALSE(EntryRules({"x"}, {}).status_ready("任何", false));
}

const common::OcrLines SIDEBAR_TABS = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}};

common::OcrLines sidebar_with(common::OcrLines extra) {
  common::OcrLines l = SIDEBAR_TABS;
  l.insert(l.end(), extra.begin(), extra.end());
  return l;
}

struct EntryRig : SessionRig {
  EntryRig() {
    script.screen("home", home_rows());
    script.on_tap("home", {0.0, 0.42, 0.05, 0.46}, "side");
    script.start("home");
  }
  std::vector<bool> swipes_upward() {
    std::vector<bool> out;
    for (const auto& e : ch().events()) {
      if (e.kind == testkit::InputEvent::Kind::SwipePath) out.push_back(e.path.back().y < e.path.front().y);
    }
    return out;
  }
  std::vector<FracPoint> entry_taps() {
    std::vector<FracPoint> out;
    for (const auto& c : ch().clicks()) {
      if (std::abs(c.x - 0.57) < 0.01) out.push_back(c);
    }
    return out;
  }
};

testkit::Screen side_reads(std::vector<common::OcrLines> reads) {
  testkit::Screen s;
  s.name = "side";
  for (auto& r : reads) s.reads.push_back(sidebar_with(std::move(r)));
  return s;
}

TEST(TownEntry, TapsAReadyEntryOnTheTwoTabSidebar) {
  EntryRig rig;
  rig.script.screen("side", sidebar_with({{"仓库补给", 0.3, 0.4}, {"可领取", 0.3, 0.42}}));
  rig.script.screen("opened", {{"仓库", 0.5, 0.1}});
  rig.script.on_tap("side", {0.55, 0.40, 0.59, 0.43}, "opened");
  EXPECT_TRUE(rig.s->_click_town_entry({"仓库补给"}, {"可领取"}, false, std::vector<std::string>{"daily"}));
  EXPECT_EQ(rig.script.current(), "opened");
  EXPECT_EQ(rig.s->town_entry().name, "仓库补给");
  EXPECT_EQ(rig.s->town_entry().state, "可领取");
  EXPECT_TRUE(rig.logged("侧边栏：仓库补给 · 可领取"));
  auto clicks = rig.ch().clicks();
  ASSERT_GE(clicks.size(), 2u);
  EXPECT_NEAR(clicks[clicks.size() - 2].x, 0.168, 0.004);  // the town tab first
  EXPECT_NEAR(clicks.back().x, 0.57, 0.004);
  EXPECT_NEAR(clicks.back().y, 0.415, 0.004);
}

TEST(TownEntry, GiveUpPaths) {
  {
    EntryRig rig;
    rig.script.screen("side", sidebar_with({{"建筑队列", 0.3, 0.4}}));
    EXPECT_FALSE(rig.s->_click_town_entry({"仓库补给"}, {"可领取"}));
    EXPECT_FALSE(rig.s->town_entry().seen);
    EXPECT_TRUE(rig.s->town_entry().scanned);
    EXPECT_TRUE(rig.logged("侧边栏往下未找到目标，往回滑动补查"));
    // A list that does not move turns back after one drag and ends after one more.
    EXPECT_EQ(rig.swipes_upward(), (std::vector<bool>{true, false}));
  }
  {
    EntryRig rig;
    rig.script.screen("side", sidebar_with({{"游历补给", 0.3, 0.4}, {"01:00:05", 0.3, 0.42}}));
    EXPECT_FALSE(rig.s->_click_town_entry({"游历补给"}, {"免费领取"}));
    EXPECT_EQ(rig.s->town_entry().countdown, 3605);
    EXPECT_TRUE(rig.s->town_entry().seen);
    EXPECT_FALSE(rig.s->town_entry().unsettled);
  }
  {
    EntryRig rig;
    testkit::Screen moving;
    moving.name = "side";
    moving.reads = {sidebar_with({{"仓库补给", 0.3, 0.4}, {"可领取", 0.3, 0.42}}),
                    sidebar_with({{"仓库补给", 0.3, 0.45}, {"可领取", 0.3, 0.47}}),
                    sidebar_with({{"仓库补给", 0.3, 0.5}, {"可领取", 0.3, 0.52}}),
                    sidebar_with({{"仓库补给", 0.3, 0.55}, {"可领取", 0.3, 0.57}}),
                    sidebar_with({{"仓库补给", 0.3, 0.6}, {"可领取", 0.3, 0.62}}),
                    sidebar_with({{"仓库补给", 0.3, 0.65}, {"可领取", 0.3, 0.67}})};
    rig.script.screen(moving);
    EXPECT_FALSE(rig.s->_click_town_entry({"仓库补给"}, {"可领取"}));
    EXPECT_TRUE(rig.logged("侧边栏仍在移动，等待停稳后重新定位"));
    EXPECT_TRUE(rig.logged("侧边栏未停稳或目标已滚出，本轮不按旧坐标点击"));
    EXPECT_TRUE(rig.s->town_entry().unsettled);
  }
  {
    EntryRig rig;
    rig.script.screen("side", {{"别的", 0.5, 0.5}});
    EXPECT_FALSE(rig.s->_click_town_entry({"仓库补给"}, {"可领取"}));
    EXPECT_FALSE(rig.s->town_entry().scanned);
  }
}

// A list that keeps moving and never shows the entry: 8 pages down, then back
// up until 6 pages were swiped back.
TEST(TownEntry, MovingListTurnsBackAtPageEightAndEndsAfterSixSwipesBack) {
  EntryRig rig;
  std::vector<common::OcrLines> reads;
  for (int k = 0; k < 40; ++k) reads.push_back({{"条目" + std::to_string(k), 0.3, 0.4}});
  rig.script.screen(side_reads(reads));
  EXPECT_FALSE(rig.s->_click_town_entry({"仓库补给"}, {"可领取"}));
  EXPECT_TRUE(rig.s->town_entry().scanned);
  std::vector<bool> expected(8, true);
  expected.insert(expected.end(), 6, false);
  EXPECT_EQ(rig.swipes_upward(), expected);
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "侧边栏往下未找到目标，往回滑动补查"), 1);
}

TEST(TownEntry, LifeTreeNotFullEndsOnTheFirstRead) {
  EntryRig rig;
  rig.script.screen("side", sidebar_with({{"生命之树", 0.3, 0.4}, {"未满", 0.3, 0.42}}));
  EXPECT_FALSE(rig.s->_click_town_entry({"生命之树"}, {}));
  EXPECT_TRUE(rig.s->town_entry().seen);
  EXPECT_FALSE(rig.s->town_entry().scanned);
  EXPECT_EQ(rig.s->town_entry().last_state, "未满");
  // The opening wait and the page read; no second look.
  EXPECT_EQ(rig.script.reads_of("side"), 2);
  EXPECT_TRUE(rig.entry_taps().empty());
}

TEST(TownEntry, SecondReadDecidesBeforeTheTap) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> statuses;
    std::string first, second;
    std::optional<long long> countdown;
  };
  const Case cases[] = {
      {{"游历补给"}, {"免费领取"}, "免费领取", "01:00:05", 3605},
      {{"仓库补给"}, {"可领取"}, "可领取", "已领取", std::nullopt},
      {{"生命之树"}, {}, "已满", "未满", std::nullopt},
  };
  for (const auto& c : cases) {
    EntryRig rig;
    const std::string name = c.names[0];
    const common::OcrLines ready = {{name, 0.3, 0.4}, {c.first, 0.3, 0.42}};
    rig.script.screen(side_reads({ready, ready, {{name, 0.3, 0.4}, {c.second, 0.3, 0.42}}}));
    EXPECT_FALSE(rig.s->_click_town_entry(c.names, c.statuses)) << name;
    EXPECT_EQ(rig.s->town_entry().countdown, c.countdown) << name;
    EXPECT_EQ(rig.s->town_entry().last_state, c.second) << name;
    EXPECT_TRUE(rig.entry_taps().empty()) << name;
  }
}

TEST(TownEntry, CaveEntryIsTappedBesideItsSweepLabel) {
  struct Case {
    const char* name;
    common::OcrLines first;
    common::OcrLines again;  // the read before the tap
    std::optional<double> tap_y;
  };
  const common::OcrLines label = {{"地心探险", 0.3, 0.4}, {"可扫荡", 0.3, 0.42}};
  const Case cases[] = {
      {"label alone", label, label, 0.42 + 0.013},
      {"label in the title row", {{"地心探险 可扫荡", 0.3, 0.42}}, {{"地心探险 可扫荡", 0.3, 0.42}}, 0.42},
      {"left of the other entries", {{"可扫荡", 0.16, 0.42}}, {{"可扫荡", 0.16, 0.42}}, 0.42 + 0.013},
      {"moved", label, {{"可扫荡", 0.3, 0.429}}, std::nullopt},
      {"two labels", label, {{"可扫荡", 0.3, 0.42}, {"可扫荡", 0.4, 0.421}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EntryRig rig;
    rig.script.screen(side_reads({c.first, c.first, c.again}));
    auto urgent = rig.s->_urgent();
    EXPECT_EQ(rig.s->_click_town_entry({"地心探险"}, {"可扫荡"}), c.tap_y.has_value()) << c.name;
    const auto taps = rig.entry_taps();
    ASSERT_EQ(taps.size(), c.tap_y ? 1u : 0u) << c.name;
    if (c.tap_y) {
      EXPECT_NEAR(taps[0].y, *c.tap_y, 1e-9) << c.name;
    }
  }
}

}  // namespace
}  // namespace autopilot::test
