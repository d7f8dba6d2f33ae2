#include <gtest/gtest.h>

#include <functional>

#include "books_fixture.h"

namespace frontdesk::hosting::test {
namespace {

using Prep = std::function<void(Books&, double now)>;

struct PlanRow {
  const char* key;
  Prep ready;  // the task has work waiting
  Prep held;   // the same task, held back by its own rule
};

void town(Books& c, const std::string& group, const std::string& name, const std::string& status) {
  c.ctx().host_town.push_back(item(group, name, status));
}
void retry(Books& c, const std::string& key, double at) { c.ctx()._retry_at[key] = at; }
Prep nothing = [](Books&, double) {};
Prep retry_ahead(const char* key) {
  return [key](Books& c, double now) { retry(c, key, now + 10); };
}

TEST_F(BooksTest, EachOfTheThirtyOneTasksIsPlannedByItsOwnRule) {
  const std::vector<PlanRow> rows = {
      {"petskill", nothing, [](Books& c, double now) { c.ctx().host_daily_progress["petskill_next"] = now + 100; }},
      {"explore", [](Books& c, double) { c.ctx().host_daily_progress["explore_badge"] = true; }, nothing},
      {"daily",
       [](Books& c, double now) {
         c.ctx().host_daily_progress["daily_badge"] = true;
         c.ctx()._daily_checked_at = now - 120;
       },
       [](Books& c, double now) {
         c.ctx().host_daily_progress["daily_badge"] = true;
         c.ctx()._daily_checked_at = now - 119;
       }},
      {"feast", nothing, [](Books& c, double now) { c.ctx().completed["feast"] = c.engine()._feast_active_slot(now); }},
      {"recruit", [](Books& c, double) { town(c, "", "英雄招募", "免费"); },
       [](Books& c, double) { town(c, "", "英雄招募", "免费 05:10"); }},
      {"supply", [](Books& c, double) { town(c, "", "仓库补给", "可领取"); },
       [](Books& c, double) { town(c, "", "仓库补给", "已领取"); }},
      {"tree", [](Books& c, double) { town(c, "", "生命之树", "10/10"); },
       [](Books& c, double) { town(c, "", "生命之树", "3/10"); }},
      {"dawn", [](Books& c, double) { town(c, "", "晨曦回礼", "可领取"); },
       [](Books& c, double) { town(c, "", "晨曦回礼", "已用完 可领取"); }},
      {"journey", nothing,
       [](Books& c, double now) {
         c.ctx().completed["journey"] = c.engine()._eval_slot("_journey_refresh_slot", now);
       }},
      {"achest", nothing, retry_ahead("achest")},
      {"academy", nothing, [](Books& c, double) { c.ctx().host_profile["fire_crystal"] = "无"; }},
      {"aincent", nothing, retry_ahead("aincent")},
      {"gifts", nothing, [](Books& c, double now) { c.ctx()._gift_next = now + 10; }},
      {"bullseye", nothing, retry_ahead("bullseye")},
      {"logingift", nothing, retry_ahead("logingift")},
      {"donate", [](Books& c, double) { town(c, "", "联盟捐献", "20/20"); },
       [](Books& c, double) { town(c, "", "联盟捐献", "19/20"); }},
      {"autojoin", nothing,
       [](Books& c, double now) { c.ctx().completed["autojoin"] = c.engine()._autojoin_day(now); }},
      {"pet", [](Books& c, double) { town(c, "", "宠物寻宝", "可领取"); },
       [](Books& c, double now) {
         town(c, "", "宠物寻宝", "可领取");
         retry(c, "pet", now + 10);
       }},
      {"call", nothing,
       [](Books& c, double now) { c.ctx().completed["call"] = c.engine()._eval_slot("_call_day", now); }},
      {"shop", nothing,
       [](Books& c, double now) { c.ctx().completed["shop"] = c.engine()._eval_slot("_call_day", now); }},
      {"shopbuy", nothing,
       [](Books& c, double now) { c.ctx().completed["shopbuy"] = c.engine()._eval_slot("_call_day", now); }},
      {"bank", nothing, retry_ahead("bank")},
      {"snow", [](Books& c, double) { town(c, "", "雪原游历", "100/100"); },
       [](Books& c, double) { town(c, "", "雪原游历", "99/100"); }},
      {"arena", nothing, retry_ahead("arena")},
      {"bear", nullptr, nothing},
      {"beast", nothing,
       [](Books& c, double now) { c.ctx().completed["beast"] = c.engine()._eval_slot("_call_day", now); }},
      {"lab", nothing, [](Books& c, double) { c.ctx().host_profile["fire_crystal"] = "无"; }},
      {"intel", nothing,
       [](Books& c, double now) { c.ctx().completed["intel"] = c.engine()._eval_slot("_intel_refresh_slot", now); }},
      {"cave", [](Books& c, double) { town(c, "", "地心探险", "可 扫荡"); }, nothing},
      {"mining", nothing, retry_ahead("mining")},
      {"train", [](Books& c, double) { town(c, "兵营", "盾兵", "空闲"); },
       [](Books& c, double now) {
         town(c, "兵营", "盾兵", "空闲");
         c.ctx()._training_timers["盾兵"] = now + 60;
       }},
  };
  ASSERT_EQ(rows.size(), TASKS.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].key, TASKS[i].key) << "rows follow the task table";
    for (bool ready : {true, false}) {
      const Prep& setup = ready ? rows[i].ready : rows[i].held;
      if (!setup) continue;
      Books c;
      c.host(acc);
      c.enabled = {rows[i].key};
      setup(c, now());
      const auto plan = c.planning._planned_tasks();
      if (ready)
        EXPECT_EQ(plan, std::vector<std::string>{rows[i].key}) << rows[i].key << " ready";
      else
        EXPECT_TRUE(plan.empty()) << rows[i].key << " held";
    }
  }
}

TEST_F(BooksTest, ThePlanKeepsTheTableOrderAndExplainsTheSidebarTasksLeftOut) {
  c.enabled = {"train", "tree", "donate", "snow", "petskill"};
  c.ctx().host_town = {item("兵营", "盾兵", "空闲"), item("", "步兵营", "空闲")};
  EXPECT_EQ(c.planning._planned_tasks(), (std::vector<std::string>{"petskill", "train"}));
  auto lines = c.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "生命之树未加入待办：侧栏未扫描到生命之树条目");
  EXPECT_EQ(lines[1], "联盟捐献未加入待办：侧栏未扫描到联盟捐献条目");
  EXPECT_EQ(lines[2], "雪原游历未加入待办：侧栏未扫描到雪原游历条目");
}

TEST_F(BooksTest, DonationLinesNameTheCountAndTheThreshold) {
  c.enabled = {"donate", "snow"};
  c.ctx().host_town = {item("", "联盟捐献", "19/20"), item("", "雪原游历", "99/100")};
  EXPECT_TRUE(c.planning._planned_tasks().empty());
  EXPECT_TRUE(c.logged("联盟捐献未加入待办：剩余 19/20 次，低于最低门槛 20 次"));
  EXPECT_TRUE(c.logged("雪原游历未加入待办：侧栏状态为 99/100（需达到 100/100）"));
  c.ctx().host_town = {item("", "联盟捐献", "20/20"), item("", "雪原游历", "100/1000")};
  EXPECT_EQ(c.planning._planned_tasks(), std::vector<std::string>{"donate"});
  EXPECT_TRUE(c.logged("联盟捐献加入待办：侧栏剩余 20/20 次"));
}

TEST_F(BooksTest, AStaminaWaitHoldsIntelAndPetWithOneNoteEach) {
  c.enabled = {"intel", "pet"};
  c.ctx().host_town = {item("", "宠物寻宝", "可领取")};
  c.ctx().host_daily_progress["stamina_wait_until"] = now() + 3600;
  EXPECT_TRUE(c.planning._planned_tasks().empty());
  EXPECT_TRUE(c.planning._planned_tasks().empty());
  EXPECT_EQ(c.count_logged("体力不足，情报等到 13:00 再做"), 1);
  EXPECT_EQ(c.count_logged("体力不足，宠物派遣等到 13:00 再做"), 1);
  EXPECT_EQ(c.lines().size(), 2u);
}

TEST_F(BooksTest, IntelDoneInItsSlotComesBackTwoMinutesAfterTheNextBoundary) {
  c.enabled = {"intel"};
  at(15, 0);
  c.ctx().completed["intel"] = c.engine()._eval_slot("_intel_refresh_slot", now());
  at(16, 1, 59);
  EXPECT_TRUE(c.planning._planned_tasks().empty());
  at(16, 2, 0);
  EXPECT_EQ(c.planning._planned_tasks(), std::vector<std::string>{"intel"});
}

}  // namespace
}  // namespace frontdesk::hosting::test
