#include "titan_runner/cursor_channel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "autopilot/session.h"
#include "fixtures.h"
#include "os_bridge/sim_desktop.h"
#include "titan_runner/cursor_link.h"
#include "titan_runner/window_queries.h"

namespace titan_runner {
namespace {

using os_bridge::ForegroundPolicy;

class CursorActivation : public ::testing::Test {
 protected:
  titan_test::Desk d;
  int clicks = 0;
  std::unique_ptr<CursorChannel> make(common::Hwnd h, RectFn rect_fn = {}) {
    return std::make_unique<CursorChannel>(
        h, d.log(),
        [this](int, int) {
          ++clicks;
          return true;
        },
        [](const std::string&) {}, std::move(rect_fn));
  }
};

TEST_F(CursorActivation, RectIsTheClientAreaUnlessAnotherFunctionIsGiven) {
  auto h = d.emulator({100, 100, 960, 540});
  d.desk->add_child(h, {100, 130, 960, 510});  // render child: the game picture
  EXPECT_EQ(make(h)->rect(), (common::Rect{100, 100, 960, 540}));
  EXPECT_EQ(make(h, &game_rect)->rect(), (common::Rect{100, 130, 960, 510}));
  EXPECT_FALSE(make(h, [](common::Hwnd) { return std::optional<common::Rect>(); })->rect());
  d.desk->clear_calls();
  auto ch = make(h);
  EXPECT_TRUE(d.desk->calls().empty());  // construction touches no window
  EXPECT_EQ(ch->hwnd(), h);
  EXPECT_EQ(ch->last_input(), 0.0);
  EXPECT_FALSE(ch->before_input());
}

TEST_F(CursorActivation, WindowAlreadyInFrontIsNotRaisedAgain) {
  auto h = d.emulator({100, 100, 960, 540});
  d.desk->set_foreground(h);
  d.desk->clear_calls();
  auto ch = make(h);
  EXPECT_TRUE(ch->key("esc"));
  EXPECT_EQ(d.desk->count("SetForegroundWindow"), 0);
  EXPECT_EQ(d.desk->count("BringWindowToTop"), 0);
  EXPECT_TRUE(d.lines.empty());
}

TEST_F(CursorActivation, CoveredWindowIsBroughtToTheFront) {
  auto h = d.emulator({100, 100, 960, 540});
  auto other = d.desk->add_window("记事本", {0, 0, 1200, 800});
  d.desk->set_foreground(other);
  d.desk->set_foreground_policy(ForegroundPolicy::require_attach);
  EXPECT_TRUE(make(h)->key("esc"));
  EXPECT_EQ(d.desk->foreground(), h);
  EXPECT_TRUE(d.desk->attachments().empty());  // detached again
}

TEST_F(CursorActivation, RefusedActivationWarnsOncePerRunOfRefusals) {
  auto h = d.emulator({100, 100, 960, 540});
  auto other = d.desk->add_window("记事本", {0, 0, 1200, 800});
  d.desk->set_foreground(other);
  d.desk->set_foreground_policy(ForegroundPolicy::refuse);
  auto ch = make(h);
  EXPECT_FALSE(ch->click({0.5, 0.5}));
  EXPECT_FALSE(ch->key("esc"));
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0], "无法把模拟器置前台，本次输入放弃：目标窗口=" + std::to_string(h) +
                            "，当前前台窗口=" + std::to_string(other) + "；请检查窗口遮挡及辅助功能权限");
  EXPECT_EQ(clicks, 0);

  d.desk->set_foreground_policy(ForegroundPolicy::allow);
  EXPECT_TRUE(ch->key("esc"));  // success re-arms the warning
  d.desk->set_foreground(other);
  d.desk->set_foreground_policy(ForegroundPolicy::refuse);
  EXPECT_FALSE(ch->key("esc"));
  EXPECT_EQ(d.lines.size(), 2u);
}

TEST_F(CursorActivation, ClosedWindowIsGivenUpSilently) {
  auto h = d.emulator({100, 100, 960, 540});
  auto ch = make(h);
  d.desk->destroy_window(h);
  EXPECT_FALSE(ch->click({0.5, 0.5}));
  EXPECT_FALSE(ch->grab_foreground());
  EXPECT_TRUE(d.lines.empty());
  EXPECT_EQ(clicks, 0);
}

TEST_F(CursorActivation, ErrorInsideActivationIsLoggedEveryTime) {
  auto h = d.emulator({100, 100, 960, 540});
  d.desk->set_foreground(d.desk->add_window("记事本", {0, 0, 1200, 800}));
  d.desk->set_foreground_policy(ForegroundPolicy::refuse);
  auto ch = make(h);
  for (int i = 0; i < 2; ++i) {
    d.clock->fail_on_sleep(1);  // the activation's first confirmation pause
    EXPECT_FALSE(ch->key("esc"));
  }
  ASSERT_EQ(d.lines.size(), 2u);
  EXPECT_EQ(d.lines[1], "模拟器激活异常：目标窗口=" + std::to_string(h) + "，clock broke");
}

TEST_F(CursorActivation, ActivateBorrowsTheForegroundThreadInputOnlyForTheSwitch) {
  auto h = d.emulator({100, 100, 960, 540});
  auto other = d.desk->add_window("记事本", {0, 0, 1200, 800});
  d.desk->set_foreground(other);
  d.desk->set_foreground_policy(ForegroundPolicy::require_attach);
  d.desk->clear_calls();
  CursorChannel::_activate(h);
  EXPECT_EQ(d.desk->foreground(), h);
  EXPECT_EQ(d.desk->count("AttachThreadInput"), 2);
  EXPECT_TRUE(d.desk->attachments().empty());
}

TEST_F(CursorActivation, ActivateFromTheForegroundThreadAttachesNothing) {
  auto h = d.emulator({100, 100, 960, 540});
  auto mine = d.desk->add_window("自己", {0, 0, 300, 300});
  d.desk->set_window_thread(mine, d.desk->calling_thread_id());
  d.desk->set_foreground(mine);
  d.desk->set_foreground_policy(ForegroundPolicy::require_attach);
  d.desk->clear_calls();
  CursorChannel::_activate(h);
  EXPECT_EQ(d.desk->count("AttachThreadInput"), 0);
  EXPECT_EQ(d.desk->count("BringWindowToTop"), 1);
  EXPECT_EQ(d.desk->foreground(), h);
}

}  // namespace
}  // namespace titan_runner

namespace titan_runner {
namespace {

TEST(CursorLink, SessionWithoutAChannelDrivesTheCursorChannelOverTheGameArea) {
  titan_test::Desk d;
  auto h = d.emulator({100, 100, 960, 540});
  d.desk->add_child(h, {100, 130, 960, 510});
  install_cursor_channel();
  int clicks = 0;
  autopilot::SessionArgs args;
  args.hwnd = h;
  args.log = d.log();
  args.click_fn = [&](int, int) { return ++clicks > 0; };
  args.key_fn = [](const std::string&) {};
  autopilot::SessionCore s(args);
  autopilot::set_foreground_channel_factory(nullptr);
  auto* cursor = dynamic_cast<CursorChannel*>(&s.ch->inner());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->hwnd(), h);
  EXPECT_EQ(cursor->rect(), (common::Rect{100, 130, 960, 510}));
  EXPECT_TRUE(cursor->click({0.5, 0.5}));
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace titan_runner
