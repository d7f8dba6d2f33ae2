#include "hosting/hosting_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace frontdesk::hosting {
namespace {

bool is_switch(std::string_view key) {
  return std::any_of(SWITCHES.begin(), SWITCHES.end(), [&](const TaskRow& r) { return r.key == key; });
}

TEST(HostingTables, TasksAreTheBuiltInTasksThenTheSwitchesWithoutRepeats) {
  ASSERT_EQ(TASKS.size(), 31u);
  EXPECT_EQ(TASKS.front().key, "petskill");
  EXPECT_EQ(TASKS[14].key, "logingift");
  EXPECT_EQ(TASKS[15].key, "donate");
  EXPECT_EQ(TASKS.back().key, "train");
  std::set<std::string_view> keys;
  for (const auto& r : TASKS) EXPECT_TRUE(keys.insert(r.key).second) << r.key;
}

TEST(HostingTables, EverySwitchSitsOnceInTheTabsBesideTheAcademyRow) {
  std::multiset<std::string_view> placed;
  for (const auto& tab : SWITCH_TABS)
    for (std::size_t g = 0; g < tab.count; ++g)
      for (std::size_t k = 0; k < tab.groups[g].count; ++k) placed.insert(tab.groups[g].keys[k]);
  EXPECT_EQ(placed.count(ACADEMY_ROW), 1u);
  for (const auto& s : SWITCHES) EXPECT_EQ(placed.count(s.key), 1u) << s.key;
  EXPECT_EQ(placed.size(), SWITCHES.size() + 1);
}

// The rows' places give the page its tabs, groups and order.
TEST(HostingTables, TheSwitchTabsFollowTheRowsPlaces) {
  std::vector<std::string> seen;
  for (const auto& tab : SWITCH_TABS)
    for (std::size_t g = 0; g < tab.count; ++g) {
      std::string line = std::string(tab.title) + "/" + std::string(tab.groups[g].title) + ":";
      for (std::size_t k = 0; k < tab.groups[g].count; ++k) line += " " + std::string(tab.groups[g].keys[k]);
      seen.push_back(line);
    }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "日常/联盟与日常: donate autojoin pet intel beast cave snow arena lab academy_ex",
                      "日常/福利领取: call shop bank",
                      "日常/商店购买: shopbuy",
                      "日常/资源与兵营: mining train",
                      "活动/活动托管: bear",
                  }));
}

TEST(HostingTables, KeySetsNameKnownSwitchesAndTasks) {
  for (const auto& r : TASKS)
    if (r.settings != autopilot::Settings::none) {
      EXPECT_TRUE(is_switch(r.key)) << r.key;
    }
  for (auto key : DEFAULT_ON_SWITCHES) EXPECT_TRUE(is_switch(key)) << key;
  for (auto key : SCAN_WAKE_SWITCHES) EXPECT_TRUE(is_switch(key)) << key;
}

TEST(HostingTables, TheAccountFieldsAreTheContextsWithTheDailyStateFieldsAmongThem) {
  const auto& fields = rota_engine::AccountContext::field_names();
  EXPECT_EQ(fields.front(), "host_state");
  EXPECT_EQ(fields.back(), "_shopbuy_stats");
  for (auto f : {"_explore_claimed_at", "_daily_done_until", "_intel_completed_slot", "_feast_completed_slot"})
    EXPECT_NE(std::find(fields.begin(), fields.end(), f), fields.end()) << f;
}

TEST(HostingTables, TheArcherBoxStoresTheArcherTroopKind) {
  auto it = std::find_if(TRAIN_CHOICES.begin(), TRAIN_CHOICES.end(), [](auto& c) { return c.label == "弓兵"; });
  ASSERT_NE(it, TRAIN_CHOICES.end());
  EXPECT_EQ(it->troop, "射手");
  EXPECT_FALSE(autopilot::shield_may_interrupt(autopilot::mode_named("shield")));
  EXPECT_FALSE(autopilot::shield_may_interrupt(autopilot::mode_named("switch")));
  EXPECT_FALSE(autopilot::shield_may_interrupt(autopilot::mode_named("switch_role")));
  EXPECT_TRUE(autopilot::shield_may_interrupt(autopilot::mode_named("verify")));
}

TEST(HostingController, EachControllerOwnsItsOptionsAndInheritsTheGrace) {
  HostingController a, b;
  a.kernel().options.train_troops.push_back("矛兵");
  a.kernel().options.shopbuy_config["buy_teleport"] = false;
  EXPECT_EQ(b.kernel().options.train_troops, (std::vector<std::string>{"盾兵", "射手", "矛兵"}));
  EXPECT_EQ(b.kernel().options.shopbuy_config, default_shopbuy_config());
  EXPECT_EQ(HostingController::REFRESH_GRACE_SECONDS, 120);
  // Each controller's policy works on that controller's own state.
  EXPECT_EQ(&a.engine().state(), &a.kernel().state());
  EXPECT_NE(&a.engine().state(), &b.engine().state());
  EXPECT_EQ(HostingController::DAILY_STATE_KEEP, 259200);
}

// Before any preset a controller holds every task: the 15 built-in ones and
// donate, cave, call and shop on, the other twelve switches off.
TEST(HostingController, BeforeAnyPresetTheBuiltInTasksAndTheDefaultSwitchesAreOn) {
  HostingController c;
  const std::map<std::string, bool> switches = c.kernel().switches();
  ASSERT_EQ(switches.size(), TASKS.size());
  std::set<std::string> on;
  for (const auto& [key, value] : switches)
    if (value) on.insert(key);
  std::set<std::string> want = {"donate", "cave", "call", "shop"};
  for (const auto& row : BUILTIN_TASKS) want.insert(std::string(row.key));
  EXPECT_EQ(on.size(), 19u);
  EXPECT_EQ(on, want);
  for (const auto& row : TASKS) EXPECT_EQ(switches.count(std::string(row.key)), 1u) << row.key;
}

}  // namespace
}  // namespace frontdesk::hosting
