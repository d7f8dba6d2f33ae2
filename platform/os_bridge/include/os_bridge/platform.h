#pragma once
// Platform flags and the constants every window operation shares.

#include <cstdint>

#include "common/input_channel.h"

namespace os_bridge {

using common::Hwnd;

#if defined(_WIN32)
inline constexpr bool IS_WIN = true;
inline constexpr bool IS_MAC = false;
#elif defined(__APPLE__)
inline constexpr bool IS_WIN = false;
inline constexpr bool IS_MAC = true;
#else
// The development build takes the Windows branches over the simulated desktop
// it installs (os_bridge_sim).
inline constexpr bool IS_WIN = true;
inline constexpr bool IS_MAC = false;
#endif

// The flags in force: the build's own, unless a simulation switched to another
// platform's branches (os_bridge/detail/bindings.h). Every operation reads
// these at call time.
bool is_win();
bool is_mac();

// Virtual window handles of macOS MuMu instances: base + instance index.
inline constexpr Hwnd MAC_MUMU_HWND_BASE = 900000000;
inline constexpr Hwnd MAC_MUMU_HWND_SPAN = 10000;
inline constexpr int MAC_TITLEBAR_HEIGHT = 28;
inline constexpr int MAC_MUMU_TITLEBAR_HEIGHT = 38;

inline bool is_virtual_mumu_hwnd(Hwnd h) {
  return h >= MAC_MUMU_HWND_BASE && h < MAC_MUMU_HWND_BASE + MAC_MUMU_HWND_SPAN;
}

}  // namespace os_bridge
