#pragma once
// The saved hosting choice (windows, apps of each window, roles of each app)
// as plain values, and the account entries a window expands into. Pure
// functions over the stored JSON: they read, never change, and share nothing
// with their input, so any thread may call them with a copy of the store.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/presets.h"
#include "hosting/role_identity.h"
#include "runtime/window_candidates.h"

namespace frontdesk::hosting {

// One emulator window as the window list, the window choice and the scan
// dialog hand it over. An account entry passed back becomes one of these, so
// its slot fields can never leak into a new expansion.
struct WindowRecord {
  long long hwnd = 0;
  std::string title;
  int width = 0;
  int height = 0;
  std::string game_account_id;  // a plain window's learned id; never a role's
  bool operator==(const WindowRecord&) const = default;
};

// The main window's saved hosting choice, as one copy.
struct SavedChoice {
  Json hosting_apps = Json::object();
  Json hosting_roles = Json::object();
  Json hosting_windows = Json::array();
  Json hosting_task_exceptions = Json::object();
};

// One app record of `hosting_apps`.
struct SavedApp {
  std::string package;
  std::string label;
  bool selected = false;
  bool operator==(const SavedApp&) const = default;
};

// "王国" kingdom " · " name [" · " power] [" (当前)"].
std::string role_text(const RoleRecord& role);
// The kingdom as text, empty when not read (never a placeholder word).
std::string kingdom_text(const RoleRecord& role);
// The role part of a context key: kingdom, ":" and the reduced name.
std::string role_key_text(const RoleRecord& role);

// The roles stored under a role store key, in stored order; no fallback
// between key forms and no clean-up.
RoleList saved_roles(const Json& hosting_roles, std::string_view store_key);
// The ticked apps with a package of a window, in stored order.
std::vector<SavedApp> saved_apps(const Json& hosting_apps, std::string_view title);
// Every app record with a package of a window, ticked or not.
std::vector<SavedApp> saved_app_list(const Json& hosting_apps, std::string_view title);
// One app's roles (window-level list as fallback for a one-app window),
// cleaned of duplicate cards. No package: the window-level list.
RoleList saved_roles_for_app(const Json& hosting_roles, std::string_view title, std::string_view package,
                             bool fallback_window);

// The entries one window expands into, app by app, role by role. Labels are
// unique within the window: two roles of one name get their kingdom added.
std::vector<HostedEntry> expand_roles(const WindowRecord& window, const Json& hosting_apps, const Json& hosting_roles);
// The window of an entry: its window fields, without the slot fields and,
// for a role, without the role's account id.
WindowRecord window_of(const HostedEntry& entry);

// "2 个 App · 5 个账号" and its variants; NOTHING_SCANNED for a window
// without apps or ticked roles.
inline constexpr std::string_view NOTHING_SCANNED = "未扫描账号";
std::string window_scan_summary(const Json& hosting_apps, const Json& hosting_roles, std::string_view title);
// The display name of an entry's game app.
std::string hosting_app_label(const AccountEntry& entry, const Json& hosting_apps);

// ---- task exceptions ------------------------------------------------------
// The task keys stored for an identity; empty for the empty identity.
std::set<std::string> skipped_tasks(const Json& exceptions, std::string_view ident);
// The task key that governs a run mode.
std::string task_key_for_mode(autopilot::Mode mode);
// The skip list as stored: task keys of TASKS only, in TASKS order.
std::vector<std::string> exception_list(const std::set<std::string>& skipped);

}  // namespace frontdesk::hosting
