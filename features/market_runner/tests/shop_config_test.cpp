#include "market_runner/shop_config.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace market_runner {
namespace {

using Json = nlohmann::json;

TEST(ShopConfig, RecordsOfAnyShape) {
  EXPECT_EQ(default_config(), (ShopConfig{true, false, 0}));
  for (const Json& raw : {Json(), Json::array({1}), Json("x"), Json(5), Json::object()})
    EXPECT_EQ(normalize_config(raw), default_config()) << raw.dump();
  EXPECT_EQ(normalize_config(Json{{"buy_teleport", false}}), (ShopConfig{false, false, 0}));
  EXPECT_EQ(to_json(normalize_config(Json{{"mode", "x"}, {"buy_teleport", true}})).size(), 3u);
  EXPECT_EQ(normalize_config(Json{{"diamond_refresh_tier", nullptr}}).diamond_refresh_tier, 0);
  EXPECT_EQ(normalize_config(Json{{"diamond_refresh_tier", "100钻"}}).diamond_refresh_tier, 100);
}

TEST(ShopConfig, FlagsStoredAsTextOrNumbers) {
  const std::pair<Json, bool> cases[] = {{1, true},     {"yes", true},      {"true", true},   {Json::array({0}), true},
                                         {0, false},    {"", false},        {nullptr, false}, {"false", false},
                                         {"0", false},  {" FALSE ", false}, {"off", false},   {Json::object(), false},
                                         {"  ", false}, {0.0, false},       {2.5, true}};
  for (const auto& [v, want] : cases)
    EXPECT_EQ(normalize_config(Json{{"buy_commander_exp", v}}).buy_commander_exp, want) << v.dump();
  // The teleport flag spends no diamonds: a plain truth value, any text but the empty one true.
  const std::pair<Json, bool> teleport[] = {{"false", true}, {"0", true}, {"", false}, {0, false}, {nullptr, false}};
  for (const auto& [v, want] : teleport)
    EXPECT_EQ(normalize_config(Json{{"buy_teleport", v}}).buy_teleport, want) << v.dump();
}

TEST(ShopConfig, RefreshTiers) {
  const std::pair<Json, int> cases[] = {{"", 0},
                                        {"   ", 0},
                                        {"仅免费", 0},
                                        {"免费", 0},
                                        {"不选", 0},
                                        {"50钻", 50},
                                        {"100钻石", 100},
                                        {" 200 钻 ", 200},
                                        {"钻300", 300},
                                        {"5钻0", 50},
                                        {500, 500},
                                        {300.9, 300},
                                        {"300.9", 300},
                                        {"1e2", 100},
                                        {49.9, 0},
                                        {75, 0},
                                        {-50, 0},
                                        {"-50", 0},
                                        {-0.5, 0},
                                        {true, 0},
                                        {false, 0},
                                        {"abc", 0},
                                        {"50钻100", 0},
                                        {Json::array(), 0},
                                        {Json::object(), 0},
                                        {nullptr, 0},
                                        {"inf", 0},
                                        {"nan", 0},
                                        {"0x32", 0},
                                        {"+100", 100},
                                        {"１００", 100},
                                        {1e300, 0},
                                        {"5E1", 50},
                                        {"1E2钻", 100},
                                        {"1E-400", 0},
                                        {"1" + std::string(400, '0'), 0},
                                        {"100." + std::string(400, '0'), 100},
                                        {"0." + std::string(400, '0') + "1E403", 100}};
  for (const auto& [v, want] : cases) EXPECT_EQ(normalize_refresh_tier(v), want) << v.dump();
  EXPECT_EQ(normalize_refresh_tier(std::numeric_limits<double>::infinity()), 0);
  for (const auto& [tier, label] : DIAMOND_REFRESH_LABELS) EXPECT_EQ(normalize_refresh_tier(std::string(label)), tier);
}

}  // namespace
}  // namespace market_runner
