#include <gtest/gtest.h>

#include <stdexcept>

#include "common/clock.h"
#include "os_bridge/sim_desktop.h"
#include "runtime/hardware_input.h"

namespace {

// A clock whose wait during the button hold fails, as an interrupted sleep would.
class HoldFails : public common::SystemClock {
 public:
  void sleep(double seconds) override {
    if (seconds > 0.05) throw std::runtime_error("sleep interrupted");
  }
};

TEST(HardwareClick, ButtonIsReleasedWhenTheHoldThrows) {
  os_bridge::ScopedSimDesktop desk;
  auto previous = common::set_clock(std::make_shared<HoldFails>());
  EXPECT_THROW(frontdesk::click_hardware(200, 150), std::runtime_error);
  common::set_clock(previous);
  EXPECT_FALSE(desk->left_button_down());
  int downs = 0, ups = 0;
  for (const auto& in : desk->sent_inputs()) {
    downs += (in.ii.mi.dwFlags & os_bridge::wt::mouseeventf_leftdown) != 0;
    ups += (in.ii.mi.dwFlags & os_bridge::wt::mouseeventf_leftup) != 0;
  }
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
}

}  // namespace

#include <fmt/format.h>

#include "os_bridge/win32_binding.h"
#include "runtime/input_automation.h"
#include "tests/tools/tool_fixture.h"
#include "tools/macro_text.h"

namespace {

namespace wt = os_bridge::wt;

// Which records the system takes: the hardware click goes first (its
// pointer move is the first record), the input service's press after it.
struct Refusal {
  const char* what;
  std::function<bool(int n, const wt::INPUT&)> refuse;  // n counts the records offered
  bool clicked;
  std::vector<std::string> lines;
  double slept;
};

TEST(RobustClick, HardwareFirstThenTheInputServiceAndEveryFailureSaid) {
  const std::vector<Refusal> cases = {
      {"both go in", [](int, const wt::INPUT&) { return false; }, true, {}, 0.035 + 0.055 + 0.01},
      {"the hardware click refused",
       [](int n, const wt::INPUT&) { return n == 0; },
       true,
       {"[点击] 硬件点击被拒绝，回退普通点击 (1100, 300)"},
       0.02 + 0.055},
      {"the hardware click fails",
       [](int n, const wt::INPUT&) -> bool {
         if (n == 0) throw std::runtime_error("输入服务不可用");
         return false;
       },
       true,
       {"[点击] 硬件点击异常(输入服务不可用)，回退普通点击"},
       0.02 + 0.055},
      {"every record refused",
       [](int, const wt::INPUT&) { return true; },
       false,
       {"[点击] 硬件点击被拒绝，回退普通点击 (1100, 300)", "[执行错误] 点击 (1100, 300) 失败: 系统拒绝了鼠标输入"},
       0.0},
      {"the service's button refused",
       [](int n, const wt::INPUT& r) { return n == 0 || (r.ii.mi.dwFlags & wt::mouseeventf_leftdown) != 0; },
       false,
       {"[点击] 硬件点击被拒绝，回退普通点击 (1100, 300)", "[执行错误] 点击 (1100, 300) 失败: 系统拒绝了鼠标输入"},
       0.02},
  };
  for (const Refusal& c : cases) {
    fdtest::ToolFixture f;
    f.make_with([](frontdesk::tools::HotkeyHost& h) { h.robust_click = nullptr; });
    auto offered = std::make_shared<int>(0);
    f.desk->set_refuse_record([&c, offered](const wt::INPUT& r) { return c.refuse((*offered)++, r); });
    frontdesk::InputAutomation& service = frontdesk::input_automation();
    const double pause = service.PAUSE;
    const double t0 = f.clock->slept();
    EXPECT_EQ(f.t->_robust_click(1100, 300), c.clicked) << c.what;
    EXPECT_EQ(f.get(f.lines), c.lines) << c.what;
    EXPECT_EQ(service.PAUSE, pause) << c.what << ": the service's pause is put back";
    EXPECT_NEAR(f.clock->slept() - t0, c.slept, 1e-9) << c.what << ": the service adds no pause of its own";
    EXPECT_FALSE(f.desk->left_button_down()) << c.what;
    const auto sent = f.desk->input_counts();
    EXPECT_EQ(sent.downs, c.clicked ? 1 : 0) << c.what << ": one press per click";
    EXPECT_EQ(sent.ups, sent.downs) << c.what;
  }
}

// A macro's refused tap is said in the log, and the macro goes on.
TEST(RobustClick, AMacroTapThatWentNowhereIsSaidAndTheMacroGoesOn) {
  fdtest::ToolFixture f;
  f.make_with([](frontdesk::tools::HotkeyHost& h) { h.robust_click = nullptr; });
  f.t->set_selected_window_title("MuMu");
  f.desk->set_refuse_record([](const wt::INPUT& r) { return r.type == wt::input_mouse; });
  common::StopSignal stop;
  auto end = frontdesk::tools::run_macro("click, key q", 1100, 300, std::nullopt, f.t->tool_macro_io(), stop);
  EXPECT_EQ(end, frontdesk::tools::MacroEnd::finished);
  EXPECT_TRUE(f.logged("[执行错误] 点击 (1100, 300) 失败: 系统拒绝了鼠标输入"));
  EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"key q"}));
}

// An absolute macro click is the input service's: the pointer is moved there
// and stays, the service's own pause follows; a refused one ends the macro.
TEST(MacroText, AnAbsoluteClickGoesThroughTheInputService) {
  fdtest::ToolFixture f;
  f.t->set_selected_window_title("MuMu");
  f.desk->set_cursor_pos(5, 5);
  frontdesk::InputAutomation& service = frontdesk::input_automation();
  const double t0 = f.clock->slept();
  common::StopSignal stop;
  auto end = frontdesk::tools::run_macro("click 1100 300, key q", 0, 0, std::nullopt, f.t->tool_macro_io(), stop);
  EXPECT_EQ(end, frontdesk::tools::MacroEnd::finished);
  EXPECT_EQ(f.desk->cursor_pos().x, 1100);
  EXPECT_EQ(f.desk->cursor_pos().y, 300);
  EXPECT_FALSE(f.desk->cursor_clip().has_value()) << "the service does not hold the pointer";
  const auto sent = f.desk->input_counts();
  EXPECT_EQ(sent.downs, 1);
  EXPECT_EQ(sent.ups, 1);
  EXPECT_NEAR(f.clock->slept() - t0, service.PAUSE, 1e-9) << "only the service's pause after its click";
  EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"key q"}));

  f.desk->set_refuse_record([](const wt::INPUT& r) { return r.type == wt::input_mouse; });
  end = frontdesk::tools::run_macro("click 1100 300, key w", 0, 0, std::nullopt, f.t->tool_macro_io(), stop);
  EXPECT_EQ(end, frontdesk::tools::MacroEnd::failed);
  EXPECT_TRUE(f.logged("[执行错误] 宏指令 'click 1100 300, key w' 失败: 系统拒绝了鼠标输入"));
  EXPECT_EQ(f.get(f.did), (std::vector<std::string>{"key q"})) << "the commands after it do not run";
}

}  // namespace

namespace {

// The window rectangle is the first listed match's whole window, looked up
// anew at each call; a given title wins over the chosen window.
TEST(CurWindowRect, TheFirstMatchOfTheTitleOrTheChosenWindow) {
  fdtest::ToolFixture f;
  f.make_with([](frontdesk::tools::HotkeyHost& h) { h.window_rect = nullptr; });
  // The fixture's windows: "MuMu模拟器12" at (990, 160, 420, 360), "记事本".
  EXPECT_EQ(f.t->_cur_window_rect(), std::nullopt) << "no window chosen: no search";
  EXPECT_EQ(f.t->_cur_window_rect(""), std::nullopt);
  f.t->set_selected_window_title("记事本");
  EXPECT_EQ(f.t->_cur_window_rect(), (common::Rect{0, 0, 600, 400}));
  EXPECT_EQ(f.t->_cur_window_rect("mumu"), (common::Rect{990, 160, 420, 360})) << "the title wins, in any case";
  EXPECT_EQ(f.t->_cur_window_rect("雷电"), std::nullopt);
  // It moved: the next call says where it is now.
  ASSERT_TRUE(
      os_bridge::_w32()->user32->SetWindowPos(static_cast<os_bridge::wt::HWND>(f.other), 0, 50, 60, 640, 480, 0));
  EXPECT_EQ(f.t->_cur_window_rect(), (common::Rect{50, 60, 640, 480}));
  // Two matches: the one the system lists first (the newest window is in front).
  f.desk->add_window("MuMu模拟器12-1", {10, 20, 500, 300});
  EXPECT_EQ(f.t->_cur_window_rect("MuMu"), (common::Rect{10, 20, 500, 300}));
  // A first match without size is none, even when a later one has a size.
  f.desk->add_window("MuMu 空窗", {0, 0, 0, 300});
  EXPECT_EQ(f.t->_cur_window_rect("MuMu"), std::nullopt);
}

// The client area and the game picture are measured on the first listed
// match only, by a given title or the chosen window's, anew at each call.
TEST(CurGameRect, TheFirstMatchsClientAreaAndItsRenderChild) {
  fdtest::ToolFixture f;
  f.make_with([](frontdesk::tools::HotkeyHost& h) { h.game_rect = nullptr; });
  // The fixture's emulator window (990, 160, 420, 360) has the client area
  // (998, 191, 404, 321): area 129684, half 64842.
  const common::Rect client{998, 191, 404, 321};
  EXPECT_EQ(f.t->_cur_client_rect(), std::nullopt) << "no window chosen";
  EXPECT_EQ(f.t->_cur_game_rect(), std::nullopt) << "no window chosen";
  EXPECT_EQ(f.t->_cur_game_rect(""), std::nullopt);
  f.t->set_selected_window_title("MuMu模拟器12");
  EXPECT_EQ(f.t->_cur_client_rect(), client);
  EXPECT_EQ(f.t->_cur_game_rect(), client) << "no child: the client area";
  EXPECT_EQ(f.t->_cur_client_rect("mumu"), client) << "a fragment of the title, in any case";
  EXPECT_EQ(f.t->_cur_client_rect("记事本"), (common::Rect{8, 31, 584, 361})) << "the title wins";
  f.desk->add_child(f.emu, {998, 191, 202, 321});  // exactly half
  EXPECT_EQ(f.t->_cur_game_rect(), (common::Rect{998, 191, 202, 321}));
  f.desk->add_child(f.emu, {990, 180, 430, 340});  // larger, reaching outside the client
  EXPECT_EQ(f.t->_cur_game_rect(), (common::Rect{990, 180, 430, 340}));
  // A fault while the render child is looked for leaves the client area.
  f.desk->set_enum_raises(true);
  EXPECT_EQ(f.t->_cur_game_rect(), client);
  f.desk->set_enum_raises(false);
  // A newer match lies first in the list; once it is minimised it gives
  // nothing, though the older match still has a picture.
  auto newer = f.desk->add_window("MuMu模拟器12-1", {-900, 20, 500, 300});
  EXPECT_EQ(f.t->_cur_client_rect(), (common::Rect{-892, 51, 484, 261})) << "left of the primary monitor";
  EXPECT_EQ(f.t->_cur_game_rect(), (common::Rect{-892, 51, 484, 261}));
  f.desk->set_iconic(newer, true);
  EXPECT_EQ(f.t->_cur_client_rect(), std::nullopt);
  EXPECT_EQ(f.t->_cur_game_rect(), std::nullopt);
}

}  // namespace
