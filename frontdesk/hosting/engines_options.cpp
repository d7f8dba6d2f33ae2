// The six options an engine is given and their pushes.
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

void HostingController::_sync_engine_options() {
  const std::shared_ptr<EnginePool> pool = page_pool();
  if (!pool) return;  // no engines to give them to
  const PresetOptions o = pool->_engine_options();
  std::vector<HostingController*> engines;
  const auto live = _live_engines();
  for (const auto& e : live) engines.push_back(e.get());
  pool->push_to_engines(engines, [&o](HostingController& engine) { engine.set_host_options(o); });
}

void HostingController::_set_call_troop(std::string_view label) {
  {
    std::lock_guard guard(_state_guard());
    kernel_->options.call_troop = label == "弓兵" ? std::string("射手") : std::string(label);
  }
  if (binding.has_presets()) {
    if (auto preset = binding._save_active_preset_from_ui())
      binding._sync_preset_to_engines(preset->value("id", std::string()));
  } else {
    _sync_engine_options();
  }
  log("战火的呼唤兵种：" + std::string(label));
}

}  // namespace frontdesk::hosting
