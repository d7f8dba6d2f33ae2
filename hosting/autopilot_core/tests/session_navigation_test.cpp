#include <gtest/gtest.h>

#include "session_rig.h"
#include "side_chores/autojoin_dialog.h"

namespace autopilot::test {
namespace {

const common::OcrLines EXIT_BOX = {{"退出游戏", 0.5, 0.45}, {"取消", 0.34, 0.62}, {"确定", 0.66, 0.62}};
const common::OcrLines SIDEBAR2 = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}, {"建筑队列", 0.3, 0.3}};

TEST(BackHome, FreshConfirmationNeedsNoCapture) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.start("home");
  auto& s = *rig.s;
  s._mark_home(home_rows());
  rig.clock->advance(2.9);
  EXPECT_TRUE(s.back_home());
  rig.clock->advance(0.1);
  EXPECT_TRUE(s.back_home());
  EXPECT_EQ(rig.ch().grabs(), 0);
  rig.clock->advance(0.1);
  EXPECT_TRUE(s.back_home());
  EXPECT_GT(rig.ch().grabs(), 0);
  // An input at the instant of the confirmation leaves it fresh.
  s._mark_home(home_rows());
  rig.ch().key("x");
  const int same_instant = rig.ch().grabs();
  EXPECT_TRUE(s.back_home());
  EXPECT_EQ(rig.ch().grabs(), same_instant);
  // An input after the confirmation makes it stale.
  s._mark_home(home_rows());
  rig.clock->advance(0.01);
  rig.ch().key("x");
  const int before = rig.ch().grabs();
  EXPECT_TRUE(s.back_home());
  EXPECT_GT(rig.ch().grabs(), before);
  EXPECT_FALSE(s._recovering);
}

TEST(BackHome, LayersAreRemovedOneByOne) {
  SessionRig rig;
  rig.script.screen("sidebar", SIDEBAR2);
  rig.script.screen("page", {{"某个页面", 0.5, 0.1}});
  rig.script.screen("exit", EXIT_BOX);
  rig.script.screen("home", home_rows());
  rig.script.on_key("page", "esc", "sidebar");
  rig.script.on_tap("sidebar", {0.63, 0.43, 0.65, 0.45}, "exit");
  rig.script.on_tap("exit", {0.32, 0.6, 0.36, 0.64}, "home");
  rig.script.start("page");
  EXPECT_TRUE(rig.s->back_home());
  EXPECT_EQ(rig.script.history(), (std::vector<std::string>{"page", "sidebar", "exit", "home"}));
  EXPECT_EQ(rig.s->options._home_lines, home_rows());
  EXPECT_TRUE(rig.logged("发现「退出游戏」确认框，点「取消」"));
}

TEST(BackHome, GiveUpPaths) {
  {
    SessionRig rig;
    rig.script.screen("stuck", {{"不会变的页面", 0.5, 0.5}});
    rig.script.start("stuck");
    EXPECT_FALSE(rig.s->back_home());
    EXPECT_EQ(rig.ch().keys().size(), 6u);
    EXPECT_TRUE(rig.logged("没能退回主界面: unknown，画面文字：不会变的页面"));
  }
  {
    SessionRig rig;
    rig.script.screen("maint", {{"服务器维护中", 0.5, 0.5}});
    rig.script.start("maint");
    EXPECT_FALSE(rig.s->back_home());
    EXPECT_TRUE(rig.ch().events().empty());
    EXPECT_TRUE(rig.logged("游戏维护中，本轮不发送输入"));
  }
  {
    SessionRig rig;
    rig.script.screen("kicked", {{"您的账号在其他设备登录", 0.5, 0.5}});
    rig.script.start("kicked");
    EXPECT_FALSE(rig.s->back_home());
    EXPECT_TRUE(rig.s->result.kicked_offline);
    EXPECT_TRUE(rig.logged("账号在其他设备登录被强制下线，暂不抢登，交由故障自动恢复按设定间隔重连"));
  }
  {
    SessionRig rig;
    rig.script.screen("page", {{"某个页面", 0.5, 0.5}});
    rig.script.start("page");
    rig.ch().set_fail_inputs(true);
    EXPECT_FALSE(rig.s->back_home());
    EXPECT_TRUE(rig.logged("返回主界面 ESC 未执行，请检查窗口激活和权限"));
  }
  {
    SessionRig rig;
    rig.script.screen("exit", EXIT_BOX);
    rig.script.screen("welcome", {{"欢迎回来", 0.5, 0.3}, {"离线收益", 0.5, 0.4}});
    rig.script.on_tap("exit", {0.3, 0.6, 0.4, 0.64}, "welcome");
    rig.script.start("exit");
    EXPECT_FALSE(rig.s->back_home());
    EXPECT_TRUE(rig.logged("取消退出后未确认主界面，停止重复 ESC"));
    EXPECT_TRUE(rig.ch().keys().empty());
    // Another screen after the cancel ends the checks at once.
    EXPECT_EQ(rig.script.reads_of("welcome"), 1);
  }
}

TEST(BackHome, ExitBoxThatStaysGetsTheFixedCancelTapAtTheThirdCheck) {
  SessionRig rig;
  // The read cancel button does nothing; only the fixed point closes the box.
  rig.script.screen("exit", {{"退出游戏", 0.5, 0.45}, {"取消", 0.25, 0.7}, {"确定", 0.66, 0.62}});
  rig.script.screen("home", home_rows());
  rig.script.on_tap("exit", {0.33, 0.61, 0.35, 0.63}, "home");
  rig.script.start("exit");
  auto urgent = rig.s->_urgent();
  EXPECT_TRUE(rig.s->back_home());
  const auto clicks = rig.ch().clicks();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], (FracPoint{0.25, 0.7}));
  EXPECT_EQ(clicks[1], BTN_CANCEL_FALLBACK);
  // The pass that found the box, then three checks.
  EXPECT_EQ(rig.script.reads_of("exit"), 4);
}

TEST(BackHome, AutoJoinDialogAlternatesCloseTapAndEsc) {
  const common::OcrLines dialog = {{"自动加入", 0.5, 0.1}, {"加入队列最大数量", 0.4, 0.3}};
  {
    SessionRig rig;
    rig.script.screen("autojoin", dialog);
    rig.script.start("autojoin");
    EXPECT_FALSE(rig.s->back_home());
    std::vector<testkit::InputEvent::Kind> kinds;
    for (const auto& e : rig.ch().events()) kinds.push_back(e.kind);
    using K = testkit::InputEvent::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Click, K::Key, K::Click, K::Key, K::Click, K::Key, K::Click}));
    for (const auto& c : rig.ch().clicks()) {
      EXPECT_NEAR(c.x, side_chores::AUTOJOIN_CLOSE_BTN.x, 0.004);
      EXPECT_NEAR(c.y, side_chores::AUTOJOIN_CLOSE_BTN.y, 0.004);
    }
  }
  {
    // A pass without the dialog starts the next one with the close tap again.
    SessionRig rig;
    rig.script.screen("autojoin", dialog);
    rig.script.screen("page", {{"某个页面", 0.5, 0.5}});
    rig.script.screen("again", dialog);
    rig.script.screen("home", home_rows());
    rig.script.on_any_tap("autojoin", "page");
    rig.script.on_key("page", "esc", "again");
    rig.script.on_key("again", "esc", "home");
    rig.script.start("autojoin");
    EXPECT_TRUE(rig.s->back_home());
    std::vector<testkit::InputEvent::Kind> kinds;
    for (const auto& e : rig.ch().events()) kinds.push_back(e.kind);
    using K = testkit::InputEvent::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Click, K::Key, K::Click, K::Key}));
  }
}

TEST(DismissPopups, OutcomesAndMessages) {
  {
    SessionRig rig;
    rig.script.screen("home", home_rows());
    rig.script.start("home");
    EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{true, "已在玩家主界面，无需按 ESC"}));
    EXPECT_TRUE(rig.ch().events().empty());
  }
  {
    SessionRig rig;
    rig.script.screen("exit", EXIT_BOX);
    rig.script.start("exit");
    EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{false, "取消退出后仍未确认主界面"}));
  }
  {
    SessionRig rig;
    rig.script.screen("kicked", {{"强制下线", 0.5, 0.5}});
    rig.script.start("kicked");
    EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{false, "账号在其他设备登录，已被强制下线"}));
    EXPECT_TRUE(rig.s->result.kicked_offline);
    EXPECT_TRUE(rig.ch().events().empty());
  }
  {
    // The enter-game words split over two lines: the closer finds no line to
    // tap, sends nothing, and the pass ends as any input that was not sent.
    SessionRig rig;
    rig.script.screen("login", {{"进入", 0.45, 0.8}, {"游戏", 0.55, 0.8}});
    rig.script.start("login");
    EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{false, "返回主界面输入未执行，请检查窗口激活和权限"}));
    EXPECT_TRUE(rig.ch().events().empty());
  }
  {
    SessionRig rig;
    rig.script.screen("page", {{"某个页面", 0.5, 0.5}});
    rig.script.start("page");
    rig.ch().set_fail_inputs(true);
    EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{false, "返回主界面输入未执行，请检查窗口激活和权限"}));
    rig.s->alive_fn = [&] { return rig.ch().events().empty(); };
    EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{false, "已停止"}));
  }
  {
    SessionRig rig;
    rig.script.screen("stuck", {{"不会变", 0.5, 0.5}});
    rig.script.start("stuck");
    EXPECT_EQ(rig.s->dismiss_popups(),
              (common::TaskResult{false, "清理弹窗 14 轮仍未确认主界面，最后识别=unknown，画面文字：不会变"}));
    EXPECT_EQ(rig.ch().keys().size(), 14u);
  }
  {
    SessionRig rig;
    rig.script.screen("arena", {{"退出", 0.35, 0.5}, {"继续", 0.65, 0.5}});
    rig.script.screen("home", home_rows());
    rig.script.on_tap("arena", {0.34, 0.48, 0.36, 0.51}, "home");
    rig.script.start("arena");
    EXPECT_TRUE(rig.s->dismiss_popups().ok);
    EXPECT_TRUE(rig.ch().keys().empty());
  }
}

// A reward popup over a stage page over the home screen: the back key closes
// each, and the home screen it ends on is said as reached, not as one that
// needed no back key. A home screen reached by a tap keeps its own words
// (below), as does one seen at once (above).
TEST(DismissPopups, AHomeScreenTheBackKeyReachedIsSaidAsReached) {
  SessionRig rig;
  rig.script.screen("popup", {{"扫荡奖励", 0.5, 0.35}, {"矿石 x30", 0.5, 0.5}, {"领取", 0.5, 0.68}});
  rig.script.screen("stage", {{"排行榜", 0.1, 0.13}, {"第3关", 0.2, 0.04}});
  rig.script.screen("home", home_rows());
  rig.script.on_key("popup", "esc", "stage");
  rig.script.on_key("stage", "esc", "home");
  rig.script.start("popup");
  EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{true, "已确认回到玩家主界面"}));
  EXPECT_EQ(rig.ch().keys().size(), 2u);
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(DismissPopups, SidebarAndAutoJoinDialogAreClosedByTheirTaps) {
  struct Case {
    common::OcrLines lines;
    FracPoint tap;
  };
  const Case cases[] = {
      {SIDEBAR2, SIDEBAR_CLOSE},
      {{{"自动加入", 0.5, 0.1}, {"加入类型", 0.4, 0.3}}, side_chores::AUTOJOIN_CLOSE_BTN},
      {{{"自动加入", 0.5, 0.1}, {"加入类型", 0.4, 0.3}, {"×", 0.9, 0.11}}, {0.9, 0.11}},
  };
  for (const auto& c : cases) {
    SessionRig rig;
    rig.script.screen("layer", c.lines);
    rig.script.screen("home", home_rows());
    rig.script.on_tap("layer", {c.tap.x - 0.005, c.tap.y - 0.005, c.tap.x + 0.005, c.tap.y + 0.005}, "home");
    rig.script.start("layer");
    auto urgent = rig.s->_urgent();
    EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{true, "已在玩家主界面，无需按 ESC"})) << c.lines[0].text;
    EXPECT_EQ(rig.ch().clicks(), std::vector<FracPoint>{c.tap});
    EXPECT_TRUE(rig.ch().keys().empty());
  }
}

TEST(WaitScreen, WelcomeBackIsClosedAndHomeEndsTheWait) {
  SessionRig rig;
  rig.script.screen("welcome", {{"欢迎回来", 0.5, 0.3}, {"离线收益", 0.5, 0.4}, {"确定", 0.5, 0.8}});
  rig.script.screen("home", home_rows());
  rig.script.on_tap("welcome", {0.45, 0.78, 0.55, 0.82}, "home");
  rig.script.start("welcome");
  EXPECT_FALSE(rig.s->wait_screen("profile", 4.0));
  EXPECT_TRUE(rig.s->welcome_dismissed_in_wait());
  EXPECT_TRUE(rig.logged("关闭「欢迎回来」弹窗后已回到主界面，将重新点击入口"));
  rig.script.start("welcome");
  EXPECT_TRUE(rig.s->wait_screen("welcome_back", 4.0));
  rig.script.start("home");
  const double t0 = common::monotonic();
  EXPECT_FALSE(rig.s->wait_screen(std::vector<std::string>{"growth", "daily", "chapter"}, 4.0));
  EXPECT_GE(common::monotonic() - t0, 3.9);
  EXPECT_TRUE(rig.logged("等待 chapter/daily/growth 超时，当前识别为「home」"));
  EXPECT_FALSE(rig.s->wait_screen("home", 0));
  EXPECT_TRUE(rig.logged("等待 home 超时，当前识别为「unknown」"));
}

TEST(WaitScreen, TextInRegionAndScanEntryErrors) {
  SessionRig rig;
  rig.script.screen("a", {{"联盟", 0.6, 0.12}});
  rig.script.screen("b", {{"联盟", 0.61, 0.05}, {"联", 0.1, 0.05}, {"盟", 0.12, 0.05}});
  rig.script.start("a");
  EXPECT_TRUE(rig.s->wait_screen_text("联盟", {0.0, 0.0, 0.6, 0.12}));
  rig.script.start("b");
  EXPECT_FALSE(rig.s->wait_screen_text("联盟", {0.0, 0.0, 0.6, 0.12}));
  rig.ch().set_fail_inputs(true);
  try {
    rig.s->_click_scan_entry({0.5, 0.5}, "领主档案入口");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "领主档案入口点击未执行：请检查模拟器前台激活、窗口可见性及权限级别");
  }
  auto r = rig.s->_open_entry_screen({0.5, 0.5}, "x", "resource", "retry", 4.0, false);
  EXPECT_FALSE(r.tapped);
  EXPECT_FALSE(r.lines);
}

TEST(WaitScreen, EntryScreenTapsAgainOnlyFromHome) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen("res", {{"资源产量", 0.5, 0.3}});
  rig.script.start("home");
  int taps = 0;
  rig.script.on_enter([&](const std::string&) {});
  rig.ch().set_on_input([&](const testkit::InputEvent&) {
    if (++taps == 2) rig.script.go("res");
  });
  auto r = rig.s->_open_entry_screen(BTN_RESOURCE, "资源总览入口", "resource", "再点一次", 4.0);
  EXPECT_TRUE(r.tapped);
  ASSERT_TRUE(r.lines);
  EXPECT_TRUE(rig.logged("再点一次"));
  EXPECT_EQ(taps, 2);
}

TEST(WaitScreen, EntryScreenIsNotTappedAgainAwayFromHome) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen("popup", {{"神秘商人", 0.5, 0.4}});
  rig.script.on_any_tap("home", "popup");
  rig.script.start("home");
  auto r = rig.s->_open_entry_screen(BTN_RESOURCE, "资源总览入口", "resource", "再点一次", 4.0);
  EXPECT_TRUE(r.tapped);
  EXPECT_FALSE(r.lines);
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
  EXPECT_FALSE(rig.logged("再点一次"));
}

TEST(WaitScreen, SecondEntryWaitIsOneSecondLonger) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.start("home");
  auto r = rig.s->_open_entry_screen(BTN_RESOURCE, "资源总览入口", "resource", "再点一次", 4.0);
  EXPECT_TRUE(r.tapped);
  EXPECT_FALSE(r.lines);
  const auto ev = rig.ch().events();
  ASSERT_EQ(ev.size(), 2u);
  // A pause of 0.45 s (less 20 %), then a wait of 5 s.
  EXPECT_GE(common::monotonic() - ev[1].time, 0.36 + 5.0 - 1e-6);
}

TEST(WaitScreen, AScanEntryTapAStopRefusedFailsAsAnyTapNotCarriedOut) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.start("home");
  rig.s->stop();
  const std::string why = "点击未执行：请检查模拟器前台激活、窗口可见性及权限级别";
  try {
    rig.s->_click_scan_entry({0.5, 0.5}, "领主档案入口");
    FAIL() << "a refused scan-entry tap gave no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "领主档案入口" + why);
  }
  try {
    rig.s->_open_entry_screen(BTN_RESOURCE, "资源总览入口", "resource", "再点一次", 4.0);
    FAIL() << "a refused entry tap gave no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "资源总览入口" + why);
  }
  auto r = rig.s->_open_entry_screen(BTN_RESOURCE, "资源总览入口", "resource", "再点一次", 4.0, false);
  EXPECT_FALSE(r.tapped);
  EXPECT_FALSE(r.lines);
  EXPECT_TRUE(rig.ch().events().empty());
  EXPECT_TRUE(rig.logs.empty());
}

}  // namespace
}  // namespace autopilot::test
