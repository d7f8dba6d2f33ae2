#pragma once
// One role (character) of a game login as the role manager and the lord
// profile show it. Every field may be absent.

#include <optional>
#include <string>
#include <vector>

namespace autopilot {

struct RoleRecord {
  std::optional<std::string> name;
  std::optional<std::string> kingdom;  // 2 to 6 digits, or empty
  std::optional<std::string> power;
  std::optional<double> x;  // on the screen it was read from
  std::optional<double> y;
  std::optional<bool> current;
  std::optional<std::string> account;
  std::optional<bool> selected;
  std::optional<std::string> exception_key;
  bool operator==(const RoleRecord&) const = default;
};

using RoleList = std::vector<RoleRecord>;

}  // namespace autopilot
