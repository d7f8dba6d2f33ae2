#pragma once
// A role record with the fields the role tests set.

#include <optional>
#include <string>

#include "autopilot/role_record.h"

namespace autopilot {

inline RoleRecord role(std::optional<std::string> name, std::optional<std::string> kingdom = std::nullopt,
                       std::optional<std::string> power = std::nullopt,
                       std::optional<std::string> account = std::nullopt) {
  RoleRecord r;
  r.name = std::move(name);
  r.kingdom = std::move(kingdom);
  r.power = std::move(power);
  r.account = std::move(account);
  return r;
}

}  // namespace autopilot
