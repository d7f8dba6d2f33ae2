// A tap through the emulator's native touch that the game never saw: the
// teleport and frost-burn runs, on their retry of the first button, send every
// later tap through the shell instead, once; a channel whose native touch
// has proved itself is left alone.
#include <gtest/gtest.h>

#include "emu_link/background_extras.h"
#include "emu_link/instances.h"
#include "testing/wait.h"
#include "testing/button_art.h"
#include "testing/march_art.h"
#include "accel_records.h"
#include "tool_fixture.h"
#include "tools/accel_attach.h"
#include "tools/accel_runs.h"
#include "tools/accel_timer.h"

namespace {

using frontdesk::tools::TargetRecord;

constexpr int W = 540, H = 960;

// The game's pages behind a background channel. Taps through native touch
// reach the game only when `native_reaches` holds; shell taps always do.
class PageChannel : public common::InputChannel, public emu_link::BackgroundExtras {
 public:
  PageChannel() : InputChannel(88, {}) {}
  std::function<void(PageChannel&, common::FracPoint)> on_tap;
  std::map<std::string, cv::Mat> pages;
  std::atomic<bool> native_reaches{false};
  std::atomic<bool> verified{false};
  std::atomic<int> native_taps{0}, shell_taps{0};
  std::atomic<int> raw_grabs{0};   // frames at the device's own size
  std::atomic<int> fast_grabs{0};  // frames at most 540 wide
  std::vector<double> holds;       // of every fast tap, none as -1
  std::vector<common::FracPoint> points;

  void show(const std::string& p) {
    std::lock_guard<std::mutex> g(m_);
    page_ = p;
  }
  std::string shown() {
    std::lock_guard<std::mutex> g(m_);
    return page_;
  }
  bool disabled() const { return disabled_.load(); }
  std::vector<double> taken_holds() {
    std::lock_guard<std::mutex> g(m_);
    return holds;
  }
  common::FracPoint last_point() {
    std::lock_guard<std::mutex> g(m_);
    return points.empty() ? common::FracPoint{-1, -1} : points.back();
  }

  // Called on every capture: a device delivers frames over time.
  std::function<void()> on_grab;

  std::optional<common::Rect> rect() override { return common::Rect{0, 0, W, H}; }
  std::optional<common::Frame> grab() override {
    if (on_grab) on_grab();
    std::lock_guard<std::mutex> g(m_);
    return pages.at(page_).clone();
  }
  bool click(common::FracPoint p) override { return click_fast(p, std::nullopt); }
  bool key(const std::string&) override { return true; }
  bool swipe(common::FracPoint, common::FracPoint, double, int) override { return true; }
  bool swipe_path(const std::vector<common::FracPoint>&, double) override { return true; }
  void close() override {}
  std::optional<common::Frame> grab_fast(std::optional<int>) override {
    fast_grabs++;
    return grab();
  }
  std::optional<common::Frame> grab_raw() override {
    raw_grabs++;
    return grab();
  }
  bool click_fast(common::FracPoint p, std::optional<double> hold) override {
    {
      std::lock_guard<std::mutex> g(m_);
      holds.push_back(hold.value_or(-1));
      points.push_back(p);
    }
    const bool native = !disabled_.load();
    last_ipc_.store(native);
    (native ? native_taps : shell_taps).fetch_add(1);
    if ((!native || native_reaches.load()) && on_tap) on_tap(*this, p);
    return true;
  }
  emu_link::GuardedTap click_guarded(common::FracPoint p, const emu_link::GuardedTapOptions& o) override {
    {
      std::lock_guard<std::mutex> g(m_);
      guarded = o;
      guarded_calls++;
    }
    // As the emulator's channel: without its own touch and no shell tap allowed, nothing is sent.
    if (disabled_.load() && !o.allow_adb_fallback) {
      last_ipc_.store(false);
      return emu_link::GuardedTap::failed;
    }
    click_fast(p, o.hold);
    return emu_link::GuardedTap::clicked;
  }
  void confirm_ipc_touch() override { verified.store(true); }
  void disable_ipc_touch() override { disabled_.store(true); }
  bool ipc_touch_verified() const override { return verified.load(); }
  bool ipc_touch_failed() const override { return disabled_.load(); }
  bool last_click_was_ipc() const override { return last_ipc_.load(); }
  // With `native` the emulator's screen-and-touch library is loaded.
  emu_link::InstancePtr instance() const override {
    if (!native) return nullptr;
    return std::make_shared<emu_link::EmulatorInstance>("C:/MuMu", "MuMuManager.exe", "adb.exe",
                                                        std::optional<std::string>("external_renderer_ipc.dll"), 0,
                                                        "127.0.0.1:16384");
  }
  std::atomic<bool> native{false};
  std::atomic<int> guarded_calls{0};
  std::optional<emu_link::GuardedTapOptions> last_guarded() {
    std::lock_guard<std::mutex> g(m_);
    return guarded;
  }

 private:
  std::mutex m_;
  std::string page_ = "map";
  std::atomic<bool> disabled_{false}, last_ipc_{false};
  std::optional<emu_link::GuardedTapOptions> guarded;
};

struct AccelRetry {
  testkit::ScopedFakeClock clock;
  testkit::TempDir dir;
  os_bridge::ScopedSimDesktop desk;
  fdtest::FakeKeyboard keyboard;
  std::shared_ptr<PageChannel> game = std::make_shared<PageChannel>();
  std::mutex m;
  std::vector<std::string> lines;
  std::unique_ptr<frontdesk::tools::HotkeyTargets> t;
  std::unique_ptr<frontdesk::tools::AccelChannel> channel;
  std::unique_ptr<frontdesk::tools::AccelMatchers> matchers;
  std::unique_ptr<frontdesk::tools::AccelRuns> runs;
  frontdesk::tools::TimerPeriodCalls prev_timer;
  // More emulator windows, each with a game of its own; set before a run.
  std::map<std::string, common::Hwnd> windows;
  std::map<common::Hwnd, std::shared_ptr<PageChannel>> others;

  AccelRetry() {
    // One frame every 16 ms on the program's clock, as at 60 Hz.
    game->on_grab = [this] { clock->advance(0.016); };
    const common::Hwnd hwnd = desk->add_window("MuMu模拟器12", {990, 60, 290, 530});
    desk->set_foreground(hwnd);
    prev_timer = frontdesk::tools::set_timer_period_calls({[](unsigned) { return 0u; }, [](unsigned) {}});
    t = std::make_unique<frontdesk::tools::HotkeyTargets>(
        dir / "auto_targets.json", keyboard, fdtest::logging_host([this](const std::string& l) { add(l); }));
    frontdesk::tools::AccelChannelLinks cl;
    cl.selected_title = [this] { return t->selected_window_title(); };
    cl.hwnd_for_title = [this, hwnd](const std::string& title) {
      auto it = windows.find(title);
      return std::optional<common::Hwnd>(it != windows.end() ? it->second : hwnd);
    };
    cl.open = [this](common::Hwnd w, common::LogFn) -> std::shared_ptr<common::InputChannel> {
      auto it = others.find(w);
      return it != others.end() ? it->second : game;
    };
    cl.log = [this](const std::string& l) { add(l); };
    channel = std::make_unique<frontdesk::tools::AccelChannel>(std::move(cl));
    matchers = std::make_unique<frontdesk::tools::AccelMatchers>([this](const std::string& n) { return dir / n; });
    frontdesk::tools::AccelLinks links = frontdesk::tools::accel_desktop_links(*t);
    runs = std::make_unique<frontdesk::tools::AccelRuns>(*t, *channel, *matchers, links);
    runs->attach();
  }
  ~AccelRetry() {
    t->_stop_active();
    t->join_finished();
    runs.reset();
    channel->close();
    t.reset();
    frontdesk::tools::set_timer_period_calls(prev_timer);
  }
  void add(const std::string& s) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(s);
  }
  int said(const std::string& part) {
    std::lock_guard<std::mutex> g(m);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  std::string log_text() {
    std::lock_guard<std::mutex> g(m);
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  void add_target(TargetRecord r) {
    t->add_target(std::move(r));
    t->_refresh_wins(false);
  }
  void press_and_finish(const std::string& key) {
    keyboard.press(key);
    for (int i = 0; i < 2000 && !t->active_target(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    testkit::wait_until([&] { return !t->active_target(); });
    if (t->active_target()) {
      ADD_FAILURE() << "the run did not end\n" << log_text();
      t->_stop_active();
    }
    t->join_finished();
  }
};

constexpr auto* record = &fdtest::accel_target;
using fdtest::with_button;

struct Case {
  const char* what;
  bool native_reaches;  // the game sees native taps
  bool verified;        // native touch proved itself on this channel before
  int ignored;          // native taps the game misses even so
  bool falls_back;
};
const Case CASES[] = {
    {"native touch never reaches the game", false, false, 0, true},
    {"native touch works", true, false, 0, false},
    {"a proved channel misses one tap", true, true, 1, false},
};

TEST(AccelRetry, ATeleportWhoseNativeTapLedNowhereTapsThroughTheShell) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    AccelRetry g;
    // A relocation button of its own shape, so that only the advanced
    // button's page shows an advanced or territory button.
    testkit::write_button_template(g.dir / "assets/teleport_move.png", 56, 56, testkit::BUTTON_BLUE, 1);
    testkit::write_button_template(g.dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
    testkit::write_button_template(g.dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
    g.game->pages["move"] =
        with_button(testkit::world_map(W, H), {180, 600, 56, 56}, 435, 773, testkit::BUTTON_BLUE, 1);
    g.game->pages["advanced"] =
        with_button(testkit::world_map(W, H), {150, 300, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 3);
    g.game->pages["dialog"] = testkit::confirm_dialog(W, H);
    g.game->pages["map"] = testkit::world_map(W, H);
    g.game->native_reaches = c.native_reaches;
    g.game->verified = c.verified;
    int ignored = c.ignored;
    g.game->on_tap = [&ignored](PageChannel& ch, common::FracPoint p) {
      const std::string shown = ch.shown();
      if (shown == "move" && p.y > 0.7 && ignored-- <= 0)
        ch.show("advanced");
      else if (shown == "advanced" && p.y > 0.36 && p.y < 0.5)
        ch.show("dialog");
      else if (shown == "dialog")
        ch.show("map");
    };
    g.game->show("move");
    g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord::object()));
    g.press_and_finish("f10");
    EXPECT_EQ(g.game->shown(), "map") << g.log_text();
    EXPECT_EQ(g.said("[高迁] 已点击确定"), 1) << g.log_text();
    EXPECT_EQ(g.said("[高迁] 后台极速点击未生效，已切换兼容点击并补点"), c.falls_back ? 1 : 0) << g.log_text();
    EXPECT_EQ(g.said("[高迁] 未进入下一步，补点「迁城」"), c.ignored) << g.log_text();
    EXPECT_EQ(g.game->disabled(), c.falls_back);
    EXPECT_EQ(g.game->shell_taps.load() > 0, c.falls_back);
    EXPECT_EQ(g.runs->total_triggers(), 1);
    // The run's frames come straight from the device at most 540 wide (the
    // one full-size frame is the warm-up's); its taps are held 22 ms.
    EXPECT_GT(g.game->fast_grabs.load(), 0);
    EXPECT_LE(g.game->raw_grabs.load(), 1);
    for (double hold : g.game->taken_holds()) EXPECT_DOUBLE_EQ(hold, 0.022);
    // The confirm point is told in the game area of 10000 x 10000 units.
    const common::FracPoint p = g.game->last_point();
    EXPECT_EQ(g.said(fmt::format("[高迁] 已点击确定 ({}, {})", std::lround(p.x * 10000), std::lround(p.y * 10000))), 1)
        << g.log_text();
  }
}

TEST(AccelRetry, AFrostOccupationWhoseNativeTapLedNowhereTapsThroughTheShell) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    AccelRetry g;
    testkit::write_button_template(g.dir / "assets/frost_occupation.png", 150, 56, testkit::BUTTON_ORANGE);
    g.game->pages["map"] = testkit::world_map(W, H);
    g.game->pages["occupy"] =
        with_button(testkit::world_map(W, H), {220, 500, 150, 56}, 592, 1067, testkit::BUTTON_ORANGE);
    g.game->pages["dialog"] = testkit::confirm_dialog(W, H);
    g.game->pages["march"] = testkit::frost_march_page(W, H);
    cv::Mat map = testkit::world_map(W, H);
    testkit::draw_queue_rows(map, 2, 0.215, 0.285);
    g.game->pages["queue_map"] = map;
    g.game->native_reaches = c.native_reaches;
    g.game->verified = c.verified;
    int ignored = c.ignored;
    g.game->on_tap = [&ignored](PageChannel& ch, common::FracPoint p) {
      const std::string shown = ch.shown();
      if (shown == "occupy" && p.y > 0.45 && p.y < 0.55 && ignored-- <= 0)
        ch.show("dialog");
      else if (shown == "dialog" && std::fabs(p.y - 0.6159) < 0.01)
        ch.show("march");
      else if (shown == "march" && std::fabs(p.x - 0.5068) < 0.01)
        ch.show("queue_map");
    };
    g.game->show("occupy");
    g.add_target(record("燃霜", "frost", "f9", "_frost", TargetRecord{{"count", 2}, {"queue_row", 2}}));
    g.press_and_finish("f9");
    EXPECT_EQ(g.game->shown(), "queue_map") << g.log_text();
    EXPECT_EQ(g.said("[燃霜] 完成，本轮发送 2 次二阶点击。"), 1) << g.log_text();
    EXPECT_EQ(g.said("[燃霜] 后台极速点击未生效，已切换兼容点击并补点"), c.falls_back ? 1 : 0) << g.log_text();
    EXPECT_EQ(g.said("[燃霜] 未进入下一步，补点「占领」"), c.ignored) << g.log_text();
    EXPECT_EQ(g.game->disabled(), c.falls_back);
    // Full-size frames are the warm-up's and the watch's.
    EXPECT_GT(g.game->fast_grabs.load(), 0);
    EXPECT_LE(g.game->raw_grabs.load(), 2);
    for (double hold : g.game->taken_holds()) EXPECT_DOUBLE_EQ(hold, 0.022);
  }
}

// The frost run taps through the channel the watch saw its button on. A
// window picked in the chooser during the watch, the same one again or
// another emulator, neither says the channel once more nor moves the run's
// taps to another game.
TEST(AccelRetry, TheFrostRunTapsThroughTheChannelItsButtonWasSeenOn) {
  for (bool another : {false, true}) {
    SCOPED_TRACE(another ? "another window picked" : "the same window picked again");
    AccelRetry g;
    testkit::write_button_template(g.dir / "assets/frost_occupation.png", 150, 56, testkit::BUTTON_ORANGE);
    g.game->pages["map"] = testkit::world_map(W, H);
    g.game->pages["occupy"] =
        with_button(testkit::world_map(W, H), {220, 500, 150, 56}, 592, 1067, testkit::BUTTON_ORANGE);
    g.game->pages["dialog"] = testkit::confirm_dialog(W, H);
    g.game->pages["march"] = testkit::frost_march_page(W, H);
    cv::Mat map = testkit::world_map(W, H);
    testkit::draw_queue_rows(map, 1, 0.215, 0.285);
    g.game->pages["queue_map"] = map;
    g.game->native_reaches = true;
    g.game->on_tap = [](PageChannel& ch, common::FracPoint p) {
      const std::string shown = ch.shown();
      if (shown == "occupy" && p.y > 0.45 && p.y < 0.55)
        ch.show("dialog");
      else if (shown == "dialog" && std::fabs(p.y - 0.6159) < 0.01)
        ch.show("march");
      else if (shown == "march" && std::fabs(p.x - 0.5068) < 0.01)
        ch.show("queue_map");
    };
    auto other = std::make_shared<PageChannel>();
    other->pages["map"] = testkit::world_map(W, H);
    const common::Hwnd second = g.desk->add_window("MuMu模拟器12-1", {10, 60, 290, 530});
    g.windows["MuMu模拟器12-1"] = second;
    g.others[second] = other;
    g.add_target(record("燃霜", "frost", "f9", "_frost", TargetRecord{{"count", 2}}));
    const std::vector<std::string> labels = g.t->window_labels();
    auto label_of = [&](const std::string& title) {
      for (const std::string& l : labels)
        if (l.rfind(title + "  (", 0) == 0) return l;
      return std::string();
    };
    g.t->_on_win_sel(label_of("MuMu模拟器12"));
    ASSERT_EQ(g.t->selected_window_title(), "MuMu模拟器12");
    g.keyboard.press("f9");
    ASSERT_TRUE(testkit::wait_until([&] { return g.said("[燃霜] 后台识别已连接") == 1; })) << g.log_text();
    ASSERT_TRUE(testkit::wait_until([&] { return g.game->fast_grabs.load() > 0; })) << g.log_text();
    g.t->_on_win_sel(label_of(another ? "MuMu模拟器12-1" : "MuMu模拟器12"));
    // Another window's channel is open (the choice's warm-up) before the button shows.
    if (another) {
      ASSERT_TRUE(testkit::wait_until([&] { return g.channel->cached_hwnd() == second; }));
    }
    g.game->show("occupy");
    ASSERT_TRUE(testkit::wait_until([&] { return g.said("[燃霜] 完成，本轮发送 2 次二阶点击。") == 1; }))
        << g.log_text();
    ASSERT_TRUE(testkit::wait_until([&] { return !g.t->active_target(); }));
    g.t->join_finished();
    EXPECT_EQ(g.game->shown(), "queue_map") << g.log_text();
    EXPECT_EQ(g.said("后台识别已连接"), 1) << g.log_text();
    EXPECT_TRUE(other->points.empty()) << "no tap reached the other emulator";
  }
}

}  // namespace

namespace {

// Over the channel too a point is clamped into the game, and one that is no
// number taps the edge: the device never gets an undefined point.
TEST(AccelRetry, ABackgroundTapIsClampedIntoTheGame) {
  AccelRetry g;
  frontdesk::tools::HotkeyTargets::RunHandle run;
  g.t->register_tool("probe", [&run](const frontdesk::tools::HotkeyTargets::RunHandle& r) { run = r; });
  g.add_target(record("探针", "probe", "f3", "_probe", TargetRecord::object()));
  g.t->_activate_target(g.t->targets[0]);
  ASSERT_TRUE(run);
  auto io = g.runs->_make_accel_io("[测试]", run);
  ASSERT_TRUE(io.lease);
  EXPECT_TRUE(io.run.click_frac(std::nan(""), 1.7));
  EXPECT_EQ(g.game->last_point().x, 0.0);
  EXPECT_EQ(g.game->last_point().y, 1.0);
  EXPECT_TRUE(io.run.click_frac(-0.2, std::nan("")));
  EXPECT_EQ(g.game->last_point().x, 0.0);
  EXPECT_EQ(g.game->last_point().y, 0.0);
  EXPECT_EQ(g.game->taken_holds().back(), frontdesk::tools::ACCEL_BG_HOLD);
  io.close();
  g.t->_stop_active();
}

}  // namespace

namespace {

// The royal-city press over the emulator's own touch: held for the tool's
// hold, polled every 4 ms, slid in two steps to (0.5, 0.72) when withdrawn,
// never replaced by a shell tap.
TEST(AccelRetry, TheRoyalCityPressOverNativeTouchUsesTheToolsOwnSettings) {
  AccelRetry g;
  g.game->native = true;
  frontdesk::tools::HotkeyTargets::RunHandle run;
  g.t->register_tool("probe", [&run](const frontdesk::tools::HotkeyTargets::RunHandle& r) { run = r; });
  g.add_target(record("探针", "probe", "f3", "_probe", TargetRecord::object()));
  g.t->_activate_target(g.t->targets[0]);
  ASSERT_TRUE(run);
  auto io = g.runs->_make_accel_io("[王城]", run);
  ASSERT_TRUE(io.lease);
  EXPECT_EQ(g.runs->_castle_guarded_click(io, run, {1.4, -0.3}, [] { return false; }), "clicked");
  const auto o = g.game->last_guarded();
  ASSERT_TRUE(o);
  EXPECT_DOUBLE_EQ(o->hold, sortie_rush::CASTLE_GUARD_HOLD);
  EXPECT_DOUBLE_EQ(sortie_rush::CASTLE_GUARD_HOLD, 0.072);
  EXPECT_EQ(o->poll_interval, std::optional<double>(0.004));
  EXPECT_EQ(o->cancel_steps, 2);
  EXPECT_DOUBLE_EQ(o->cancel_frac.x, 0.5);
  EXPECT_DOUBLE_EQ(o->cancel_frac.y, 0.72);
  EXPECT_FALSE(o->allow_adb_fallback);
  EXPECT_TRUE(o->should_abort);
  EXPECT_EQ(g.game->last_point().x, 1.0);
  EXPECT_EQ(g.game->last_point().y, 0.0);
  // A point that is no number is pressed at the edge it clamps to.
  EXPECT_EQ(g.runs->_castle_guarded_click(io, run, {std::nan(""), 0.4}, [] { return false; }), "clicked");
  EXPECT_EQ(g.game->last_point().x, 0.0);
  EXPECT_EQ(g.game->last_point().y, 0.4);
  // A run no longer current presses nothing.
  g.t->_stop_active();
  EXPECT_EQ(g.runs->_castle_guarded_click(io, run, {0.5, 0.5}, [] { return false; }), "");
  EXPECT_EQ(g.game->last_point().y, 0.4);
  io.close();
}

}  // namespace

namespace {

// The royal city presses the way it chose at its start: once another run has
// switched the shared channel off its own touch, a press is refused and the
// run ends, saying so; the user's mouse is never taken over mid-run.
TEST(AccelRetry, ARoyalCityRunKeepsThePressItChoseWhenTheChannelGivesUpItsTouch) {
  AccelRetry g;
  g.game->native = true;
  g.game->native_reaches = true;
  g.game->pages["march"] = testkit::march_page(W, H);
  g.game->show("march");
  // The first press lands; the channel is then switched to the shell, as a
  // winding-down teleport's retry would.
  g.game->on_tap = [](PageChannel& ch, common::FracPoint) { ch.disable_ipc_touch(); };
  g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"count", 2}, {"follow_mouse", false}}));
  g.press_and_finish("f7");
  EXPECT_GE(g.game->guarded_calls.load(), 2) << g.log_text();
  EXPECT_EQ(g.game->native_taps.load(), 1) << g.log_text();
  // The refused press ends the run without a word of its own.
  EXPECT_EQ(g.said("[王城] 完成"), 0) << g.log_text();
  EXPECT_EQ(g.said("[王城] 已停止"), 0) << g.log_text();
  EXPECT_EQ(g.said("[王城] 后台极速触控不可用"), 0) << g.log_text();
  EXPECT_FALSE(g.desk->left_button_down());
  EXPECT_EQ(g.desk->input_counts().downs, 0);
}

}  // namespace
