#include <tuple>

#include <gtest/gtest.h>

#include "titan_runner/rally_params.h"
#include "titan_runner/runner_constants.h"

namespace {

using titan_runner::Json;
using titan_runner::params_for;

TEST(ParamsForTest, LayersAndConversions) {
  const Json defaults = params_for(Json());
  EXPECT_EQ(defaults["level"], 8);
  EXPECT_EQ(defaults["fallback"], Json::array());
  EXPECT_EQ(defaults["minutes"], 3);
  EXPECT_EQ(defaults.size(), 7u);

  const Json account = {{"title", "T"}, {"hwnd", 1}};
  const Json settings = {{"minutes", 5}, {"extra", 1}, {"profiles", {{"T", {{"minutes", 10}, {"own", true}}}}}};
  const Json shared = params_for(settings);
  EXPECT_EQ(shared["minutes"], 5);
  EXPECT_FALSE(shared.contains("extra"));
  EXPECT_FALSE(shared.contains("profiles"));
  const Json own = params_for(settings, account);
  EXPECT_EQ(own["minutes"], 10);
  EXPECT_EQ(own["own"], true);
  EXPECT_EQ(params_for({{"minutes", 5}}, account), params_for({{"minutes", 5}}));

  const std::vector<std::pair<Json, int>> levels = {{0, 1}, {12, 8}, {"6", 6}, {"x", 8}};
  for (const auto& [v, want] : levels) EXPECT_EQ(params_for({{"level", v}})["level"], want) << v.dump();
  const std::vector<std::pair<Json, Json>> fallbacks = {{"7,6、5", {7, 6, 5}},   {"7 7 6", {7, 6}},
                                                        {"7, 9", Json::array()}, {"7,a", Json::array()},
                                                        {"", Json::array()},     {Json::array({7, "6"}), {7, 6}}};
  for (const auto& [v, want] : fallbacks) EXPECT_EQ(params_for({{"fallback", v}})["fallback"], want) << v.dump();
  // The main level stays in the fallback list; only the search order drops it.
  const Json with_main = params_for({{"level", 8}, {"fallback", {7, 8}}});
  EXPECT_EQ(with_main["fallback"], Json::array({7, 8}));
  EXPECT_EQ(titan_runner::brief(with_main), "8级(备选7) · 3分钟 · 默认编队");
  EXPECT_EQ(titan_runner::DEFAULTS["fallback"], nlohmann::ordered_json::array());
}

TEST(BriefTest, Table) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {params_for(Json()), "8级 · 3分钟 · 默认编队"},
      {params_for({{"level", 8}, {"fallback", {7, 6, 8}}, {"minutes", 5}}), "8级(备选7/6) · 5分钟 · 默认编队"},
      {params_for({{"level", 5}, {"minutes", 10}, {"shield", true}, {"max_launch", 4}}),
       "5级 · 10分钟 · 单盾兵 · 上限4次"},
      {Json{{"level", 5}, {"minutes", 3}}, "5级 · 3分钟 · 默认编队"},
      // Stored values as their texts; the cap is left out only when it
      // equals 0, and a stored null is a cap that is not 0.
      {params_for({{"minutes", nullptr}, {"max_launch", nullptr}}), "8级 · None分钟 · 默认编队 · 上限None次"},
      {params_for({{"minutes", 2.5}, {"max_launch", true}}), "8级 · 2.5分钟 · 默认编队 · 上限True次"},
      {params_for({{"minutes", 1e16}, {"max_launch", 3.0}}), "8级 · 1e+16分钟 · 默认编队 · 上限3.0次"},
      {params_for({{"minutes", "5"}, {"max_launch", ""}}), "8级 · 5分钟 · 默认编队 · 上限次"},
      {params_for({{"minutes", Json::array({"a"})}, {"max_launch", Json::array()}}),
       "8级 · ['a']分钟 · 默认编队 · 上限[]次"},
      {params_for({{"max_launch", 0.0}}), "8级 · 3分钟 · 默认编队"},
      {params_for({{"max_launch", false}}), "8级 · 3分钟 · 默认编队"},
      // A whole number past 64 bits, which the JSON library holds as a real, by its digits.
      {params_for({{"minutes", Json::parse("18446744073709551616")},
                   {"max_launch", Json::parse("-1" + std::string(20, '0'))}}),
       "8级 · 18446744073709551616分钟 · 默认编队 · 上限-100000000000000000000次"},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(titan_runner::brief(p), want) << p.dump();
  EXPECT_THROW(titan_runner::brief(Json{{"level", 5}}), std::exception);
}

TEST(RoleTargetTest, SiblingsOfTheSameWindowAndApp) {
  std::vector<Json> accounts = {
      {{"hwnd", 1}, {"role", {{"name", "A"}, {"account", 777}}}, {"package", "p"}},
      {{"hwnd", 1}, {"role", {{"name", "B"}}}, {"game_account_id", "777"}, {"package", "p"}},
      {{"hwnd", 1}, {"role", {{"name", "C"}}}, {"package", "q"}},
      {{"hwnd", 1}, {"package", "p"}},
      {{"hwnd", 2}, {"role", {{"name", "D"}}}, {"package", "p"}},
  };
  const Json t = titan_runner::role_target(accounts[0], accounts);
  EXPECT_EQ(t["name"], "A");
  EXPECT_EQ(t["account"], 777);
  EXPECT_EQ(t["shared_account"], true);
  EXPECT_EQ(t["other_roles"], Json::array({{{"name", "B"}}}));
  // An equal entry that is another object is a sibling.
  const Json copy = accounts[0];
  EXPECT_EQ(titan_runner::role_target(copy, accounts)["other_roles"].size(), 2u);
  const Json alone = titan_runner::role_target({{"hwnd", 9}, {"role", {{"name", "Z"}}}});
  EXPECT_EQ(alone["other_roles"], Json::array());
  EXPECT_EQ(alone["shared_account"], false);
  EXPECT_TRUE(alone["account"].is_null());
  EXPECT_THROW(titan_runner::role_target({{"role", {{"name", "Z"}}}}, accounts), std::invalid_argument);
}

// The identifiers are compared as their texts: true matches "True", a
// number its digits, 1.0 its repr and not "1".
TEST(RoleTargetTest, SharedAccountComparesTheTextsOfTheIdentifiers) {
  const std::vector<std::tuple<Json, Json, bool>> cases = {
      {777, "777", true}, {true, "True", true}, {"true", true, false},
      {1.0, "1", false},  {1.0, "1.0", true},   {Json::array({"a"}), "['a']", true},
  };
  for (const auto& [own, sibling, shared] : cases) {
    const std::vector<Json> accounts = {
        {{"hwnd", 1}, {"role", {{"name", "A"}}}, {"game_account_id", own}},
        {{"hwnd", 1}, {"role", {{"name", "B"}, {"account", sibling}}}},
    };
    EXPECT_EQ(titan_runner::role_target(accounts[0], accounts)["shared_account"], shared)
        << own.dump() << " " << sibling.dump();
  }
}

}  // namespace
