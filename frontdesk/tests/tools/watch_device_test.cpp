#include <gtest/gtest.h>

#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "emu_link/detail/test_seams.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "testing/sim_device.h"
#include "titan_runner/sim_screen.h"
#include "tool_fixture.h"
#include "tools/accel_channel.h"
#include "tools/accel_matchers.h"
#include "testing/wait.h"

namespace {

using frontdesk::tools::TargetRecord;

// The image monitor over the real background channel: the hotkey on the
// simulated desktop starts the watch, whose frames come from the simulated
// device over the fake adb, and whose taps land on it.
struct WatchDevice {
  testkit::ScopedFakeClock clock;
  testkit::TempDir dir;
  os_bridge::ScopedSimDesktop desk;
  std::shared_ptr<titan_runner::SimScreen> screen = std::make_shared<titan_runner::SimScreen>(*desk);
  titan_runner::ScopedDesktopCapture capture{screen};
  fdtest::FakeKeyboard keyboard;
  common::Hwnd hwnd = 0;
  std::unique_ptr<testkit::SimulatedDevice> device;
  std::mutex m;
  std::vector<std::string> lines, keys;
  std::unique_ptr<frontdesk::tools::HotkeyTargets> t;
  std::unique_ptr<frontdesk::tools::AccelChannel> channel;
  std::unique_ptr<frontdesk::tools::AccelMatchers> matchers;
  std::string button;
  std::atomic<int> opens{0};
  // The game area the channel scales its pictures to; set before a start.
  common::Rect game_area{0, 0, 540, 960};

  WatchDevice() {
    emu_link::detail::reset_module_state();
    hwnd = desk->add_window("MuMu模拟器12", {990, 60, 420, 360});
    desk->set_foreground(hwnd);
    device = std::make_unique<testkit::SimulatedDevice>(dir / "emu");
    auto inst = std::make_shared<emu_link::EmulatorInstance>(dir.path().string(), "", device->adb().string(),
                                                             std::nullopt, 0, "127.0.0.1:16384", "mumu");
    {
      std::lock_guard<std::mutex> guard(emu_link::detail::_lock);
      emu_link::detail::_instances[hwnd] = inst;
      emu_link::detail::_keptlive_ok.insert(hwnd);
    }
    frontdesk::tools::HotkeyHost h;
    h.log = [this](const std::string& l) { add(lines, l); };
    h.warn = [this](const std::string&, const std::string& text) { add(lines, text); };
    h.press_key = [this](const std::string& k) {
      add(keys, k);
      return true;
    };
    t = std::make_unique<frontdesk::tools::HotkeyTargets>(dir / "auto_targets.json", keyboard, std::move(h));
    frontdesk::tools::AccelChannelLinks cl;
    cl.selected_title = [this] { return t->selected_window_title(); };
    cl.hwnd_for_title = [this](const std::string&) { return std::optional<common::Hwnd>(hwnd); };
    cl.open = [this](common::Hwnd w, common::LogFn log) -> std::shared_ptr<common::InputChannel> {
      ++opens;
      return std::make_shared<emu_link::EmuLink>(
          w, std::move(log), [this](common::Hwnd) { return std::optional<common::Rect>(game_area); });
    };
    cl.log = [this](const std::string& l) { add(lines, l); };
    channel = std::make_unique<frontdesk::tools::AccelChannel>(std::move(cl));
    matchers = std::make_unique<frontdesk::tools::AccelMatchers>([this](const std::string& n) { return dir / n; });
    t->set_accel_shared(channel.get(), matchers.get());
    button = (dir / "button.png").string();
    cv::imwrite(button, fdtest::button_picture());
    // The game: a dark page, then the same page with the button at (200, 400).
    cv::Mat page(960, 540, CV_8UC3, cv::Scalar(30, 30, 30));
    cv::rectangle(page, {40, 80}, {300, 200}, cv::Scalar(90, 90, 90), -1);
    cv::Mat shown = page.clone();
    fdtest::button_picture().copyTo(shown(cv::Rect(200, 400, 60, 36)));
    device->screen({"page", {}, testkit::Color(0, 0, 0), [page](common::Frame& f) { page.copyTo(f); }});
    device->screen({"button", {}, testkit::Color(0, 0, 0), [shown](common::Frame& f) { shown.copyTo(f); }});
    device->start("page");
  }
  ~WatchDevice() {
    t->_stop_active();
    t->join_finished();
    channel->close();
    t.reset();
    device.reset();
    emu_link::detail::reset_module_state();
  }
  void add(std::vector<std::string>& v, const std::string& s) {
    std::lock_guard<std::mutex> g(m);
    v.push_back(s);
  }
  bool logged(const std::string& part) {
    std::lock_guard<std::mutex> g(m);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string log_text() {
    std::lock_guard<std::mutex> g(m);
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  bool wait_for(const std::function<bool()>& p) { return testkit::wait_until(p); }
  TargetRecord target(const std::string& kind) {
    TargetRecord r{{"name", "领取"},          {"type", "image"}, {"image_path", button},
                   {"macro", "click, key q"}, {"enabled", true}, {"hotkey", "f8"}};
    if (!kind.empty()) r["_macro_kind"] = kind;
    return r;
  }
  std::vector<common::FracPoint> taps() const {
    std::vector<common::FracPoint> out;
    for (const auto& c : device->commands()) {
      std::istringstream in(c);
      std::string prog, what, phase;
      double x = 0, y = 0;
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
};

TEST(WatchDevice, QuickClaimButtonOnTheDeviceIsTappedThroughItsChannel) {
  WatchDevice g;
  TargetRecord r = g.target("quick_claim");
  r["reference_size"] = {540, 960};
  g.t->targets = {r};
  g.t->set_selected_window_title("MuMu模拟器12");
  g.t->_bind_all_hotkeys();
  g.keyboard.press("f8");
  ASSERT_TRUE(g.wait_for([&] { return g.t->is_monitoring(); })) << g.log_text();
  EXPECT_TRUE(g.logged("开始监控: \"领取\" [自适应模板 · 整屏匹配]"));
  // Watching the page: no tap.
  ASSERT_TRUE(g.wait_for([&] { return g.logged("[堡垒] 后台识别已连接"); })) << g.log_text();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(g.taps().empty());
  g.device->start("button");
  ASSERT_TRUE(g.wait_for([&] { return !g.t->active_target(); })) << g.log_text();
  g.t->join_finished();
  std::vector<common::FracPoint> taps = g.taps();
  ASSERT_EQ(taps.size(), 1u) << g.log_text();
  // The button's middle: (200 + 30) / 540, (400 + 18) / 960.
  EXPECT_NEAR(taps[0].x, 230.0 / 540, 0.01);
  EXPECT_NEAR(taps[0].y, 418.0 / 960, 0.01);
  EXPECT_TRUE(g.logged("检测到 \"领取\" [后台识别 "));
  EXPECT_TRUE(g.logged("      -> 宏: 后台点击目标 (0.42"));
  EXPECT_EQ(g.keys, std::vector<std::string>{"q"});
  // No screen capture was opened for it.
  EXPECT_EQ(g.screen->fast_opens(), 0);
}

// Without a reference size the button was cut on the screen: the channel's
// own picture, at the size of the game area it knows, is matched, whatever
// the window's rectangle on the desktop is now (here no render child, a
// client area of another shape).
TEST(WatchDevice, QuickClaimWithoutAReferenceSizeMatchesAtTheGameAreasSize) {
  WatchDevice g;
  g.game_area = {1000, 80, 270, 480};
  cv::Mat half;
  cv::resize(fdtest::button_picture(), half, {30, 18}, 0, 0, cv::INTER_AREA);
  auto small = (g.dir / "half.png").string();
  cv::imwrite(small, half);
  TargetRecord r = g.target("quick_claim");
  r["image_path"] = small;
  r["reference_size"] = nullptr;
  g.t->targets = {r};
  g.t->set_selected_window_title("MuMu模拟器12");
  g.device->start("button");
  g.t->_activate_target(r);
  ASSERT_TRUE(g.wait_for([&] { return !g.t->active_target(); })) << g.log_text();
  g.t->join_finished();
  EXPECT_TRUE(g.logged("开始监控: \"领取\" [图片匹配]"));
  EXPECT_TRUE(g.logged("[堡垒] 后台识别已连接"));
  std::vector<common::FracPoint> taps = g.taps();
  ASSERT_EQ(taps.size(), 1u) << g.log_text();
  EXPECT_NEAR(taps[0].x, 230.0 / 540, 0.01);
  EXPECT_NEAR(taps[0].y, 418.0 / 960, 0.01);
}

TEST(WatchDevice, PlainTargetWatchesTheScreenEvenWithAChannelAtHand) {
  WatchDevice g;
  g.screen->set_window_picture(g.hwnd, fdtest::scene(false));
  g.t->targets = {g.target("")};
  g.t->set_selected_window_title("MuMu模拟器12");
  g.t->_bind_all_hotkeys();
  g.keyboard.press("f8");
  ASSERT_TRUE(g.wait_for([&] { return g.t->is_monitoring(); })) << g.log_text();
  EXPECT_TRUE(g.logged("开始监控: \"领取\" [图片匹配]"));
  g.device->start("button");
  g.screen->set_window_picture(g.hwnd, fdtest::scene(true));
  ASSERT_TRUE(g.wait_for([&] { return !g.t->active_target(); })) << g.log_text();
  g.t->join_finished();
  EXPECT_EQ(g.opens.load(), 0);
  EXPECT_TRUE(g.taps().empty());
  EXPECT_GE(g.screen->fast_opens(), 1);
  EXPECT_TRUE(g.logged("检测到 \"领取\" [图片匹配 "));
  int downs = 0;
  for (const auto& in : g.desk->sent_inputs())
    if (in.type == os_bridge::wt::input_mouse) downs += (in.ii.mi.dwFlags & os_bridge::wt::mouseeventf_leftdown) != 0;
  EXPECT_EQ(downs, 1);
}

}  // namespace
