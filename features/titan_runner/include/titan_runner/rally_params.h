#pragma once
// One account's rally settings from the defaults, the shared beast settings
// and the account's own entry under `profiles`; their one-line summary; and
// the role a switch to the account aims at.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace titan_runner {

using Json = nlohmann::json;

// `account` null: the defaults and the shared settings only. `level` always
// comes back as a level and `fallback` as a list of levels (empty when bad).
Json params_for(const Json& settings, const Json& account = Json());
// "8级(备选7/6) · 5分钟 · 默认编队 · 上限4次".
std::string brief(const Json& p);
// {name, kingdom, power, account, shared_account, other_roles}; the other
// roles are those of the same window and app, `account` itself left out by
// identity.
Json role_target(const Json& account, const std::vector<Json>& accounts = {});

}  // namespace titan_runner
