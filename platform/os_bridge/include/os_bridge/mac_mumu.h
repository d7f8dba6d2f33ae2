#pragma once
// MuMu on macOS: the application folder, instance bundles, emulator processes,
// executable paths, and the map from window handles to instance indices.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "os_bridge/platform.h"
#include "os_bridge/quartz_binding.h"

namespace os_bridge {

bool _is_mac_mumu_owner(std::string_view owner);
// libproc, loaded once per process by the first thread that asks; a thread
// asking while that load runs does not wait and gets none.
LibProc* _get_libproc();
// Empty when the path cannot be read (always off macOS and for pid <= 0).
std::string pid_executable_path(int pid);
// "/Applications/MuMuPlayer.app" or "~/Applications/MuMuPlayer.app", whichever
// first holds Contents/MacOS/mumutool.
std::optional<std::string> find_mac_mumu_app();
// The top-level object of <bundle>/setting/vm.json; empty when unreadable.
nlohmann::ordered_json read_mac_mumu_vm_config(std::string_view bundle_path);
// Instance bundle path (".mad") on an emulator's command line -> its process
// id, read from the MuMuEmulator lines of `ps -axo pid=,command=` output.
std::map<std::string, int> parse_mumu_emulator_ps(std::string_view out);
std::map<std::string, int> _scan_mumu_emulator_pids();
void register_mac_mumu_hwnd(Hwnd hwnd, int index);
// The instance index of a virtual handle, or of a registered window; none otherwise.
std::optional<int> resolve_mac_mumu_index(Hwnd hwnd);

}  // namespace os_bridge
