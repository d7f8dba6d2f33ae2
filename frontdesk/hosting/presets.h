#pragma once
// Hosting presets without widgets or controller state: the preset record and
// how any stored value becomes one, the keys that name an account, the store
// held by the main window, the binding of accounts to presets and the options
// a session runs with. Every function returns new values and shares nothing
// with its input, so any thread may call it; the callers hold the locks.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

using Json = nlohmann::ordered_json;
using rota_engine::AccountEntry;

inline constexpr std::string_view DEFAULT_PRESET_ID = "default";
inline constexpr std::string_view DEFAULT_PRESET_NAME = "默认配置";
inline constexpr int PRESET_NAME_MAX = 20;
// The value of a window in the online role map when the role logged in there
// is none of the hosted entries.
inline constexpr std::string_view OTHER_ROLE = "__other__";

// ---- the preset record ----------------------------------------------------
Json default_shopbuy_config();
Json normalize_shopbuy_config(const Json& raw);
// `preset_id` and `name` false by truth value take the defaults; the name is
// cut to 20 characters, not trimmed.
Json make_default_preset(const Json& preset_id = Json(DEFAULT_PRESET_ID), const Json& name = Json(DEFAULT_PRESET_NAME),
                         const Json& intel_auto_claim = true, const Json& autojoin_queues = 1);
// `index` is the preset's 1-based place in its list.
Json normalize_preset(const Json& raw, long long index = 1, bool default_intel = true,
                      const Json& default_autojoin = 1);
// Never empty; ids and names unique. A user-edited file goes through here.
Json normalize_preset_list(const Json& raw_list, bool default_intel = true, const Json& default_autojoin = 1);
// A queue count read as a whole number, limited to 1..6; `fallback` when
// missing or false by truth value is 1, and so is an unreadable value.
int queues_within_range(const Json& value);

// ---- account keys ---------------------------------------------------------
// The context key, always text: the window handle in decimal, "@" and the
// package for one app of a multi-app emulator, "#" and the role for a role.
std::string account_ckey(const AccountEntry& account);
// The name the account goes by on the page: its label, else its window title.
std::string display_title(const AccountEntry& account);
// True when the entry takes turns with other entries of its window.
bool account_multi(const AccountEntry& account);
// The key of a window's saved role list: the title, "@package" for one app.
std::string role_store_key(const AccountEntry& account);
bool same_app(const AccountEntry& a, const AccountEntry& b);
// True when the entry takes turns and another entry of its window is online.
bool account_offline(const AccountEntry& account, const std::map<long long, std::string>& window_role);

// ---- the preset store -----------------------------------------------------
// The main window's five values behind the presets; the controller reaches
// them through its main window and takes its state lock around each use.
struct PresetStore {
  Json hosting_presets = Json::array();
  Json hosting_active_preset = Json(DEFAULT_PRESET_ID);
  Json hosting_account_presets = Json::object();
  Json intel_auto_claim = true;
  Json autojoin_queues = 1;
};

// The store's list when it is a non-empty list; else none.
const Json* presets_list(const PresetStore* store);
// Normalises the list (a new one each call), repairs the active id and the
// binding map, and returns the list; an empty list without a store.
Json ensure_presets_initialized(PresetStore* store);
std::optional<Json> active_preset(const PresetStore* store);
// The preset with this id, else the first; none for a missing or empty list.
std::optional<Json> preset_by_id(const Json* presets, std::string_view preset_id);
// The same, in place in `presets` (null for none).
const Json* preset_ref_by_id(const Json* presets, std::string_view preset_id);
// Exactly the preset of this name, or none.
std::optional<Json> preset_by_name(const Json* presets, std::string_view name);

// ---- binding accounts to presets ------------------------------------------
// `identity` is the account's identity key: the role exception key of a
// role, else its game account id as text (empty: not known yet).
// A role's slot key is its identity; an entry without title has none.
std::string preset_slot_key(const AccountEntry* account, std::string_view identity);
// The account's preset: its identity's binding, its slot's, else the first
// preset; none only without presets.
std::optional<Json> preset_for_account(const PresetStore* store, const AccountEntry* account,
                                       std::string_view identity);
// The same, in place in `store` (null for none): read it under the store's
// lock. The engines ask many times a tick, and a copy each time was most of
// their idle cost.
const Json* preset_ref_for_account(const PresetStore* store, const AccountEntry* account, std::string_view identity);
// Copies the slot's binding to the newly known identity unless the identity
// is bound already. True when the map changed (the caller saves).
bool promote_slot_preset(PresetStore* store, const AccountEntry* account, std::string_view identity);

// Binds the account under its slot key and its identity, each that is not
// empty. False when the account has neither: nothing is bound then.
bool bind_account_preset(PresetStore* store, const AccountEntry* account, std::string_view identity,
                         std::string_view preset_id);

// ---- options a session runs with ------------------------------------------
// A controller's working copy of a preset.
struct PresetOptions {
  bool academy_exchange = false;
  std::string call_troop = "盾兵";
  std::vector<std::string> train_troops;
  bool intel_auto_claim = true;
  int autojoin_queues = 1;
  Json shopbuy_config = default_shopbuy_config();
  bool operator==(const PresetOptions&) const = default;
};
// Sets `switches` (in place: built-in tasks only added when missing, the
// rest from the preset) and `options` from the preset; nothing for a preset
// that is false by truth value.
void apply_preset(const Json& preset, std::map<std::string, bool>& switches, PresetOptions& options);
// The six per-account options, a new record.
Json options_record(const PresetOptions& options);
// The options of a preset.
PresetOptions preset_options(const Json& preset);
// The options as a session runs with them: each one set and in its range.
PresetOptions settled_options(PresetOptions options);

// The attack-protection settings over the stored "auto_shield" value: every
// field present and cleaned, so a hand-edited or broken value never fails.
Json shield_settings_record(const Json& stored);

}  // namespace frontdesk::hosting
