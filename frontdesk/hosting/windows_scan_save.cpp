// Saving the account scan dialog's result: the window's apps and role lists
// into the settings, then the hosted list, the log line and the message.
#include <algorithm>
#include <set>

#include "autopilot/roles.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

namespace {

bool ticked(const ScanSelection& s, const std::string& pkg, const RoleRecord& r) {
  auto p = s.role_picked.find(pkg);
  if (p == s.role_picked.end()) return false;
  auto t = p->second.find(scan_role_key(r));
  return t != p->second.end() && t->second;
}

const RoleList* roles_of(const ScanSelection& s, const std::string& pkg) {
  for (const auto& [p, rs] : s.roles_by_pkg)
    if (p == pkg) return &rs;
  return nullptr;
}

long long selected_count(const Json& record) {
  long long n = 0;
  if (!record.is_object() || !record.contains("roles") || !record["roles"].is_array()) return 0;
  for (const auto& r : record["roles"])
    if (r.is_object() && r.contains("selected") && r["selected"].is_boolean() && r["selected"].get<bool>()) ++n;
  return n;
}

}  // namespace

ScanSaveOutcome AppScan::save_scan_result(const ScanSelection& s) {
  const std::string& title = s.window.title;
  std::vector<const ScanApp*> real;
  for (const auto& a : s.apps)
    if (!a.package.empty()) real.push_back(&a);
  std::vector<std::string> chosen;
  for (const ScanApp* a : real) {
    auto picked = s.picked_apps.find(a->package);
    if (picked == s.picked_apps.end() || !picked->second) continue;
    const RoleList* rs = roles_of(s, a->package);
    bool any = !rs || rs->empty();
    if (rs)
      for (const auto& r : *rs)
        if (ticked(s, a->package, r)) any = true;
    if (any) chosen.push_back(a->package);
  }
  const std::set<std::string> chosen_set(chosen.begin(), chosen.end());
  const std::set<std::string> before(s.saved_packages.begin(), s.saved_packages.end());
  const bool has_loose = roles_of(s, "") != nullptr;

  long long role_total = 0;
  bool something = !chosen.empty();
  if (owner_.presets) {
    std::lock_guard lock(owner_.presets->lock);
    Json& apps_store = owner_.presets->hosting_apps;
    Json& roles_store = owner_.presets->hosting_roles;
    if (!apps_store.is_object()) apps_store = Json::object();
    if (!roles_store.is_object()) roles_store = Json::object();
    Json payload = Json::array();
    for (const ScanApp* a : real)
      if (a->game || chosen_set.count(a->package) || before.count(a->package))
        payload.push_back(
            Json{{"package", a->package}, {"label", a->label}, {"selected", chosen_set.count(a->package) > 0}});
    apps_store[title] = Json{{"apps", payload}};
    for (const auto& [pkg, rs] : s.roles_by_pkg) {
      const bool app_on = pkg.empty() || chosen_set.count(pkg);
      Json out = Json::array();
      for (const auto& r : rs) {
        RoleRecord item = r;
        item.selected = app_on && ticked(s, pkg, r);
        item.exception_key = autopilot::role_exception_key(item);
        out.push_back(autopilot::role_json(item));
      }
      roles_store[pkg.empty() ? title : title + "@" + pkg] = Json{{"roles", out}};
    }
    if (chosen.size() == 1) {
      const std::string app_key = title + "@" + chosen.front();
      if (roles_store.contains(app_key))
        roles_store[title] = roles_store[app_key];
      else
        roles_store.erase(title);
    } else if (!chosen.empty() || !has_loose) {
      roles_store.erase(title);
    }
    for (const auto& p : chosen) {
      auto it = roles_store.find(title + "@" + p);
      if (it != roles_store.end()) role_total += selected_count(*it);
    }
    if (chosen.empty() && has_loose && roles_store.contains(title)) role_total = selected_count(roles_store[title]);
    if (roles_store.contains(title) && selected_count(roles_store[title]) > 0) something = true;
  }
  if (owner_.presets && owner_.presets->save_settings) owner_.presets->save_settings();

  ScanSaveOutcome out;
  bool hosted = false;
  std::set<long long> windows;
  {
    std::lock_guard guard(owner_._state_guard());
    for (const auto& a : owner_._hosting_accounts) {
      if (a.hwnd == s.window.hwnd) hosted = true;
      if (a.hwnd) windows.insert(a.hwnd);
    }
  }
  if (hosted) {
    owner_._queue_role_change(s.window);
    out.queued = true;
  } else if (!s.has_on_saved && something) {
    if (static_cast<int>(windows.size()) < owner_.roster.window_limit()) {
      const auto entries = owner_.roster._expand_roles(s.window);
      {
        std::lock_guard guard(owner_._state_guard());
        std::vector<AccountEntry> extended = owner_._hosting_accounts;
        for (const auto& e : entries) {
          extended.push_back(e.entry);
          owner_.identities.set_entry_role(e.entry, e.role, e.game_account_id);
        }
        owner_._hosting_accounts = extended;
      }
      if (owner_.presets) {
        {
          std::lock_guard lock(owner_.presets->lock);
          Json wins = owner_.presets->hosting_windows.is_array() ? owner_.presets->hosting_windows : Json::array();
          if (std::find(wins.begin(), wins.end(), Json(title)) == wins.end()) wins.push_back(title);
          owner_.presets->hosting_windows = wins;
        }
        if (owner_.presets->save_settings) owner_.presets->save_settings();
      }
      out.added = true;
    } else {
      out.over_limit = true;
    }
  }
  owner_._page_changed();
  {
    // The page re-renders its table at its next pass.
    std::lock_guard guard(owner_._state_guard());
    owner_._page_changed();
  }

  const std::string apps_n = std::to_string(chosen.size());
  if (!chosen.empty() && role_total > 0)
    out.msg = title + "：已保存 " + apps_n + " 个 App · " + std::to_string(role_total) + " 个子账号";
  else if (chosen.size() > 1)
    out.msg = title + "：" + apps_n + " 个游戏 App 轮流托管";
  else if (chosen.size() == 1)
    out.msg = title + "：已绑定游戏 App，闪退会自动重开";
  else if (role_total > 0)
    out.msg = title + "：已保存 " + std::to_string(role_total) + " 个子账号";
  else
    out.msg = title + "：已保存配置（未选定 App/账号）";
  // The save went through, but the window did not join: say so instead of
  // letting the success notice suggest it is hosted now.
  if (out.over_limit)
    out.msg += "；已达 " + std::to_string(owner_.roster.window_limit()) + " 个窗口上限，「" + title + "」未加入托管";
  owner_._log_for_window(title, out.msg);
  return out;
}

}  // namespace frontdesk::hosting
