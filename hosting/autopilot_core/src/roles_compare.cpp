#include <cmath>

#include "autopilot/roles.h"
#include "common/text.h"
#include "duty_health/name_correction.h"

namespace autopilot {

namespace {

const common::Regex& tag_re() {
  static const common::Regex re(R"(^[\[\(【（［]?\s*[0-9A-Za-z]{1,5}\s*[\]\)】）］])");
  return re;
}
const common::Regex& ws_re() {
  static const common::Regex re(R"(\s+)");
  return re;
}
const common::Regex& non_digit_re() {
  static const common::Regex re(R"(\D)");
  return re;
}

std::string text_of(const std::optional<std::string>& v) { return v.value_or(""); }
std::string trimmed(const std::optional<std::string>& v) { return common::strip(text_of(v)); }
std::string digits_of(std::string_view s) { return non_digit_re().sub("", s); }

}  // namespace

std::string role_key_name(std::string_view name) {
  std::string t = common::strip(name);
  t = tag_re().sub("", t, 1);
  return ws_re().sub("", t);
}

std::string role_key_name(const std::optional<std::string>& name) { return role_key_name(text_of(name)); }

bool _is_valid_role_name(std::string_view text) {
  static const common::Regex icon_noise(R"([^0-9A-Za-z\u4e00-\u9fff]+[A-Za-z0-9])");
  static const common::Regex name_char(R"([0-9A-Za-z\u4e00-\u9fff])");
  const std::string t = common::remove_spaces(text);
  if (t.empty()) return false;
  if (common::contains_any(t, _NOISE_ROLE_NAMES)) return false;
  if (icon_noise.fullmatch(t)) return false;
  return name_char.contains(role_key_name(t));
}

bool names_match(std::string_view a, std::string_view b) {
  const std::string na = role_key_name(a), nb = role_key_name(b);
  if (na.empty() || nb.empty()) return false;
  if (common::contains(na, nb) || common::contains(nb, na)) return true;
  const int shorter = std::min(common::cp_len(na), common::cp_len(nb));
  return duty_health::edit_distance(na, nb) <= std::max(1, shorter / 4);
}

bool names_match(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return names_match(text_of(a), text_of(b));
}

bool same_role(const RoleRecord& a, const RoleRecord& b) {
  const std::string ka = trimmed(a.kingdom), kb = trimmed(b.kingdom);
  if (!ka.empty() && !kb.empty() && ka != kb) return false;
  const std::string aa = trimmed(a.account), ab = trimmed(b.account);
  if (!aa.empty() && !ab.empty() && aa != ab) return false;
  const std::string na = role_key_name(a.name), nb = role_key_name(b.name);
  if (!na.empty() && na == nb) return true;
  const std::string pa = digits_of(text_of(a.power)), pb = digits_of(text_of(b.power));
  if (!pa.empty() && !pb.empty()) return pa == pb;
  return names_match(a.name, b.name);
}

std::optional<double> power_value(std::string_view text) {
  static const common::Regex number(R"((\d+(?:\.\d+)?)(万|亿)?)");
  std::string t = common::remove_spaces(text);
  t = common::replace_all(common::replace_all(t, ",", ""), "，", "");
  auto m = number.search(t);
  if (!m) return std::nullopt;
  auto v = common::parse_float(m->group(1));
  if (!v) return std::nullopt;
  const std::string unit = m->group(2);
  const double value = *v * (unit == "万" ? 1e4 : unit == "亿" ? 1e8 : 1.0);
  if (!(value > 0) || !std::isfinite(value)) return std::nullopt;
  return std::trunc(value);
}

bool power_close(std::string_view a, std::string_view b, double tolerance) {
  const auto pa = power_value(a), pb = power_value(b);
  if (!pa || !pb) return false;
  // In the wider type the difference of two whole powers below 2^64 (far
  // past any the screen shows) is exact.
  const long double diff = std::fabs(static_cast<long double>(*pa) - static_cast<long double>(*pb));
  return diff <= static_cast<long double>(std::max(*pa, *pb) * tolerance);
}

bool power_close(const std::optional<std::string>& a, const std::optional<std::string>& b, double tolerance) {
  return power_close(text_of(a), text_of(b), tolerance);
}

bool kingdom_same(std::string_view a, std::string_view b) {
  const std::string ka = common::strip(a), kb = common::strip(b);
  return ka.empty() || kb.empty() || ka == kb;
}

bool kingdom_same(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return kingdom_same(text_of(a), text_of(b));
}

std::string _better_power(std::string_view old_power, std::string_view new_power) {
  static const common::Regex grouped(R"(\d{1,3}(?:,\d{3})+)");
  const std::string op = common::strip(old_power), np = common::strip(new_power);
  if (op.empty()) return np;
  if (np.empty()) return op;
  const bool og = grouped.fullmatch(op).has_value(), ng = grouped.fullmatch(np).has_value();
  if (og != ng) return og ? op : np;
  if (og) return np;
  return common::cp_len(digits_of(op)) > common::cp_len(digits_of(np)) ? op : np;
}

std::string role_exception_key(const RoleRecord& role) {
  const std::string core = role_key_name(role.name);
  std::string kingdom = trimmed(role.kingdom);
  std::size_t hashes = 0;
  while (hashes < kingdom.size() && kingdom[hashes] == '#') ++hashes;
  kingdom = common::strip(kingdom.substr(hashes));
  if (role.exception_key && !role.exception_key->empty()) return *role.exception_key;
  if (core.empty()) return "";
  return "role:" + kingdom + ":" + core;
}

}  // namespace autopilot
