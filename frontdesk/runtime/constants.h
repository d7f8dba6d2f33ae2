#pragma once
// The program's file names, built-in pictures, version, the quick-claim
// wizard's guide, defaults and speed presets, and two settings keys. Paths
// are worked out at the call from the data folder and the asset base.

#include <array>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "program_version.h"

namespace frontdesk {

inline constexpr std::string_view APP_VERSION = VEXO_VERSION_TEXT;

std::filesystem::path SETTINGS_FILE();
std::filesystem::path CONFIG_FILE();
std::filesystem::path QUICK_CLAIM_DEFAULTS_FILE();

// Asset names, resolved through resource_path at each use.
inline constexpr std::string_view CLAIM_PRESET_FILE = "quick_claim_preset.json";
inline constexpr std::string_view FROST_TEMPLATE = "assets/frost_occupation.png";
inline constexpr std::string_view FORTRESS_TEMPLATE = "assets/fortress_march.png";
inline constexpr std::string_view TELEPORT_MOVE_TEMPLATE = "assets/teleport_move.png";
inline constexpr std::string_view TELEPORT_ADVANCED_TEMPLATE = "assets/teleport_advanced.png";
inline constexpr std::string_view TELEPORT_TERRITORY_TEMPLATE = "assets/teleport_territory.png";
inline constexpr std::string_view APP_ICON_ASSET = "assets/app_icon.ico";
inline constexpr std::string_view QUICK_CONFIG_GUIDE_ASSET = "assets/quick_config_keys_guide.png";

inline constexpr std::string_view QUICK_CONFIG_GUIDE_TEXT =
    "请自行在模拟器添加三个模拟按键，拖动到英雄界面的出征按钮、加速界面按钮、二阶加速按钮（和英雄出征按钮相同）上。";

// The quick-claim wizard's defaults, a new copy per call.
nlohmann::ordered_json QUICK_CLAIM_DEFAULTS();
// The hotkey target list of a first run or an unreadable targets file.
nlohmann::ordered_json DEFAULT_TARGETS();

inline constexpr std::array<std::string_view, 3> SPEED_PRESETS = {"极致", "均衡", "稳定"};
struct SpeedPreset {
  std::string_view name;
  double t_after_click;
  double t_after_first_march;
};
inline constexpr std::array<SpeedPreset, 3> QUICK_CLAIM_PRESETS = {{
    {"极致", 0.08, 0.2},
    {"均衡", 0.12, 0.28},
    {"稳定", 0.18, 0.4},
}};

inline constexpr std::string_view PET_SETTINGS_KEY = "pet_settings";
inline constexpr std::string_view BEAST_SETTINGS_KEY = "beast_settings";

}  // namespace frontdesk
