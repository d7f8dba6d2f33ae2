#pragma once
// Which role of a multi-role window is logged in, decided without controller
// state: the target a switch or a verification aims at, the verdict on the
// profiles a finished session read, what a confirmed profile may change on
// the role and in the saved role lists, and whether an offline role may take
// its window over. The controller applies the results under its state lock.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/feature_pages.h"
#include "autopilot/role_record.h"
#include "autopilot/run_mode.h"
#include "hosting/presets.h"

namespace frontdesk::hosting {

using autopilot::ProfileRecord;
using autopilot::RoleList;
using autopilot::RoleRecord;
using autopilot::RoleTarget;

// One hosted account with what the hosting code learns about it.
struct HostedEntry {
  AccountEntry entry;  // entry.role holds the role's key text for a role
  std::optional<RoleRecord> role;
  std::string game_account_id;
  // The saved daily state was restored into this entry's context once; a
  // new entry (a reinstalled list, a new start) restores again.
  bool _daily_restored = false;
};

// The saved roles of a role store key, in their saved order.
using SavedRoles = std::function<RoleList(const std::string& store_key)>;

// The identity key of an entry: the role exception key of a role, else the
// game account id (empty: not known yet).
std::string account_identity(const HostedEntry& account);
// The entry as the beast settings name an account's own profile: window,
// title, label, the app of an app slot and the role.
nlohmann::json account_record(const HostedEntry& account);

RoleTarget role_target(const HostedEntry& account, const std::vector<HostedEntry>& hosted,
                       const SavedRoles& saved_roles);

// The online role must stand idle this long before another role takes its window.
inline constexpr double ROLE_SWITCH_MIN_IDLE = 600;
// The online role's saved state as the window test needs it.
struct OnlineRoleState {
  bool blocked = false;
  bool paused = false;
  double idle_until = 0;
};
// True when the window's online role is unknown, stuck, or stays in standby
// for at least ten more minutes.
bool window_free(const HostedEntry& account, const std::vector<HostedEntry>& hosted,
                 const std::map<long long, std::string>& window_role,
                 const std::function<std::optional<OnlineRoleState>(const HostedEntry&)>& online_state, double now);

// What a finished switch or verify session showed.
struct IdentityReadings {
  bool session_done = false;  // the session reported "done"
  ProfileRecord seen;         // the last profile the session reported
  std::optional<ProfileRecord> verified_profile;
  std::optional<std::string> verified_name;
  autopilot::Mode mode = autopilot::Mode::switch_role;
};

enum class VerifiedMark { keep, now, remove };

// The verdict and every change it asks for; nothing is applied here.
struct IdentityVerdict {
  std::optional<bool> answer;             // true: confirmed; none: corrected; false: failed
  bool block = false;                     // pause the role with no automatic recovery
  std::optional<std::string> learned_id;  // store on the entry and promote its slot preset
  std::optional<std::size_t> other;       // index into hosted of the role really logged in
  std::optional<std::string> window_role;
  VerifiedMark verified = VerifiedMark::keep;
  std::optional<ProfileRecord> remember;  // remember on `other` when set, else on the entry
  std::string log_line;
};

IdentityVerdict judge_identity(const HostedEntry& account, const std::vector<HostedEntry>& hosted,
                               const IdentityReadings& readings, const SavedRoles& saved_roles,
                               std::string_view app_label);

// What a confirmed profile changed on the role.
struct RoleIdentityUpdate {
  bool role_changed = false;  // the saved lists need the new name or id
  std::vector<std::string> log_lines;
};
// Records the profile on the live entry and role; a profile that shows
// another known role of `target` (the role's own switch target) only pins the
// role's identity key.
RoleIdentityUpdate remember_role_identity(HostedEntry& account, const ProfileRecord& prof, const RoleTarget& target);

// Writes the role's name, id and pinned key into the first saved role of the
// same identity key in each of the entry's lists. True when the store changed.
bool update_saved_role(Json& hosting_roles, const HostedEntry& account, const RoleRecord& role);

// A scan's roles laid over the saved ones: a saved role the scan saw again
// keeps its tick and what the scan did not read.
RoleList merge_role_lists(const RoleList& old_roles, const RoleList& scanned);

}  // namespace frontdesk::hosting
