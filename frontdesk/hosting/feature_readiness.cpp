#include "hosting/feature_readiness.h"

#include <system_error>

#include "autopilot/attack_signs.h"
#include "autopilot/bear_runner.h"
#include "autopilot/chore_runners.h"
#include "common/paths.h"
#include "common/text.h"
#include "hosting/session_link.h"

namespace frontdesk::hosting {

std::optional<std::string> switch_unavailable(std::string_view key, const HostingServices& services) {
  if (key == "shopbuy" && !autopilot::merchant_link()) return "游荡商人模块尚未接入，勾选后不会执行";
  if (key == "beast" && (!autopilot::rally_link() || !services.beast_params))
    return "巨兽集结模块尚未接入，勾选后不会执行";
  if (key == "mining" && !services.make_miner) return "采矿模块尚未接入，勾选后不会执行";
  if (key == "bear" && (!autopilot::bear_runner_factory_installed() || !services.bear_cfg))
    return "打熊模块尚未接入，勾选后不会执行";
  return std::nullopt;
}

std::vector<std::string> missing_shield_pictures() {
  std::vector<std::string> out;
  const std::filesystem::path dir = autopilot::detail::shield_assets_dir();
  for (const char* name : {autopilot::TOWER_ICON, autopilot::TOWER_GLYPH, autopilot::RALLY_FLAG}) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dir / name, ec)) out.emplace_back(name);
  }
  return out;
}

std::optional<std::string> shield_unavailable() {
  const std::vector<std::string> missing = missing_shield_pictures();
  if (missing.empty()) return std::nullopt;
  return "缺少识别图片 " + common::join(missing, "、") + "，无法发现来袭，开启后不会开罩";
}

}  // namespace frontdesk::hosting
