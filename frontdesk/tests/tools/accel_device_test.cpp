#include <fstream>

#include <gtest/gtest.h>

#include "emu_link/emu_channel.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/module_state.h"
#include "testing/button_art.h"
#include "testing/march_art.h"
#include "testing/sim_device.h"
#include "accel_records.h"
#include "tool_fixture.h"
#include "tools/accel_attach.h"
#include "tools/accel_runs.h"
#include "tools/accel_timer.h"
#include "testing/wait.h"

namespace {

using frontdesk::tools::TargetRecord;

// The four tools in background mode: the hotkey on the simulated desktop
// starts the run, which reads the simulated device's screens and taps it
// through the real background channel over the fake adb.
struct AccelDevice {
  testkit::ScopedFakeClock clock;
  testkit::TempDir dir;
  os_bridge::ScopedSimDesktop desk;
  fdtest::FakeKeyboard keyboard;
  common::Hwnd hwnd = 0;
  // What the title look-up finds, when not the emulator's window.
  std::atomic<common::Hwnd> found{0};
  std::unique_ptr<testkit::SimulatedDevice> device;
  std::mutex m;
  std::vector<std::string> lines;
  std::unique_ptr<frontdesk::tools::HotkeyTargets> t;
  std::unique_ptr<frontdesk::tools::AccelChannel> channel;
  std::unique_ptr<frontdesk::tools::AccelMatchers> matchers;
  std::unique_ptr<frontdesk::tools::AccelRuns> runs;
  frontdesk::tools::TimerPeriodCalls prev_timer;
  std::atomic<bool> button_down{false};

  AccelDevice() {
    emu_link::detail::reset_module_state();
    hwnd = desk->add_window("MuMu模拟器12", {990, 60, 290, 530});
    desk->set_foreground(hwnd);
    device = std::make_unique<testkit::SimulatedDevice>(dir / "emu");
    auto inst = std::make_shared<emu_link::EmulatorInstance>(dir.path().string(), "", device->adb().string(),
                                                             std::nullopt, 0, "127.0.0.1:16384", "mumu");
    {
      std::lock_guard<std::mutex> guard(emu_link::detail::_lock);
      emu_link::detail::_instances[hwnd] = inst;
      emu_link::detail::_keptlive_ok.insert(hwnd);
    }
    prev_timer = frontdesk::tools::set_timer_period_calls({[](unsigned) { return 0u; }, [](unsigned) {}});
    t = std::make_unique<frontdesk::tools::HotkeyTargets>(
        dir / "auto_targets.json", keyboard, fdtest::logging_host([this](const std::string& l) { add(l); }));
    frontdesk::tools::AccelChannelLinks cl;
    cl.selected_title = [this] { return t->selected_window_title(); };
    cl.hwnd_for_title = [this](const std::string&) {
      const common::Hwnd f = found.load();
      return std::optional<common::Hwnd>(f ? f : hwnd);
    };
    cl.open = [this](common::Hwnd w, common::LogFn log) -> std::shared_ptr<common::InputChannel> {
      add("open " + std::to_string(w));
      return std::make_shared<emu_link::EmuLink>(w, std::move(log), [](common::Hwnd) {
        return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
      });
    };
    cl.log = [this](const std::string& l) { add(l); };
    channel = std::make_unique<frontdesk::tools::AccelChannel>(std::move(cl));
    matchers = std::make_unique<frontdesk::tools::AccelMatchers>([this](const std::string& n) { return dir / n; });
    // The emulator's window passes the real mouse on to the device as its
    // touch, as MuMu does for a person's clicks.
    desk->set_input_observer([this](const os_bridge::wt::INPUT& rec, os_bridge::wt::POINT at) {
      if (rec.type != os_bridge::wt::input_mouse || !t) return;
      const auto flags = rec.ii.mi.dwFlags;
      auto game = t->_cur_game_rect();
      if (!game || game->width <= 0 || game->height <= 0) return;
      const common::FracPoint p{(at.x - game->left + 0.5) / game->width, (at.y - game->top + 0.5) / game->height};
      if (flags & os_bridge::wt::mouseeventf_leftdown) {
        if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) return;
        device->touch("DOWN", p);
        button_down = true;
      } else if ((flags & os_bridge::wt::mouseeventf_leftup) && button_down) {
        device->touch("UP", p);
        button_down = false;
      } else if ((flags & os_bridge::wt::mouseeventf_move) && button_down) {
        device->touch("MOVE", p);
      }
    });
    frontdesk::tools::AccelLinks links = frontdesk::tools::accel_desktop_links(*t);
    links.diagnostics_dir = dir / "diagnostics";
    runs = std::make_unique<frontdesk::tools::AccelRuns>(*t, *channel, *matchers, links);
    runs->attach();
  }
  ~AccelDevice() {
    t->_stop_active();
    t->join_finished();
    runs.reset();
    channel->close();
    t.reset();
    device.reset();
    frontdesk::tools::set_timer_period_calls(prev_timer);
    emu_link::detail::reset_module_state();
  }
  void add(const std::string& s) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(s);
  }
  bool logged(const std::string& part) {
    std::lock_guard<std::mutex> g(m);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // The run's log and the device's inputs, for failure messages.
  std::string log_text() {
    std::lock_guard<std::mutex> g(m);
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    for (const auto& c : device->commands())
      if (c.rfind("input", 0) == 0 || c.rfind("window", 0) == 0) s += c + "\n";
    return s;
  }
  void screen(const std::string& name, cv::Mat picture) {
    device->screen({name, {}, testkit::Color(0, 0, 0), [picture](common::Frame& f) { picture.copyTo(f); }});
  }
  void add_target(TargetRecord r) {
    t->add_target(std::move(r));
    t->_refresh_wins(false);
  }
  // Real waits: the run's own loop polls the device over the fake adb.
  bool wait_for(const std::function<bool()>& p, std::chrono::milliseconds bound = testkit::WAIT_BOUND) {
    return testkit::wait_until(p, bound);
  }
  void press_and_finish(const std::string& key, std::chrono::milliseconds bound = testkit::WAIT_BOUND) {
    keyboard.press(key);
    // A short run may be over before this looks.
    wait_for([&] { return t->active_target().has_value(); }, std::chrono::seconds(2));
    // A run that never ends is stopped, so the test fails instead of hanging.
    if (!wait_for([&] { return !t->active_target().has_value(); }, bound)) {
      ADD_FAILURE() << "the run did not end\n" << log_text();
      t->_stop_active();
    }
    t->join_finished();
  }
  // The taps the device ran over adb ("input"), or that its window passed
  // on from the mouse ("window"), as frame ratios.
  std::vector<common::FracPoint> taps(const std::string& source = "input") const {
    std::vector<common::FracPoint> out;
    for (const auto& c : device->commands()) {
      std::istringstream in(c);
      std::string prog, what, phase;
      double x = 0, y = 0;
      if (source == "window") {
        in >> prog >> phase;
        if (prog == "window" && phase == "UP" && in >> x >> y)
          out.push_back({x / device->width(), y / device->height()});
        continue;
      }
      in >> prog >> what;
      if (prog != "input") continue;
      if (what == "motionevent") {
        in >> phase;
        if (phase != "UP") continue;
      } else if (what != "tap" && what != "swipe") {
        continue;
      }
      if (in >> x >> y) out.push_back({x / device->width(), y / device->height()});
    }
    return out;
  }
  int taps_near(common::FracPoint p, double tol = 0.01, const std::string& source = "input") const {
    int n = 0;
    for (const auto& q : taps(source))
      if (std::fabs(q.x - p.x) < tol && std::fabs(q.y - p.y) < tol) ++n;
    return n;
  }
  int inputs() const {
    int n = 0;
    for (const auto& c : device->commands())
      if (c.rfind("input", 0) == 0 || c.rfind("window", 0) == 0) ++n;
    return n;
  }
  // After the run's end nothing more reaches the device.
  void expect_quiet() {
    const int before = inputs();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(inputs(), before);
  }
};

constexpr auto* record = &fdtest::accel_target;
using fdtest::with_button;

constexpr int W = 540, H = 960;

TEST(AccelDevice, FortressFromItsKeyTapsTheButtonTheDeviceShows) {
  AccelDevice g;
  testkit::write_button_template(g.dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  g.screen("map", testkit::world_map(W, H));
  g.screen("popup", with_button(testkit::world_map(W, H), {158, 520, 130, 46}, 446, 793, testkit::BUTTON_ORANGE));
  g.screen("march", testkit::dim_march_page(W, H));
  cv::Mat map = testkit::world_map(W, H);
  testkit::draw_queue_rows(map, 1);
  g.screen("queue_map", map);
  // The button's middle: (158 + 65) / 446, (520 + 23) / 793.
  g.device->on_tap("popup", {0.45, 0.64, 0.55, 0.73}, "march");
  g.device->on_tap("march", {0.75, 0.0, 0.77, 1.0}, "queue_map");
  g.device->start("map");
  g.add_target(record("堡垒", "fortress", "f8", "_fortress", TargetRecord{{"count", 3}}));

  g.keyboard.press("f8");
  ASSERT_TRUE(g.wait_for([&] { return g.logged("开始监控"); })) << g.log_text();
  // Watching the map: no button, no tap.
  ASSERT_TRUE(g.wait_for([&] { return g.device->screencaps() >= 3; })) << g.log_text();
  EXPECT_EQ(g.inputs(), 0);
  g.device->start("popup");
  ASSERT_TRUE(g.wait_for([&] { return !g.t->active_target().has_value(); })) << g.log_text();
  g.t->join_finished();
  EXPECT_TRUE(g.logged("[堡垒] 出征命中")) << g.log_text();
  EXPECT_TRUE(g.logged("[堡垒] 完成，本轮发送 3 次二阶点击。")) << g.log_text();
  EXPECT_EQ(g.taps_near({0.5, 0.6847}, 0.02), 1);
  EXPECT_EQ(g.taps_near(sortie_rush::MARCH_BTN_POS), 1);
  EXPECT_EQ(g.taps_near(sortie_rush::TIER2_POS), 3);
  EXPECT_EQ(g.device->current(), "queue_map");
  g.expect_quiet();
}

TEST(AccelDevice, FortressStoppedByItsKeySendsNothingMore) {
  AccelDevice g;
  testkit::write_button_template(g.dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  g.screen("map", testkit::world_map(W, H));
  g.screen("popup", with_button(testkit::world_map(W, H), {158, 520, 130, 46}, 446, 793, testkit::BUTTON_ORANGE));
  g.device->start("map");
  g.add_target(record("堡垒", "fortress", "f8", "_fortress", TargetRecord{{"count", 3}}));
  // The window choice's warm-up grabs once on its own thread; on a loaded
  // machine that grab could land after the stop and be counted as the run's.
  ASSERT_TRUE(g.wait_for([&] { return g.device->screencaps() >= 1 && g.channel->cached_hwnd(); })) << g.log_text();
  g.keyboard.press("f8");
  ASSERT_TRUE(g.wait_for([&] { return g.device->screencaps() >= 3; })) << g.log_text();
  g.keyboard.press("f8");
  ASSERT_TRUE(g.wait_for([&] { return !g.t->active_target().has_value(); }));
  g.t->join_finished();
  EXPECT_TRUE(g.logged("已停止: \"堡垒\""));
  const int grabs = g.device->screencaps();
  g.device->start("popup");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(g.inputs(), 0);
  EXPECT_EQ(g.device->screencaps(), grabs);
}

TEST(AccelDevice, TeleportFromItsKeyTapsRelocationAdvancedAndConfirm) {
  AccelDevice g;
  testkit::write_button_template(g.dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE, 2);
  testkit::write_button_template(g.dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
  testkit::write_button_template(g.dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
  g.screen("move", with_button(testkit::world_map(W, H), {150, 600, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 2));
  g.screen("advanced", with_button(testkit::world_map(W, H), {150, 300, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 3));
  g.screen("dialog", testkit::confirm_dialog(W, H));
  g.screen("map", testkit::world_map(W, H));
  // Move sits at (150 + 60) / 435, (600 + 22) / 773; advanced is tapped below
  // its middle (300 + 22) / 773, by its click offset.
  g.device->on_tap("move", {0.46, 0.77, 0.51, 0.84}, "advanced");
  g.device->on_tap("advanced", {0.46, 0.39, 0.51, 0.45}, "dialog");
  g.device->on_tap("dialog", {0.0, 0.0, 1.0, 1.0}, "map");
  g.device->start("move");
  g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord::object()));
  g.press_and_finish("f10");
  EXPECT_TRUE(g.logged("[高迁] 命中迁城")) << g.log_text();
  EXPECT_TRUE(g.logged("[高迁] 命中高级迁城")) << g.log_text();
  EXPECT_TRUE(g.logged("[高迁] 已点击确定")) << g.log_text();
  EXPECT_EQ(g.device->history(), (std::vector<std::string>{"move", "advanced", "dialog", "map"}));
  EXPECT_EQ(g.taps_near({0.4828, 0.8047}, 0.02), 1);
  EXPECT_EQ(g.taps_near({0.4828, 0.4375}, 0.01), 1) << g.log_text();
  EXPECT_EQ(g.runs->total_triggers(), 1);
  g.expect_quiet();
}

TEST(AccelDevice, FrostFromItsKeyOccupiesAndTapsTheQueueRow) {
  AccelDevice g;
  testkit::write_button_template(g.dir / "assets/frost_occupation.png", 150, 56, testkit::BUTTON_ORANGE);
  g.screen("occupy", with_button(testkit::world_map(W, H), {220, 500, 150, 56}, 592, 1067, testkit::BUTTON_ORANGE));
  g.screen("dialog", testkit::confirm_dialog(W, H));
  g.screen("march", testkit::frost_march_page(W, H));
  cv::Mat map = testkit::world_map(W, H);
  testkit::draw_queue_rows(map, 1, 0.215, 0.285);
  g.screen("queue_map", map);
  // Occupy sits at (220 + 75) / 592, (500 + 28) / 1067.
  g.device->on_tap("occupy", {0.45, 0.45, 0.55, 0.54}, "dialog");
  g.device->on_tap("dialog", {0.0, 0.6059, 1.0, 0.6259}, "march");
  g.device->on_tap("march", {0.4968, 0.0, 0.5168, 1.0}, "queue_map");
  g.device->start("occupy");
  g.add_target(record("燃霜", "frost", "f9", "_frost", TargetRecord{{"count", 2}}));
  g.press_and_finish("f9");
  EXPECT_TRUE(g.logged("[燃霜] 占领命中")) << g.log_text();
  EXPECT_TRUE(g.logged("[燃霜] 完成，本轮发送 2 次二阶点击。")) << g.log_text();
  EXPECT_EQ(g.taps_near({0.4983, 0.4948}, 0.02), 1);
  EXPECT_EQ(g.taps_near(rime_rush::frost_queue_pos(1)), 1);
  EXPECT_EQ(g.taps_near(rime_rush::TIER2_POS), 2);
  EXPECT_EQ(g.device->current(), "queue_map");
  g.expect_quiet();
}

// Without the emulator's native library the guarded press is made with the
// real mouse on the emulator's window, never with an adb tap: a late shell
// tap could land on the page behind. The tail then taps over the channel.
TEST(AccelDevice, RoyalCityWithoutTheNativeTouchPressesWithTheMouseAndRunsTheTail) {
  AccelDevice g;
  g.screen("march", testkit::march_page(W, H));
  cv::Mat map = testkit::world_map(W, H);
  testkit::draw_queue_rows(map, 1);
  g.screen("queue_map", map);
  // The countdown ends at the first press that lands: the march leaves.
  g.device->on_tap("march", {0.74, 0.93, 0.78, 0.97}, "queue_map");
  g.device->start("march");
  g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"count", 2}, {"follow_mouse", false}}));
  g.press_and_finish("f7", std::chrono::minutes(1));
  EXPECT_TRUE(g.logged("[王城] 开始等待倒计时结束")) << g.log_text();
  EXPECT_TRUE(g.logged("[王城] 后台极速触控不可用，本次改用前台急停点击以防 ADB 延迟误入联盟")) << g.log_text();
  EXPECT_TRUE(g.logged("[王城] 完成，本轮发送 2 次二阶点击。")) << g.log_text();
  EXPECT_EQ(g.device->history(), (std::vector<std::string>{"march", "queue_map"})) << g.log_text();
  EXPECT_EQ(g.taps_near(sortie_rush::MARCH_BTN_POS, 0.01, "window"), 1) << g.log_text();
  EXPECT_EQ(g.taps_near(sortie_rush::MARCH_BTN_POS), 0) << g.log_text();
  EXPECT_EQ(g.taps_near(sortie_rush::TIER2_POS), 2) << g.log_text();
  EXPECT_FALSE(g.desk->left_button_down());
  EXPECT_FALSE(g.device->finger_down());
  std::ifstream trace(g.dir / "diagnostics/castle_stop_trace.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(trace, line));
  EXPECT_NE(line.find("\"click_mode\": \"fg_guarded\""), std::string::npos) << line;
  g.expect_quiet();
}

// A press the desktop refuses is not replaced by a shell tap either; the run
// ends without a line of its own.
TEST(AccelDevice, RoyalCityWithTheMouseRefusedEndsWithoutTappingTheDevice) {
  AccelDevice g;
  g.screen("march", testkit::march_page(W, H));
  g.device->start("march");
  g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"count", 2}, {"follow_mouse", false}}));
  g.desk->set_refuse_input(true);
  g.press_and_finish("f7");
  EXPECT_TRUE(g.logged("[王城] 开始等待倒计时结束")) << g.log_text();
  EXPECT_TRUE(g.logged("[王城] 后台识别已连接")) << g.log_text();
  EXPECT_GT(g.device->screencaps(), 0);
  EXPECT_FALSE(g.logged("[王城] 完成"));
  EXPECT_FALSE(g.logged("[王城] 已停止"));
  EXPECT_EQ(g.inputs(), 0) << g.log_text();
  EXPECT_FALSE(g.device->finger_down());
  g.expect_quiet();
}

}  // namespace

namespace {

// Choosing the window opens its channel, takes a first frame and builds the
// built-in matchers, without a word; the first run then says it is connected.
TEST(AccelDevice, ChoosingTheWindowWarmsUpTheChannelAndTheMatchersSilently) {
  AccelDevice g;
  for (const char* n : {"assets/fortress_march.png", "assets/frost_occupation.png"})
    testkit::write_button_template(g.dir / n, 130, 46, testkit::BUTTON_ORANGE);
  for (const char* n : {"assets/teleport_move.png", "assets/teleport_advanced.png", "assets/teleport_territory.png"})
    testkit::write_button_template(g.dir / n, 120, 44, testkit::BUTTON_BLUE);
  g.screen("map", testkit::world_map(W, H));
  g.device->start("map");
  g.t->_refresh_wins(false);
  ASSERT_TRUE(g.wait_for([&] { return g.device->screencaps() >= 1 && g.channel->cached_hwnd(); })) << g.log_text();
  // The warm-up thread ends with the runs; then the files may go.
  g.runs.reset();
  EXPECT_EQ(g.channel->cached_hwnd(), g.hwnd);
  EXPECT_FALSE(g.logged("后台识别")) << g.log_text();
  EXPECT_EQ(g.inputs(), 0);
  std::filesystem::remove_all(g.dir / "assets");
  EXPECT_NE(g.matchers->_get_fortress_matcher(), nullptr);
  EXPECT_NE(g.matchers->_get_frost_matcher(), nullptr);
  EXPECT_TRUE(g.matchers->_get_teleport_matchers());
}

// A choice whose title leads to no live window starts no warm-up; a live one does.
TEST(AccelDevice, OnlyALiveChosenWindowIsWarmedUp) {
  AccelDevice g;
  g.screen("map", testkit::world_map(W, H));
  g.device->start("map");
  g.t->_refresh_wins(false);
  ASSERT_TRUE(g.wait_for([&] { return g.channel->cached_hwnd().has_value(); })) << g.log_text();
  // The same title now leads to a window that is gone.
  g.found = g.hwnd + 1000;
  g.t->_refresh_wins(false);
  EXPECT_TRUE(g.logged("已选择窗口: MuMu模拟器12"));
  g.runs.reset();  // joins every warm-up started
  EXPECT_FALSE(g.logged("open " + std::to_string(g.hwnd + 1000))) << g.log_text();
  EXPECT_TRUE(g.logged("open " + std::to_string(g.hwnd))) << g.log_text();
}

// A warm-up meant for a window that is no longer the chosen one does nothing.
TEST(AccelDevice, AWarmUpForAnotherWindowOpensNothing) {
  AccelDevice g;
  testkit::write_button_template(g.dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  g.screen("map", testkit::world_map(W, H));
  g.device->start("map");
  g.t->set_selected_window_title("MuMu模拟器12");
  g.runs->_prewarm_accel_bg(g.hwnd + 1);
  EXPECT_FALSE(g.channel->cached_hwnd());
  EXPECT_EQ(g.device->screencaps(), 0);
  std::filesystem::remove_all(g.dir / "assets");
  EXPECT_EQ(g.matchers->_get_fortress_matcher(), nullptr);
}

}  // namespace
