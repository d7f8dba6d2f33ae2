#pragma once
// Everything emulator discovery asks of the window and process layer, in one
// place.

#include <optional>
#include <string>
#include <vector>

#include "emu_link/instances.h"

namespace emu_link::window_layer {

struct MumuInstance {
  int index = 0;
  std::string name;
  bool running = false;
  std::string adb_host_ip;
  int adb_port = 0;
  int pid = 0;
};

bool is_mac();
std::optional<std::string> process_path(Hwnd hwnd);
bool is_emulator_window(Hwnd hwnd);
// Process id of the window's owner (macOS), or none.
std::optional<int> window_pid(Hwnd hwnd);
std::optional<std::string> find_mac_mumu_app();
std::optional<int> resolve_mac_mumu_index(Hwnd hwnd);
std::vector<MumuInstance> list_mac_mumu_instances(double max_age);

}  // namespace emu_link::window_layer
