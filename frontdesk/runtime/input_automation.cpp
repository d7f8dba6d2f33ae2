#include "runtime/input_automation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/clock.h"
#include "os_bridge/key_tables.h"
#include "os_bridge/mac_input.h"
#include "os_bridge/platform.h"
#include "os_bridge/quartz_binding.h"
#include "os_bridge/win32_binding.h"
#include "titan_runner/mouse_input.h"

namespace frontdesk {

namespace wt = os_bridge::wt;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

constexpr std::array<std::pair<std::string_view, int>, 27> VIRTUAL_KEYS = {{
    {"home", 0x24},        {"end", 0x23},     {"pageup", 0x21},   {"pagedown", 0x22},   {"insert", 0x2D},
    {"delete", 0x2E},      {"numlock", 0x90}, {"capslock", 0x14}, {"scrolllock", 0x91}, {"pause", 0x13},
    {"printscreen", 0x2C}, {"win", 0x5B},     {"apps", 0x5D},     {"f13", 0x7C},        {"f14", 0x7D},
    {"f15", 0x7E},         {"f16", 0x7F},     {"f17", 0x80},      {"f18", 0x81},        {"f19", 0x82},
    {"f20", 0x83},         {"f21", 0x84},     {"f22", 0x85},      {"f23", 0x86},        {"f24", 0x87},
    {"pgup", 0x21},        {"pgdn", 0x22},
}};

bool send_key(int vk, bool down) {
  const os_bridge::Win32Binding* w = os_bridge::_w32();
  if (!w || !w->user32) return false;
  wt::INPUT rec{};
  rec.type = wt::input_keyboard;
  rec.ii.ki.wVk = static_cast<std::uint16_t>(vk);
  rec.ii.ki.dwFlags = down ? 0 : wt::keyeventf_keyup;
  return w->user32->SendInput(1, &rec, static_cast<int>(sizeof(rec))) == 1;
}

bool send_button(wt::DWORD button, std::optional<double> px, std::optional<double> py) {
  wt::DWORD flags = button;
  titan_runner::VirtualPoint at{};
  if (px && py) {
    auto p = titan_runner::_virtual_xy(*px, *py);
    if (!p) return false;
    at = *p;
    flags |= titan_runner::MOUSE_MOVE_ABS;
  }
  return titan_runner::_send_mouse_abs(flags, at);
}

void pause_after(const InputAutomation& a) {
  if (a.PAUSE > 0) common::sleep(a.PAUSE);
}

std::optional<std::uint16_t> mac_keycode(std::string_view key) {
  const std::string name = lower(key);
  for (const auto& [n, code] : os_bridge::MAC_KEYCODES()) {
    if (n == name) return static_cast<std::uint16_t>(code);
  }
  return std::nullopt;
}

void post_mouse(os_bridge::CGEventType type, double px, double py) {
  os_bridge::Quartz* q = os_bridge::_quartz();
  if (!q) return;
  auto ev = q->CGEventCreateMouseEvent(nullptr, type, {px, py}, os_bridge::kCGMouseButtonLeft);
  q->CGEventPost(os_bridge::kCGHIDEventTap, ev);
}

bool post_key(std::string_view key, bool down) {
  os_bridge::Quartz* q = os_bridge::_quartz();
  auto code = mac_keycode(key);
  if (!q || !code) return false;
  q->CGEventPost(os_bridge::kCGHIDEventTap, q->CGEventCreateKeyboardEvent(nullptr, *code, down));
  return true;
}

std::pair<double, double> pointer_or_origin() {
  auto p = os_bridge::get_cursor_pos();
  return p ? std::pair<double, double>(p->first, p->second) : std::pair<double, double>(0, 0);
}

std::mutex service_lock;
InputAutomation* installed = nullptr;

}  // namespace

std::optional<int> virtual_key(std::string_view key) {
  const std::string name = lower(key);
  for (const auto& [n, vk] : VIRTUAL_KEYS) {
    if (n == name) return vk;
  }
  return std::nullopt;
}

namespace {

// A record the system refused is an error: the caller's click did not happen.
void send_or_throw(wt::DWORD button, std::optional<double> px, std::optional<double> py) {
  if (!send_button(button, px, py)) throw std::runtime_error("系统拒绝了鼠标输入");
}

}  // namespace

void Win32Automation::moveTo(double px, double py) {
  send_or_throw(0, px, py);
  pause_after(*this);
}
void Win32Automation::mouseDown(std::optional<double> px, std::optional<double> py) {
  send_or_throw(wt::mouseeventf_leftdown, px, py);
  pause_after(*this);
}
void Win32Automation::mouseUp(std::optional<double> px, std::optional<double> py) {
  send_or_throw(wt::mouseeventf_leftup, px, py);
  pause_after(*this);
}
bool Win32Automation::click(std::optional<double> px, std::optional<double> py) {
  bool down = send_button(wt::mouseeventf_leftdown, px, py);
  bool up = send_button(wt::mouseeventf_leftup, px, py);
  pause_after(*this);
  return down && up;
}
bool Win32Automation::keyDown(std::string_view key) {
  auto vk = virtual_key(key);
  bool ok = vk && send_key(*vk, true);
  pause_after(*this);
  return ok;
}
bool Win32Automation::keyUp(std::string_view key) {
  auto vk = virtual_key(key);
  bool ok = vk && send_key(*vk, false);
  pause_after(*this);
  return ok;
}

void MacAutomationShim::moveTo(double px, double py) { post_mouse(os_bridge::kCGEventMouseMoved, px, py); }
void MacAutomationShim::mouseDown(std::optional<double> px, std::optional<double> py) {
  // Without both coordinates the pointer's own position is used for both.
  auto [x, y] = (px && py) ? std::pair<double, double>(*px, *py) : pointer_or_origin();
  post_mouse(os_bridge::kCGEventLeftMouseDown, x, y);
}
void MacAutomationShim::mouseUp(std::optional<double> px, std::optional<double> py) {
  auto [x, y] = (px && py) ? std::pair<double, double>(*px, *py) : pointer_or_origin();
  post_mouse(os_bridge::kCGEventLeftMouseUp, x, y);
}
bool MacAutomationShim::click(std::optional<double> px, std::optional<double> py) {
  if (!px || !py) return os_bridge::click_current_pos_mac();
  return os_bridge::click_hardware_mac(static_cast<int>(*px), static_cast<int>(*py));
}
bool MacAutomationShim::keyDown(std::string_view key) { return post_key(key, true); }
bool MacAutomationShim::keyUp(std::string_view key) { return post_key(key, false); }

InputAutomation& input_automation() {
  static Win32Automation win32;
  static MacAutomationShim mac;
  std::lock_guard guard(service_lock);
  if (installed) return *installed;
  if (os_bridge::is_mac()) return mac;
  return win32;
}

InputAutomation* set_input_automation(InputAutomation* service) {
  std::lock_guard guard(service_lock);
  return std::exchange(installed, service);
}

}  // namespace frontdesk
