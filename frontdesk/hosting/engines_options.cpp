// The six options an engine is given and their pushes; the training choice.
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

void HostingController::_sync_engine_options() {
  const PresetOptions o = pool._engine_options();
  std::vector<HostingController*> engines;
  const auto live = _live_engines();
  for (const auto& e : live) engines.push_back(e.get());
  // One engine that fails does not keep the options from the others.
  pool.push_to_engines(engines, [&o](HostingController& engine) { engine.set_host_options(o); });
}

void HostingController::_set_call_troop(std::string_view label) {
  {
    std::lock_guard guard(_state_guard());
    host_call_troop = label == "弓兵" ? std::string("射手") : std::string(label);
  }
  if (binding.has_presets()) {
    if (auto preset = binding._save_active_preset_from_ui())
      binding._sync_preset_to_engines(preset->value("id", std::string()));
  } else {
    _sync_engine_options();
  }
  log("战火的呼唤兵种：" + std::string(label));
}

std::string HostingController::_train_summary() const {
  std::lock_guard guard(_state_guard());
  std::string out;
  for (const auto& c : TRAIN_CHOICES)
    if (std::find(host_train_troops.begin(), host_train_troops.end(), c.troop) != host_train_troops.end())
      out += (out.empty() ? "" : "、") + std::string(c.label);
  return out + " ▾";
}

std::vector<std::string> HostingController::_on_train_pick(std::string_view side_name,
                                                           const std::map<std::string, bool>& ticked) {
  std::vector<std::string> chosen;
  for (const auto& c : TRAIN_CHOICES) {
    auto it = ticked.find(std::string(c.troop));
    if (it != ticked.end() && it->second) chosen.emplace_back(c.troop);
  }
  // The last chosen kind cannot be unticked.
  if (chosen.empty()) chosen.emplace_back(side_name);
  bool added = false;
  {
    std::lock_guard guard(_state_guard());
    for (const auto& k : chosen)
      added = added || std::find(host_train_troops.begin(), host_train_troops.end(), k) == host_train_troops.end();
    host_train_troops = chosen;
  }
  if (binding.has_presets()) {
    if (auto preset = binding._save_active_preset_from_ui()) {
      PresetChange change;
      change.added_train = added;
      binding._sync_preset_to_engines(preset->value("id", std::string()), change);
    }
    _page_changed();
  } else {
    _sync_engine_options();
    auto it = host_switches.find("train");
    if (added && it != host_switches.end() && it->second) {
      _wake_enabled_switches(*this, {"train"});
      for (const auto& engine : _live_engines()) _wake_enabled_switches(*engine, {"train"});
      _page_changed();
    }
  }
  std::string summary = _train_summary();
  summary.resize(summary.size() - std::string(" ▾").size());
  log("士兵训练兵种：" + summary);
  return chosen;
}

}  // namespace frontdesk::hosting
