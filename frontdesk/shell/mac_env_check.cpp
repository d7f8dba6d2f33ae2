#include "shell/mac_env_check.h"

#include "os_bridge/keyboard.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_permissions.h"
#include "runtime/error_log.h"
#include "ui_kit/kit.h"

namespace frontdesk::shell {

namespace {

bool granted(const MacEnvFacts& f, const char* key) {
  auto it = f.permissions.find(key);
  return it != f.permissions.end() && it->second;
}

}  // namespace

EventTapControl keyboard_event_tap() {
  auto* adapter = dynamic_cast<os_bridge::MacKeyboardAdapter*>(&os_bridge::get_keyboard_module());
  if (!adapter) return {};
  return {[adapter] { return adapter->global_tap_active(); }, [adapter] { return adapter->retry_event_tap(); }};
}

MacEnvFacts gather_mac_env_facts(const EventTapControl& tap) {
  MacEnvFacts f;
  f.app_path = os_bridge::find_mac_mumu_app();
  f.instances = os_bridge::list_mac_mumu_instances(0.0);
  f.permissions = os_bridge::check_macos_permissions();
  f.tap_active = tap.active && tap.active();
  if (!f.tap_active && (granted(f, "input_monitoring") || granted(f, "accessibility")) && tap.retry) {
    try {
      tap.retry();
      f.tap_active = tap.active && tap.active();
    } catch (...) {
      f.tap_active = false;
    }
  }
  return f;
}

std::string mac_env_report(const MacEnvFacts& f) {
  std::vector<std::string> lines;
  lines.push_back("• MuMu 模拟器 Mac 版：" +
                  (f.app_path ? "已安装 (" + *f.app_path + ")" : std::string("未找到 (/Applications/MuMuPlayer.app)")));
  std::vector<std::string> running;
  for (const auto& inst : f.instances) {
    if (!inst.running) continue;
    running.push_back(inst.name + ":" + std::to_string(inst.adb_port));
  }
  std::string line2 = "• 安卓设备实例：共 " + std::to_string(f.instances.size()) + " 个，运行中 " +
                      std::to_string(running.size()) + " 个";
  if (!running.empty()) {
    line2 += "（";
    for (std::size_t i = 0; i < running.size(); ++i) line2 += (i ? ", " : "") + running[i];
    line2 += "）";
  }
  lines.push_back(line2);
  lines.push_back(
      "• 托管模式 / 挖矿 / 自动巨兽 / 打熊 / 高迁 / 宠物洗炼(后台模式)：走本地 ADB "
      "后台通道，无需下面三项系统权限，也不占用鼠标键盘。");
  lines.push_back("");
  lines.push_back("可选系统权限（仅在模拟器窗口内直接按全局快捷键，或关闭后台模式时才需要）：");
  lines.push_back(std::string("  - 全局热键监听 (CGEventTap)：") +
                  (f.tap_active ? "已激活" : "未激活（需授予输入监控或辅助功能权限；当前仅 Vexo助手 窗口内按键可用）"));
  lines.push_back(std::string("  - 输入监控 (Input Monitoring)：") +
                  (granted(f, "input_monitoring") ? "已授权" : "未授权（在模拟器窗口按快捷键必需）"));
  lines.push_back(std::string("  - 辅助功能 (Accessibility)：") + (granted(f, "accessibility") ? "已授权" : "未授权"));
  lines.push_back(std::string("  - 屏幕录制 (Screen Recording)：") +
                  (granted(f, "screen_recording") ? "已授权" : "未授权（MuMu 已支持无此权限触发快捷键与后台洗炼）"));
  lines.push_back("");
  lines.push_back(
      "提示：这三项未授权不影响后台托管与后台洗炼。如需全局快捷键，覆盖升级或自动更新后若系统设置里开关虽已打开但此处"
      "仍显示未授权，请选中 Vexo助手 点左下角「-」删除旧记录，再点「+」重新添加并重启 Vexo助手。");
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

void show_mac_env_check(QWidget* owner, const EventTapControl& tap) {
  // A check that fails shows no box; the error log has why, each time.
  run_guarded("macOS 环境自检", [&] {
    const std::string report = mac_env_report(gather_mac_env_facts(tap));
    ui_kit::messagebox::showinfo("macOS 环境自检", QString::fromStdString(report), owner);
  });
}

}  // namespace frontdesk::shell
