#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <QWidget>

#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/sim_window_server.h"
#include "shell/mac_env_check.h"
#include "testing/modal_boxes.h"
#include "testing/wait.h"
#include "tests/look/manual_scheduler.h"
#include "tests/runtime/sandbox.h"

using namespace frontdesk::shell;

namespace {

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = s.find('\n', start);
    out.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

os_bridge::MacMuMuInstInfo inst(std::string name, bool running, int port) {
  os_bridge::MacMuMuInstInfo i;
  i.name = std::move(name);
  i.running = running;
  i.adb_port = port;
  return i;
}

TEST(MacEnvReport, NothingFound) {
  auto lines = lines_of(mac_env_report({}));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "• MuMu 模拟器 Mac 版：未找到 (/Applications/MuMuPlayer.app)");
  EXPECT_EQ(lines[1], "• 安卓设备实例：共 0 个，运行中 0 个");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(
      lines[2],
      "• 托管模式 / 挖矿 / 自动巨兽 / 打熊 / 高迁 / 宠物洗炼(后台模式)：走本地 ADB 后台通道，无需下面三项系统权限，"
      "也不占用鼠标键盘。");
  EXPECT_EQ(lines[4], "可选系统权限（仅在模拟器窗口内直接按全局快捷键，或关闭后台模式时才需要）：");
  EXPECT_EQ(lines[5],
            "  - 全局热键监听 (CGEventTap)：未激活（需授予输入监控或辅助功能权限；当前仅 Vexo助手 窗口内按键可用）");
  EXPECT_EQ(lines[6], "  - 输入监控 (Input Monitoring)：未授权（在模拟器窗口按快捷键必需）");
  EXPECT_EQ(lines[7], "  - 辅助功能 (Accessibility)：未授权");
  EXPECT_EQ(lines[8], "  - 屏幕录制 (Screen Recording)：未授权（MuMu 已支持无此权限触发快捷键与后台洗炼）");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10],
            "提示：这三项未授权不影响后台托管与后台洗炼。如需全局快捷键，覆盖升级或自动更新后若系统设置里开关虽已打开但"
            "此处仍显示"
            "未授权，请选中 Vexo助手 点左下角「-」删除旧记录，再点「+」重新添加并重启 Vexo助手。");
}

TEST(MacEnvReport, RunningInstancesWithTheirNamesAndPortsAsHeld) {
  MacEnvFacts f;
  f.app_path = "/Applications/MuMuPlayer.app";
  f.instances = {inst("A", true, 16384), inst("C", false, 1), inst("B", true, 5555), inst("", true, 0)};
  f.permissions = {{"accessibility", true}};
  f.tap_active = true;
  auto lines = lines_of(mac_env_report(f));
  EXPECT_EQ(lines[0], "• MuMu 模拟器 Mac 版：已安装 (/Applications/MuMuPlayer.app)");
  EXPECT_EQ(lines[1], "• 安卓设备实例：共 4 个，运行中 3 个（A:16384, B:5555, :0）");
  EXPECT_EQ(lines[5], "  - 全局热键监听 (CGEventTap)：已激活");
  EXPECT_EQ(lines[6], "  - 输入监控 (Input Monitoring)：未授权（在模拟器窗口按快捷键必需）");
  EXPECT_EQ(lines[7], "  - 辅助功能 (Accessibility)：已授权");
}

}  // namespace

// The settings page's self-check reads the keyboard object's own tap: with
// Input Monitoring granted after start-up, it asks the tap to start again and
// reports it once it runs.
TEST(MacEnvTap, TheKeyboardObjectsTapIsRetriedAndReportedActive) {
  os_bridge::detail::reset_mac_keyboard_singleton();
  {
    os_bridge::ScopedSimMac mac;
    auto& ev = mac->events();
    ev.set_listen_access(true);
    EventTapControl tap = keyboard_event_tap();
    ASSERT_TRUE(tap.active && tap.retry);
    EXPECT_FALSE(tap.active());
    gather_mac_env_facts(tap);
    EXPECT_EQ(ev.count("CGEventTapCreate"), 1);
    ASSERT_TRUE(testkit::wait_until([&] { return tap.active(); }));
    MacEnvFacts facts = gather_mac_env_facts(tap);
    EXPECT_TRUE(facts.tap_active);
    EXPECT_EQ(lines_of(mac_env_report(facts))[5], "  - 全局热键监听 (CGEventTap)：已激活");
    EXPECT_EQ(ev.count("CGEventTapCreate"), 1);
    // The tap thread uses the simulated system: it ends before the system does.
    os_bridge::detail::reset_mac_keyboard_singleton();
  }
}

// The tap is tried again only when it is not running and Input Monitoring or
// Accessibility is granted; a retry that throws leaves it reported inactive.
TEST(MacEnvTap, TheRetryNeedsAGrantAndAFailingRetryCountsAsInactive) {
  struct Case {
    const char* what;
    bool listen, accessibility, retry_starts, retry_throws;
    int retries;
    bool active;
  };
  const Case cases[] = {
      {"no grant", false, false, true, false, 0, false},
      {"Accessibility only, the retry starts it", false, true, true, false, 1, true},
      {"Input Monitoring, the retry starts it", true, false, true, false, 1, true},
      {"the retry throws", true, false, true, true, 1, false},
  };
  for (const Case& c : cases) {
    os_bridge::ScopedSimMac mac;
    mac->events().set_listen_access(c.listen);
    mac->events().set_accessibility(c.accessibility);
    bool running = false;
    int retries = 0;
    EventTapControl tap{[&] { return running; },
                        [&] {
                          ++retries;
                          if (c.retry_throws) throw std::runtime_error("tap refused");
                          running = c.retry_starts;
                          return running;
                        }};
    const MacEnvFacts facts = gather_mac_env_facts(tap);
    EXPECT_EQ(retries, c.retries) << c.what;
    EXPECT_EQ(facts.tap_active, c.active) << c.what;
    EXPECT_EQ(lines_of(mac_env_report(facts))[5].rfind(
                  c.active ? "  - 全局热键监听 (CGEventTap)：已激活" : "  - 全局热键监听 (CGEventTap)：未激活", 0),
              0u)
        << c.what;
  }
  // A keyboard service without a tap of its own: inactive, nothing retried.
  os_bridge::ScopedSimMac mac;
  mac->events().set_listen_access(true);
  EXPECT_FALSE(gather_mac_env_facts(EventTapControl{}).tap_active);
}

// The check shows its report in one box over the main window and returns once
// it is closed; a check that fails shows no box and is written to the error
// log every time it fails.
TEST(MacEnvCheck, TheReportIsOneBoxAndAFailureIsInTheErrorLogEachTime) {
  fdtest::qt_app();
  frontdesk::test::Sandbox box;
  testkit::ModalBoxes boxes;
  QWidget owner;
  os_bridge::ScopedSimMac mac;
  show_mac_env_check(&owner, EventTapControl{[] { return true; }, {}});
  const auto shown = boxes.take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "macOS 环境自检");
  EXPECT_EQ(shown[0].parent, &owner);
  EXPECT_EQ(lines_of(shown[0].text)[5], "  - 全局热键监听 (CGEventTap)：已激活");
  EXPECT_EQ(box.error_records(), 0);
  const EventTapControl broken{[]() -> bool { throw std::runtime_error("tap state unreadable"); }, {}};
  show_mac_env_check(&owner, broken);
  show_mac_env_check(&owner, broken);
  EXPECT_EQ(boxes.waiting(), 0u);
  EXPECT_EQ(box.error_records(), 2);
  EXPECT_NE(box.error_text().find("tap state unreadable"), std::string::npos);
}
