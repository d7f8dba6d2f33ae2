#include "hosting/feature_readiness.h"

#include "autopilot/bear_runner.h"
#include "autopilot/chore_runners.h"
#include "autopilot/task_table.h"
#include "hosting/session_link.h"

namespace frontdesk::hosting {

std::optional<std::string> switch_unavailable(std::string_view key, const HostingServices& services) {
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  switch (row ? row->engine : autopilot::Engine::none) {
    case autopilot::Engine::merchant:
      if (!autopilot::merchant_link()) return "游荡商人模块尚未接入，勾选后不会执行";
      break;
    case autopilot::Engine::rally:
      if (!autopilot::rally_link() || !services.beast_params) return "巨兽集结模块尚未接入，勾选后不会执行";
      break;
    case autopilot::Engine::miner:
      if (!services.make_miner) return "采矿模块尚未接入，勾选后不会执行";
      break;
    case autopilot::Engine::bear_runner:
      if (!autopilot::bear_runner_factory_installed() || !services.bear_cfg) return "打熊模块尚未接入，勾选后不会执行";
      break;
    case autopilot::Engine::none:
      break;
  }
  return std::nullopt;
}

}  // namespace frontdesk::hosting
