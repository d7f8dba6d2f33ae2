#include "titan_muster/levels.h"

#include <algorithm>
#include <limits>

#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace titan_muster {
namespace {

using Json = nlohmann::json;

// The text at `name` of a record: "" when the key is missing, otherwise the
// stored value's text (a stored null reads "None").
std::string field_text(const Json& record, const char* name) {
  if (!record.is_object()) return "";
  const auto it = record.find(name);
  return it == record.end() ? "" : common::python_text(*it);
}

// The whole fallback setting as one text to split: no value or an empty one
// (an empty text reads "" anyway) is nothing to split.
std::string setting_text(const Json& v) {
  if (v.is_null() || (v.is_object() && v.empty())) return "";
  return common::python_text(v);
}

// A whole number past the integer's range is held at its end: it is still a
// number, and clamps or is refused as out of range like any other too large.
std::optional<long long> whole_number(const Json& v) { return common::json_int_saturated(v); }

const Json& field(const Json& record, const char* name) {
  static const Json none;
  if (!record.is_object()) return none;
  const auto it = record.find(name);
  return it == record.end() ? none : *it;
}

}  // namespace

int clamp_level(const Json& value, int fallback) {
  const auto v = whole_number(value);
  if (!v) return fallback;
  return static_cast<int>(std::clamp<long long>(*v, 1, MAX_LEVEL));
}

std::vector<int> parse_levels(const Json& text) {
  static const common::Regex separators(R"([\s,，、/;；]+)");
  std::vector<std::string> pieces;
  if (text.is_array()) {
    for (const auto& item : text) pieces.push_back(common::python_text(item));
  } else {
    const std::string whole = common::strip(setting_text(text));
    if (!whole.empty()) pieces = separators.split(whole);
  }
  std::vector<int> out;
  for (const auto& raw : pieces) {
    const std::string piece = common::strip(raw);
    if (piece.empty()) continue;
    const auto v = whole_number(Json(piece));
    if (!v) throw LevelError("备选等级「" + piece + "」不是数字");
    if (*v < 1 || *v > MAX_LEVEL) throw LevelError("巨兽等级只能是 1~" + std::to_string(MAX_LEVEL));
    const int level = static_cast<int>(*v);
    if (std::find(out.begin(), out.end(), level) == out.end()) out.push_back(level);
  }
  return out;
}

std::vector<int> level_order(const Json& params) {
  std::vector<int> order{clamp_level(field(params, "level"))};
  for (int level : parse_levels(field(params, "fallback")))
    if (std::find(order.begin(), order.end(), level) == order.end()) order.push_back(level);
  return order;
}

std::string profile_key(const Json& account) {
  std::string key = field_text(account, "title");
  const Json& package = field(account, "package");
  if (common::json_truthy(field(account, "app_slot")) && common::json_truthy(package))
    key.append("@").append(common::python_text(package));
  const Json& role = field(account, "role");
  if (!role.is_null() && !role.is_object()) throw std::invalid_argument("role is not a record");
  const Json& name = field(role, "name");
  if (common::json_truthy(name)) {
    std::string kingdom = common::strip(field_text(role, "kingdom"));
    kingdom.erase(
        0, kingdom.find_first_not_of('#') == std::string::npos ? kingdom.size() : kingdom.find_first_not_of('#'));
    key += "#" + kingdom + ":" + common::remove_spaces(common::python_text(name));
  }
  return key;
}

bool names_beast(std::string_view name) { return common::contains(common::remove_spaces(name), "巨兽"); }

std::optional<int> daily_beast_remaining(const Json& items) {
  if (!items.is_array()) return std::nullopt;
  for (const auto& entry : items) {
    if (!names_beast(field_text(entry, "name"))) continue;
    const std::string state = field_text(entry, "state");
    if (state == "已完成" || state == "可领取") return 0;
    const Json& cur = field(entry, "cur");
    const Json& total = field(entry, "total");
    if (cur.is_null() || !common::json_truthy(total)) return 1;
    const auto c = whole_number(cur);
    const auto t = whole_number(total);
    if (!c || !t) throw std::invalid_argument("daily task counts are not numbers");
    if (*c >= *t) return 0;
    // Exact in unsigned arithmetic even for counts held at the ends of the
    // range; cut only to the range of the result.
    const unsigned long long left = static_cast<unsigned long long>(*t) - static_cast<unsigned long long>(*c);
    return static_cast<int>(std::min<unsigned long long>(left, std::numeric_limits<int>::max()));
  }
  return std::nullopt;
}

}  // namespace titan_muster
