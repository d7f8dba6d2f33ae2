#include "titan_board/board_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "titan_muster/levels.h"
#include "titan_runner/rally_params.h"
#include "titan_runner/runner_constants.h"

namespace titan_board {
namespace {

std::string erase_all(std::string s, const std::string& part) {
  for (std::size_t at; (at = s.find(part)) != std::string::npos;) s.erase(at, part.size());
  return s;
}

Json checked(const std::string& text, bool integer, double lo, double hi, const std::string& lo_txt,
             const std::string& hi_txt, const std::string& name) {
  const std::string s = common::strip(text);
  double v = 0.0;
  if (!s.empty()) {
    const auto read = common::parse_float(s);
    if (!read || (integer && !std::isfinite(*read))) throw FieldError(name + "请填数字");
    v = integer ? std::trunc(*read) : *read;
  }
  if (!(v >= lo && v <= hi)) throw FieldError(name + "应在 " + lo_txt + "~" + hi_txt + " 之间");
  if (integer) return static_cast<long long>(v);
  return v;
}

}  // namespace

const Json& BEAST_DEFAULTS() {
  static const Json d = [] {
    Json out = Json::object();
    for (const auto& [k, v] : titan_runner::DEFAULTS.items()) out[k] = v;
    return out;
  }();
  return d;
}

const std::vector<std::string>& BEAST_LEVELS() {
  static const std::vector<std::string> levels = [] {
    std::vector<std::string> out;
    for (int l = titan_muster::MAX_LEVEL; l >= 1; --l) out.push_back(std::to_string(l) + "级");
    return out;
  }();
  return levels;
}

std::string beast_level_text(const Json& level) { return std::to_string(titan_muster::clamp_level(level)) + "级"; }

Json beast_parse_fields(const RallyFields& f) {
  Json out = Json::object();
  const int level = titan_muster::clamp_level(Json(erase_all(f.level, "级")));
  out["level"] = level;
  std::vector<int> fallback;
  try {
    for (int l : titan_muster::parse_levels(Json(f.fallback)))
      if (l != level) fallback.push_back(l);
  } catch (const titan_muster::LevelError& e) {
    throw FieldError(e.what());
  }
  out["fallback"] = fallback;
  const auto minutes = common::parse_int_saturated(erase_all(f.minutes, "分钟"));
  out["minutes"] = minutes ? *minutes : 3;
  out["shield"] = f.shield;
  out["max_launch"] = checked(f.max_launch, true, 0, 9999, "0", "9999", "发起次数上限");
  if (f.interval) out["interval"] = checked(*f.interval, false, 3, 600, "3", "600", "复查间隔");
  if (f.step_wait) out["step_wait"] = checked(*f.step_wait, false, 0.3, 5, "0.3", "5", "步骤等待");
  return out;
}

std::string beast_config_brief(const Json& p) { return titan_runner::brief(p); }

double beast_queue_ratio(const Json& q) {
  try {
    const std::string text = common::python_text(q);
    const auto slash = text.find('/');
    if (slash == std::string::npos) return 0.0;
    const auto used = common::parse_float(text.substr(0, slash));
    const auto total = common::parse_float(text.substr(slash + 1));
    if (!used || !total || !(*total > 0)) return 0.0;
    return std::max(0.0, std::min(1.0, *used / *total));
  } catch (...) {
    return 0.0;
  }
}

bool _is_waiting_state(const std::optional<std::string>& state) {
  if (!state) return false;
  return common::contains_any(*state, {"已满", "复查", "再试", "再搜"});
}

std::string _account_name(const Json& account) {
  auto at = [&](const Json& obj, const char* k) -> Json {
    return obj.is_object() && obj.contains(k) ? obj.at(k) : Json();
  };
  std::vector<std::string> parts;
  if (common::json_truthy(at(account, "app_slot"))) {
    const Json app = at(account, "app_label");
    if (common::json_truthy(app)) parts.push_back(common::python_text(app));
  }
  const Json role = at(account, "role");
  if (role.is_object() && !role.empty()) {
    const Json name = at(role, "name");
    if (common::json_truthy(name)) parts.push_back(common::python_text(name));
  }
  if (!parts.empty()) return common::join(parts, " · ");
  return account.is_object() && account.contains("title") ? common::python_text(account.at("title")) : "";
}

std::string number_text(const Json& v) { return common::python_text(v); }

std::string levels_text(const Json& fallback) {
  std::vector<int> levels;
  try {
    levels = titan_muster::parse_levels(fallback.is_null() ? Json::array() : fallback);
  } catch (const titan_muster::LevelError&) {
  }
  std::vector<std::string> parts;
  for (int l : levels) parts.push_back(std::to_string(l));
  return common::join(parts, ",");
}

}  // namespace titan_board
