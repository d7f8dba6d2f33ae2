#pragma once
// macOS: MuMuPlayer Pro (instances from the window layer's `mumutool` list)
// and a fallback for any other emulator or device that adb reaches. Both
// decline every window off macOS.

#include <optional>
#include <string>
#include <vector>

#include "emu_link/instances.h"

namespace emu_link {

// Part of an emulator process's path that joins the outer bundle to the inner one.
inline constexpr const char* MAC_MUMU_BUNDLE_MARKER = ".app/Contents/MacOS/MuMuEmulator.app";

class MacMuMuBackend : public EmulatorBackend {
 public:
  std::string name() const override { return "mumu_mac"; }
  InstancePtr locate(Hwnd hwnd, const std::optional<std::string>& exe_path) override;
};

class MacGenericAdbBackend : public EmulatorBackend {
 public:
  std::string name() const override { return "adb_mac"; }
  InstancePtr locate(Hwnd hwnd, const std::optional<std::string>& exe_path) override;
};

// Serials of the attached devices in `adb devices` output, in its order.
std::vector<std::string> parse_adb_devices(const std::string& text);

namespace detail {

// The first usable adb: the bundle's own, the default bundle's, the search
// path's, then the usual install places.
std::optional<std::string> _find_mac_adb(const std::optional<std::string>& mumu_app = std::nullopt);
// The outer MuMu bundle of an emulator process, else the installed one.
std::optional<std::string> _extract_mac_mumu_app(const std::optional<std::string>& exe_path);

}  // namespace detail

}  // namespace emu_link
