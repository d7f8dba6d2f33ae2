#include "hosting/windows_entries.h"

#include <algorithm>
#include <set>

#include "autopilot/roles.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting/hosting_tables.h"

namespace frontdesk::hosting {

namespace {

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(std::string(key));
  return it == obj.end() ? nullptr : &*it;
}

// An app record's package or label: a false stored value (0, false, [])
// counts as none, anything else is its Python text.
std::string text_of(const Json& v) { return common::json_truthy(v) ? common::python_text(v) : std::string(); }

std::string opt_text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

std::string app_key(std::string_view title, std::string_view package) {
  return std::string(title) + "@" + std::string(package);
}

std::vector<SavedApp> app_records(const Json& hosting_apps, std::string_view title, bool ticked_only) {
  std::vector<SavedApp> out;
  const Json* rec = member(hosting_apps, title);
  if (!rec) return out;
  const Json* apps = member(*rec, "apps");
  if (!apps || !apps->is_array()) return out;
  for (const auto& a : *apps) {
    if (!a.is_object()) continue;
    SavedApp app;
    if (const Json* p = member(a, "package")) app.package = text_of(*p);
    if (const Json* l = member(a, "label")) app.label = text_of(*l);
    if (const Json* s = member(a, "selected")) app.selected = common::json_truthy(*s);
    if (app.package.empty() || (ticked_only && !app.selected)) continue;
    out.push_back(std::move(app));
  }
  return out;
}

// The entries of one app slot (or of the whole window): `app_text` is set
// only for one app of several.
std::vector<HostedEntry> expand_app_roles(const WindowRecord& window, const std::string& package,
                                          const std::string& app_text, const Json& hosting_roles) {
  const bool slot = !app_text.empty();
  RoleList roles = saved_roles(hosting_roles, slot ? app_key(window.title, package) : window.title);
  if (roles.empty() && !package.empty()) roles = saved_roles(hosting_roles, app_key(window.title, package));
  RoleList chosen;
  for (auto& r : autopilot::dedupe_roles(roles))
    if (r.selected.value_or(false)) chosen.push_back(std::move(r));

  const std::string prefix = std::to_string(window.hwnd) + (slot ? "@" + package : std::string());
  std::string head = window.title + " · " + std::to_string(window.hwnd);
  if (slot) head += " · " + app_text;

  HostedEntry base;
  base.entry.hwnd = window.hwnd;
  base.entry.title = window.title;
  base.entry.package = package;
  base.entry.app_slot = app_text;
  std::vector<HostedEntry> out;
  if (chosen.empty()) {
    base.entry.label = head;
    base.game_account_id = window.game_account_id;
    out.push_back(std::move(base));
    return out;
  }
  for (auto& r : chosen) {
    HostedEntry e = base;
    r.exception_key = autopilot::role_exception_key(r);
    e.game_account_id = opt_text(r.account);
    e.entry.role = role_key_text(r);
    e.entry.label = head + " · " + opt_text(r.name);
    e.role = std::move(r);
    out.push_back(std::move(e));
  }
  return out;
}

// Labels name entries in logs, snapshots and engine searches, so two roles
// of one name in different kingdoms must not share one.
void make_labels_unique(std::vector<HostedEntry>& entries) {
  auto dupes = [&entries] {
    std::map<std::string, int> n;
    for (const auto& e : entries) ++n[e.entry.label];
    return n;
  };
  auto count = dupes();
  for (auto& e : entries)
    if (count[e.entry.label] > 1 && e.role && !kingdom_text(*e.role).empty())
      e.entry.label += " · 王国" + kingdom_text(*e.role);
  count = dupes();
  for (auto& e : entries)
    if (count[e.entry.label] > 1 && !e.entry.package.empty()) e.entry.label += " · " + e.entry.package;
}

}  // namespace

std::string kingdom_text(const RoleRecord& role) { return opt_text(role.kingdom); }

std::string role_key_text(const RoleRecord& role) {
  // The kingdom as stored: a role saved without one is keyed "None" there, one
  // with an empty kingdom by nothing, a number by its digits.
  return autopilot::role_field_text(role, "kingdom") + ":" + autopilot::role_key_name(role.name);
}

// A field as the role line shows it: a value stored as another kind (0,
// false) by its own text; one never read, absent or null, by nothing.
std::string line_field(const RoleRecord& role, const char* key, const std::optional<std::string>& v) {
  if (v) return *v;
  const auto it = role.extra.is_object() ? role.extra.find(key) : role.extra.end();
  const bool kept = role.extra.is_object() && it != role.extra.end() && !it->is_null() && !it->is_string();
  return kept ? autopilot::role_field_text(role, key) : std::string();
}

std::string role_text(const RoleRecord& role) {
  std::string out = "王国" + line_field(role, "kingdom", role.kingdom) + " · " + line_field(role, "name", role.name);
  if (const std::string power = line_field(role, "power", role.power); !power.empty()) out += " · " + power;
  if (role.current.value_or(false)) out += " (当前)";
  return out;
}

RoleList saved_roles(const Json& hosting_roles, std::string_view store_key) {
  RoleList out;
  const Json* rec = member(hosting_roles, store_key);
  if (!rec) return out;
  const Json* roles = member(*rec, "roles");
  if (!roles || !roles->is_array()) return out;
  for (const auto& r : *roles) out.push_back(autopilot::role_from_json(r));
  return out;
}

std::vector<SavedApp> saved_apps(const Json& hosting_apps, std::string_view title) {
  return app_records(hosting_apps, title, true);
}

std::vector<SavedApp> saved_app_list(const Json& hosting_apps, std::string_view title) {
  return app_records(hosting_apps, title, false);
}

RoleList saved_roles_for_app(const Json& hosting_roles, std::string_view title, std::string_view package,
                             bool fallback_window) {
  RoleList roles;
  if (!package.empty()) {
    roles = saved_roles(hosting_roles, app_key(title, package));
    if (roles.empty() && fallback_window) roles = saved_roles(hosting_roles, title);
  } else {
    roles = saved_roles(hosting_roles, title);
  }
  return roles.empty() ? roles : autopilot::dedupe_roles(roles);
}

std::vector<HostedEntry> expand_roles(const WindowRecord& window, const Json& hosting_apps, const Json& hosting_roles) {
  const std::vector<SavedApp> apps = saved_apps(hosting_apps, window.title);
  std::vector<HostedEntry> out;
  if (apps.size() < 2) {
    out = expand_app_roles(window, apps.empty() ? std::string() : apps.front().package, "", hosting_roles);
  } else {
    std::set<std::string> slotted;
    for (const auto& app : apps) {
      // A package listed again (a hand-edited file) would give a second slot
      // the first one's key: its first record alone makes the slot.
      if (!slotted.insert(app.package).second) continue;
      auto part = expand_app_roles(window, app.package, app.label.empty() ? app.package : app.label, hosting_roles);
      out.insert(out.end(), part.begin(), part.end());
    }
  }
  make_labels_unique(out);
  return out;
}

WindowRecord window_of(const HostedEntry& entry) {
  WindowRecord w;
  w.hwnd = entry.entry.hwnd;
  w.title = entry.entry.title;
  const bool role = entry.role.has_value() && !(*entry.role == RoleRecord{});
  if (!role) w.game_account_id = entry.game_account_id;
  return w;
}

std::string window_scan_summary(const Json& hosting_apps, const Json& hosting_roles, std::string_view title) {
  auto ticked = [](const RoleList& roles) {
    return std::count_if(roles.begin(), roles.end(), [](const RoleRecord& r) { return r.selected.value_or(false); });
  };
  const std::vector<SavedApp> apps = saved_apps(hosting_apps, title);
  if (!apps.empty()) {
    long long n = 0;
    for (const auto& a : apps) n += ticked(saved_roles_for_app(hosting_roles, title, a.package, apps.size() == 1));
    const std::string count = std::to_string(apps.size());
    return n > 0 ? count + " 个 App · " + std::to_string(n) + " 个账号" : count + " 个 App（未扫账号）";
  }
  const long long n = ticked(saved_roles(hosting_roles, title));
  return n > 0 ? std::to_string(n) + " 个账号" : std::string(NOTHING_SCANNED);
}

std::string hosting_app_label(const AccountEntry& entry, const Json& hosting_apps) {
  if (!entry.app_slot.empty()) return entry.app_slot;
  if (entry.package.empty()) return "当前游戏 App";
  for (const auto& app : saved_apps(hosting_apps, entry.title))
    if (app.package == entry.package) return app.label.empty() ? entry.package : app.label;
  return entry.package;
}

std::set<std::string> skipped_tasks(const Json& exceptions, std::string_view ident) {
  std::set<std::string> out;
  if (ident.empty()) return out;
  const Json* list = member(exceptions, ident);
  if (!list || !list->is_array()) return out;
  for (const auto& k : *list)
    if (k.is_string()) out.insert(k.get<std::string>());
  return out;
}

std::string task_key_for_mode(autopilot::Mode mode) {
  if (mode == autopilot::Mode::bear_prep) return "bear";
  return std::string(autopilot::task_of_mode(mode));
}

std::vector<std::string> exception_list(const std::set<std::string>& skipped) {
  std::vector<std::string> out;
  for (const auto& row : TASKS)
    if (skipped.count(std::string(row.key))) out.emplace_back(row.key);
  return out;
}

}  // namespace frontdesk::hosting
