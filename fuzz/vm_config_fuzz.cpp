// An instance bundle's setting/vm.json on macOS, as MuMu or a user may leave
// it: the instance reads its name, adb port and picture size from it or from
// their defaults, whatever the file holds.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/text.h"
#include "fuzz_check.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_mumu_instances.h"

namespace {

const std::filesystem::path& bundle() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("vm_config_fuzz_" + std::to_string(::getpid())) / "0.mad";
    std::filesystem::create_directories(d / "setting");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  {
    std::ofstream out(bundle() / "setting" / "vm.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const nlohmann::ordered_json cfg = os_bridge::read_mac_mumu_vm_config(bundle().string());
  FUZZ_CHECK(cfg.is_object());
  const nlohmann::ordered_json list = {{"index", 3}, {"bundle_path", bundle().string()}};
  const auto found = os_bridge::parse_mac_mumu_info(list.dump());
  FUZZ_CHECK(found.size() == 1);
  const os_bridge::MacMuMuInstInfo& inst = found.front();
  FUZZ_CHECK(inst.vm_config == cfg);
  FUZZ_CHECK(!inst.name.empty() && common::decode_utf8_lossy(inst.name) == inst.name);
  const auto [w, h] = os_bridge::_mumu_inst_normalized_size(inst);
  FUZZ_CHECK((w == 540 || w == 960) && h >= 1);
  return 0;
}
