#pragma once
// MuMu's "keep alive in the background" setting makes background captures show
// only the emulator's desktop; instances with it on are refused.

#include <optional>
#include <string>
#include <string_view>

#include "emu_link/instances.h"

namespace emu_link {

inline constexpr const char* KEPTLIVE_ERROR_MSG =
    "检测到 MuMu 模拟器已开启「后台挂机时保活运行」，会导致后台截图只抓到模拟器桌面并持续触发返回键。"
    "请在 MuMu 右上角「菜单 → 设置中心 → 其他」中关闭「后台挂机时保活运行」，并完全重启模拟器后再试";

// True when the manager's output says the setting is on.
bool parse_keptlive(std::string_view text);
// Asks the manager; false for other emulators and whenever the query fails.
bool is_keptlive_enabled(const EmulatorInstance& instance);
// Throws BackgroundUnavailable(KEPTLIVE_ERROR_MSG) when the setting is on; a
// handle that passed once is not asked again.
void ensure_keptlive_disabled(Hwnd hwnd, const EmulatorInstance& instance);
// The refusal text when the window's MuMu instance has the setting on, else none.
std::optional<std::string> keptlive_warning(Hwnd hwnd);
// The same for a handle given as text (as settings keep it): none unless decimal.
std::optional<std::string> keptlive_warning(std::optional<std::string_view> hwnd_text);

}  // namespace emu_link
