#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "boost_forms/tool_records.h"
#include "common/text.h"
#include "tests/tools/tool_fixture.h"
#include "refine/pet_screen.h"
#include "tools/tool_runs.h"

namespace {

using frontdesk::tools::TargetRecord;

// A background channel whose taps answer from a script: 't' delivered,
// 'f' not delivered, 'x' an error.
class TapChannel : public common::InputChannel {
 public:
  TapChannel(common::Hwnd hwnd, std::string script) : InputChannel(hwnd, {}), script_(std::move(script)) {}
  std::optional<common::Rect> rect() override { return std::nullopt; }
  std::optional<common::Frame> grab() override { return std::nullopt; }
  bool click(common::FracPoint p) override {
    std::lock_guard<std::mutex> lock(m);
    char c = taps.size() < script_.size() ? script_[taps.size()] : 't';
    taps.push_back(p);
    if (c == 'x') throw std::runtime_error("adb 断开");
    return c == 't';
  }
  bool key(const std::string&) override { return false; }
  bool swipe(common::FracPoint, common::FracPoint, double, int) override { return false; }
  bool swipe_path(const std::vector<common::FracPoint>&, double) override { return false; }
  void close() override { closed = true; }
  std::mutex m;
  std::vector<common::FracPoint> taps;
  std::atomic<bool> closed{false};

 private:
  std::string script_;
};

struct RunsFixture : fdtest::ToolFixture {
  std::vector<std::shared_ptr<TapChannel>> channels;
  std::deque<std::string> scripts;  // one per channel made
  std::atomic<int> made{0};
  std::string refuse;  // the channel cannot be made: why
  os_bridge::Hwnd window_hwnd = 77;
  std::function<bool(const std::optional<common::Frame>&)> page;
  std::vector<std::string> raised;
  frontdesk::tools::ToolSet tools;

  RunsFixture() {
    frontdesk::tools::EquipLinks e;
    e.hwnd_for_title = [this](const std::string&) { return std::optional<common::Hwnd>(window_hwnd); };
    e.make_channel = [this](common::Hwnd hwnd, common::LogFn) -> std::shared_ptr<common::InputChannel> {
      ++made;
      if (!refuse.empty()) throw std::runtime_error(refuse);
      std::string script = scripts.empty() ? "" : scripts.front();
      if (!scripts.empty()) scripts.pop_front();
      channels.push_back(std::make_shared<TapChannel>(hwnd, script));
      return channels.back();
    };
    e.jitter = [](double s) { return s; };
    e.offset_point = [](common::FracPoint p) { return p; };
    frontdesk::tools::BearLinks b;
    b.is_march_page = [this](const std::optional<common::Frame>& f) { return page ? page(f) : ursa_raid_page(f); };
    tools = frontdesk::tools::install_equip_and_bear_tools(*t, e, b);
    t->pet_ensure_foreground = [this] {
      add(raised, t->selected_window_title());
      return true;
    };
    t->set_selected_window_title("MuMu模拟器12");
  }
  static bool ursa_raid_page(const std::optional<common::Frame>& f);

  void run(const TargetRecord& target) {
    t->targets = {target};
    t->_activate_target(target);
    ASSERT_TRUE(eventually([&] { return !t->active_target(); }));
    t->join_finished();
  }
  std::vector<common::FracPoint> taps(std::size_t channel = 0) {
    if (channel >= channels.size()) return {};
    std::lock_guard<std::mutex> lock(channels[channel]->m);
    return channels[channel]->taps;
  }
};

bool RunsFixture::ursa_raid_page(const std::optional<common::Frame>& f) { return frontdesk::tools::bear_march_page(f); }

TargetRecord takeoff(const std::string& key = "z", double interval = 0.15) {
  return boost_forms::equip_target_record(boost_forms::EQUIP_TAKEOFF, key,
                                          boost_forms::build_equip_macro(boost_forms::EQUIP_TAKEOFF_COORDS, interval));
}

std::string window_click(boost_forms::Ratio r) {
  // The fixture's window: (990, 160, 420, 360).
  return fmt::format("click {} {}", common::round_half_even_int(990 + r.first * 420),
                     common::round_half_even_int(160 + r.second * 360));
}

TEST(EquipSwap, BackgroundTapsAndEveryWayToTheForeground) {
  const auto& win = boost_forms::EQUIP_TAKEOFF_COORDS;
  struct Case {
    const char* script;
    std::size_t bg_taps;
    std::vector<std::string> fg;  // foreground clicks
    const char* line;
    bool cache_kept;
  };
  const std::vector<Case> cases = {
      {"ttt", 3, {}, "装备配置: 后台完成 \"脱装备\" (3 步)", true},
      {"f",
       1,
       {window_click(win[0]), window_click(win[1]), window_click(win[2])},
       "[装备] 后台点击未生效，改用前台点击",
       false},
      {"tf", 2, {}, "[装备] 第 2 步后台点击失败，已停止", true},
      // An error mid-way runs the whole macro in the foreground, its first
      // tap again included.
      {"tx",
       2,
       {window_click(win[0]), window_click(win[1]), window_click(win[2])},
       "[装备] 后台点击异常，改用前台点击: adb 断开",
       false},
      {"x", 1, {window_click(win[0]), window_click(win[1]), window_click(win[2])}, "改用前台点击: adb 断开", false},
  };
  for (const Case& c : cases) {
    RunsFixture f;
    f.scripts = {c.script};
    f.run(takeoff());
    EXPECT_EQ(f.taps().size(), c.bg_taps) << c.script;
    EXPECT_EQ(f.get(f.did), c.fg) << c.script;
    EXPECT_TRUE(f.logged(c.line)) << c.script;
    EXPECT_EQ(f.tools.equip->cached_hwnd().has_value(), c.cache_kept) << c.script;
    EXPECT_FALSE(f.channels[0]->closed) << c.script;
    EXPECT_FALSE(f.t->macro_running());
    EXPECT_EQ(f.get(f.statuses).back(), "就绪");
    EXPECT_EQ(f.get(f.statuses).front(), "▶ 运行中 · 执行 脱装备");
    EXPECT_TRUE(f.logged("装备配置: 触发 \"脱装备\""));
  }
}

TEST(EquipSwap, TapsTheGamePictureAtTheIntervalOnTheFakeClock) {
  RunsFixture f;
  double start = common::monotonic();
  f.run(takeoff("z", 0.3));
  auto taps = f.taps();
  ASSERT_EQ(taps.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(taps[i], (common::FracPoint{boost_forms::EQUIP_TAKEOFF_GAME_COORDS[i].first,
                                          boost_forms::EQUIP_TAKEOFF_GAME_COORDS[i].second}));
  EXPECT_NEAR(common::monotonic() - start, 0.6, 1e-6);
  // The next run reuses the channel.
  f.run(takeoff("z", 0.3));
  EXPECT_EQ(f.made.load(), 1);
  EXPECT_EQ(f.taps().size(), 6u);
}

// The same key again during a pause between the taps stops the target at
// once (its line, "就绪"), while its taps go on to the last, the pause run
// whole; the macro flag stays until the taps end, whose end says "就绪" again.
TEST(EquipSwap, ItsKeyAgainStopsTheTargetAndTheTapsStillGoOnToTheLast) {
  RunsFixture f;
  TargetRecord t = takeoff("z", 30.0);
  f.t->targets = {t};
  std::atomic<double> stopped_at{-1.0};
  std::atomic<bool> flag_after_stop{false};
  f.clock->on_advance([&](double mono) {
    if (stopped_at >= 0) return;
    stopped_at = mono;
    f.t->_activate_target(t);  // the same key again
    flag_after_stop = f.t->macro_running();
  });
  f.t->_activate_target(t);
  ASSERT_TRUE(f.eventually([&] { return f.logged("后台完成"); }));
  f.t->join_finished();
  EXPECT_EQ(f.taps().size(), 3u);
  EXPECT_GE(f.clock->monotonic() - stopped_at, 59.9);
  EXPECT_TRUE(f.logged("已停止: \"脱装备\""));
  EXPECT_TRUE(flag_after_stop);
  EXPECT_FALSE(f.t->macro_running());
  EXPECT_FALSE(f.t->active_target());
  auto statuses = f.get(f.statuses);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "就绪"), 2);
  EXPECT_EQ(statuses.back(), "就绪");
}

// The program's close ends a pause at once and no later tap goes out, so
// the exit does not wait for the taps.
TEST(EquipSwap, TheProgramsCloseEndsThePauseAndSendsNoFurtherTap) {
  RunsFixture f;
  f.clock->set_waits_move_time(false, 60.0);
  TargetRecord t = takeoff("z", 30.0);
  f.t->targets = {t};
  f.t->_activate_target(t);
  ASSERT_TRUE(f.eventually([&] { return f.taps().size() == 1; }));
  f.t->close_tools();
  EXPECT_EQ(f.taps().size(), 1u);
  EXPECT_LT(f.clock->slept(), 1.0);
  EXPECT_FALSE(f.logged("后台完成"));
  EXPECT_TRUE(f.logged("已停止: \"脱装备\""));
  EXPECT_FALSE(f.t->macro_running());
  EXPECT_FALSE(f.t->active_target());
}

// A built-in target needs no macro: its three taps come at the default
// interval; without a channel its empty macro taps nothing and still ends
// ready. A pause that is not above 0 sends the taps back to back.
TEST(EquipSwap, EmptyMacroAndPausesNotAboveZero) {
  {
    RunsFixture f;
    double start = common::monotonic();
    f.run(boost_forms::equip_target_record(boost_forms::EQUIP_PUTON, "x", ""));
    EXPECT_EQ(f.taps().size(), 3u);
    EXPECT_NEAR(common::monotonic() - start, 0.3, 1e-6);
    EXPECT_TRUE(f.logged("装备配置: 后台完成 \"穿装备\" (3 步)"));
  }
  {
    RunsFixture f;
    f.refuse = "没找到受支持的模拟器安装目录";
    f.run(boost_forms::equip_target_record(boost_forms::EQUIP_PUTON, "x", ""));
    EXPECT_TRUE(f.get(f.did).empty());
    EXPECT_FALSE(f.t->macro_running());
    EXPECT_EQ(f.get(f.statuses).back(), "就绪");
  }
  {
    RunsFixture f;
    double start = common::monotonic();
    f.run(boost_forms::equip_target_record("换装", "c", "clickrel 0.5 0.5, wait -1, clickrel 0.25 0.75"));
    EXPECT_EQ(f.taps().size(), 2u);
    EXPECT_NEAR(common::monotonic() - start, 0.0, 1e-6);
  }
}

// The window choice cleared after the key was dispatched: background steps
// go to the foreground and say why; other steps say nothing of it.
TEST(EquipSwap, NoWindowChosenSaysSoForBackgroundStepsOnly) {
  struct Case {
    TargetRecord target;
    bool said;
  };
  const std::vector<Case> cases = {
      {takeoff(), true},
      {boost_forms::equip_target_record("换装", "c", "clickrel 0.5 0.5, wait 0.1, clickrel 0.25 0.75"), true},
      {boost_forms::equip_target_record("换装", "c", "clickrel 0.5 0.5, key q"), false},
  };
  for (const Case& c : cases) {
    RunsFixture f;
    f.t->set_selected_window_title("");
    auto run = std::make_shared<frontdesk::tools::HotkeyTargets::Run>();
    run->target = c.target;
    f.tools.equip->_start_equip(run);
    f.t->join_finished();
    EXPECT_EQ(f.logged("[装备] 未选择模拟器窗口，改用前台点击"), c.said) << c.target.dump();
    EXPECT_EQ(f.made.load(), 0);
    // The macro ran in the foreground: with no window its window taps are skipped.
    EXPECT_TRUE(f.logged("找不到模拟器窗口，跳过本次相对点击")) << c.target.dump();
  }
}

// A new window gets a new channel in the one slot; the old one is dropped,
// not sent close.
TEST(EquipSwap, ChannelIsRenewedPerWindowAndTheOldOneDropped) {
  RunsFixture f;
  f.run(takeoff());
  f.window_hwnd = 78;
  f.run(takeoff());
  ASSERT_EQ(f.channels.size(), 2u);
  EXPECT_FALSE(f.channels[0]->closed);
  EXPECT_FALSE(f.channels[1]->closed);
  EXPECT_EQ(f.tools.equip->cached_hwnd(), std::optional<common::Hwnd>(78));
  // A channel that cannot be made is tried again next time; the macro runs.
  f.window_hwnd = 79;
  f.refuse = "没找到受支持的模拟器安装目录";
  f.run(takeoff());
  EXPECT_TRUE(f.logged("[装备] 后台模式不可用，改用前台点击：没找到受支持的模拟器安装目录"));
  EXPECT_EQ(f.get(f.did).size(), 3u);
  f.run(takeoff());
  EXPECT_EQ(f.made.load(), 4);
}

// An own target of window taps and waits is tapped in the background at its
// macro's points; any other step keeps the whole macro in the foreground.
TEST(EquipSwap, OwnTargetsWindowTapsGoToTheBackgroundAndOtherStepsStayForeground) {
  RunsFixture f;
  TargetRecord own = boost_forms::equip_target_record("换装", "c", "clickrel 0.5 0.5, wait 0.1, clickrel 0.25 0.75");
  f.run(own);
  auto taps = f.taps();
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_EQ(taps[0], (common::FracPoint{0.5, 0.5}));
  EXPECT_EQ(taps[1], (common::FracPoint{0.25, 0.75}));

  RunsFixture g;
  g.t->set_selected_window_title("");
  TargetRecord keyed = boost_forms::equip_target_record("换装", "c", "clickrel 0.5 0.5, key q");
  g.t->set_selected_window_title("MuMu模拟器12");
  g.run(keyed);
  EXPECT_TRUE(g.taps().empty());
  EXPECT_EQ(g.get(g.did), (std::vector<std::string>{"click 1200 340", "key q"}));
  EXPECT_FALSE(g.logged("未选择模拟器窗口"));

  RunsFixture h;
  TargetRecord blank = boost_forms::equip_target_record("空", "c", " ");
  h.t->targets = {blank};
  h.t->_activate_target(blank);
  EXPECT_TRUE(h.logged("[装备] \"空\" 没有可执行的步骤"));
  EXPECT_FALSE(h.t->active_target());
  EXPECT_EQ(h.made.load(), 0);

  // A name stored as no text is said as Python prints it.
  RunsFixture k;
  TargetRecord numbered = blank;
  numbered["name"] = 7;
  k.t->targets = {numbered};
  k.t->_activate_target(numbered);
  EXPECT_TRUE(k.logged("[装备] \"7\" 没有可执行的步骤"));
}

cv::Mat march_page() {
  cv::Mat f(300, 400, CV_8UC3, cv::Scalar(30, 30, 30));
  cv::rectangle(f, cv::Point(230, 275), cv::Point(380, 292), cv::Scalar(240, 160, 40), -1);
  return f;
}

TargetRecord bear(const std::string& slot, double delay = 0.15, double wait = 30.0) {
  return boost_forms::bear_target_record("熊1", "f1", slot, delay, wait);
}

TEST(BearSquad, WaitsForTheMarchPageTapsTheSlotAndMarches) {
  RunsFixture f;
  f.capture->frame_at = [](int n) { return n >= 3 ? march_page() : fdtest::scene(false); };
  f.run(bear("3", 0.5));
  // Slot 3 at (0.296, 0.095), march at (0.76, 0.949) of (1000, 200, 400, 300).
  EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"click 1118 228", "click 1304 485"}));
  EXPECT_TRUE(f.logged("[打熊] \"熊1\": 等出征页出现(最多 30s), 然后点队列 3 → 出征"));
  EXPECT_TRUE(f.logged("[打熊] \"熊1\": 已点队列 3"));
  EXPECT_TRUE(f.logged("[打熊] \"熊1\": 已点出征"));
  EXPECT_EQ(f.triggers.load(), 1);
  EXPECT_FALSE(f.t->bear_active());
  EXPECT_EQ(f.get(f.statuses).front(), "▶ 运行中 · 熊1 等出征页");
  EXPECT_EQ(f.get(f.statuses).back(), "就绪");
  // Each tap brought the window to the front the refine tool's way first.
  EXPECT_EQ(f.get(f.raised), (std::vector<std::string>{"MuMu模拟器12", "MuMu模拟器12"}));

  // A name stored as null shows and is said as Python prints it.
  RunsFixture g;
  g.capture->frame_at = [](int n) { return n >= 3 ? march_page() : fdtest::scene(false); };
  TargetRecord unnamed = bear("3", 0.5);
  unnamed["name"] = nullptr;
  g.run(unnamed);
  EXPECT_EQ(g.get(g.statuses).front(), "▶ 运行中 · None 等出征页");
  EXPECT_TRUE(g.logged("[打熊] \"None\": 等出征页出现(最多 30s), 然后点队列 3 → 出征"));
  EXPECT_TRUE(g.logged("[打熊] \"None\": 已点出征"));
}

TEST(BearSquad, SettingsFromTheRecordAndTheirDefaults) {
  struct Case {
    TargetRecord bear;
    std::string slot;
    double delay, wait;
  };
  const std::vector<Case> cases = {
      {TargetRecord(), "1", 0.15, 30.0},
      {TargetRecord{{"slot", "7"}}, "1", 0.15, 30.0},
      {TargetRecord{{"slot", "0"}}, "1", 0.15, 30.0},
      {TargetRecord{{"group_key", "4"}}, "4", 0.15, 30.0},
      {TargetRecord{{"slot", ""}, {"group_key", 2}}, "2", 0.15, 30.0},
      {TargetRecord{{"slot", 3}}, "3", 0.15, 30.0},
      {TargetRecord{{"slot", 3.0}}, "1", 0.15, 30.0},
      {TargetRecord{{"delay", "abc"}, {"wait", "12.5"}}, "1", 0.15, 12.5},
      {TargetRecord{{"delay", "1.5"}, {"wait", 0}}, "1", 1.5, 0.0},
      {TargetRecord{{"delay", -2}}, "1", -2.0, 30.0},
      // Truth values read as the numbers they stand for.
      {TargetRecord{{"delay", true}, {"wait", false}}, "1", 1.0, 0.0},
      {TargetRecord{{"delay", false}, {"wait", true}}, "1", 0.0, 1.0},
      {TargetRecord{{"delay", nullptr}, {"wait", TargetRecord::array({1})}}, "1", 0.15, 30.0},
      // Numbers as they read, endless ones too.
      {TargetRecord{{"delay", "inf"}, {"wait", "1e999"}}, "1", INFINITY, INFINITY},
      {TargetRecord{{"delay", "-inf"}, {"wait", -1e300}}, "1", -INFINITY, -1e300},
  };
  for (const Case& c : cases) {
    TargetRecord t{{"name", "熊"}};
    if (!c.bear.is_null()) t["_bear"] = c.bear;
    auto s = frontdesk::tools::bear_settings(t);
    EXPECT_EQ(s.slot, c.slot) << c.bear.dump();
    EXPECT_EQ(s.delay, c.delay) << c.bear.dump();
    EXPECT_EQ(s.wait, c.wait) << c.bear.dump();
  }
  auto nan = frontdesk::tools::bear_settings({{"name", "熊"}, {"_bear", {{"delay", "nan"}, {"wait", "NaN"}}}});
  EXPECT_TRUE(std::isnan(nan.delay) && std::isnan(nan.wait));
  EXPECT_EQ(frontdesk::tools::general_number(30.0), "30");
  EXPECT_EQ(frontdesk::tools::general_number(12.25), "12.25");
}

// An endless delay cannot be slept: the slot is tapped and said, then the
// run ends with the error and no march; a NaN delay pauses not at all.
TEST(BearSquad, AnEndlessDelayEndsTheRunAsAnErrorBeforeTheMarch) {
  {
    RunsFixture f;
    f.capture->frame_at = [](int) { return march_page(); };
    f.run(bear("2", INFINITY));
    EXPECT_TRUE(f.logged("[打熊] \"熊1\": 已点队列 2"));
    EXPECT_TRUE(f.logged("[打熊] 出错: 延迟秒数不是有限的数"));
    EXPECT_FALSE(f.logged("已点出征"));
    EXPECT_EQ(f.get(f.did).size(), 1u);
    EXPECT_EQ(f.triggers.load(), 0);
    EXPECT_EQ(f.get(f.statuses).back(), "就绪");
  }
  {
    RunsFixture f;
    f.capture->frame_at = [](int) { return march_page(); };
    f.run(bear("2", NAN));
    EXPECT_TRUE(f.logged("[打熊] \"熊1\": 已点出征"));
    EXPECT_FALSE(f.logged("出错"));
    EXPECT_EQ(f.triggers.load(), 1);
  }
}

// The taps bring the window to the front the refine tool's way: a window
// that never comes gets its one warning over both taps, and both are made.
TEST(BearSquad, AWindowThatWillNotComeToTheFrontIsSaidOnceAndTappedAllTheSame) {
  RunsFixture f;
  f.capture->frame_at = [](int) { return march_page(); };
  frontdesk::refine::ToolSources src;
  src.main_choice = [&] { return f.t->selected_window_title(); };
  src.log = [&](const std::string& l) { f.add(f.lines, l); };
  frontdesk::refine::ToolPlatform platform;
  std::atomic<int> tries{0};
  platform.bring_to_front = [&](const std::string& title, const std::function<void()>& warn_once) {
    EXPECT_EQ(title, "MuMu模拟器12");
    ++tries;
    warn_once();
    return false;
  };
  std::atomic<bool> active{false};
  frontdesk::refine::PetScreen screen(src, active, platform);
  f.t->pet_ensure_foreground = [&] { return screen._pet_ensure_foreground(); };
  f.run(bear("2"));
  EXPECT_EQ(tries.load(), 2);
  const std::string warning = "[宠物洗炼] 无法把模拟器置前台（可能被系统限制），请手动点一下模拟器窗口再开始";
  const auto lines = f.get(f.lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1);
  EXPECT_EQ(f.get(f.did).size(), 2u);
  EXPECT_TRUE(f.logged("[打熊] \"熊1\": 已点出征"));
}

// A tap that was not made is not said, and a march that was not made is not
// counted; the other steps of the dispatch go on as they come.
TEST(BearSquad, ATapThatWasNotMadeIsNotSaidAndTheDispatchStillCounts) {
  // The page never shows: give up after the wait, no taps.
  {
    RunsFixture f;
    f.run(bear("2", 0.15, 0.5));
    EXPECT_TRUE(f.logged("[打熊] \"熊1\": 0.5s 内没看到出征页, 已放弃"));
    EXPECT_TRUE(f.get(f.did).empty());
    EXPECT_FALSE(f.t->bear_active());
  }
  // Every click is refused: neither "已点" line; the dispatch counts.
  {
    RunsFixture f;
    f.capture->frame_at = [](int) { return march_page(); };
    f.clicks_fail = true;
    f.run(bear("2"));
    EXPECT_FALSE(f.logged("已点队列"));
    EXPECT_FALSE(f.logged("已点出征"));
    EXPECT_EQ(f.triggers.load(), 1);
    EXPECT_EQ(f.get(f.raised).size(), 2u) << "the march tap was not tried";
  }
  // The slot's click is refused, the march's goes out: only the march is
  // said and counted.
  {
    RunsFixture f;
    f.capture->frame_at = [](int) { return march_page(); };
    f.clicks_to_fail = 1;
    f.run(bear("2"));
    EXPECT_FALSE(f.logged("已点队列"));
    EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"click 1304 485"}));
    EXPECT_TRUE(f.logged("[打熊] \"熊1\": 已点出征"));
    EXPECT_EQ(f.triggers.load(), 1);
  }
  // The window is gone at both taps.
  {
    RunsFixture f;
    f.page = [](const std::optional<common::Frame>&) { return true; };
    f.no_game_rect = true;
    f.run(bear("2"));
    int gone = 0;
    for (const auto& l : f.get(f.lines)) gone += l == "[打熊] 找不到模拟器窗口";
    EXPECT_EQ(gone, 2);
    EXPECT_FALSE(f.logged("已点队列"));
    EXPECT_FALSE(f.logged("已点出征"));
    EXPECT_EQ(f.triggers.load(), 1);
  }
  // An error ends the run with its reason and every flag reset.
  {
    RunsFixture f;
    f.page = [](const std::optional<common::Frame>&) -> bool { throw std::runtime_error("页面检测失败"); };
    f.run(bear("2"));
    EXPECT_TRUE(f.logged("[打熊] 出错: 页面检测失败"));
    EXPECT_FALSE(f.t->bear_active());
    EXPECT_EQ(f.get(f.statuses).back(), "就绪");
  }
}

// The run's own capture that cannot be opened ends it with the reason,
// before the start line, and every flag reset.
TEST(BearSquad, ACaptureThatCannotOpenEndsTheRunWithItsReason) {
  RunsFixture f;
  f.capture->open_fails = true;
  f.capture->frame_at = [](int) { return march_page(); };
  f.run(bear("2"));
  EXPECT_TRUE(f.logged("[打熊] 出错: 高速截图不可用"));
  EXPECT_FALSE(f.logged("等出征页出现"));
  EXPECT_TRUE(f.get(f.did).empty());
  EXPECT_EQ(f.capture->grabs.load(), 0);
  EXPECT_FALSE(f.t->bear_active());
  EXPECT_EQ(f.get(f.statuses).back(), "就绪");
}

TEST(BearSquad, StoppedDuringTheWaitSaysNothingMore) {
  RunsFixture f;
  TargetRecord b = bear("1");
  f.t->targets = {b};
  f.t->_activate_target(b);
  ASSERT_TRUE(f.eventually([&] { return f.capture->grabs.load() > 2; }));
  f.t->_activate_target(b);  // the same key again
  f.t->join_finished();
  EXPECT_TRUE(f.logged("已停止: \"熊1\""));
  EXPECT_FALSE(f.logged("已放弃"));
  EXPECT_FALSE(f.t->bear_active());
  EXPECT_TRUE(f.get(f.did).empty());
}

// A stop during the pause after the slot tap: the pause runs its time (only
// the program's close cuts it), then no march tap, no count, and the run
// posts no status of its own after the stop's.
TEST(BearSquad, StoppedDuringTheDelayMarchesNot) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "the program closes" : "the same key again");
    RunsFixture f;
    f.capture->frame_at = [](int) { return march_page(); };
    TargetRecord b = bear("2", 3.0);
    f.t->targets = {b};
    std::atomic<double> stopped_at{-1.0};
    if (closing) {
      f.clock->set_waits_move_time(false, 60.0);
    } else {
      f.clock->on_advance([&](double mono) {
        if (stopped_at >= 0 || !f.logged("已点队列")) return;
        stopped_at = mono;
        f.t->_activate_target(b);
      });
    }
    f.t->_activate_target(b);
    ASSERT_TRUE(f.eventually([&] { return f.logged("[打熊] \"熊1\": 已点队列 2"); }));
    if (closing) {
      f.t->close_tools();
      EXPECT_LT(f.clock->slept(), 1.0);
    } else {
      f.t->join_finished();
      EXPECT_GE(f.clock->monotonic() - stopped_at, 2.9);
    }
    // Slot 2 at (0.192, 0.095) of (1000, 200, 400, 300).
    EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"click 1077 228"}));
    EXPECT_FALSE(f.logged("已点出征"));
    EXPECT_EQ(f.triggers.load(), 0);
    EXPECT_TRUE(f.logged("已停止: \"熊1\""));
    EXPECT_FALSE(f.t->bear_active());
    auto statuses = f.get(f.statuses);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "就绪"), 1);
  }
}

// A stop that comes while the page is being found still lets the slot tap
// go out; the march tap is the one the stop holds back.
TEST(BearSquad, AStopDuringThePageTestStillTapsTheSlot) {
  RunsFixture f;
  f.page = [&](const std::optional<common::Frame>&) {
    f.t->set_bear_active(false);
    return true;
  };
  f.run(bear("2"));
  // Slot 2 at (0.192, 0.095) of (1000, 200, 400, 300).
  EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"click 1077 228"}));
  EXPECT_TRUE(f.logged("[打熊] \"熊1\": 已点队列 2"));
  EXPECT_FALSE(f.logged("已点出征"));
  EXPECT_EQ(f.triggers.load(), 0);
}

// A wait of 0 tests exactly one frame and says the wait as stored.
TEST(BearSquad, NoWaitTestsOneFrame) {
  RunsFixture f;
  f.run(bear("1", 0.15, 0.0));
  EXPECT_EQ(f.capture->grabs.load(), 1);
  EXPECT_TRUE(f.logged("[打熊] \"熊1\": 等出征页出现(最多 0s), 然后点队列 1 → 出征"));
  EXPECT_TRUE(f.logged("[打熊] \"熊1\": 0s 内没看到出征页, 已放弃"));
  EXPECT_TRUE(f.get(f.did).empty());
}

// Another group's key during the first group's wait: the first run ends
// without a word and leaves the second run's fields and status alone.
TEST(BearSquad, AnotherGroupsKeyEndsTheFirstRunQuietly) {
  RunsFixture f;
  TargetRecord first = boost_forms::bear_target_record("熊1", "f1", "1", 0.15, 1000.0);
  TargetRecord second = boost_forms::bear_target_record("熊2", "f2", "2", 0.15, 0.5);
  f.t->targets = {first, second};
  f.t->_activate_target(first);
  ASSERT_TRUE(f.eventually([&] { return f.capture->grabs.load() > 2; }));
  f.t->_activate_target(second);
  ASSERT_TRUE(f.eventually([&] { return f.logged("[打熊] \"熊2\": 0.5s 内没看到出征页, 已放弃"); }));
  ASSERT_TRUE(f.eventually([&] { return !f.t->active_target(); }));
  f.t->join_finished();
  EXPECT_FALSE(f.logged("[打熊] \"熊1\": 1000s 内没看到出征页"));
  auto statuses = f.get(f.statuses);
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "▶ 运行中 · 熊2 等出征页"), statuses.end());
  EXPECT_EQ(statuses.back(), "就绪");
  EXPECT_FALSE(f.t->bear_active());
  EXPECT_TRUE(f.get(f.did).empty());
}

}  // namespace

namespace {

TEST(ToolRegistry, EachKindHasItsPlaceInTheDispatcher) {
  fdtest::ToolFixture f;
  f.t->set_selected_window_title("MuMu模拟器12");
  // A kind with no tool plugged in says so and leaves nothing running.
  TargetRecord tele{{"name", "高迁"}, {"_macro_kind", "teleport"}, {"hotkey", "f10"}, {"enabled", true}};
  f.t->_activate_target(tele);
  EXPECT_TRUE(f.logged("[提示] \"高迁\" 的工具尚未接入本程序"));
  EXPECT_FALSE(f.t->active_target());
  // Plugged in: the dispatcher hands it the run it made current.
  std::vector<std::string> started;
  f.t->register_tool("teleport", [&](const frontdesk::tools::HotkeyTargets::RunHandle& run) {
    started.push_back(frontdesk::tools::field_text(run->target, "name"));
    EXPECT_TRUE(f.t->run_current(run));
    f.t->finish_run(run, "");
  });
  f.t->_activate_target(tele);
  EXPECT_EQ(started, std::vector<std::string>{"高迁"});
  EXPECT_FALSE(f.t->active_target());

  // A watched kind's action replaces its macro when the button shows.
  std::atomic<int> fired{0};
  std::atomic<int> hit_x{0};
  f.t->register_trigger_action(
      "quick_claim", [&](const frontdesk::tools::HotkeyTargets::RunHandle& run, const frontdesk::tools::WatchHit& hit,
                         const std::shared_ptr<frontdesk::tools::AccelLease>&) {
        hit_x = hit.x;
        ++fired;
        f.t->finish_run(run, "");
      });
  TargetRecord claim = f.image_target("抢首占", "f6", "key q");
  claim["_macro_kind"] = "quick_claim";
  f.capture->frame_at = [](int n) { return fdtest::scene(n >= 2); };
  f.t->targets = {claim};
  f.t->_activate_target(claim);
  ASSERT_TRUE(f.eventually([&] { return fired.load() == 1; }));
  f.t->join_finished();
  EXPECT_EQ(hit_x.load(), 990 + 242);  // (200 + 30) x 1.05 on the window
  EXPECT_TRUE(f.get(f.did).empty());   // its macro did not run
  EXPECT_FALSE(f.t->active_target());
}

}  // namespace
