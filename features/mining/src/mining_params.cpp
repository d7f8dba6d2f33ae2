#include "mining/mining_params.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/json_values.h"

namespace mining {
namespace {

bool known(std::string_view value, const auto& choices) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// A whole number from a stored value, true and false as 1 and 0 (as the
// settings form shows them); none for anything else (also 6.5).
std::optional<long long> whole(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_unsigned())
    return static_cast<long long>(std::min<unsigned long long>(v.get<unsigned long long>(), 1'000'000ULL));
  if (v.is_number_integer()) return std::clamp<long long>(v.get<long long>(), -1'000'000, 1'000'000);
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
    return static_cast<long long>(std::clamp(d, -1e6, 1e6));
  }
  return std::nullopt;
}

int clamp_level(long long v) { return static_cast<int>(std::clamp<long long>(v, 1, MAX_LEVEL)); }

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const Json* entry(const Json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

}  // namespace

Json DEFAULTS() {
  return Json{{"resources", Json::array({"肉", "木", "煤", "铁"})},
              {"level", 6},
              {"interval", 60.0},
              {"boost", "关闭"},
              {"buy_boost", false},
              {"empty_policy", "等待整点刷新"},
              {"fallback_levels", Json::array({5, 4})},
              {"musk", false},
              {"collision_guard", false},
              {"target_queues", 0},
              {"alliance_mine", false}};
}

MiningParams params_from_json(const Json& record) {
  MiningParams p;
  const Json defaults = DEFAULTS();
  auto pick = [&](const char* key) -> const Json& {
    const Json* v = entry(record, key);
    return v ? *v : defaults[key];
  };
  const Json& res = pick("resources");
  if (res.is_array()) {
    std::set<std::string> seen;
    for (const auto& r : res)
      if (r.is_string()) seen.insert(r.get<std::string>());
    // Kept in the table's order, each once.
    for (std::string_view name : RESOURCES)
      if (seen.count(std::string(name))) p.resources.emplace_back(name);
  } else {
    for (const auto& r : defaults["resources"]) p.resources.push_back(r.get<std::string>());
  }
  if (auto v = whole(pick("level"))) p.level = clamp_level(*v);
  if (const auto d = common::json_number(pick("interval")); d && std::isfinite(*d))
    p.interval = std::clamp(*d, MIN_INTERVAL, MAX_INTERVAL);
  if (const Json& v = pick("boost"); v.is_string() && known(v.get<std::string>(), BOOST_CHOICES))
    p.boost = v.get<std::string>();
  if (const Json& v = pick("buy_boost"); v.is_boolean()) p.buy_boost = v.get<bool>();
  if (const Json& v = pick("empty_policy"); v.is_string() && known(v.get<std::string>(), EMPTY_POLICIES))
    p.empty_policy = v.get<std::string>();
  if (const Json& v = pick("fallback_levels"); v.is_array()) {
    for (const auto& l : v) {
      if (p.fallback_levels.size() >= static_cast<std::size_t>(MAX_LEVEL) * 2) break;
      if (auto n = whole(l); n && *n >= 1 && *n <= MAX_LEVEL) p.fallback_levels.push_back(static_cast<int>(*n));
    }
  }
  if (const Json& v = pick("musk"); v.is_boolean()) p.musk = v.get<bool>();
  if (auto v = whole(pick("target_queues")))
    p.target_queues = static_cast<int>(std::clamp<long long>(*v, 0, MAX_TARGET_QUEUES));
  if (const Json& v = pick("alliance_mine"); v.is_boolean()) p.alliance_mine = v.get<bool>();
  return p;
}

Json params_to_json(const MiningParams& p) {
  Json res = Json::array();
  for (const auto& r : p.resources) res.push_back(r);
  Json fb = Json::array();
  for (int l : p.fallback_levels) fb.push_back(l);
  return Json{{"resources", res},
              {"level", p.level},
              {"interval", p.interval},
              {"boost", p.boost},
              {"buy_boost", p.buy_boost},
              {"empty_policy", p.empty_policy},
              {"fallback_levels", fb},
              {"musk", p.musk},
              {"collision_guard", false},
              {"target_queues", p.target_queues},
              {"alliance_mine", p.alliance_mine}};
}

SettingsRecord settings_from_json(const Json& stored) {
  SettingsRecord out;
  if (!stored.is_object()) return out;
  common::MemberWriter<Json> params(out.params), profiles(out.profiles);
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    if (it.key() != "profiles") {
      params[it.key()] = *it;
      continue;
    }
    if (!it->is_object()) continue;
    for (auto p = it->begin(); p != it->end(); ++p)
      if (p->is_object()) profiles[p.key()] = *p;
  }
  return out;
}

Json settings_to_json(const Json& params, const Json& profiles) {
  Json out = Json::object();
  const Json keys = DEFAULTS();
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (params.is_object() && params.contains(it.key())) out[it.key()] = params[it.key()];
  out["profiles"] = profiles.is_object() ? profiles : Json::object();
  return out;
}

std::string window_profile_key(const std::string& title, long long hwnd,
                               const std::vector<std::pair<std::string, long long>>& windows) {
  std::set<long long> handles;
  for (const auto& [t, h] : windows)
    if (t == title) handles.insert(h);
  handles.insert(hwnd);
  return handles.size() >= 2 ? handle_key(title, hwnd) : title;
}

std::string handle_key(const std::string& title, long long hwnd) { return title + " · " + std::to_string(hwnd); }

std::string role_profile_key(const rota_engine::AccountEntry& entry) {
  // The app and the role both name the account: two apps of one window may
  // hold roles of one name, and an app label may look like a role.
  auto part = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '@' || c == '#' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  };
  // Appended piece by piece: g++ 12 warns (-Wrestrict) on a literal + string here.
  std::string key = " ";
  key += part(entry.title);
  if (!entry.app_slot.empty()) {
    key += '@';
    key += part(entry.package.empty() ? entry.app_slot : entry.package);
  }
  if (!entry.role.empty()) {
    key += '#';
    key += part(entry.role);
  }
  return key;
}

std::vector<std::string> earlier_role_profile_keys(const rota_engine::AccountEntry& entry) {
  std::string plain = entry.title;
  if (!entry.app_slot.empty()) plain += "@" + (entry.package.empty() ? entry.app_slot : entry.package);
  if (!entry.role.empty()) plain += "#" + entry.role;
  const std::string& who = entry.role.empty() ? entry.app_slot : entry.role;
  return {plain, entry.title + " · " + (all_digits(who) ? "角色" + who : who)};
}

namespace {
// An earlier key that is also a listed window's key was that window's
// profile: the window keeps it and the account gets none from it.
std::vector<std::string> earlier_keys_of_no_window(const rota_engine::AccountEntry& entry,
                                                   const std::vector<std::string>& window_keys) {
  std::vector<std::string> out;
  for (std::string& key : earlier_role_profile_keys(entry))
    if (std::find(window_keys.begin(), window_keys.end(), key) == window_keys.end()) out.push_back(std::move(key));
  return out;
}
}  // namespace

const Json* role_profile(const Json& profiles, const rota_engine::AccountEntry& entry,
                         const std::vector<std::string>& window_keys) {
  if (!profiles.is_object()) return nullptr;
  std::vector<std::string> keys = earlier_keys_of_no_window(entry, window_keys);
  keys.insert(keys.begin(), role_profile_key(entry));
  for (const std::string& key : keys)
    if (auto it = profiles.find(key); it != profiles.end() && it->is_object()) return &*it;
  return nullptr;
}

bool adopt_legacy_role_profiles(Json& profiles, const std::vector<rota_engine::AccountEntry>& entries,
                                const std::vector<std::string>& window_keys) {
  if (!profiles.is_object()) return false;
  std::set<std::string> adopted;
  bool changed = false;
  for (const auto& e : entries) {
    for (const std::string& old : earlier_keys_of_no_window(e, window_keys)) {
      auto it = profiles.find(old);
      if (it == profiles.end() || !it->is_object()) continue;
      // Every account that shared the old key keeps what it had.
      if (const std::string key = role_profile_key(e); !profiles.contains(key)) {
        profiles[key] = *it;
        changed = true;
      }
      adopted.insert(old);
    }
  }
  for (const auto& old : adopted) changed |= profiles.erase(old) > 0;
  return changed;
}

Json overlay(Json base, const Json& over) {
  if (!base.is_object()) base = Json::object();
  common::update_members(base, over);
  return base;
}

}  // namespace mining
