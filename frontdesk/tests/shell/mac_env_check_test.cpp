#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/sim_window_server.h"
#include "shell/mac_env_check.h"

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
  EXPECT_EQ(lines[5].rfind("  - 全局热键监听 (CGEventTap)：未激活", 0), 0u);
}

TEST(MacEnvReport, RunningInstancesAndMissingFieldsMarked) {
  MacEnvFacts f;
  f.app_path = "/Applications/MuMuPlayer.app";
  f.instances = {inst("A", true, 16384), inst("C", false, 1), inst("B", true, 5555), inst("", true, 0)};
  f.permissions = {{"accessibility", true}};
  f.tap_active = true;
  auto lines = lines_of(mac_env_report(f));
  EXPECT_EQ(lines[0], "• MuMu 模拟器 Mac 版：已安装 (/Applications/MuMuPlayer.app)");
  EXPECT_EQ(lines[1], "• 安卓设备实例：共 4 个，运行中 3 个（A:16384, B:5555, (名称未知):(端口未知)）");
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
    for (int i = 0; i < 5000 && !tap.active(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MacEnvFacts facts = gather_mac_env_facts(tap);
    EXPECT_TRUE(facts.tap_active);
    EXPECT_EQ(lines_of(mac_env_report(facts))[5], "  - 全局热键监听 (CGEventTap)：已激活");
    EXPECT_EQ(ev.count("CGEventTapCreate"), 1);
    // The tap thread uses the simulated system: it ends before the system does.
    os_bridge::detail::reset_mac_keyboard_singleton();
  }
}
