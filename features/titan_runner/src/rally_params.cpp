#include "titan_runner/rally_params.h"

#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "titan_muster/levels.h"
#include "titan_runner/runner_constants.h"
#include "record_fields.h"

namespace titan_runner {
namespace {

using common::python_text;
using detail::field;
using detail::package_of;

long long handle_of(const Json& entry) {
  const Json& h = field(entry, "hwnd");
  const auto v = common::json_int(h);
  if (!v || h.is_boolean()) throw std::invalid_argument("account entry without a window handle");
  return *v;
}

// Whether a stored value equals 0 the way Python compares: false and 0.0 do,
// a null or a text never does.
bool equals_zero(const Json& v) {
  if (v.is_boolean()) return !v.get<bool>();
  return v.is_number() && v.get<double>() == 0.0;
}

}  // namespace

Json params_for(const Json& settings, const Json& account) {
  Json p = Json::object();
  for (const auto& [k, v] : DEFAULTS.items()) p[k] = v;
  if (settings.is_object()) {
    for (const auto& [k, v] : settings.items())
      if (DEFAULTS.contains(k)) p[k] = v;
  }
  if (!account.is_null()) {
    const Json& own = field(field(settings, "profiles"), titan_muster::profile_key(account).c_str());
    if (own.is_object()) common::update_members(p, own);
  }
  p["level"] = titan_muster::clamp_level(p.contains("level") ? p["level"] : Json());
  try {
    p["fallback"] = titan_muster::parse_levels(p.contains("fallback") ? p["fallback"] : Json());
  } catch (const titan_muster::LevelError&) {
    p["fallback"] = Json::array();
  }
  return p;
}

std::string brief(const Json& p) {
  const std::vector<int> levels = titan_muster::level_order(p);
  std::string out = std::to_string(levels.front()) + "级";
  if (levels.size() > 1) {
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < levels.size(); ++i) rest.push_back(std::to_string(levels[i]));
    out += "(备选" + common::join(rest, "/") + ")";
  }
  out += " · " + common::stored_number_text(p.at("minutes")) + "分钟 · " +
         (common::json_truthy(field(p, "shield")) ? "单盾兵" : "默认编队");
  if (const auto cap = p.find("max_launch"); cap != p.end() && !equals_zero(*cap))
    out += " · 上限" + common::stored_number_text(*cap) + "次";
  return out;
}

Json role_target(const Json& account, const std::vector<Json>& accounts) {
  const Json& role_field = field(account, "role");
  const Json role = role_field.is_object() ? role_field : Json::object();
  const Json& gid = field(account, "game_account_id");
  const Json ident = common::json_truthy(gid) ? gid : field(role, "account");
  std::vector<const Json*> kept;
  if (!accounts.empty()) {
    const long long own = handle_of(account);
    const std::string pkg = package_of(account);
    for (const Json& a : accounts) {
      if (handle_of(a) != own || &a == &account) continue;
      if (!common::json_truthy(field(a, "role"))) continue;
      if (package_of(a) != pkg) continue;
      kept.push_back(&a);
    }
  }
  bool shared = false;
  if (common::json_truthy(ident)) {
    for (const Json* a : kept) {
      const Json& other_gid = field(*a, "game_account_id");
      const Json& other_role_id = field(field(*a, "role"), "account");
      const std::string other = common::json_truthy(other_gid)       ? python_text(other_gid)
                                : common::json_truthy(other_role_id) ? python_text(other_role_id)
                                                                     : std::string();
      if (other == python_text(ident)) shared = true;
    }
  }
  Json others = Json::array();
  for (const Json* a : kept) others.push_back(field(*a, "role"));
  Json t = Json::object();
  t["name"] = field(role, "name");
  t["kingdom"] = field(role, "kingdom");
  t["power"] = field(role, "power");
  t["account"] = ident;
  t["shared_account"] = shared;
  t["other_roles"] = others;
  return t;
}

}  // namespace titan_runner
