#include "market_runner/shop_config.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/json_values.h"
#include "common/text.h"

namespace market_runner {

ShopConfig default_config() { return {}; }

bool flag_value(const nlohmann::json& v) {
  if (v.is_string()) {
    const std::string t = common::to_lower(common::strip(v.get_ref<const std::string&>()));
    // A hand-edited "false" or "0" means off, whatever a plain truth test says:
    // commander experience costs diamonds.
    return !(t.empty() || t == "false" || t == "0" || t == "no" || t == "off");
  }
  return common::json_truthy(v);
}

int normalize_refresh_tier(const nlohmann::json& value) {
  std::optional<double> number;
  if (value.is_string()) {
    std::string t = common::strip(value.get_ref<const std::string&>());
    t = common::replace_all(common::replace_all(t, "钻石", ""), "钻", "");
    if (t.empty() || common::contains(t, "免费") || common::contains(t, "不选")) return 0;
    number = common::parse_float(t);
  } else {
    number = common::json_float(value);
  }
  if (!number || !std::isfinite(*number) || std::fabs(*number) > 1e9) return 0;
  const int whole = static_cast<int>(std::trunc(*number));
  return std::find(DIAMOND_REFRESH_TIERS.begin(), DIAMOND_REFRESH_TIERS.end(), whole) != DIAMOND_REFRESH_TIERS.end()
             ? whole
             : 0;
}

ShopConfig normalize_config(const nlohmann::json& raw) {
  ShopConfig c = default_config();
  if (!raw.is_object()) return c;
  if (auto it = raw.find("buy_teleport"); it != raw.end()) c.buy_teleport = common::json_truthy(*it);
  if (auto it = raw.find("buy_commander_exp"); it != raw.end()) c.buy_commander_exp = flag_value(*it);
  if (auto it = raw.find("diamond_refresh_tier"); it != raw.end()) c.diamond_refresh_tier = normalize_refresh_tier(*it);
  return c;
}

nlohmann::ordered_json to_json(const ShopConfig& c) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["buy_teleport"] = c.buy_teleport;
  j["buy_commander_exp"] = c.buy_commander_exp;
  j["diamond_refresh_tier"] = c.diamond_refresh_tier;
  return j;
}

}  // namespace market_runner
