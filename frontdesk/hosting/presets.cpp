#include "hosting/presets.h"

#include "market_runner/shop_config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "autopilot/shield_settings.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "autopilot/shield_options.h"
#include "hosting/hosting_tables.h"

namespace frontdesk::hosting {

namespace {

bool truthy(const Json& v) { return common::json_truthy(v); }

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::string as_text(const Json& v) { return common::python_text(v); }

bool default_on(std::string_view key) {
  return std::find(DEFAULT_ON_SWITCHES.begin(), DEFAULT_ON_SWITCHES.end(), key) != DEFAULT_ON_SWITCHES.end();
}

template <class Values, class Value>
bool one_of(const Values& values, const Value& v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

Json train_default() {
  Json list = Json::array();
  for (auto t : TRAIN_DEFAULT) list.push_back(std::string(t));
  return list;
}

std::string cut_name(const std::string& name, int max_chars) { return common::cp_slice(name, 0, max_chars); }

}  // namespace

int queues_within_range(const Json& value) {
  if (!truthy(value)) return 1;
  // A count past every integer is a count far above six.
  auto n = common::json_int_saturated(value);
  if (!n) return 1;
  return static_cast<int>(std::clamp<long long>(*n, 1, 6));
}

Json default_shopbuy_config() { return market_runner::to_json(market_runner::default_config()); }

Json normalize_shopbuy_config(const Json& raw) { return market_runner::to_json(market_runner::normalize_config(raw)); }

Json make_default_preset(const Json& preset_id, const Json& name, const Json& intel_auto_claim,
                         const Json& autojoin_queues) {
  Json p = Json::object();
  p["id"] = truthy(preset_id) ? as_text(preset_id) : std::string(DEFAULT_PRESET_ID);
  p["name"] = cut_name(truthy(name) ? as_text(name) : std::string(DEFAULT_PRESET_NAME), PRESET_NAME_MAX);
  Json switches = Json::object();
  for (const auto& row : SWITCHES) switches[std::string(row.key)] = default_on(row.key);
  p["switches"] = std::move(switches);
  p["academy_exchange"] = false;
  p["call_troop"] = "盾兵";
  p["train_troops"] = train_default();
  p["intel_auto_claim"] = truthy(intel_auto_claim);
  p["autojoin_queues"] = queues_within_range(autojoin_queues);
  p["shopbuy_config"] = default_shopbuy_config();
  return p;
}

Json normalize_preset(const Json& raw, long long index, bool default_intel, const Json& default_autojoin) {
  const std::string base_id = index > 1 ? "preset_" + std::to_string(index) : std::string(DEFAULT_PRESET_ID);
  const std::string base_name = index > 1 ? "方案" + std::to_string(index) : std::string(DEFAULT_PRESET_NAME);
  Json p = make_default_preset(base_id, base_name, default_intel, default_autojoin);
  if (!raw.is_object()) return p;

  auto stored_text = [&](std::string_view key) {
    const Json* v = member(raw, key);
    return common::strip(v && truthy(*v) ? as_text(*v) : std::string());
  };
  if (std::string id = stored_text("id"); !id.empty()) p["id"] = id;
  // Trimmed again after the cut, so a cut that ends in a blank reads back
  // the same when the list is normalised once more.
  if (std::string name = common::strip(cut_name(stored_text("name"), PRESET_NAME_MAX)); !name.empty()) p["name"] = name;

  const Json* stored_switches = member(raw, "switches");
  for (const auto& row : SWITCHES) {
    const Json* v = stored_switches ? member(*stored_switches, row.key) : nullptr;
    // Present but null counts as off: only a missing key takes the default.
    p["switches"][std::string(row.key)] = v ? truthy(*v) : default_on(row.key);
  }

  if (const Json* v = member(raw, "academy_exchange")) p["academy_exchange"] = truthy(*v);

  {
    const Json* v = member(raw, "call_troop");
    std::string troop = common::strip(v && truthy(*v) ? as_text(*v) : std::string("盾兵"));
    if (troop == "弓兵") troop = "射手";
    p["call_troop"] = one_of(TROOP_NAMES, std::string_view(troop)) ? troop : std::string("盾兵");
  }

  {
    Json list = Json::array();
    if (const Json* v = member(raw, "train_troops"); v && v->is_array())
      for (const auto& t : *v)
        if (t.is_string() && one_of(TRAIN_DEFAULT, std::string_view(t.get_ref<const std::string&>())))
          list.push_back(t);
    p["train_troops"] = list.empty() ? train_default() : std::move(list);
  }

  {
    const Json* v = member(raw, "autojoin_queues");
    const Json& value = v ? *v : default_autojoin;
    const bool readable = !truthy(value) || common::json_int_saturated(value).has_value();
    p["autojoin_queues"] = readable ? queues_within_range(value) : queues_within_range(default_autojoin);
  }

  if (const Json* v = member(raw, "intel_auto_claim")) p["intel_auto_claim"] = truthy(*v);
  p["shopbuy_config"] = normalize_shopbuy_config(member(raw, "shopbuy_config") ? raw["shopbuy_config"] : Json());
  return p;
}

Json normalize_preset_list(const Json& raw_list, bool default_intel, const Json& default_autojoin) {
  Json out = Json::array();
  std::set<std::string> ids;
  std::set<std::string> names;
  // The next suffix to try for each id and name: one taken stays taken, so a
  // run of equal names is not searched from its first suffix each time.
  std::map<std::string, std::size_t> next_id;
  std::map<std::string, int> next_suffix;
  if (raw_list.is_array()) {
    long long position = 0;
    for (const auto& raw : raw_list) {
      Json p = normalize_preset(raw, ++position, default_intel, default_autojoin);
      const std::string id = p["id"].get<std::string>();
      std::string free_id = id;
      if (ids.count(free_id)) {
        std::size_t& n = next_id.try_emplace(id, 0).first->second;
        n = std::max(n, ids.size() + 1);
        for (free_id = id + "_" + std::to_string(n); ids.count(free_id); free_id = id + "_" + std::to_string(n)) ++n;
        ++n;
      }
      ids.insert(free_id);
      p["id"] = free_id;

      const std::string name = p["name"].get<std::string>();
      std::string free_name = name;
      if (names.count(free_name)) {
        int& n = next_suffix.try_emplace(name, 2).first->second;
        for (;; ++n) {
          const std::string suffix = "(" + std::to_string(n) + ")";
          free_name = cut_name(name, std::max(1, PRESET_NAME_MAX - common::cp_len(suffix))) + suffix;
          if (!names.count(free_name)) break;
        }
        ++n;
      }
      names.insert(free_name);
      p["name"] = free_name;
      out.push_back(std::move(p));
    }
  }
  if (out.empty())
    out.push_back(make_default_preset(DEFAULT_PRESET_ID, DEFAULT_PRESET_NAME, default_intel, default_autojoin));
  return out;
}

// ---- account keys ---------------------------------------------------------

std::string account_ckey(const AccountEntry& account) {
  std::string key = std::to_string(account.hwnd);
  if (!account.app_slot.empty() && !account.package.empty()) key += "@" + account.package;
  if (!account.role.empty()) key += "#" + account.role;
  return key;
}

std::string display_title(const AccountEntry& account) { return account.label.empty() ? account.title : account.label; }

bool account_multi(const AccountEntry& account) { return !account.role.empty() || !account.app_slot.empty(); }

std::string role_store_key(const AccountEntry& account) {
  if (!account.app_slot.empty() && !account.package.empty()) return account.title + "@" + account.package;
  return account.title;
}

bool same_app(const AccountEntry& a, const AccountEntry& b) { return a.package == b.package; }

bool account_offline(const AccountEntry& account, const std::map<long long, std::string>& window_role) {
  if (!account_multi(account)) return false;
  auto it = window_role.find(account.hwnd);
  if (it == window_role.end()) return false;
  return it->second != account_ckey(account);
}

// ---- the preset store -----------------------------------------------------

const Json* presets_list(const PresetStore* store) {
  if (!store) return nullptr;
  const Json& list = store->hosting_presets;
  return list.is_array() && !list.empty() ? &list : nullptr;
}

Json ensure_presets_initialized(PresetStore* store) {
  if (!store) return Json::array();
  const bool default_intel = store->intel_auto_claim.is_null() ? true : truthy(store->intel_auto_claim);
  const int default_autojoin = queues_within_range(store->autojoin_queues);
  const Json& stored = store->hosting_presets;
  Json list =
      stored.is_array() && !stored.empty()
          ? normalize_preset_list(stored, default_intel, default_autojoin)
          : Json::array({make_default_preset(DEFAULT_PRESET_ID, DEFAULT_PRESET_NAME, default_intel, default_autojoin)});
  const std::string active = truthy(store->hosting_active_preset) ? as_text(store->hosting_active_preset) : "";
  const bool known = std::any_of(list.begin(), list.end(), [&](const Json& p) { return p["id"] == active; });
  if (!known) store->hosting_active_preset = list.front()["id"];
  if (!store->hosting_account_presets.is_object()) store->hosting_account_presets = Json::object();
  store->hosting_presets = list;
  return list;
}

const Json* preset_ref_by_id(const Json* presets, std::string_view preset_id) {
  if (!presets || !presets->is_array() || presets->empty()) return nullptr;
  for (const auto& p : *presets)
    if (const Json* id = member(p, "id"); id && id->is_string() && id->get<std::string>() == preset_id) return &p;
  return &presets->front();
}

std::optional<Json> preset_by_id(const Json* presets, std::string_view preset_id) {
  if (const Json* p = preset_ref_by_id(presets, preset_id)) return *p;
  return std::nullopt;
}

std::optional<Json> preset_by_name(const Json* presets, std::string_view name) {
  if (!presets || !presets->is_array()) return std::nullopt;
  for (const auto& p : *presets)
    if (const Json* n = member(p, "name"); n && n->is_string() && n->get<std::string>() == name) return p;
  return std::nullopt;
}

std::optional<Json> active_preset(const PresetStore* store) {
  const Json* list = presets_list(store);
  if (!list) return std::nullopt;
  const Json& id = store->hosting_active_preset;
  return preset_by_id(list, truthy(id) ? as_text(id) : std::string());
}

// ---- binding ----------------------------------------------------------------

std::string preset_slot_key(const AccountEntry* account, std::string_view identity) {
  if (!account) return "";
  if (!account->role.empty()) return std::string(identity);
  if (account->title.empty()) return "";
  return "slot:" + role_store_key(*account);
}

const Json* preset_ref_for_account(const PresetStore* store, const AccountEntry* account, std::string_view identity) {
  const Json* list = presets_list(store);
  if (!list) return nullptr;
  const Json& map = store->hosting_account_presets;
  auto bound = [&](const std::string& key) -> const Json* {
    if (key.empty() || !map.is_object()) return nullptr;
    return member(map, key);
  };
  if (account) {
    if (const Json* id = bound(std::string(identity))) return preset_ref_by_id(list, as_text(*id));
    if (const Json* id = bound(preset_slot_key(account, identity))) return preset_ref_by_id(list, as_text(*id));
  }
  return &list->front();
}

std::optional<Json> preset_for_account(const PresetStore* store, const AccountEntry* account,
                                       std::string_view identity) {
  if (const Json* p = preset_ref_for_account(store, account, identity)) return *p;
  return std::nullopt;
}

bool promote_slot_preset(PresetStore* store, const AccountEntry* account, std::string_view identity) {
  if (!store || !account || identity.empty() || !account->role.empty()) return false;
  Json& map = store->hosting_account_presets;
  if (!map.is_object()) return false;
  const std::string slot = preset_slot_key(account, identity);
  const Json* slot_binding = slot.empty() ? nullptr : member(map, slot);
  if (!slot_binding) return false;
  const std::string key(identity);
  if (map.contains(key)) return false;
  map[key] = *slot_binding;
  return true;
}

bool bind_account_preset(PresetStore* store, const AccountEntry* account, std::string_view identity,
                         std::string_view preset_id) {
  if (!store || !account) return false;
  const std::string slot = preset_slot_key(account, identity);
  if (slot.empty() && identity.empty()) return false;
  Json& map = store->hosting_account_presets;
  if (!map.is_object()) map = Json::object();
  if (!slot.empty()) map[slot] = std::string(preset_id);
  if (!identity.empty()) map[std::string(identity)] = std::string(preset_id);
  return true;
}

// ---- options ------------------------------------------------------------------

PresetOptions preset_options(const Json& preset) {
  PresetOptions o;
  const Json* v = nullptr;
  o.academy_exchange = (v = member(preset, "academy_exchange")) ? truthy(*v) : false;
  o.call_troop = (v = member(preset, "call_troop")) && truthy(*v) ? as_text(*v) : std::string("盾兵");
  if ((v = member(preset, "train_troops")) && v->is_array())
    for (const auto& t : *v) o.train_troops.push_back(as_text(t));
  if (o.train_troops.empty()) o.train_troops.assign(TRAIN_DEFAULT.begin(), TRAIN_DEFAULT.end());
  o.intel_auto_claim = (v = member(preset, "intel_auto_claim")) ? truthy(*v) : true;
  o.autojoin_queues = (v = member(preset, "autojoin_queues")) ? queues_within_range(*v) : 1;
  o.shopbuy_config = normalize_shopbuy_config((v = member(preset, "shopbuy_config")) ? *v : Json());
  return o;
}

void apply_preset(const Json& preset, std::map<std::string, bool>& switches, PresetOptions& options) {
  if (!truthy(preset) || !preset.is_object()) return;
  const Json* stored = member(preset, "switches");
  for (const auto& row : BUILTIN_TASKS) switches.emplace(std::string(row.key), true);
  for (const auto& row : SWITCHES) {
    const Json* v = stored && truthy(*stored) ? member(*stored, row.key) : nullptr;
    switches[std::string(row.key)] = v ? truthy(*v) : default_on(row.key);
  }
  options = preset_options(preset);
}

PresetOptions settled_options(PresetOptions o) {
  if (o.call_troop.empty()) o.call_troop = "盾兵";
  if (o.train_troops.empty()) o.train_troops.assign(TRAIN_DEFAULT.begin(), TRAIN_DEFAULT.end());
  o.autojoin_queues = std::clamp(o.autojoin_queues, 1, 6);
  o.shopbuy_config = normalize_shopbuy_config(o.shopbuy_config);
  return o;
}

Json options_record(const PresetOptions& options) {
  const PresetOptions o = settled_options(options);
  Json r = Json::object();
  r["academy_exchange"] = o.academy_exchange;
  r["call_troop"] = o.call_troop;
  Json troops = Json::array();
  for (const auto& t : o.train_troops) troops.push_back(t);
  r["train_troops"] = std::move(troops);
  r["intel_auto_claim"] = o.intel_auto_claim;
  r["autojoin_queues"] = o.autojoin_queues;
  r["shopbuy_config"] = o.shopbuy_config;
  return r;
}

Json shield_settings_record(const Json& stored) { return aegis_widget::normalize(stored); }

}  // namespace frontdesk::hosting
