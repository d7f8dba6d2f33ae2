#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "autopilot/roles.h"
#include "common/json_values.h"
#include "common/text.h"

namespace autopilot {

namespace {

std::string text_of(const std::optional<std::string>& v) { return v.value_or(""); }
std::string trimmed(const std::optional<std::string>& v) { return common::strip(text_of(v)); }
std::string digits_of(const std::optional<std::string>& v) {
  static const common::Regex non_digit(R"(\D)");
  return non_digit.sub("", text_of(v));
}

// The text the role functions read from a text field stored as another kind:
// no value and a zero (false among them) are not set; anything else is its
// text form (true gives "True").
std::optional<std::string> stored_text(const nlohmann::ordered_json& v) {
  const bool zero = !common::json_truthy(v) && (v.is_null() || v.is_boolean() || v.is_number());
  if (zero) return std::nullopt;
  return common::python_text(v);
}

template <class Record>
auto text_field(Record& r, const std::string& key) -> decltype(&r.name) {
  return key == "name"            ? &r.name
         : key == "kingdom"       ? &r.kingdom
         : key == "power"         ? &r.power
         : key == "account"       ? &r.account
         : key == "exception_key" ? &r.exception_key
                                  : nullptr;
}

// The value a text field was loaded from, kept in `extra`, while the field
// still holds that value's text; none otherwise.
const nlohmann::ordered_json* loaded_value(const RoleRecord& r, const std::string& key) {
  const auto* text = text_field(r, key);
  if (!text || !r.extra.is_object()) return nullptr;
  auto it = r.extra.find(key);
  return it != r.extra.end() && !it->is_string() && stored_text(*it) == *text ? &*it : nullptr;
}

void merge_flag(std::optional<bool>& k, const std::optional<bool>& c) {
  if (k || c) k = k.value_or(false) || c.value_or(false);
}

// Name core -> the distinct non-empty kingdoms it occurs under.
using KingdomIndex = std::map<std::string, std::set<std::string>>;

KingdomIndex role_kingdom_index(const RoleList& roles) {
  KingdomIndex index;
  for (const auto& r : roles) {
    const std::string k = trimmed(r.kingdom), core = role_key_name(r.name);
    if (!k.empty() && !core.empty()) index[core].insert(k);
  }
  return index;
}

// Whether a new card `c` is the character of the kept record `k`. Equal power
// digits alone never make two cards one.
bool same_character(const RoleRecord& k, const RoleRecord& c, const KingdomIndex& kingdoms) {
  const std::string ka = text_of(k.account), ca = text_of(c.account);
  if (!ka.empty() && !ca.empty() && ka != ca) return false;
  const std::string kk = trimmed(k.kingdom), ck = trimmed(c.kingdom);
  const std::string kn = role_key_name(k.name), cn = role_key_name(c.name);
  if (!kk.empty() && !ck.empty()) {
    if (kk != ck) return false;
  } else {
    auto several = [&](const std::string& core) {
      auto it = kingdoms.find(core);
      return it != kingdoms.end() && it->second.size() > 1;
    };
    if (several(cn) || several(kn)) return false;
  }
  if (!kn.empty() && kn == cn) return true;
  const std::string kp = digits_of(k.power), cp = digits_of(c.power);
  return !kp.empty() && kp == cp && names_match(k.name, c.name);
}

}  // namespace

nlohmann::ordered_json role_json(const RoleRecord& r) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  auto put = [&](const char* key, const auto& v) {
    if (v) j[key] = *v;
  };
  // A text field loaded from a value of another kind is written back as that
  // value while it still holds that value's text; the loop over `extra` does.
  auto put_text = [&](const char* key, const std::optional<std::string>& v) {
    if (!loaded_value(r, key)) put(key, v);
  };
  put_text("name", r.name);
  put_text("kingdom", r.kingdom);
  put_text("power", r.power);
  put("y", r.y);
  put("x", r.x);
  put("current", r.current);
  put_text("account", r.account);
  put("selected", r.selected);
  put_text("exception_key", r.exception_key);
  if (r.extra.is_object()) {
    common::MemberWriter<nlohmann::ordered_json> out(j);
    for (const auto& [key, value] : r.extra.items()) {
      if (out.contains(key)) continue;
      if (text_field(r, key) && !value.is_string() && !loaded_value(r, key)) continue;
      out[key] = value;
    }
  }
  return j;
}

std::string role_field_text(const RoleRecord& r, const std::string& key) {
  if (const auto* loaded = loaded_value(r, key)) return common::python_text(*loaded);
  const auto* text = text_field(r, key);
  return text && *text ? **text : "None";
}

RoleRecord role_from_json(const nlohmann::ordered_json& j) {
  RoleRecord r;
  if (!j.is_object()) return r;
  common::MemberWriter<nlohmann::ordered_json> extra(r.extra);
  for (const auto& [key, value] : j.items()) {
    std::optional<std::string>* text = text_field(r, key);
    std::optional<bool>* flag = key == "current" ? &r.current : key == "selected" ? &r.selected : nullptr;
    std::optional<double>* pos = key == "x" ? &r.x : key == "y" ? &r.y : nullptr;
    if (text) {
      if (value.is_string()) {
        *text = value.get<std::string>();
        continue;
      }
      // Kept as stored, so that a save gives it back; the field holds its text.
      *text = stored_text(value);
    } else if (flag) {
      if (value.is_boolean()) {
        *flag = value.get<bool>();
        continue;
      }
    } else if (pos) {
      if (value.is_number()) {
        *pos = value.get<double>();
        continue;
      }
    }
    extra[key] = value;
  }
  return r;
}

RoleTarget power_target(const std::optional<std::string>& kingdom, const std::optional<std::string>& power) {
  RoleTarget t;
  t.kingdom = kingdom;
  t.power = power;
  return t;
}

RoleList dedupe_roles(const RoleList& roles) {
  RoleList kept;
  for (const auto& r : roles)
    if (_is_valid_role_name(text_of(r.name))) kept.push_back(r);
  const KingdomIndex kingdoms = role_kingdom_index(kept);
  RoleList out;
  for (auto& c : kept) {
    auto k = std::find_if(out.begin(), out.end(), [&](const RoleRecord& o) { return same_character(o, c, kingdoms); });
    if (k == out.end()) {
      out.push_back(std::move(c));
      continue;
    }
    const std::string ck = trimmed(c.kingdom);
    if (text_of(k->kingdom).empty() && !ck.empty()) k->kingdom = ck;
    if (text_of(k->account).empty() && !text_of(c.account).empty()) k->account = c.account;
    const std::string power = _better_power(text_of(k->power), text_of(c.power));
    if (!power.empty()) k->power = power;
    merge_flag(k->selected, c.selected);
    merge_flag(k->current, c.current);
    const std::string kn = role_key_name(k->name), cn = role_key_name(c.name);
    const int kl = common::cp_len(kn), cl = common::cp_len(cn);
    if (cl > kl || (cn == kn && common::cp_len(text_of(c.name)) > common::cp_len(text_of(k->name)))) k->name = c.name;
    std::vector<std::string> keys;
    for (const auto* key : {&k->exception_key, &c.exception_key})
      if (!text_of(*key).empty()) keys.push_back(**key);
    auto with_kingdom =
        std::find_if(keys.begin(), keys.end(), [](const std::string& key) { return key.rfind("role::", 0) != 0; });
    if (with_kingdom != keys.end()) {
      k->exception_key = *with_kingdom;
    } else if (!keys.empty()) {
      if (!trimmed(k->kingdom).empty()) {
        RoleRecord bare;
        bare.name = k->name;
        bare.kingdom = k->kingdom;
        k->exception_key = role_exception_key(bare);
      } else {
        k->exception_key = keys.front();
      }
    }
  }
  return out;
}

std::optional<std::size_t> find_role_card(const RoleTarget& target, const RoleList& cards) {
  std::vector<std::size_t> pool;
  for (std::size_t i = 0; i < cards.size(); ++i)
    if (kingdom_same(cards[i].kingdom, target.kingdom)) pool.push_back(i);
  for (auto i : pool)
    if (names_match(cards[i].name, target.name)) return i;
  if (trimmed(target.kingdom).empty()) return std::nullopt;
  const auto want = power_value(text_of(target.power));
  if (!want || *want == 0) return std::nullopt;
  std::optional<std::size_t> best;
  long double best_diff = 0;
  for (auto i : pool) {
    if (trimmed(cards[i].kingdom).empty() || !power_close(cards[i].power, target.power)) continue;
    const long double diff =
        std::fabs(static_cast<long double>(*power_value(text_of(cards[i].power))) - static_cast<long double>(*want));
    if (!best || diff < best_diff) {
      best = i;
      best_diff = diff;
    }
  }
  return best;
}

bool profile_of_other_role(const RoleTarget& target, const ProfileRecord& seen) {
  const std::string core = role_key_name(seen.name);
  if (core.empty()) return false;
  for (const auto& other : target.other_roles)
    if (role_key_name(other.name) == core && kingdom_same(other.kingdom, seen.kingdom)) return true;
  return false;
}

common::TaskResult identify_role(const RoleTarget& target, const ProfileRecord& seen) {
  const std::string recorded = text_of(target.account), current = text_of(seen.account);
  if (profile_of_other_role(target, seen)) return {false, "当前档案属于同窗口的另一个角色"};
  if (!recorded.empty() && !current.empty() && recorded != current)
    return {false, "账号ID不符（记录" + recorded + "，当前" + current + "）"};
  if (!recorded.empty() && !current.empty() && !target.shared_account) return {true, "account"};
  if (!kingdom_same(target.kingdom, seen.kingdom))
    return {false, "区服不符（目标" + text_of(target.kingdom) + "，当前" + text_of(seen.kingdom) + "）"};
  if (names_match(seen.name, target.name)) return {true, "name"};
  if (!target.shared_account && !text_of(seen.kingdom).empty() && !text_of(target.kingdom).empty() &&
      power_close(seen.power, target.power))
    return {true, "renamed"};
  const std::string shown = text_of(seen.name).empty() ? "未读到" : text_of(seen.name);
  const std::string wanted = target.name ? *target.name : "未记录";
  return {false, "名字不符（档案「" + shown + "」，目标「" + wanted + "」）"};
}

}  // namespace autopilot
