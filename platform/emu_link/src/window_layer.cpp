#include "window_layer.h"

#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_mumu_instances.h"
#include "os_bridge/mac_windows.h"
#include "os_bridge/platform.h"
#include "os_bridge/window_process.h"

namespace emu_link {

namespace window_layer {

bool is_mac() { return os_bridge::is_mac(); }

std::optional<std::string> process_path(Hwnd hwnd) { return os_bridge::window_process_path(hwnd); }

bool is_emulator_window(Hwnd hwnd) { return os_bridge::is_emulator_window(hwnd); }

std::optional<int> window_pid(Hwnd hwnd) {
  auto info = os_bridge::_mac_window_info_by_id(hwnd);
  if (!info || info->pid == 0) return std::nullopt;
  return info->pid;
}

std::optional<std::string> find_mac_mumu_app() { return os_bridge::find_mac_mumu_app(); }

std::optional<int> resolve_mac_mumu_index(Hwnd hwnd) { return os_bridge::resolve_mac_mumu_index(hwnd); }

std::vector<MumuInstance> list_mac_mumu_instances(double max_age) {
  std::vector<MumuInstance> out;
  for (const auto& inst : os_bridge::list_mac_mumu_instances(max_age))
    out.push_back(MumuInstance{inst.index, inst.name, inst.running, inst.adb_host_ip, inst.adb_port, inst.pid});
  return out;
}

}  // namespace window_layer

namespace detail {

std::optional<std::string> _process_path(Hwnd hwnd) { return window_layer::process_path(hwnd); }

}  // namespace detail

}  // namespace emu_link
