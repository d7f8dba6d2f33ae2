#pragma once
// One role (character) of a game login as the role manager and the lord
// profile show it. Every field may be absent; absent differs from empty.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  // Fields callers store on a role (and unknown fields of a saved role), kept
  // in their order across a load and a save. Always an object.
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  bool operator==(const RoleRecord&) const = default;
};

using RoleList = std::vector<RoleRecord>;

// Known fields first, then `extra`; absent fields are left out.
nlohmann::ordered_json role_json(const RoleRecord& r);
// A stored role. A text field stored as another kind holds the text the role
// functions read (no value, 0 and false: absent; anything else its text form,
// true "True"); that value, and a known field of another shape, stays in
// `extra` untouched, so a save gives back what was loaded while the field
// still holds its text. A non-object is an empty role.
RoleRecord role_from_json(const nlohmann::ordered_json& j);
// A text field as the stored value spells it: a value of another kind still
// held as loaded by its own text (0 gives "0", false "False"), an absent one
// "None".
std::string role_field_text(const RoleRecord& r, const std::string& key);

// The role a switch or a verification aims at.
struct RoleTarget {
  std::optional<std::string> name;
  std::optional<std::string> kingdom;
  std::optional<std::string> power;
  std::optional<std::string> account;
  // The account id is recorded for another role of the window too: it proves
  // the login, not the role.
  bool shared_account = false;
  // The other known roles of the same window and app.
  RoleList other_roles;
  bool operator==(const RoleTarget&) const = default;
};

// A target that carries only a kingdom and a power (finding a card again by power).
RoleTarget power_target(const std::optional<std::string>& kingdom, const std::optional<std::string>& power);

}  // namespace autopilot
