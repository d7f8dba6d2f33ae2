#pragma once
// The MuMu instances on macOS, read from `mumutool info all` and cached briefly.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace os_bridge {

struct MacMuMuInstInfo {
  int index = 0;
  std::string name;
  std::string state;
  bool running = false;
  std::string bundle_path;
  std::string adb_host_ip = "127.0.0.1";
  int adb_port = 0;
  int pid = 0;
  bool headless = false;
  nlohmann::ordered_json vm_config = nlohmann::ordered_json::object();
};

// Normalises the tool's JSON shapes into records, in document order.
std::vector<MacMuMuInstInfo> parse_mac_mumu_info(std::string_view text);
// From a cache no older than max_age seconds (0 or less: always fresh); empty off macOS.
std::vector<MacMuMuInstInfo> list_mac_mumu_instances(double max_age = 1.0);
// Logical window size keeping the picture's aspect: width 540 (portrait) or 960.
std::pair<int, int> _mumu_inst_normalized_size(const MacMuMuInstInfo& inst);

}  // namespace os_bridge
