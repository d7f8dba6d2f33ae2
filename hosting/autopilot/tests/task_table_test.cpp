// The task table's rows agree with each other: one row per key and mode,
// done marks kept under a field named for their rule, ranks without gaps.

#include "autopilot/task_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace autopilot {
namespace {

TEST(TaskTable, OneRowPerKeyAndPerRunMode) {
  std::set<std::string_view> keys, modes;
  for (const auto& row : TASK_TABLE) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_TRUE(modes.insert(task_mode(row)).second) << row.key;
    EXPECT_FALSE(row.label.empty()) << row.key;
    EXPECT_NE(row.chore, nullptr) << row.key;
    EXPECT_TRUE(!row.default_on || row.is_switch) << row.key;
  }
  EXPECT_EQ(mode_of_task("explore"), "claim");
  EXPECT_EQ(task_of_mode(Mode::claim), "explore");
  EXPECT_EQ(mode_of_task("lab"), "lab");
  EXPECT_EQ(task_of_mode(Mode::sidebar), "sidebar") << "a mode of no task is its own key";
  EXPECT_EQ(task_facts("nothing"), nullptr);
}

TEST(RunMode, EveryModeHasOneNameThatReadsBackAsItself) {
  std::set<std::string_view> names;
  for (const auto& row : MODE_NAMES) {
    EXPECT_NE(row.mode, Mode::none);
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(mode_named(row.name), row.mode) << row.name;
    EXPECT_EQ(mode_name(row.mode), row.name);
    // A task's mode shows its row's texts.
    if (task_facts(task_of_mode(row.mode))) {
      EXPECT_TRUE(row.label.empty() && row.start_label.empty() && row.retry_label.empty()) << row.name;
    }
  }
  // Every mode but those of no task runs one row.
  int of_tasks = 0;
  for (const auto& row : MODE_NAMES) of_tasks += task_running(row.mode) ? 1 : 0;
  EXPECT_EQ(of_tasks, static_cast<int>(TASK_TABLE.size()));
  for (Mode m : {Mode::all, Mode::sidebar, Mode::roles, Mode::shield, Mode::chests, Mode::verify, Mode::switch_role,
                 Mode::alliance_help, Mode::bear_prep})
    EXPECT_EQ(task_running(m), nullptr) << mode_name(m);
  EXPECT_EQ(mode_named(""), Mode::none);
  EXPECT_EQ(mode_named("explore"), Mode::none) << "the explore task runs as claim";
  EXPECT_EQ(run_mode(*task_facts("explore")), Mode::claim);
  EXPECT_EQ(mode_name(Mode::none), "");
}

TEST(TaskTable, EveryRowHasItsModeItsTextsAndItsSettingsKind) {
  int settings = 0;
  for (const auto& row : TASK_TABLE) {
    EXPECT_NE(run_mode(row), Mode::none) << row.key;
    EXPECT_EQ(task_of_key_or_mode(mode_name(run_mode(row))), &row) << row.key;
    EXPECT_EQ(task_of_key_or_mode(row.key), &row) << row.key;
    // Settings open from a switch's label only.
    if (row.settings != Settings::none) {
      EXPECT_TRUE(row.is_switch) << row.key;
      ++settings;
    }
    // An open claim of the day is a task done by the day.
    if (row.day_claim) {
      EXPECT_EQ(row.done, DoneBy::call_day) << row.key;
    }
    for (std::string_view term : sidebar_terms_of(row)) EXPECT_FALSE(term.empty()) << row.key;
    // A task waits only for another task.
    if (!row.waits_for.empty()) {
      EXPECT_NE(task_facts(row.waits_for), nullptr) << row.key;
      EXPECT_NE(row.waits_for, row.key);
    }
    // A scan rule of the progress reads the row's own progress time.
    if (row.scan == ScanRule::progress_time) {
      EXPECT_FALSE(row.progress_key.empty()) << row.key;
    }
  }
  EXPECT_EQ(settings, 8);
  EXPECT_EQ(task_facts("intel")->retry_label, "情报重试");
  EXPECT_EQ(task_facts("explore")->start_label, "托管 · 领取探险 / 挂机收益");
  EXPECT_EQ(sidebar_terms_of(*task_facts("pet")), std::vector<std::string_view>{"宠物寻宝"});
  EXPECT_EQ(sidebar_terms_of(*task_facts("recruit")), std::vector<std::string_view>{"招募"});
  EXPECT_TRUE(sidebar_terms_of(*task_facts("feast")).empty());
  EXPECT_EQ(task_of_key_or_mode("sidebar"), nullptr);
}

TEST(TaskTable, KeptDoneMarksHaveARuleAndAFieldNamedForIt) {
  int last = 0;
  for (const TaskFacts* row : KEPT_TASKS) {
    EXPECT_EQ(row->state_order, ++last) << row->key << ": the file's order has no gap";
    ASSERT_NE(row->done, DoneBy::never) << row->key;
    const std::string field =
        "_" + std::string(row->key) + (done_by_slot(row->done) ? "_completed_slot" : "_completed_day");
    EXPECT_EQ(row->state_field, field);
  }
  EXPECT_EQ(KEPT_TASKS.size(), 10u);
  EXPECT_EQ(KEPT_TASKS.front()->key, "call");
  EXPECT_EQ(KEPT_TASKS.back()->key, "journey");
  // Every task with a done rule keeps its mark across a restart.
  for (const auto& row : TASK_TABLE) {
    EXPECT_EQ(row.done != DoneBy::never, !row.state_field.empty()) << row.key;
  }
}

TEST(TaskTable, TheMidnightCheckIsForDayTasksOnlyAndNotTheRallyTasks) {
  std::set<std::string_view> midnight;
  for (const auto& row : TASK_TABLE) {
    if (!row.midnight_check) continue;
    midnight.insert(row.key);
    EXPECT_EQ(row.done, DoneBy::call_day) << row.key;
  }
  EXPECT_EQ(midnight, (std::set<std::string_view>{"call", "shop", "shopbuy", "lab", "academy"}));
  // Done by day, yet rechecked through their refresh alarms.
  for (std::string_view key : {"beast", "autojoin"}) {
    const TaskFacts* row = task_facts(key);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->midnight_check) << key;
    EXPECT_FALSE(row->refresh_alarm.empty()) << key;
  }
}

TEST(TaskTable, TheSweepIsRankedWithoutGapsAndRefreshHoursFollowTheRule) {
  int last = 0;
  for (const TaskFacts* row : SWEEP_TASKS) EXPECT_EQ(row->sweep, ++last) << row->key;
  EXPECT_EQ(SWEEP_TASKS.front()->key, "achest");
  EXPECT_EQ(SWEEP_TASKS.back()->key, "mining");
  EXPECT_EQ(refresh_hours(DoneBy::intel_slot), (std::vector<int>{0, 8, 16}));
  EXPECT_EQ(refresh_hours(DoneBy::journey_slot), (std::vector<int>{8, 16}));
  EXPECT_EQ(refresh_hours(DoneBy::feast_slot), (std::vector<int>{12, 19}));
  EXPECT_EQ(refresh_hours(DoneBy::call_day), (std::vector<int>{0}));
  EXPECT_TRUE(refresh_hours(DoneBy::never).empty());
  for (const auto& row : TASK_TABLE) {
    if (!row.refresh_alarm.empty()) {
      EXPECT_NE(row.done, DoneBy::never) << row.key;
    }
  }
  last = 0;
  for (const TaskFacts* row : ALARM_TASKS) EXPECT_EQ(row->alarm_order, ++last) << row->key;
  EXPECT_EQ(ALARM_TASKS.size(), 6u);
}

// Each row carries its behaviour: a chore, the engine it needs, its place on
// the page, the times the plan reads of it and the daily items it covers.
TEST(TaskTable, EveryRowCarriesItsBehaviour) {
  std::set<std::pair<PageGroup, int>> places;
  std::set<std::string_view> words;
  for (const auto& row : TASK_TABLE) {
    EXPECT_NE(row.chore, nullptr) << row.key;
    if (row.engine != Engine::none) {
      EXPECT_TRUE(row.is_switch) << row.key;
    }
    if (row.is_switch) {
      EXPECT_NE(row.page_group, PageGroup::none) << row.key;
    }
    if (row.page_group != PageGroup::none) {
      EXPECT_TRUE(places.insert({row.page_group, row.page_order}).second) << row.key;
      EXPECT_GT(row.page_order, 0) << row.key;
    }
    if (!row.daily_word.empty()) {
      EXPECT_TRUE(words.insert(row.daily_word).second) << row.key;
    }
    const bool keyed = row.own_time == OwnTime::progress || row.own_time == OwnTime::progress_timers;
    EXPECT_EQ(keyed, !row.progress_key.empty()) << row.key;
    if (row.own_time == OwnTime::refresh_alarm) {
      EXPECT_FALSE(row.refresh_alarm.empty()) << row.key;
    }
    if (!row.countdown_kind.empty()) {
      EXPECT_NE(row.own_time, OwnTime::none) << row.key;
      EXPECT_EQ(row.own_time == OwnTime::progress, !row.countdown_name.empty()) << row.key;
    }
    if (row.home_after_failure) {
      EXPECT_FALSE(row.run_label.empty()) << row.key;
    }
    // Only the row's outcome rule writes its done mark.
    if (row.done != DoneBy::never) {
      EXPECT_NE(row.outcome, nullptr) << row.key;
    }
    if (row.tells != SwitchTells::nothing) {
      EXPECT_TRUE(row.is_switch) << row.key;
    }
    if (row.tells == SwitchTells::note) {
      EXPECT_NE(row.settings, Settings::none) << row.key;
    }
    if (!row.stamina_name.empty()) {
      EXPECT_TRUE(row.stamina_bound) << row.key;
    }
    // The dispatch's timers: a grace or an end with the entry is of a
    // progress time, the entry one of the row's sidebar words; a row that
    // restores stamina has a time to use up.
    if (row.time_grace != 0 || row.time_ends_with_entry) {
      EXPECT_EQ(row.own_time, OwnTime::progress) << row.key;
      EXPECT_GE(row.time_grace, 0) << row.key;
    }
    if (row.time_ends_with_entry) {
      EXPECT_FALSE(row.sidebar_words[0].empty()) << row.key;
    }
    if (row.restores_stamina) {
      EXPECT_FALSE(row.progress_key.empty()) << row.key;
      EXPECT_FALSE(row.stamina_bound) << row.key;
    }
    // A row queued again each slot is no row of the sweep.
    if (row.back_each_slot) {
      EXPECT_EQ(row.sweep, 0) << row.key;
      EXPECT_TRUE(done_by_slot(row.done)) << row.key;
    }
  }
  int last = 0;
  for (const TaskFacts* row : COUNTDOWN_TASKS) EXPECT_EQ(row->countdown_order, ++last) << row->key;
  EXPECT_EQ(COUNTDOWN_TASKS.size(), 4u);
  EXPECT_EQ(task_running(Mode::claim), task_facts("explore"));
  EXPECT_EQ(task_running(Mode::sidebar), nullptr);
}

TEST(TaskTable, AnItemOfTheDailyListFindsTheTaskThatWorksItOff) {
  const std::pair<const char*, const char*> cases[] = {
      {"竞技场挑战 3 次", "arena"}, {"完成情报任务", "intel"},   {"联盟捐献 5 次", "donate"},
      {"英雄招募 1 次", "recruit"}, {"宠物寻宝", "pet"},         {"训练士兵", "train"},
      {"探险领取", "explore"},      {"采集资源", "mining"},      {"雪原游历", "snow"},
      {"炼晶 1 次", "lab"},         {"战争学院研究", "academy"}, {"集结巨兽", "beast"},
  };
  for (const auto& [item, key] : cases) {
    const TaskFacts* row = task_of_daily_item(item);
    ASSERT_NE(row, nullptr) << item;
    EXPECT_EQ(row->key, key) << item;
  }
  EXPECT_EQ(task_of_daily_item("建造城墙"), nullptr);
  // OCR may split a word with blanks, the ideographic one too.
  for (const char* spaced : {"集结 巨兽", "集结巨\u3000兽", "巨 兽 1/3"}) {
    const TaskFacts* row = task_of_daily_item(spaced);
    ASSERT_NE(row, nullptr) << spaced;
    EXPECT_EQ(row->key, "beast") << spaced;
  }
  // A name with two words goes to the task of the earlier word in the daily
  // table's order, not in the task table's.
  const std::pair<const char*, const char*> two[] = {
      {"探险宠物", "pet"},         {"巨兽情报", "intel"}, {"战争学院竞技场", "arena"}, {"游历采集", "mining"},
      {"炼晶训练", "train"},       {"宠物探险", "pet"},   {"情报探险", "intel"},       {"训练后探险", "train"},
      {"招募宠物", "recruit"},     {"游历炼晶", "snow"},  {"竞技场情报", "arena"},     {"采集游历", "mining"},
      {"战争学院巨兽", "academy"},
  };
  for (const auto& [item, key] : two) {
    const TaskFacts* row = task_of_daily_item(item);
    ASSERT_NE(row, nullptr) << item;
    EXPECT_EQ(row->key, key) << item;
  }
  // Each place is taken once.
  std::set<int> places;
  for (const TaskFacts* row : DAILY_TASKS) EXPECT_TRUE(places.insert(row->daily_order).second) << row->key;
  EXPECT_EQ(places.size(), 12u);
}

// The tasks that need nothing from the run but their chore: each names
// itself in its progress text ("托管 · " and this) as the user knows it.
TEST(TaskTable, EachSimpleTaskRunsItsChoreUnderItsOwnName) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"lab", "炼晶实验室"},        {"arena", "竞技场"},      {"feast", "丰盛的招待"},   {"academy", "战争学院"},
      {"gifts", "统帅礼包"},        {"shop", "储值中心宝箱"}, {"achest", "联盟宝箱"},    {"aincent", "联盟激励"},
      {"autojoin", "自动加入集结"}, {"call", "战火的呼唤"},   {"snow", "雪原游历"},      {"tree", "生命之树收集"},
      {"recruit", "免费招募"},      {"supply", "仓库补给"},   {"dawn", "晨曦回礼"},      {"journey", "游历免费补给"},
      {"bank", "银行存储"},         {"bullseye", "正中靶心"}, {"logingift", "登录好礼"}, {"cave", "地心探险"},
      {"train", "士兵领取与训练"},  {"pet", "宠物寻宝"},      {"shopbuy", "游荡刷高迁"},
  };
  for (const auto& [key, label] : rows) {
    const TaskFacts* row = task_facts(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(row->run_label, label) << key;
    EXPECT_NE(row->chore, nullptr) << key;
    // Its mode reaches the same row.
    EXPECT_EQ(task_running(run_mode(*row)), row) << key;
  }
}

}  // namespace
}  // namespace autopilot
