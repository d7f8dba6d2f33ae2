#include "hosting/hosting_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "autopilot/task_outcome.h"
#include "hosting/account_view.h"
#include "hosting/role_identity.h"
#include "market_runner/shop_config.h"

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

std::vector<std::string_view> keys_where(bool (*keep)(const TaskRow&)) {
  std::vector<std::string_view> out;
  for (const auto& r : TASKS)
    if (keep(r)) out.push_back(r.key);
  return out;
}

// The controller's listed tables and times, entry by entry.
TEST(HostingTables, HoldTheirListedEntriesAndTimes) {
  EXPECT_EQ(std::vector<std::string_view>(MODES.begin(), MODES.end()),
            (std::vector<std::string_view>{"托管模式", "挖矿模式", "自动巨兽"}));
  std::vector<std::string_view> fields;
  for (const autopilot::TaskFacts* row : autopilot::KEPT_TASKS) fields.push_back(row->state_field);
  fields.insert(fields.end(), {"_explore_claimed_at", "_daily_done_until"});
  EXPECT_EQ(fields,
            (std::vector<std::string_view>{"_call_completed_day", "_shop_completed_day", "_shopbuy_completed_day",
                                           "_lab_completed_day", "_academy_completed_day", "_beast_completed_day",
                                           "_autojoin_completed_day", "_feast_completed_slot", "_intel_completed_slot",
                                           "_journey_completed_slot", "_explore_claimed_at", "_daily_done_until"}));
  const auto retry = keys_where([](const TaskRow& r) { return r.retry_persists; });
  EXPECT_EQ(
      std::set<std::string_view>(retry.begin(), retry.end()),
      (std::set<std::string_view>{"arena", "achest", "aincent", "bank", "bullseye", "logingift", "beast", "autojoin"}));
  EXPECT_EQ(keys_where([](const TaskRow& r) { return r.stamina_bound; }),
            (std::vector<std::string_view>{"pet", "intel"}));
  std::vector<std::pair<std::string_view, std::string_view>> daily;
  for (const autopilot::TaskFacts* row : autopilot::DAILY_TASKS) daily.emplace_back(row->daily_word, row->key);
  EXPECT_EQ(daily, (std::vector<std::pair<std::string_view, std::string_view>>{{"竞技场", "arena"},
                                                                               {"情报", "intel"},
                                                                               {"联盟捐献", "donate"},
                                                                               {"招募", "recruit"},
                                                                               {"宠物", "pet"},
                                                                               {"训练", "train"},
                                                                               {"探险", "explore"},
                                                                               {"采集", "mining"},
                                                                               {"游历", "snow"},
                                                                               {"炼晶", "lab"},
                                                                               {"战争学院", "academy"},
                                                                               {"巨兽", "beast"}}));
  // The standby alarms' own names: the scans', then the retries of tasks.
  EXPECT_EQ(autopilot::mode_facts(autopilot::Mode::all)->retry_label, "全面扫描");
  EXPECT_EQ(autopilot::mode_facts(autopilot::Mode::sidebar)->retry_label, "侧栏复查");
  EXPECT_EQ(autopilot::task_running(autopilot::Mode::claim)->label, "探险领取");
  EXPECT_EQ(autopilot::task_facts("mining")->retry_label, "采矿复查");
  EXPECT_EQ(autopilot::task_facts("intel")->retry_label, "情报重试");
  EXPECT_EQ(autopilot::task_facts("autojoin")->retry_label, "自动加入检查");
  // Every run mode but the shield run and the role runs; the explore task
  // runs as "claim".
  for (std::string_view mode :
       {"beast",         "mining",  "intel",    "sidebar",   "daily",  "petskill", "claim",     "journey",
        "supply",        "dawn",    "tree",     "recruit",   "train",  "pet",      "snow",      "call",
        "shop",          "shopbuy", "lab",      "academy",   "achest", "aincent",  "autojoin",  "arena",
        "feast",         "bank",    "bullseye", "logingift", "cave",   "bear",     "bear_prep", "all",
        "alliance_help", "chests",  "donate",   "gifts",     "verify"})
    EXPECT_TRUE(autopilot::shield_may_interrupt(autopilot::mode_named(mode))) << mode;
  EXPECT_EQ(autopilot::task_facts("explore")->mode, autopilot::Mode::claim);
  for (std::string_view mode : {"shield", "switch_role", "roles"})
    EXPECT_FALSE(autopilot::shield_may_interrupt(autopilot::mode_named(mode))) << mode;
  std::map<std::string_view, autopilot::Settings> settings;
  for (const auto& r : SWITCHES)
    if (r.settings != autopilot::Settings::none) settings[r.key] = r.settings;
  using S = autopilot::Settings;
  EXPECT_EQ(settings, (std::map<std::string_view, S>{{"bear", S::bear},
                                                     {"beast", S::beast},
                                                     {"call", S::call_troop},
                                                     {"intel", S::intel_claim},
                                                     {"train", S::train},
                                                     {"mining", S::mining},
                                                     {"autojoin", S::autojoin},
                                                     {"shopbuy", S::shopbuy}}));
  EXPECT_EQ(std::vector<int>(market_runner::DIAMOND_REFRESH_TIERS.begin(), market_runner::DIAMOND_REFRESH_TIERS.end()),
            (std::vector<int>{0, 50, 100, 200, 300, 500}));
  EXPECT_EQ(std::vector<std::string_view>(SCAN_WAKE_SWITCHES.begin(), SCAN_WAKE_SWITCHES.end()).size(), 7u);
  EXPECT_EQ(std::set<std::string_view>(SCAN_WAKE_SWITCHES.begin(), SCAN_WAKE_SWITCHES.end()),
            (std::set<std::string_view>{"donate", "pet", "snow", "beast", "intel", "cave", "train"}));
  EXPECT_EQ(NON_TIMED_KEYWORDS.front(), "联盟捐献");
  EXPECT_EQ(NON_TIMED_KEYWORDS.back(), "打熊");
  EXPECT_EQ(NON_TIMED_KEYWORDS[5], "丰盛的招待");
  EXPECT_EQ(ROLE_CRASH_WARNING, "多号轮流时，仅当前在线角色可检测受袭与撞矿。");

  using R = rota_engine::RotaEngine;
  const std::vector<double> times = {R::REFRESH_GRACE_SECONDS,
                                     R::EMPTY_RECHECK_WINDOW,
                                     R::EMPTY_RECHECK_DELAY,
                                     static_cast<double>(R::EMPTY_RECHECK_MAX),
                                     HostingController::EXPLORE_CYCLE,
                                     EXPLORE_CYCLE,
                                     autopilot::ALLIANCE_SCAN_CYCLE,
                                     autopilot::AUTOJOIN_CYCLE,
                                     HostingController::ROLE_VERIFY_INTERVAL,
                                     ROLE_SWITCH_MIN_IDLE,
                                     R::STANDBY_RESCAN,
                                     R::ALLIANCE_HELP_INTERVAL,
                                     static_cast<double>(R::SAME_ACCOUNT_LIMIT),
                                     BEAR_HOLD,
                                     static_cast<double>(ACCOUNT_ROW_HEIGHT),
                                     HostingController::DAILY_STATE_KEEP,
                                     BEAST_RETRY_FULL,
                                     BEAST_RETRY_ERROR,
                                     static_cast<double>(DONATION_MIN_REMAINING)};
  EXPECT_EQ(times, (std::vector<double>{120, 900, 300, 2, 32400, 32400, 43200, 28800, 1800, 600, 3600, 120, 4, 300, 64,
                                        259200, 1800, 600, 20}));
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
