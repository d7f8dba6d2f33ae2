#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "autopilot/task_table.h"
#include "fake_controller.h"
#include "rota_engine/account_context.h"

namespace rota_engine {
namespace {

TEST(AccountContext, NewContextWaitsForItsFirstScan) {
  AccountContext c;
  EXPECT_EQ(c.host_state, autopilot::RunState::idle);
  EXPECT_EQ(c.host_msg, "等待首次扫描");
  EXPECT_TRUE(c._needs_scan);
  EXPECT_TRUE(c._pending_tasks.empty());
  EXPECT_EQ(c.host_claim, (ClaimRecord{0, "—", "还没领取"}));
}

// 46 names; each done mark's name is the stored name of a kept task.
TEST(AccountContext, FieldNamesInDeclarationOrder) {
  const auto& names = AccountContext::field_names();
  EXPECT_EQ(names.front(), "host_state");
  EXPECT_EQ(names[16], "_explore_claimed_at");
  EXPECT_EQ(names[17], "_intel_completed_slot");
  EXPECT_EQ(names[27], "_autojoin_completed_day");
  EXPECT_EQ(names[30], "_needs_scan");
  EXPECT_EQ(names.back(), "_shopbuy_stats");
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), 46u);
  for (const autopilot::TaskFacts* row : autopilot::KEPT_TASKS)
    EXPECT_NE(std::find(names.begin(), names.end(), row->state_field), names.end()) << row->state_field;
}

// Every task's own time outlives a due daily read, a row added later's too.
TEST(AccountContext, ADailyReadKeepsTheTasksOwnTimesAndTheStandingReadings) {
  AccountContext c;
  c.host_daily_progress = Json{{"daily_points", 40}, {"stamina", 5}, {"_feast_sidebar_unlocked", Json::array({1})}};
  for (const auto& row : autopilot::TASK_TABLE)
    if (!row.progress_key.empty()) c.host_daily_progress[std::string(row.progress_key)] = 7;
  c.host_daily_tasks.push_back({});
  c.start_daily_read();
  Json want = Json{{"stamina", 5}, {"_feast_sidebar_unlocked", Json::array({1})}};
  for (const auto& row : autopilot::TASK_TABLE)
    if (!row.progress_key.empty()) want[std::string(row.progress_key)] = 7;
  EXPECT_EQ(c.host_daily_progress, want);
  EXPECT_EQ(c.host_daily_progress.size(), 6u) << "the four tasks' times and two readings";
  EXPECT_TRUE(c.host_daily_tasks.empty());
  c.host_daily_progress = Json::array();
  c.start_daily_read();
  EXPECT_EQ(c.host_daily_progress, Json::object());
}

TEST(AccountContext, ContextsShareNoMutableValue) {
  AccountContext a;
  AccountContext b;
  a.host_claim.count = 3;
  a._retry_at["intel"] = 5;
  a._pending_tasks.push_back("daily");
  a.host_daily_progress["pet_deadline"] = 9;
  EXPECT_EQ(b.host_claim.count, 0);
  EXPECT_TRUE(b._retry_at.empty());
  EXPECT_TRUE(b._pending_tasks.empty());
  EXPECT_TRUE(b.host_daily_progress.empty());
}

TEST(DailyState, PersistedSubsetRoundTripsWithKeysAsArraysAndUnknownKeysKept) {
  AccountContext c;
  c.completed["call"] = SlotKey{2026, 360};
  c.completed["feast"] = SlotKey{2026, 360, 19};
  c._explore_claimed_at = 1'700'000'000.5;
  c._daily_done_until = 1'700'003'600;
  c._retry_at = {{"arena", 11}, {"beast", 12}, {"intel", 13}};  // intel is not kept
  c._gift_next = 99;
  c._donate_tech = {{"name", "建筑科技"}};
  c._shopbuy_stats = {{"total_teleports", 4}};
  c._pending_tasks = {"daily"};  // not persisted

  Json entry = {{"future_key", {1, 2}}, {"_retry_at", {{"later", 7}}}};
  write_daily_state(c, entry, 123.0);
  EXPECT_EQ(entry["_call_completed_day"], Json::array({2026, 360}));
  EXPECT_EQ(entry["_feast_completed_slot"], Json::array({2026, 360, 19}));
  EXPECT_TRUE(entry["_shop_completed_day"].is_null());
  EXPECT_EQ(entry["future_key"], Json::array({1, 2}));
  EXPECT_EQ(entry["_retry_at"], (Json{{"later", 7}, {"arena", 11}, {"beast", 12}, {"gifts", 99}}));
  EXPECT_EQ(entry["saved_at"], 123.0);
  EXPECT_FALSE(entry.contains("_pending_tasks"));

  // Through text, as the file holds it.
  const Json stored = Json::parse(entry.dump(2, ' ', false));
  AccountContext back;
  read_daily_state(stored, back);
  EXPECT_EQ(back.completed_in("call"), c.completed_in("call"));
  EXPECT_EQ(back.completed_in("feast"), c.completed_in("feast"));
  EXPECT_EQ(back.completed_in("shop"), std::nullopt);
  EXPECT_EQ(back._explore_claimed_at, c._explore_claimed_at);
  EXPECT_EQ(back._daily_done_until, c._daily_done_until);
  EXPECT_EQ(back._retry_at, (RetryTimes{{"arena", 11}, {"beast", 12}}));
  EXPECT_EQ(back._gift_next, 99);
  EXPECT_EQ(back._donate_tech, c._donate_tech);
  EXPECT_EQ(back._shopbuy_stats, c._shopbuy_stats);

  // Written again over the stored record, the unknown keys are still there.
  Json again = stored;
  write_daily_state(back, again, 124.0);
  EXPECT_EQ(again["future_key"], Json::array({1, 2}));
  EXPECT_EQ(again["_retry_at"]["later"], 7);

  // A retry time the context no longer has leaves the record too.
  back._retry_at.erase("arena");
  write_daily_state(back, again, 125.0);
  EXPECT_FALSE(again["_retry_at"].contains("arena"));
  EXPECT_EQ(again["_retry_at"]["beast"], 12);
}

TEST(DailyState, BadValuesLeaveTheContextAlone) {
  AccountContext c;
  c.completed["lab"] = SlotKey{2026, 1};
  c._daily_done_until = 5;
  const Json entry = {{"_lab_completed_day", "2026-1"},
                      {"_call_completed_day", Json::array({2026, "x"})},
                      {"_daily_done_until", "soon"},
                      {"_retry_at", {{"arena", nullptr}, {"gifts", "x"}}},
                      {"_donate_tech", 3}};
  read_daily_state(entry, c);
  EXPECT_EQ(c.completed_in("lab"), (SlotKey{2026, 1}));
  EXPECT_EQ(c.completed_in("call"), std::nullopt);
  EXPECT_EQ(c._daily_done_until, 5);
  EXPECT_TRUE(c._retry_at.empty());
  EXPECT_TRUE(c._donate_tech.is_object());
  read_daily_state(Json::array({1, 2}), c);  // not a record: nothing happens
  EXPECT_EQ(c.completed_in("lab"), (SlotKey{2026, 1}));
}

// A record written by an older version may name a task the table no longer
// has: nothing of it reaches the context, so no run is ever planned for it.
TEST(DailyState, AnOldTasksKeysLoadNothing) {
  const Json entry = {{"_pending_tasks", Json::array({"t", "daily"})},
                      {"_t_completed_day", Json::array({2026, 360})},
                      {"_retry_at", {{"t", 7}, {"arena", 11}}}};
  AccountContext c;
  read_daily_state(entry, c);
  EXPECT_TRUE(c._pending_tasks.empty());
  EXPECT_TRUE(c.completed.empty());
  EXPECT_EQ(c._retry_at, (RetryTimes{{"arena", 11}}));
}

TEST(ContextSwap, ActivatingSwapsThePointerAndKeepsEachAccountsState) {
  testing::FakeController ctl;
  const auto a = testing::account("A");
  const auto b = testing::account("B");
  ctl.activate(a)._pending_tasks.push_back("daily");
  auto held_a = ctl.active_context();
  ctl.activate(b)._retry_at["intel"] = 1;
  EXPECT_EQ(held_a->_pending_tasks, std::vector<std::string>{"daily"});
  EXPECT_TRUE(held_a->_retry_at.empty());
  EXPECT_EQ(ctl.activate(a)._pending_tasks, std::vector<std::string>{"daily"});
  EXPECT_EQ(ctl.active_context(), held_a);
  EXPECT_EQ(ctl.stored_context(b)->_retry_at.count("intel"), 1u);
}

TEST(ContextSwap, RefusedWhileASessionRuns) {
  testing::FakeController ctl;
  ctl.activate(testing::account("A"));
  ctl.session_running = true;
  try {
    ctl._activate_account(testing::account("B"));
    FAIL() << "switched during a session";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "当前账号操作尚未结束，不能切换账号");
  }
  EXPECT_EQ(ctl._hosting_account->label, "A");
}

}  // namespace
}  // namespace rota_engine
