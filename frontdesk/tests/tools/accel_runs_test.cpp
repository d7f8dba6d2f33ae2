#include <algorithm>
#include <fstream>
#include <system_error>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "testing/wait.h"
#include "testing/button_art.h"
#include "testing/march_art.h"
#include "accel_records.h"
#include "tool_fixture.h"
#include "tools/accel_attach.h"
#include "tools/accel_runs.h"
#include "tools/accel_timer.h"
#include "runtime/error_log.h"
#include "testing/temp_dir.h"

namespace {

using frontdesk::tools::TargetRecord;

// Game picture 270 x 480 on the simulated desktop; the emulator window
// around it. Taps land in the game and move it between its pages.
struct AccelGame {
  testkit::ScopedFakeClock clock;
  testkit::TempDir dir;
  os_bridge::ScopedSimDesktop desk;
  std::shared_ptr<fdtest::ScriptCapture> capture = std::make_shared<fdtest::ScriptCapture>();
  std::shared_ptr<titan_runner::DesktopCapture> previous_capture;
  fdtest::FakeKeyboard keyboard;
  common::Rect game{1000, 100, 270, 480};
  std::mutex m;
  std::string page = "map";
  int closing_frames = 0;
  std::function<void(AccelGame&, double fx, double fy)> on_tap;
  std::vector<std::string> lines, warnings, statuses, keys;
  common::Hwnd emu = 0;
  std::atomic<int> moved{0};      // pixels the emulator window has moved right since the start
  std::atomic<int> rect_asks{0};  // how often the game rectangle was measured
  std::atomic<bool> frame_time{false};
  // UI jobs: run at once, or held until the test runs them.
  bool hold_posts = false;
  std::string failing_line;  // the log refuses lines that start so
  std::vector<std::function<void()>> posted;
  std::vector<common::FracPoint> taps;
  std::vector<std::string> mouse;                        // guarded presses: "down x y" / "up x y"
  std::vector<std::pair<unsigned, double>> mouse_times;  // every mouse record's flags, when it was sent
  os_bridge::wt::POINT pressed_at{};
  std::function<void(AccelGame&)> on_press;  // the game as the button goes down
  std::function<void(AccelGame&, std::size_t pressed)> on_key;
  std::function<void(AccelGame&, const std::string& line)> on_log;  // after each line is kept
  os_bridge::wt::HWND emu_window{};
  std::map<std::string, cv::Mat> pages;
  std::unique_ptr<frontdesk::tools::HotkeyTargets> t;
  std::unique_ptr<frontdesk::tools::AccelChannel> channel;
  std::unique_ptr<frontdesk::tools::AccelMatchers> matchers;
  std::unique_ptr<frontdesk::tools::AccelRuns> runs;
  std::vector<unsigned> timer_calls;
  frontdesk::tools::TimerPeriodCalls prev_timer;

  // With `hardware_clicks` the screen clicks go through the system's mouse
  // as the program's own do, not through the host's stand-in.
  explicit AccelGame(bool hardware_clicks = false) {
    previous_capture = titan_runner::set_desktop_capture(capture);
    capture->frame_at = [this](int) {
      std::lock_guard<std::mutex> g(m);
      // A closing page fades into the map over a few frames.
      if (page == "closing" && ++closing_frames > 3) page = "queue_map";
      // One frame every 16 ms on the program's clock, as at 60 Hz.
      if (frame_time) clock->advance(0.016);
      return pages.at(page).clone();
    };
    emu = desk->add_window("MuMu模拟器12", {990, 60, 290, 530});
    emu_window = emu;
    desk->set_foreground(emu);
    prev_timer = frontdesk::tools::set_timer_period_calls({[this](unsigned ms) {
                                                             std::lock_guard<std::mutex> g(m);
                                                             timer_calls.push_back(ms);
                                                             return 0u;
                                                           },
                                                           [this](unsigned ms) {
                                                             std::lock_guard<std::mutex> g(m);
                                                             timer_calls.push_back(1000 + ms);
                                                           }});
    pages["map"] = testkit::world_map(270, 480);
    frontdesk::tools::HotkeyHost h;
    h.log = [this](const std::string& l) {
      if (!failing_line.empty() && l.rfind(failing_line, 0) == 0)
        throw std::system_error(std::make_error_code(std::errc::io_error), "日志写入失败");
      add(lines, l);
      if (on_log) on_log(*this, l);
    };
    h.warn = [this](const std::string&, const std::string& text) { add(warnings, text); };
    h.set_status = [this](const std::string& text, const std::string&, bool) { add(statuses, text); };
    h.post = [this](int, std::function<void()> fn) {
      {
        std::lock_guard<std::mutex> g(m);
        if (hold_posts) {
          posted.push_back(std::move(fn));
          return;
        }
      }
      fn();
    };
    h.game_rect = [this](const std::string&) {
      rect_asks++;
      common::Rect r = game;
      r.left += moved.load();
      return std::optional<common::Rect>(r);
    };
    h.window_rect = [](const std::string&) { return std::optional<common::Rect>(common::Rect{990, 60, 290, 530}); };
    if (!hardware_clicks)
      h.robust_click = [this](int x, int y) {
        tap_at((x - game.left + 0.5) / game.width, (y - game.top + 0.5) / game.height);
        return true;
      };
    h.press_key = [this](const std::string& k) {
      std::function<void(AccelGame&, std::size_t)> fn;
      std::size_t n = 0;
      {
        std::lock_guard<std::mutex> g(m);
        keys.push_back(k);
        n = keys.size();
        fn = on_key;
      }
      if (fn) fn(*this, n);
      return true;
    };
    t = std::make_unique<frontdesk::tools::HotkeyTargets>(dir / "auto_targets.json", keyboard, std::move(h));
    channel = std::make_unique<frontdesk::tools::AccelChannel>(frontdesk::tools::AccelChannelLinks{});
    matchers = std::make_unique<frontdesk::tools::AccelMatchers>([this](const std::string& n) { return dir / n; });
    // The emulator's window takes the real mouse: a press released where it
    // went down is a tap in the game; one slid away is none.
    desk->set_input_observer([this](const os_bridge::wt::INPUT& rec, os_bridge::wt::POINT at) {
      if (rec.type != os_bridge::wt::input_mouse) return;
      const auto flags = rec.ii.mi.dwFlags;
      {
        std::lock_guard<std::mutex> g(m);
        mouse_times.emplace_back(flags, common::monotonic());
      }
      if (flags & os_bridge::wt::mouseeventf_leftdown) {
        add(mouse, fmt::format("down {} {}", at.x, at.y));
        pressed_at = at;
        if (on_press) on_press(*this);
      }
      if (flags & os_bridge::wt::mouseeventf_leftup) {
        add(mouse, fmt::format("up {} {}", at.x, at.y));
        if (std::abs(at.x - pressed_at.x) <= 2 && std::abs(at.y - pressed_at.y) <= 2)
          tap_at((at.x - game.left + 0.5) / game.width, (at.y - game.top + 0.5) / game.height);
      }
    });
    frontdesk::tools::AccelLinks links = frontdesk::tools::accel_desktop_links(*t);
    links.diagnostics_dir = dir / "diagnostics";
    runs = std::make_unique<frontdesk::tools::AccelRuns>(*t, *channel, *matchers, links);
    runs->attach();
  }
  ~AccelGame() {
    t->_stop_active();
    t->join_finished();
    runs.reset();
    t.reset();
    frontdesk::tools::set_timer_period_calls(prev_timer);
    titan_runner::set_desktop_capture(previous_capture);
  }
  void add(std::vector<std::string>& v, const std::string& s) {
    std::lock_guard<std::mutex> g(m);
    v.push_back(s);
  }
  std::vector<std::string> read(const std::vector<std::string>& v) {
    std::lock_guard<std::mutex> g(m);
    return v;
  }
  void tap_at(double fx, double fy) {
    std::function<void(AccelGame&, double, double)> fn;
    {
      std::lock_guard<std::mutex> g(m);
      taps.push_back({fx, fy});
      fn = on_tap;
    }
    if (fn) fn(*this, fx, fy);
  }
  void show(const std::string& p) {
    std::lock_guard<std::mutex> g(m);
    page = p;
  }
  std::string shown() {
    std::lock_guard<std::mutex> g(m);
    return page;
  }
  void add_target(TargetRecord r) {
    t->add_target(std::move(r));
    t->_refresh_wins(false);
  }
  bool logged(const std::string& part) {
    std::lock_guard<std::mutex> g(m);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Presses the tool's key in the game and waits for the tool to end.
  void press_and_finish(const std::string& key) {
    keyboard.press(key);
    for (int i = 0; i < 20000 && !t->active_target(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(50));
    testkit::wait_until([&] { return !t->active_target(); });
    t->join_finished();
  }
  int taps_near(common::FracPoint p, double tol = 0.01) {
    std::lock_guard<std::mutex> g(m);
    return static_cast<int>(std::count_if(taps.begin(), taps.end(), [&](const common::FracPoint& q) {
      return std::fabs(q.x - p.x) < tol && std::fabs(q.y - p.y) < tol;
    }));
  }
};

constexpr auto* record = &fdtest::accel_target;
using fdtest::with_button;

// The teleport's three pictures and the pages each tap leads to: relocation,
// then the advanced button, then the confirm dialog, then the map.
void teleport_game(AccelGame& g) {
  testkit::write_button_template(g.dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE, 2);
  testkit::write_button_template(g.dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
  testkit::write_button_template(g.dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
  g.pages["move"] = with_button(testkit::world_map(270, 480), {150, 600, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 2);
  g.pages["advanced"] =
      with_button(testkit::world_map(270, 480), {150, 300, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 3);
  g.pages["dialog"] = testkit::confirm_dialog(270, 480);
  g.show("move");
  g.on_tap = [](AccelGame& gm, double, double fy) {
    if (gm.shown() == "move" && fy > 0.7)
      gm.show("advanced");
    else if (gm.shown() == "advanced" && fy > 0.38 && fy < 0.46)
      gm.show("dialog");
    else if (gm.shown() == "dialog")
      gm.show("map");
  };
  g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord::object()));
}

TEST(AccelTools, TeleportFromItsKeyTapsRelocationAdvancedAndConfirm) {
  AccelGame g;
  teleport_game(g);
  g.press_and_finish("f10");
  EXPECT_EQ(g.shown(), "map");
  EXPECT_TRUE(g.logged("[高迁] 命中迁城"));
  EXPECT_TRUE(g.logged("[高迁] 命中高级迁城"));
  EXPECT_TRUE(g.logged("[高迁] 已点击确定"));
  EXPECT_EQ(g.runs->total_triggers(), 1);
  EXPECT_EQ(g.taps_near({0.5, 0.6177}), 1);
  // The 1 ms timer was asked for and given back.
  EXPECT_EQ(g.timer_calls, (std::vector<unsigned>{1, 1001}));
}

// Without its pictures the teleport start warns and only lets the target go:
// no line, no run, the status bar as it was.
TEST(AccelTools, TeleportWithoutItsPicturesWarnsAndLeavesTheStatusAsItWas) {
  AccelGame g;
  g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord::object()));
  const auto statuses = g.read(g.statuses);
  const auto lines = g.read(g.lines);
  g.press_and_finish("f10");
  EXPECT_EQ(g.read(g.warnings),
            std::vector<std::string>{"高迁模板缺失：assets/teleport_move.png（安装包不含此图片）。"});
  EXPECT_EQ(g.read(g.lines), lines) << "nothing is logged";
  EXPECT_EQ(g.read(g.statuses), statuses) << "the status bar is left as it was";
  EXPECT_FALSE(g.t->active_target());
  EXPECT_FALSE(g.t->macro_running());
  EXPECT_TRUE(g.taps.empty());
  EXPECT_TRUE(g.timer_calls.empty()) << "no run started";
}

// The package ships none of the built-in pictures: the user is told the file
// and that the package does not hold it, never to unpack it again.
TEST(AccelTools, AToolWithoutItsBuiltInPictureNamesItAndSaysThePackageHasNone) {
  struct Case {
    const char* kind;
    const char* settings;
    const char* file;
    std::string warning;
  };
  const Case cases[] = {
      {"teleport", "_teleport", "assets/teleport_move.png",
       "高迁模板缺失：assets/teleport_move.png（安装包不含此图片）。"},
      {"fortress", "_fortress", "assets/fortress_march.png",
       "目标「工具」缺少按钮模板。安装包不含 assets/fortress_march.png。"},
      {"frost", "_frost", "assets/frost_occupation.png",
       "目标「工具」缺少按钮模板。安装包不含 assets/frost_occupation.png。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    AccelGame g;
    g.add_target(record("工具", c.kind, "f10", c.settings, TargetRecord::object()));
    g.press_and_finish("f10");
    // The box says it; no line of a start.
    EXPECT_EQ(g.warnings, std::vector<std::string>{c.warning});
    for (const std::string& l : g.read(g.lines)) EXPECT_EQ(l.find("缺少内置模板"), std::string::npos) << l;
    EXPECT_TRUE(g.taps.empty());
  }
  // Of the teleport's three pictures the box names the first one missing.
  AccelGame g;
  testkit::write_button_template(g.dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE, 2);
  testkit::write_button_template(g.dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
  g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord::object()));
  g.press_and_finish("f10");
  EXPECT_EQ(g.warnings, std::vector<std::string>{"高迁模板缺失：assets/teleport_territory.png（安装包不含此图片）。"});
}

// A teleport picture that is there but does not load stops the start the
// same way: the box, no run and no line of a run; the box asks for the
// package again, as the file is not missing.
TEST(AccelTools, ATeleportPictureThatDoesNotLoadStopsTheStart) {
  AccelGame g;
  testkit::write_button_template(g.dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE, 2);
  testkit::write_button_template(g.dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
  {
    std::ofstream broken(g.dir / "assets/teleport_advanced.png", std::ios::binary);
    broken << "no picture";
  }
  g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord::object()));
  g.press_and_finish("f10");
  EXPECT_EQ(g.warnings, std::vector<std::string>{"高迁模板缺失，请重新解压完整安装包。"});
  for (const std::string& l : g.lines) EXPECT_EQ(l.find("[高迁]"), std::string::npos) << l;
  EXPECT_TRUE(g.timer_calls.empty()) << "no run started";
  EXPECT_TRUE(g.taps.empty());
}

TEST(AccelTools, FortressWatchesForItsButtonThenRunsToTheTierTwoTaps) {
  AccelGame g;
  testkit::write_button_template(g.dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  g.pages["popup"] = with_button(testkit::world_map(270, 480), {158, 520, 130, 46}, 446, 793, testkit::BUTTON_ORANGE);
  g.pages["march"] = testkit::dim_march_page(270, 480);
  cv::Mat map = testkit::world_map(270, 480);
  testkit::draw_queue_rows(map, 1);
  g.pages["queue_map"] = map;
  g.show("popup");
  g.on_tap = [](AccelGame& gm, double fx, double fy) {
    if (gm.shown() == "popup" && fy > 0.6 && fy < 0.75)
      gm.show("march");
    else if (gm.shown() == "march" && std::fabs(fx - 0.76) < 0.01)
      gm.show("queue_map");
  };
  g.add_target(record("堡垒", "fortress", "f8", "_fortress", TargetRecord{{"count", 3}}));
  g.press_and_finish("f8");
  EXPECT_TRUE(g.logged("开始监控: \"堡垒\" [内置极速识别]"));
  EXPECT_TRUE(g.logged("[堡垒] 出征命中"));
  EXPECT_TRUE(g.logged("[堡垒] 完成，本轮发送 3 次二阶点击。"));
  EXPECT_EQ(g.taps_near(sortie_rush::TIER2_POS), 3);
  EXPECT_EQ(g.taps_near(sortie_rush::MARCH_BTN_POS), 1);
}

// A fortress or frost target watches the built-in button through the image
// monitor whatever picture and trigger mode its record names.
TEST(AccelTools, TheBuiltInButtonIsWatchedWhateverPictureAndModeTheTargetNames) {
  AccelGame g;
  testkit::write_button_template(g.dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  testkit::write_button_template(g.dir / "own.png", 120, 44, testkit::BUTTON_BLUE, 4);
  g.pages["popup"] = with_button(testkit::world_map(270, 480), {158, 520, 130, 46}, 446, 793, testkit::BUTTON_ORANGE);
  g.pages["march"] = testkit::dim_march_page(270, 480);
  cv::Mat map = testkit::world_map(270, 480);
  testkit::draw_queue_rows(map, 1);
  g.pages["queue_map"] = map;
  g.show("popup");
  g.on_tap = [](AccelGame& gm, double fx, double fy) {
    if (gm.shown() == "popup" && fy > 0.6 && fy < 0.75)
      gm.show("march");
    else if (gm.shown() == "march" && std::fabs(fx - 0.76) < 0.01)
      gm.show("queue_map");
  };
  TargetRecord target = record("堡垒", "fortress", "f8", "_fortress", TargetRecord{{"count", 1}});
  target["image_path"] = (g.dir / "own.png").string();
  target["trigger"] = "消失";
  g.add_target(target);
  g.keyboard.press("f8");
  ASSERT_TRUE(testkit::wait_until([&] { return g.logged("[堡垒] 完成"); })) << testing::PrintToString(g.lines);
  g.t->join_finished();
  EXPECT_TRUE(g.logged("开始监控: \"堡垒\" [内置极速识别]"));
  EXPECT_TRUE(g.logged("[堡垒] 出征命中"));
  EXPECT_TRUE(g.logged("[堡垒] 完成，本轮发送 1 次二阶点击。"));
  EXPECT_FALSE(g.logged("已出现，等待其消失后执行"));
  EXPECT_EQ(g.taps_near(sortie_rush::TIER2_POS), 1);
}

// The fortress watch cruises like every watched target: keys in turn, under
// the taps' lock and only with the emulator in front, until the button shows;
// then the cruise and the watch are said to have ended before the run.
TEST(AccelTools, FortressCruisesWhileItWatchesAndStopsAtItsButton) {
  AccelGame g;
  testkit::write_button_template(g.dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  g.pages["popup"] = with_button(testkit::world_map(270, 480), {158, 520, 130, 46}, 446, 793, testkit::BUTTON_ORANGE);
  g.pages["march"] = testkit::dim_march_page(270, 480);
  cv::Mat map = testkit::world_map(270, 480);
  testkit::draw_queue_rows(map, 1);
  g.pages["queue_map"] = map;
  g.show("map");
  const auto other = g.desk->add_window("记事本", {0, 0, 300, 200});
  std::atomic<bool> away{false};
  std::atomic<int> after_fire{0};
  g.on_key = [&](AccelGame& gm, std::size_t n) {
    if (gm.logged("检测到目标，巡航连点已自动停止")) ++after_fire;
    if (n == 3 && !away.exchange(true)) {
      gm.desk->set_foreground(other);
    } else if (n == 6) {
      gm.show("popup");
    }
  };
  g.on_tap = [](AccelGame& gm, double fx, double fy) {
    if (gm.shown() == "popup" && fy > 0.6 && fy < 0.75)
      gm.show("march");
    else if (gm.shown() == "march" && std::fabs(fx - 0.76) < 0.01)
      gm.show("queue_map");
  };
  TargetRecord target = record("堡垒", "fortress", "f8", "_fortress", TargetRecord{{"count", 1}});
  target["cruise"] = {{"enabled", true}, {"interval", 0.1}, {"mode", "键盘按键"}, {"keys", "n,m"}};
  g.add_target(target);
  g.keyboard.press("f8");
  ASSERT_TRUE(testkit::wait_until([&] { return away.load(); }));
  // Another program in front: the cruise sends nothing meanwhile.
  const double t0 = g.clock->slept();
  ASSERT_TRUE(testkit::wait_until([&] { return g.clock->slept() - t0 >= 1.0; }));
  {
    std::lock_guard<std::mutex> l(g.m);
    EXPECT_EQ(g.keys.size(), 3u);
  }
  g.desk->set_foreground(g.emu_window);
  ASSERT_TRUE(testkit::wait_until([&] { return g.logged("[堡垒] 完成"); }));
  g.t->join_finished();
  std::vector<std::string> keys, lines;
  {
    std::lock_guard<std::mutex> l(g.m);
    keys = g.keys;
    lines = g.lines;
  }
  ASSERT_GE(keys.size(), 6u);
  EXPECT_LE(after_fire.load(), 1) << "a key already past its test may land; none after it";
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(keys[i], i % 2 == 0 ? "n" : "m") << i;
  auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  const auto start = at("开始监控: \"堡垒\" [内置极速识别]");
  const auto cruise = at("巡航连点开启 [键盘: n,m]");
  const auto braked = at("检测到目标，巡航连点已自动停止");
  const auto ended = at("检测到目标，监控已自动停止");
  const auto hit = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("[堡垒] 出征命中", 0) == 0; }) -
                   lines.begin();
  ASSERT_LT(hit, static_cast<std::ptrdiff_t>(lines.size()));
  EXPECT_LT(start, cruise);
  EXPECT_LT(cruise, braked);
  EXPECT_LT(braked, ended);
  EXPECT_LT(ended, hit);
  EXPECT_FALSE(g.t->cruise_active());
  EXPECT_FALSE(g.t->is_monitoring());
  EXPECT_GT(g.t->last_triggered("堡垒").value_or(0.0), 0.0);
}

// The frost run ends in its tier-two taps and says the configured count; a
// record stored by an older build with its switch off changes nothing.
TEST(AccelTools, FrostRunsFromItsButtonToTheTierTwoTaps) {
  for (const TargetRecord& frost : {TargetRecord{{"count", 2}}, TargetRecord{{"count", 2}, {"tier2_enabled", false}}}) {
    AccelGame g;
    testkit::write_button_template(g.dir / "assets/frost_occupation.png", 150, 56, testkit::BUTTON_ORANGE);
    g.pages["occupy"] =
        with_button(testkit::world_map(270, 480), {220, 500, 150, 56}, 592, 1067, testkit::BUTTON_ORANGE);
    g.pages["dialog"] = testkit::confirm_dialog(270, 480);
    g.pages["march"] = testkit::frost_march_page(270, 480);
    cv::Mat map = testkit::world_map(270, 480);
    testkit::draw_queue_rows(map, 1, 0.215, 0.285);
    g.pages["queue_map"] = map;
    g.show("occupy");
    g.on_tap = [](AccelGame& gm, double fx, double fy) {
      const std::string p = gm.shown();
      if (p == "occupy" && fy > 0.45 && fy < 0.55)
        gm.show("dialog");
      else if (p == "dialog" && std::fabs(fy - 0.6159) < 0.01)
        gm.show("march");
      else if (p == "march" && std::fabs(fx - 0.5068) < 0.01)
        gm.show("queue_map");
    };
    g.add_target(record("燃霜", "frost", "f9", "_frost", frost));
    g.press_and_finish("f9");
    EXPECT_TRUE(g.logged("[燃霜] 二阶会直接使用或购买，可能消耗钻石；再按启停键可取消。")) << frost.dump();
    EXPECT_TRUE(g.logged("[燃霜] 占领命中")) << frost.dump();
    EXPECT_EQ(g.taps_near(rime_rush::frost_queue_pos(1)), 1) << frost.dump();
    EXPECT_EQ(g.taps_near(rime_rush::TIER2_POS), 2) << frost.dump();
    EXPECT_TRUE(g.logged("[燃霜] 完成，本轮发送 2 次二阶点击。")) << frost.dump();
    EXPECT_FALSE(g.logged("未点二阶")) << frost.dump();
  }
}

TEST(AccelTools, RoyalCityFromItsKeyStopsTappingWhenThePageCloses) {
  AccelGame g;
  g.pages["march"] = testkit::march_page(270, 480);
  cv::Mat closing = testkit::march_page(270, 480);
  closing(testkit::frac_rect(closing, 0.0, 0.0, 1.0, 0.055)).setTo(cv::Scalar(20, 20, 20));
  g.pages["closing"] = closing;
  cv::Mat map = testkit::world_map(270, 480);
  testkit::draw_queue_rows(map, 1);
  g.pages["queue_map"] = map;
  g.show("march");
  int presses = 0;
  g.on_tap = [&presses](AccelGame& gm, double fx, double) {
    if (gm.shown() == "march" && std::fabs(fx - 0.76) < 0.01 && ++presses == 3) gm.show("closing");
  };
  g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"count", 2}, {"follow_mouse", false}}));
  g.press_and_finish("f7");
  EXPECT_TRUE(g.logged("[王城] 开始等待倒计时结束"));
  EXPECT_EQ(g.statuses.front(), "▶ 运行中 · 王城倒计时");
  EXPECT_EQ(presses, 3);
  EXPECT_TRUE(g.logged("[王城] 完成，本轮发送 2 次二阶点击。"));
  // Every press went down and came up again.
  int downs = 0, ups = 0;
  for (const auto& s : g.mouse) (s.rfind("down", 0) == 0 ? downs : ups)++;
  EXPECT_EQ(downs, ups);
  EXPECT_GE(downs, 3);
  EXPECT_TRUE(std::filesystem::exists(g.dir / "diagnostics/castle_stop_trace.jsonl"));
}

}  // namespace

// The frost run tells each stage that shows its tap took effect, with the
// milliseconds since the run began, and names the button it taps again.
TEST(AccelTools, FrostSaysEachStageWithItsMillisecondsAndEachRetry) {
  struct Case {
    bool skip_dialog;
    int ignored_confirms;
    std::vector<std::string> lines;  // in order, each "(Nms)" where it ends so
  } cases[] = {
      {false,
       1,
       {"[燃霜] 检测到确认弹窗 (", "[燃霜] 未进入下一步，补点「确定」", "[燃霜] 识别到出征页 (",
        "[燃霜] 已出征，加速第 2 行 ("}},
      {true, 0, {"[燃霜] 跳过确认直达出征页 (", "[燃霜] 已出征，加速第 2 行 ("}},
  };
  for (const Case& c : cases) {
    AccelGame g;
    testkit::write_button_template(g.dir / "assets/frost_occupation.png", 150, 56, testkit::BUTTON_ORANGE);
    g.pages["occupy"] =
        with_button(testkit::world_map(270, 480), {220, 500, 150, 56}, 592, 1067, testkit::BUTTON_ORANGE);
    g.pages["dialog"] = testkit::confirm_dialog(270, 480);
    g.pages["march"] = testkit::frost_march_page(270, 480);
    cv::Mat map = testkit::world_map(270, 480);
    testkit::draw_queue_rows(map, 2, 0.215, 0.285);
    g.pages["queue_map"] = map;
    g.show("occupy");
    int ignored = c.ignored_confirms;
    g.on_tap = [&c, &ignored](AccelGame& gm, double fx, double fy) {
      const std::string p = gm.shown();
      if (p == "occupy" && fy > 0.45 && fy < 0.55)
        gm.show(c.skip_dialog ? "march" : "dialog");
      else if (p == "dialog" && std::fabs(fy - 0.6159) < 0.01 && ignored-- <= 0)
        gm.show("march");
      else if (p == "march" && std::fabs(fx - 0.5068) < 0.01)
        gm.show("queue_map");
    };
    g.add_target(record("燃霜", "frost", "f9", "_frost", TargetRecord{{"count", 2}, {"queue_row", 2}}));
    g.press_and_finish("f9");
    std::vector<std::string> seen;
    {
      std::lock_guard<std::mutex> lock(g.m);
      for (const auto& l : g.lines)
        for (const auto& want : c.lines)
          if (l.rfind(want, 0) == 0) seen.push_back(l);
    }
    std::string all;
    for (const auto& l : seen) all += l + "\n";
    ASSERT_EQ(seen.size(), c.lines.size()) << all;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].rfind(c.lines[i], 0), 0u) << seen[i];
      if (c.lines[i].back() != '(') continue;
      const std::string rest = seen[i].substr(c.lines[i].size());
      EXPECT_TRUE(rest.size() > 3 && rest.substr(rest.size() - 3) == "ms)" &&
                  std::all_of(rest.begin(), rest.end() - 3, [](char ch) { return ch >= '0' && ch <= '9'; }))
          << seen[i];
    }
    EXPECT_EQ(g.taps_near(rime_rush::frost_queue_pos(2)), 1);
  }
}

// The follow-mouse tap point: the pointer inside the game picture as ratios,
// none on its far edges, outside it or under another program's window.
TEST(AccelTools, FollowMousePointerIsTheCursorOverTheUncoveredGame) {
  AccelGame g;
  g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"follow_mouse", true}}));
  frontdesk::tools::AccelLinks links = frontdesk::tools::accel_desktop_links(*g.t);
  auto pointer = links.pointer_frac();
  struct Case {
    int x, y;
    std::optional<common::FracPoint> want;
  } cases[] = {
      {1000, 100, common::FracPoint{0.0, 0.0}},
      {1135, 340, common::FracPoint{0.5, 0.5}},
      {1270, 340, std::nullopt},  // right edge: left + width
      {1135, 580, std::nullopt},  // bottom edge
      {999, 340, std::nullopt},
  };
  for (const Case& c : cases) {
    g.desk->set_cursor_pos(c.x, c.y);
    auto got = pointer();
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.x << "," << c.y;
    if (got) {
      EXPECT_DOUBLE_EQ(got->x, c.want->x);
      EXPECT_DOUBLE_EQ(got->y, c.want->y);
    }
  }
  // Another program's window over the game under the pointer.
  auto other = g.desk->add_window("记事本", {1100, 300, 120, 100});
  g.desk->set_foreground(other);
  g.desk->set_cursor_pos(1135, 340);
  EXPECT_FALSE(pointer());
  g.desk->set_cursor_pos(1135, 150);
  EXPECT_TRUE(pointer());
  g.desk->set_refuse_cursor_read(true);
  EXPECT_FALSE(pointer());
}

// Follow-mouse: every press goes down and up where the person's cursor is,
// which is never moved; the run opens the queue only (its test mode).
TEST(AccelTools, RoyalCityFollowingTheMousePressesWhereTheCursorIs) {
  AccelGame g;
  g.pages["march"] = testkit::march_page(270, 480);
  cv::Mat map = testkit::world_map(270, 480);
  testkit::draw_queue_rows(map, 1);
  g.pages["queue_map"] = map;
  g.show("march");
  int presses = 0;
  g.on_tap = [&presses](AccelGame& gm, double fx, double fy) {
    if (gm.shown() == "march" && std::fabs(fx - 0.3) < 0.01 && std::fabs(fy - 0.9) < 0.01 && ++presses == 2)
      gm.show("queue_map");
  };
  const int cx = 1000 + 81, cy = 100 + 432;  // (0.3, 0.9) of the game
  g.desk->set_cursor_pos(cx, cy);
  g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"count", 2}, {"follow_mouse", true}}));
  g.press_and_finish("f7");
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(g.logged("[王城] 已急停：共点击 2 次")) << fmt::format("{}", g.lines.size());
  EXPECT_TRUE(g.logged("[王城] 测试模式：已打开第 1 行加速页面（未点加速）"));
  EXPECT_FALSE(g.logged("[王城] 完成"));
  EXPECT_EQ(g.taps_near(rime_rush::TIER2_POS), 0);
  EXPECT_EQ(g.desk->cursor_pos().x, cx);
  EXPECT_EQ(g.desk->cursor_pos().y, cy);
  EXPECT_EQ(g.desk->count("SetCursorPos"), 0);
  EXPECT_FALSE(g.desk->left_button_down());
}

// The page changes while the march button is held: the press slides to the
// cancel point and comes up there, so the page behind takes no tap; the
// cursor goes back where it was.
TEST(AccelTools, RoyalCityPressWithdrawnWhenThePageChangesUnderIt) {
  AccelGame g;
  g.pages["march"] = testkit::march_page(270, 480);
  cv::Mat map = testkit::world_map(270, 480);
  testkit::draw_queue_rows(map, 1);
  g.pages["queue_map"] = map;
  g.show("march");
  g.on_press = [](AccelGame& gm) { gm.show("queue_map"); };
  g.desk->set_cursor_pos(300, 200);
  g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"count", 2}, {"follow_mouse", false}}));
  g.press_and_finish("f7");
  // Down on the march button, up at (0.5, 0.72) of the game.
  ASSERT_GE(g.mouse.size(), 2u);
  EXPECT_EQ(g.mouse[0], "down 1205 556");
  EXPECT_EQ(g.mouse[1], "up 1135 446");
  EXPECT_EQ(g.taps_near(sortie_rush::MARCH_BTN_POS), 0);
  EXPECT_EQ(g.desk->cursor_pos().x, 300);
  EXPECT_EQ(g.desk->cursor_pos().y, 200);
  EXPECT_FALSE(g.desk->left_button_down());
  std::ifstream trace(g.dir / "diagnostics/castle_stop_trace.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(trace, line));
  EXPECT_NE(line.find("\"event\": \"aborted\""), std::string::npos) << line;
  EXPECT_NE(line.find("mid_hold_aborted:"), std::string::npos) << line;
}

namespace {

// One tap at a time: a tap the run asks for while the royal-city press holds
// the button waits until the press is up, so it can never land inside it
// (where the game would read one long drag).
TEST(AccelTools, ATapWaitsForAHeldPressToComeUp) {
  AccelGame g;
  g.pages["march"] = testkit::march_page(270, 480);
  g.show("march");
  frontdesk::tools::HotkeyTargets::RunHandle run;
  g.t->register_tool("probe", [&run](const frontdesk::tools::HotkeyTargets::RunHandle& r) { run = r; });
  g.add_target(record("探针", "probe", "f3", "_probe", TargetRecord::object()));
  g.t->_activate_target(g.t->targets[0]);
  ASSERT_TRUE(run);
  frontdesk::tools::AccelRuns::Io io = g.runs->_make_accel_io("[测试]", run);
  ASSERT_FALSE(io.lease) << "the test needs the foreground press";
  // The other tap is the one at (0.3, 0.3); the press is on the march button.
  g.on_tap = [](AccelGame& gm, double, double fy) {
    if (fy < 0.5) gm.add(gm.mouse, "tap");
  };
  std::thread other;
  std::atomic<bool> tapped{false};
  g.on_press = [&](AccelGame&) {
    other = std::thread([&] {
      io.run.click_frac(0.3, 0.3);
      tapped = true;
    });
    // Time for a tap that does not wait to land inside the press.
    for (int i = 0; i < 300 && !tapped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  EXPECT_EQ(g.runs->_castle_guarded_click(io, run, sortie_rush::MARCH_BTN_POS, [] { return false; }), "clicked");
  other.join();
  std::vector<std::string> order;
  {
    std::lock_guard<std::mutex> lock(g.m);
    for (const auto& e : g.mouse) order.push_back(e.substr(0, e.find(' ')));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"down", "up", "tap"}));
  if (io.close) io.close();
  g.t->_stop_active();
}

// A run of one tool whose tap is already down when the user starts another
// tool finishes that tap before the new tool's tap goes down: the two never
// share the one mouse button.
TEST(AccelTools, AnotherToolsTapWaitsForTheTapThatIsDown) {
  AccelGame g(true);
  g.pages["march"] = testkit::march_page(270, 480);
  g.show("march");
  std::vector<frontdesk::tools::HotkeyTargets::RunHandle> runs;
  for (const char* kind : {"probe_a", "probe_b"})
    g.t->register_tool(kind, [&runs](const frontdesk::tools::HotkeyTargets::RunHandle& r) { runs.push_back(r); });
  g.add_target(record("探针甲", "probe_a", "f3", "_probe", TargetRecord::object()));
  g.add_target(record("探针乙", "probe_b", "f4", "_probe", TargetRecord::object()));
  g.t->_activate_target(g.t->targets[0]);
  ASSERT_EQ(runs.size(), 1u);
  frontdesk::tools::AccelRuns::Io first = g.runs->_make_accel_io("[甲]", runs[0]);
  frontdesk::tools::AccelRuns::Io second;
  std::thread other;
  std::atomic<bool> switched{false}, tapped{false};
  g.on_press = [&](AccelGame& gm) {
    if (switched.exchange(true)) return;
    gm.t->_activate_target(gm.t->targets[1]);
    second = gm.runs->_make_accel_io("[乙]", runs.at(1));
    other = std::thread([&] {
      second.run.click_frac(0.3, 0.3);
      tapped = true;
    });
    // Time for a tap that does not wait to go down inside this one.
    for (int i = 0; i < 300 && !tapped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  EXPECT_TRUE(first.run.click_frac(0.8, 0.8));
  other.join();
  std::vector<std::string> order;
  for (const auto& e : g.read(g.mouse)) order.push_back(e.substr(0, e.find(' ')));
  EXPECT_EQ(order, (std::vector<std::string>{"down", "up", "down", "up"}));
  for (auto* io : {&first, &second})
    if (io->close) io->close();
}

// A game picture with no width or no height has no pixel to tap: the formula
// would put the press on the column or row just outside it. One pixel is a
// picture, and its tap lands on it.
TEST(AccelTools, APictureWithNoWidthOrHeightIsNotTapped) {
  struct Case {
    int width, height;
    std::vector<std::string> mouse;
  };
  const std::vector<Case> cases = {
      {0, 480, {}},
      {270, 0, {}},
      {1, 1, {"down 1000 100", "up 1000 100"}},
  };
  for (const auto& c : cases) {
    AccelGame g(true);
    g.game = {1000, 100, c.width, c.height};
    frontdesk::tools::HotkeyTargets::RunHandle run;
    g.t->register_tool("probe", [&run](const frontdesk::tools::HotkeyTargets::RunHandle& r) { run = r; });
    g.add_target(record("探针", "probe", "f3", "_probe", TargetRecord::object()));
    g.t->_activate_target(g.t->targets[0]);
    ASSERT_TRUE(run);
    frontdesk::tools::AccelRuns::Io io = g.runs->_make_accel_io("[测试]", run, "[测试] 窗口已移位");
    ASSERT_FALSE(io.lease);
    const bool tapped = io.run.click_frac(1.0, 1.0);
    EXPECT_EQ(tapped, !c.mouse.empty()) << c.width << "x" << c.height;
    EXPECT_EQ(g.read(g.mouse), c.mouse) << c.width << "x" << c.height;
    EXPECT_EQ(g.logged("[测试] 窗口已移位"), c.mouse.empty()) << "a refused tap says so once";
    if (io.close) io.close();
    g.t->_stop_active();
  }
}

}  // namespace

// The button was seen in one place and the window has moved since: the
// run's first tap would land beside the button, so it is refused and said.
TEST(AccelTools, AWindowMovedSinceTheHitRefusesTheFirstTap) {
  struct Case {
    const char* kind;
    const char* settings;
    const char* line;
  } cases[] = {
      {"fortress", "_fortress", "[堡垒] 窗口已移位、缩放或切离前台，停止点击。"},
      {"frost", "_frost", "[燃霜] 窗口已移位、缩放或切离前台，停止点击。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    AccelGame g;
    testkit::write_button_template(g.dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
    testkit::write_button_template(g.dir / "assets/frost_occupation.png", 150, 56, testkit::BUTTON_ORANGE);
    g.pages["popup"] = with_button(testkit::world_map(270, 480), {158, 520, 130, 46}, 446, 793, testkit::BUTTON_ORANGE);
    g.pages["occupy"] =
        with_button(testkit::world_map(270, 480), {220, 500, 150, 56}, 592, 1067, testkit::BUTTON_ORANGE);
    g.show(std::string(c.kind) == "frost" ? "occupy" : "popup");
    // The window is dragged away as the hit is said, before the run's first tap.
    g.on_log = [](AccelGame& gm, const std::string& l) {
      if (l.find("命中") != std::string::npos) gm.moved += 5;
    };
    g.add_target(record("工具", c.kind, "f8", c.settings, TargetRecord::object()));
    g.press_and_finish("f8");
    EXPECT_TRUE(g.logged("命中")) << testing::PrintToString(g.lines);
    EXPECT_TRUE(g.taps.empty());
    EXPECT_EQ(std::count(g.lines.begin(), g.lines.end(), c.line), 1) << testing::PrintToString(g.lines);
  }
}

namespace {

// A run started by hand, for its io alone.
frontdesk::tools::HotkeyTargets::RunHandle probe_run(AccelGame& g) {
  frontdesk::tools::HotkeyTargets::RunHandle run;
  g.t->register_tool("probe", [&run](const frontdesk::tools::HotkeyTargets::RunHandle& r) { run = r; });
  g.add_target(record("探针", "probe", "f3", "_probe", TargetRecord::object()));
  g.t->_activate_target(g.t->targets[0]);
  return run;
}

}  // namespace

// On screen frames the fortress and royal-city runs follow the window from
// frame to frame; a frost-burn run stays in the rectangle its button was seen
// in: once the window has moved it takes no frame and makes no tap.
TEST(AccelTools, TheRunIoFollowsTheFramesOrStaysWhereTheHitWas) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "stays" : "follows");
    AccelGame g;
    g.show("map");
    auto run = probe_run(g);
    ASSERT_TRUE(run);
    frontdesk::tools::AccelIoStyle style;
    style.fixed_rect = fixed;
    auto io = g.runs->_make_accel_io("[测试]", run, "[测试] 窗口已移位", g.game, style);
    ASSERT_FALSE(io.lease);
    EXPECT_TRUE(io.run.click_frac(0.5, 0.5));
    g.moved = 4;
    EXPECT_FALSE(io.run.click_frac(0.5, 0.5));
    EXPECT_EQ(io.run.grab().has_value(), !fixed);
    EXPECT_EQ(io.run.click_frac(0.5, 0.5), !fixed);
    g.moved = 0;
    EXPECT_TRUE(io.run.grab().has_value());
    EXPECT_TRUE(io.run.click_frac(0.5, 0.5));
    EXPECT_EQ(std::count(g.lines.begin(), g.lines.end(), "[测试] 窗口已移位"), 1);
    io.close();
  }
}

// Without the fast capture every screen frame of the tools comes from the
// slower grab, whose picture is red, green, blue: the run sees it in the
// game's own colours and the teleport finds its buttons as it does on the
// fast capture.
TEST(AccelTools, WithoutTheFastCaptureTheToolsSeeTheSlowerGrabInTheGamesColours) {
  {
    AccelGame g;
    g.capture->open_fails = true;
    g.capture->box_grabs = true;
    g.pages["blue"] = cv::Mat(480, 270, CV_8UC3, cv::Scalar(200, 40, 10));
    g.show("blue");
    auto run = probe_run(g);
    ASSERT_TRUE(run);
    auto io = g.runs->_make_accel_io("[测试]", run);
    ASSERT_FALSE(io.lease);
    const sortie_rush::Frame f = io.run.grab();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->type(), CV_8UC3);
    EXPECT_EQ(f->at<cv::Vec3b>(10, 10), cv::Vec3b(200, 40, 10));
    io.close();
  }
  AccelGame g;
  g.capture->open_fails = true;
  g.capture->box_grabs = true;
  g.frame_time = true;  // a run that never finds its button times out
  teleport_game(g);
  g.press_and_finish("f10");
  EXPECT_EQ(g.shown(), "map") << testing::PrintToString(g.lines);
  EXPECT_TRUE(g.logged("[高迁] 已点击确定"));
  EXPECT_EQ(g.runs->total_triggers(), 1);
}

// Each tool's screen click: the pointer settles before the button goes down
// (the teleport's a little longer) and the button is held 55 ms; a tap
// refused while another window is in front is said once per run, or at every
// refusal for the teleport.
TEST(AccelTools, EachToolClicksTheScreenWithItsOwnSettleAndSaysRefusalsItsWay) {
  struct Case {
    const char* what;
    frontdesk::tools::AccelIoStyle style;
    double settle;
    int said;
    int measured_behind;  // game measurements of one tap refused behind another window
  };
  const Case cases[] = {
      {"fortress and royal city", frontdesk::tools::AccelIoStyle{}, 0.025, 1, 1},
      {"frost-burn", frontdesk::tools::frost_io_style(), 0.025, 1, 0},
      {"teleport", frontdesk::tools::teleport_io_style(), 0.03, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccelGame g(true);
    g.show("map");
    auto run = probe_run(g);
    ASSERT_TRUE(run);
    auto io = g.runs->_make_accel_io("[测试]", run, "[测试] 窗口已移位", g.game, c.style);
    ASSERT_FALSE(io.lease);
    ASSERT_TRUE(io.run.click_frac(0.5, 0.5));
    std::vector<std::pair<unsigned, double>> sent;
    {
      std::lock_guard<std::mutex> lock(g.m);
      sent = g.mouse_times;
    }
    namespace wt = os_bridge::wt;
    auto at = [&sent](unsigned flag) {
      for (const auto& [flags, t] : sent)
        if (flags & flag) return t;
      return -1.0;
    };
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().first & (wt::mouseeventf_leftdown | wt::mouseeventf_leftup), 0u) << "the pointer first";
    EXPECT_NEAR(at(wt::mouseeventf_leftdown) - sent.front().second, c.settle, 1e-9);
    EXPECT_NEAR(at(wt::mouseeventf_leftup) - at(wt::mouseeventf_leftdown), 0.055, 1e-9);
    EXPECT_EQ(g.taps.size(), 1u);
    const auto other = g.desk->add_window("记事本", {0, 0, 400, 300});
    g.desk->set_foreground(other);
    const int asks = g.rect_asks.load();
    EXPECT_FALSE(io.run.click_frac(0.5, 0.5));
    EXPECT_EQ(g.rect_asks.load() - asks, c.measured_behind);
    EXPECT_FALSE(io.run.click_frac(0.5, 0.5));
    EXPECT_EQ(std::count(g.lines.begin(), g.lines.end(), "[测试] 窗口已移位"), c.said)
        << testing::PrintToString(g.lines);
    EXPECT_EQ(g.taps.size(), 1u);
    io.close();
  }
}

// A point that is no number taps the game's edge, never an undefined pixel;
// a key for the game waits, silently, for the emulator to be in front.
TEST(AccelTools, TheRunIoClampsItsPointAndKeepsKeysInTheGame) {
  AccelGame g;
  g.show("map");
  auto run = probe_run(g);
  ASSERT_TRUE(run);
  auto io = g.runs->_make_accel_io("[测试]", run);
  ASSERT_FALSE(io.lease);
  EXPECT_TRUE(io.run.click_frac(std::nan(""), 1.7));
  ASSERT_EQ(g.taps.size(), 1u);
  EXPECT_NEAR(g.taps[0].x, 0.0, 0.01);
  EXPECT_NEAR(g.taps[0].y, 1.0, 0.01);
  const auto other = g.desk->add_window("记事本", {0, 0, 400, 300});
  g.desk->set_foreground(other);
  const std::size_t said = g.lines.size();
  io.run.key("esc");
  EXPECT_TRUE(g.keys.empty());
  EXPECT_EQ(g.lines.size(), said) << "a key held back says nothing: " << testing::PrintToString(g.lines);
  g.desk->set_foreground(g.emu);
  io.run.key("esc");
  EXPECT_EQ(g.keys, std::vector<std::string>{"esc"});
  io.close();
}

// The advanced button went and no confirm dialog came: the relocation is
// counted and the log says the dialog never showed.
TEST(AccelTools, TeleportWithoutAConfirmDialogSaysSo) {
  AccelGame g;
  testkit::write_button_template(g.dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE, 2);
  testkit::write_button_template(g.dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
  testkit::write_button_template(g.dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
  g.pages["move"] = with_button(testkit::world_map(270, 480), {150, 600, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 2);
  g.pages["advanced"] =
      with_button(testkit::world_map(270, 480), {150, 300, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 3);
  g.show("move");
  g.on_tap = [](AccelGame& gm, double, double fy) {
    if (gm.shown() == "move" && fy > 0.7)
      gm.show("advanced");
    else if (gm.shown() == "advanced" && fy > 0.38 && fy < 0.46)
      gm.show("map");
  };
  g.frame_time = true;
  g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord::object()));
  g.press_and_finish("f10");
  EXPECT_TRUE(g.logged("[高迁] 已点击高级迁城，未弹出二次确认框 (")) << testing::PrintToString(g.lines);
  EXPECT_EQ(g.runs->total_triggers(), 1);
}

// Each way a teleport run ends on its own is said once: the three time-outs
// by their stage, a setting out of range by the validator's text (and no
// loop); the status comes back to "就绪" and the timer is given back.
TEST(AccelTools, TeleportSaysEachWayItEnds) {
  struct Case {
    const char* what;
    double timeout;
    std::string start;  // the page shown at the key press
    std::function<void(AccelGame&, double fy)> on_tap;
    std::string line;
    bool taps;
  };
  const std::vector<Case> cases = {
      {"no relocation button", 0.5, "map", nullptr, "[高迁] 超时未识别到「迁城」按钮", false},
      {"no advanced button", 0.5, "move",
       [](AccelGame& gm, double fy) {
         if (gm.shown() == "move" && fy > 0.7) gm.show("map");
       },
       "[高迁] 超时未识别到「高级迁城 / 领地迁城」按钮", true},
      {"no confirm dialog", 0.5, "move",
       [](AccelGame& gm, double fy) {
         if (gm.shown() == "move" && fy > 0.7) gm.show("advanced");
       },
       "[高迁] 超时未检测到确认弹窗", true},
      {"a time-out out of range", 20.0, "move", nullptr, "[高迁] 已停止：识别超时须在 0.5～15 秒内", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccelGame g;
    testkit::write_button_template(g.dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE, 2);
    testkit::write_button_template(g.dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
    testkit::write_button_template(g.dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
    g.pages["move"] = with_button(testkit::world_map(270, 480), {150, 600, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 2);
    g.pages["advanced"] =
        with_button(testkit::world_map(270, 480), {150, 300, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 3);
    g.show(c.start);
    if (c.on_tap) g.on_tap = [f = c.on_tap](AccelGame& gm, double, double fy) { f(gm, fy); };
    g.frame_time = true;
    g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord{{"timeout", c.timeout}}));
    g.press_and_finish("f10");
    const auto lines = g.read(g.lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1) << testing::PrintToString(lines);
    EXPECT_EQ(g.runs->total_triggers(), 0);
    EXPECT_EQ(!g.taps.empty(), c.taps);
    EXPECT_EQ(g.read(g.statuses).back(), "就绪");
    EXPECT_EQ(g.timer_calls, (std::vector<unsigned>{1, 1001}));
    EXPECT_FALSE(g.t->active_target());
  }
}

// A fault that is no stopping reason of a run is the program's: no
// "已停止" line, the run's state still cleared, the record in the error log.
TEST(AccelTools, ATeleportRunsFaultGoesToTheErrorLogAfterTheCleanUp) {
  AccelGame g;
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(g.dir / "error.log"));
  struct Restore {
    ~Restore() { frontdesk::install_error_log(nullptr); }
  } restore;
  testkit::write_button_template(g.dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE, 2);
  testkit::write_button_template(g.dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
  testkit::write_button_template(g.dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
  g.pages["move"] = with_button(testkit::world_map(270, 480), {150, 600, 120, 44}, 435, 773, testkit::BUTTON_BLUE, 2);
  g.show("move");
  g.on_tap = [](AccelGame&, double, double) { throw std::logic_error("点击处理出错"); };
  g.frame_time = true;
  g.add_target(record("高迁", "teleport", "f10", "_teleport", TargetRecord::object()));
  g.press_and_finish("f10");
  for (const std::string& l : g.read(g.lines)) EXPECT_EQ(l.find("已停止"), std::string::npos) << l;
  EXPECT_EQ(g.read(g.statuses).back(), "就绪");
  EXPECT_EQ(g.timer_calls, (std::vector<unsigned>{1, 1001}));
  const std::string errors = testkit::read_file(g.dir / "error.log");
  EXPECT_NE(errors.find("点击处理出错"), std::string::npos) << errors;
  EXPECT_NE(errors.find("高迁"), std::string::npos) << errors;
}

// The royal-city trace is rotated once it has reached 2 MiB, keeping one
// backup; each line has a blank after its commas and colons.
TEST(AccelTools, TheRoyalCityTraceRotatesAtTwoMebibytesWithOneBackup) {
  for (std::uintmax_t size : {std::uintmax_t{2097151}, std::uintmax_t{2097152}}) {
    SCOPED_TRACE(size);
    AccelGame g;
    g.pages["march"] = testkit::march_page(270, 480);
    cv::Mat map = testkit::world_map(270, 480);
    testkit::draw_queue_rows(map, 1);
    g.pages["queue_map"] = map;
    g.show("march");
    g.on_tap = [](AccelGame& gm, double fx, double) {
      if (gm.shown() == "march" && std::fabs(fx - 0.76) < 0.01) gm.show("queue_map");
    };
    const auto folder = g.dir / "diagnostics";
    std::filesystem::create_directories(folder);
    const auto trace = folder / "castle_stop_trace.jsonl";
    {
      std::ofstream(trace, std::ios::binary) << std::string(size, 'x');
      std::ofstream(folder / "castle_stop_trace.jsonl.1", std::ios::binary) << "old";
    }
    g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"count", 1}, {"follow_mouse", false}}));
    g.press_and_finish("f7");
    const bool rotated = size >= 2097152;
    EXPECT_EQ(std::filesystem::file_size(folder / "castle_stop_trace.jsonl.1"), rotated ? size : 3u);
    EXPECT_FALSE(std::filesystem::exists(folder / "castle_stop_trace.jsonl.2"));
    std::ifstream in(trace, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!rotated) text = text.substr(size);
    EXPECT_EQ(text.rfind("{\"ts\": \"", 0), 0u) << text;
    EXPECT_NE(text.find("\", \"ok\": true, \"click_mode\": \"fg_guarded\", \"follow_mouse\": false, "
                        "\"open_panel_only\": false, \"events\": [{\"t_ms\": "),
              std::string::npos)
        << text;
  }
}

// A run's status reset reaches the UI after another tool has started: the
// status keeps that tool's text; with no tool running it says "就绪".
TEST(AccelTools, AStatusResetArrivingAfterAnotherToolStartedLeavesItsText) {
  AccelGame g;
  frontdesk::tools::HotkeyTargets::RunHandle first, second;
  g.t->register_tool("probe", [&](const frontdesk::tools::HotkeyTargets::RunHandle& r) {
    (first ? second : first) = r;
    g.t->show_status("▶ 运行中 · " + frontdesk::tools::field_text(r->target, "name"), "TXT_WARN", true);
  });
  g.add_target(record("甲", "probe", "f3", "_probe", TargetRecord::object()));
  g.add_target(record("乙", "probe", "f4", "_probe", TargetRecord::object()));
  g.hold_posts = true;
  auto take_posted = [&g] {
    std::vector<std::function<void()>> jobs;
    std::lock_guard<std::mutex> lock(g.m);
    jobs.swap(g.posted);
    return jobs;
  };
  auto run_posted = [&take_posted] {
    for (auto& job : take_posted()) job();
  };
  g.t->_activate_target(g.t->targets[0]);
  ASSERT_TRUE(first);
  run_posted();
  g.t->finish_run(first, "");
  auto reset = take_posted();
  // The second tool shows its status before the first one's reset arrives.
  g.t->_activate_target(g.t->targets[1]);
  ASSERT_TRUE(second);
  run_posted();
  g.statuses.clear();
  for (auto& job : reset) job();
  EXPECT_TRUE(g.statuses.empty()) << testing::PrintToString(g.statuses);
  g.t->finish_run(second, "");
  run_posted();
  EXPECT_EQ(g.statuses.back(), "就绪");
}

// A run cut short by an error writes no trace line, even with events: they
// are not the whole run.
TEST(AccelTools, ARoyalCityRunEndedByAnErrorLeavesNoTraceLine) {
  AccelGame g;
  g.pages["march"] = testkit::march_page(270, 480);
  cv::Mat map = testkit::world_map(270, 480);
  testkit::draw_queue_rows(map, 1);
  g.pages["queue_map"] = map;
  g.show("march");
  g.on_tap = [](AccelGame& gm, double fx, double) {
    if (gm.shown() == "march" && std::fabs(fx - 0.76) < 0.01) gm.show("queue_map");
  };
  g.failing_line = "[王城] 完成";
  g.add_target(record("王城", "castle", "f7", "_castle", TargetRecord{{"count", 1}, {"follow_mouse", false}}));
  g.press_and_finish("f7");
  EXPECT_TRUE(g.logged("[王城] 已停止：日志写入失败")) << testing::PrintToString(g.lines);
  EXPECT_FALSE(std::filesystem::exists(g.dir / "diagnostics/castle_stop_trace.jsonl"));
}
