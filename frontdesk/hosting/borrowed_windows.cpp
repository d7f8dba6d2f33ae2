// Stand-ins for services the engines, books and page shares build; each does
// the least the window choice, the exceptions and the snapshots need.
#include <set>

#include "autopilot/roles.h"
#include "hosting/hosting_controller.h"
#include "hosting/pending.h"

namespace frontdesk::hosting {

std::vector<HostingController*> HostingController::_live_engines() {
  std::lock_guard guard(_state_guard());
  std::vector<HostingController*> out;
  for (const auto& e : _engines)
    if (e) out.push_back(e.get());
  return out;
}

HostingController* HostingController::_engine_for(const std::string& title) {
  for (HostingController* e : _live_engines()) {
    std::lock_guard guard(e->_state_guard());
    for (const auto& a : e->_hosting_accounts)
      if ((a.label.empty() ? a.title : a.label) == title) return e;
  }
  return nullptr;
}

void HostingController::_stop_disabled_session() {}

void HostingController::_wake_enabled_switches(HostingController&, const std::vector<std::string>&) {}

std::optional<RunningSession> HostingController::host_session_view() const { return std::nullopt; }

std::shared_ptr<ScanSession> HostingController::_roles_session(long long, std::shared_ptr<common::InputChannel>) {
  not_built("_roles_session");
}

RoleList HostingController::merge_role_lists(const RoleList& old_roles, const RoleList& scanned) {
  const RoleList old = autopilot::dedupe_roles(old_roles);
  RoleList out;
  std::set<std::size_t> matched;
  for (const auto& s : autopilot::dedupe_roles(scanned)) {
    RoleRecord r = s;
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (matched.count(i) || !autopilot::same_role(old[i], s)) continue;
      matched.insert(i);
      if (old[i].selected) r.selected = old[i].selected;
      if (old[i].account) r.account = old[i].account;
      r.exception_key = autopilot::role_exception_key(old[i]);
      break;
    }
    out.push_back(r);
  }
  for (std::size_t i = 0; i < old.size(); ++i)
    if (!matched.count(i) && old[i].selected.value_or(false)) {
      RoleRecord r = old[i];
      r.current = false;
      out.push_back(r);
    }
  return autopilot::dedupe_roles(out);
}

void HostingController::_log_for_window(const std::string& title, const std::string& msg) {
  log("[" + title + "] " + msg);
}

std::string HostingController::_task_label(std::string_view mode) {
  if (auto l = task_label(task_key_for_mode(mode))) return std::string(*l);
  return std::string(mode);
}

std::vector<std::pair<std::string, double>> HostingController::_standby_alarms(double) { return {}; }

double HostingController::_next_boundary(double now, const std::vector<double>&, double grace) {
  return now - _since_last_boundary(now, {0}) + 86400 + grace;
}

std::string HostingController::_next_text() { return "—"; }

void HostingController::_render_account_table() {}

}  // namespace frontdesk::hosting
