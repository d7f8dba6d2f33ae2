#pragma once
// A hosting controller whose neighbouring services (engines, account table,
// guard) are fakes that record what the page asked of them.

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosting/hosting_controller.h"

namespace fdtest {

using frontdesk::hosting::AccountEntry;
using frontdesk::hosting::HostingController;
using frontdesk::hosting::Json;
using frontdesk::hosting::SharedPresets;

class PageController : public HostingController {
 public:
  using HostingController::_hosting_accounts;
  using HostingController::active;
  using HostingController::host_enabled;
  using HostingController::host_switches;

  std::vector<HostingController*> engines;
  std::vector<std::pair<std::vector<std::string>, bool>> applied;
  int option_syncs = 0;
  int guard_starts = 0;
  int stops = 0;
  bool stop_throws = false;
  std::vector<std::string> toggled;
  std::vector<std::string> call_troops;

  std::vector<std::shared_ptr<HostingController>> _live_engines() override {
    // The test owns the engines; the page only borrows them for a call.
    std::vector<std::shared_ptr<HostingController>> out;
    for (HostingController* e : engines) out.push_back(std::shared_ptr<HostingController>(std::shared_ptr<void>(), e));
    return out;
  }
  void _stop_disabled_session() override {
    ++stops;
    if (stop_throws) throw std::runtime_error("会话无法停止");
  }
  void _apply_switches(const std::vector<std::string>& keys, bool on) override {
    applied.emplace_back(keys, on);
    if (keys.size() == 1) toggled.push_back(keys.front());
    for (const auto& k : keys) host_switches[k] = on;
  }
  void _sync_engine_options() override { ++option_syncs; }
  void _set_call_troop(std::string_view label) override {
    call_troops.emplace_back(label);
    host_call_troop = label == "弓兵" ? "射手" : std::string(label);
  }
  void _set_intel_auto_claim(bool value) override { host_intel_auto_claim = value; }
  void _start_guard_watch() override { ++guard_starts; }
  std::vector<frontdesk::hosting::HostedEntry> _account_table_entries() override {
    std::vector<frontdesk::hosting::HostedEntry> out;
    for (const auto& a : _hosting_accounts) out.push_back({a, std::nullopt, ""});
    return out;
  }
  void set_enabled(bool on) { host_enabled = on; }
};

inline std::shared_ptr<SharedPresets> shared_presets(const char* list, int* saves) {
  auto s = std::make_shared<SharedPresets>();
  s->store.hosting_presets = Json::parse(list);
  s->store.hosting_presets = frontdesk::hosting::ensure_presets_initialized(&s->store);
  s->save_settings = [saves] { ++*saves; };
  return s;
}

inline AccountEntry window_entry(long long hwnd, const std::string& title) {
  AccountEntry a;
  a.hwnd = hwnd;
  a.title = title;
  a.label = title;
  return a;
}

}  // namespace fdtest
