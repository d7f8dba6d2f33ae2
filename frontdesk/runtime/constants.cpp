#include "runtime/constants.h"

#include "runtime/folders.h"

namespace frontdesk {

std::filesystem::path SETTINGS_FILE() { return data_dir() / "settings.json"; }
std::filesystem::path CONFIG_FILE() { return data_dir() / "auto_targets.json"; }
std::filesystem::path QUICK_CLAIM_DEFAULTS_FILE() { return data_dir() / "quick_claim_defaults.json"; }

nlohmann::ordered_json QUICK_CLAIM_DEFAULTS() {
  nlohmann::ordered_json d = nlohmann::ordered_json::object();
  d["name"] = "堡垒配置";
  d["image_path"] = "";
  d["reference_size"] = nullptr;
  d["key_march_a"] = "n";
  d["key_march_b"] = "m";
  d["key_open_panel"] = "w";
  d["delay_after_click_enabled"] = true;
  d["t_after_click"] = 0.08;
  d["t_after_first_march"] = 0.2;
  d["t_after_open_panel"] = 0.1;
  d["t_accel"] = 0.05;
  d["cycles"] = 24;
  d["cooldown"] = 5.0;
  d["test_open_panel_only"] = false;
  return d;
}

nlohmann::ordered_json DEFAULT_TARGETS() { return nlohmann::ordered_json::array(); }

}  // namespace frontdesk
