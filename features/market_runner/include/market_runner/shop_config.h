#pragma once
// The shop purchase settings of an account: what the wandering merchant may
// buy and the highest diamond price one refresh may cost.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace market_runner {

inline constexpr std::array<int, 6> DIAMOND_REFRESH_TIERS = {0, 50, 100, 200, 300, 500};
inline constexpr std::array<std::pair<int, std::string_view>, 6> DIAMOND_REFRESH_LABELS = {
    {{0, "仅免费"}, {50, "50钻"}, {100, "100钻"}, {200, "200钻"}, {300, "300钻"}, {500, "500钻"}}};
inline constexpr std::array<std::string_view, 1> SHOP_MODES = {"游荡刷高迁"};

struct ShopConfig {
  bool buy_teleport = true;
  bool buy_commander_exp = false;
  int diamond_refresh_tier = 0;
  bool operator==(const ShopConfig&) const = default;
};

ShopConfig default_config();
// Any stored value as a settings record: a key that is present replaces its
// default, everything else is dropped. A flag stored as text is false for
// "", "false", "0", "no" and "off" (any case, blanks around), true otherwise.
ShopConfig normalize_config(const nlohmann::json& raw);
nlohmann::ordered_json to_json(const ShopConfig& c);
// One of DIAMOND_REFRESH_TIERS; 0 for anything that is not exactly a tier
// after the unit words "钻石"/"钻" are dropped and the number is truncated.
int normalize_refresh_tier(const nlohmann::json& value);
// The truth of a stored flag (see normalize_config).
bool flag_value(const nlohmann::json& v);

}  // namespace market_runner
