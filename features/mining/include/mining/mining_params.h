#pragma once
// What one window gathers and how: the params record, its defaults, the
// stored settings record with its profiles, and the keys that name a profile.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "rota_engine/account_entry.h"

namespace mining {

using Json = nlohmann::ordered_json;

// Ordinary resources, in the order the form lists them.
inline constexpr std::array<std::string_view, 4> RESOURCES = {"肉", "木", "煤", "铁"};
// The alliance mine's name on the search panel.
inline constexpr std::string_view ALLIANCE_MINE = "联盟矿";
inline constexpr int MAX_LEVEL = 8;
inline constexpr int MAX_TARGET_QUEUES = 6;
inline constexpr double MIN_INTERVAL = 5;
inline constexpr double MAX_INTERVAL = 3600;

inline constexpr std::string_view BOOST_OFF = "关闭";
inline constexpr std::array<std::string_view, 3> BOOST_CHOICES = {"关闭", "8小时", "24小时"};
inline constexpr std::string_view POLICY_WAIT_HOUR = "等待整点刷新";
inline constexpr std::string_view POLICY_FALLBACK = "尝试备用等级";
inline constexpr std::array<std::string_view, 2> EMPTY_POLICIES = {"等待整点刷新", "尝试备用等级"};

// The default params record (a fresh copy each call).
Json DEFAULTS();

// The params record as the engine uses it.
struct MiningParams {
  std::vector<std::string> resources;
  int level = 6;
  double interval = 60.0;
  std::string boost = "关闭";
  bool buy_boost = false;
  std::string empty_policy = "等待整点刷新";
  std::vector<int> fallback_levels;
  bool musk = false;
  int target_queues = 0;  // 0: every free queue
  bool alliance_mine = false;
  bool operator==(const MiningParams&) const = default;
};

// A stored or handed-over record read with every entry checked: a missing or
// malformed entry keeps its default, a number is clamped to its range, an
// unknown resource, boost or policy is dropped. Never throws.
MiningParams params_from_json(const Json& record);
// The eleven keys in their stored order (collision_guard always false).
Json params_to_json(const MiningParams& params);

// The settings record under "mining_settings": the page's params and the
// profiles. `profiles` keeps only entries that are objects.
struct SettingsRecord {
  Json params = Json::object();
  Json profiles = Json::object();
};
SettingsRecord settings_from_json(const Json& stored);
// The record as stored: the params' eleven keys, then "profiles".
Json settings_to_json(const Json& params, const Json& profiles);

// A window's profile key: the title, or the title, " · " and the decimal
// handle when `windows` (title, handle pairs) shows the title in more than
// one window. The page and the hosting side both call this.
std::string window_profile_key(const std::string& title, long long hwnd,
                               const std::vector<std::pair<std::string, long long>>& windows);
// The key of a window told apart by its handle: the title, " · " and the handle.
std::string handle_key(const std::string& title, long long hwnd);
// A role's profile key: a blank, then its window title, then "@" and the
// app's package (or slot) for one app of several, then "#" and the role, a
// backslash before each "@", "#" or backslash of the parts. Stable for one
// account and distinct for every other: no listed window's title begins
// with a blank, so no window key takes this form.
std::string role_profile_key(const rota_engine::AccountEntry& entry);
// The keys earlier versions stored a role's profile under, newest first: the
// title, "@" and the app, "#" and the role, unmarked; then the window title,
// " · " and the role (or the app slot), digits marked "角色".
std::vector<std::string> earlier_role_profile_keys(const rota_engine::AccountEntry& entry);
// The account's own profile in `profiles`: under its key, else under a key
// an earlier version stored it under that is none of `window_keys` (the keys
// of the listed windows); none when none holds a map.
const Json* role_profile(const Json& profiles, const rota_engine::AccountEntry& entry,
                         const std::vector<std::string>& window_keys);
// Moves the profiles stored under the earlier keys of `entries` to their keys
// (an account whose key already holds one keeps it). An earlier key that is
// also one of `window_keys` is that window's profile: it stays, and no
// account takes it. True when anything was taken over.
bool adopt_legacy_role_profiles(Json& profiles, const std::vector<rota_engine::AccountEntry>& entries,
                                const std::vector<std::string>& window_keys);

// The overlay rule: `base` with every entry of `over` put on top, key by key.
Json overlay(Json base, const Json& over);

}  // namespace mining
