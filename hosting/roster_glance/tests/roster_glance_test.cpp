#include "roster_glance/roster_glance.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testing/fake_clock.h"

namespace roster_glance {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

class RosterGlance : public ::testing::Test {
 protected:
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  const double now = testkit::local_at(2026, 12, 26, 10, 0, 0);
};

TEST_F(RosterGlance, TimeTextRoundsTheTimeLeftUpAndNamesTheDeadline) {
  struct Case {
    json at;
    std::string want;
  };
  const std::vector<Case> cases = {
      {now + 0.2, "12-26 10:00:00 · 剩 00:00:01"},
      {now + 3725, "12-26 11:02:05 · 剩 01:02:05"},
      {now + 100 * 3600, "12-30 14:00:00 · 剩 100:00:00"},
      {now, "12-26 10:00:00 · 已到点，待确认"},
      {now - 90, "12-26 09:58:30 · 已到点，待确认"},
      {0, "时间未读到"},
      {nullptr, "时间未读到"},
      {"", "时间未读到"},
      {false, "时间未读到"},
      {json::array(), "时间未读到"},
      {json::object(), "时间未读到"},
      {true, "01-01 08:00:01 · 已到点，待确认"},
  };
  for (const Case& c : cases) EXPECT_EQ(time_text(c.at, now), c.want) << c.at.dump();
  EXPECT_THROW(time_text("soon", now), std::invalid_argument);
  EXPECT_THROW(time_text(json::array({now}), now), std::invalid_argument);
}

TEST_F(RosterGlance, AnEmptySnapshotGivesTheFourFixedLines) {
  EXPECT_EQ(details(json::object(), false, now),
            (Lines{"队列（游戏内预计时间）", "城镇：暂无识别记录", "野外：暂无识别记录",
                   "已开启的任务（助手计划，不是完成时间）"}));
}

TEST_F(RosterGlance, QueueRowsTakeTheirFallbacks) {
  const json snap = {
      {"town",
       {{{"group", "建造"}, {"_deadline", now + 61}},
        {{"name", "研究"}, {"status", "空闲"}, {"_observed_at", now - 30}},
        json::object()}},
      {"wild", {{{"name", "采集"}, {"status", "采集中"}, {"_deadline", now + 5}, {"_observed_at", now}}}},
  };
  const Lines lines = details(snap, false, now);
  EXPECT_EQ(lines, (Lines{
                       "队列（游戏内预计时间）",
                       "城镇 · 建造：状态未读到（上次读取 时间未知） · 12-26 10:01:01 · 剩 00:01:01",
                       "城镇 · 研究：空闲（上次读取 12-26 09:59:30） · 没有已知到期时间",
                       "城镇 · 未命名队列：状态未读到（上次读取 时间未知） · 没有已知到期时间",
                       "野外 · 采集：采集中（上次读取 12-26 10:00:00） · 12-26 10:00:05 · 剩 00:00:05",
                       "已开启的任务（助手计划，不是完成时间）",
                   }));
}

json planned_snapshot(double now) {
  return {
      {"task_plan",
       {{{"key", "intel"}, {"name", "情报"}, {"state", "待检查"}, {"check_at", now + 600}},
        {{"key", "arena"}, {"name", "竞技场"}, {"state", "今日已完成"}, {"check_at", nullptr}}}},
      {"last_results", {{"intel", json::array({now - 3600, "已领取 3 个"})}}},
      {"alarms", json::array({json::array({"丰盛的招待", now + 7200}), json::array({"体力恢复", nullptr})})},
  };
}

TEST_F(RosterGlance, PlanLinesCarryTheNextCheckTheLastResultAndTheReminders) {
  const Lines lines = details(planned_snapshot(now), false, now);
  const Lines tail(lines.begin() + 4, lines.end());
  EXPECT_EQ(tail, (Lines{
                      "情报：待检查 · 12-26 10:10:00 · 剩 00:10:00",
                      "    上次 12-26 09:00:00：已领取 3 个",
                      "竞技场：今日已完成",
                      "计划提醒 · 丰盛的招待：12-26 12:00:00 · 剩 02:00:00",
                      "计划提醒 · 体力恢复：时间未读到",
                  }));
}

TEST_F(RosterGlance, APausedAccountShowsNoTimesAndNoReminders) {
  const Lines lines = details(planned_snapshot(now), true, now);
  const Lines tail(lines.begin() + 4, lines.end());
  EXPECT_EQ(tail, (Lines{"情报：已暂停，不执行", "    上次 12-26 09:00:00：已领取 3 个", "竞技场：已暂停，不执行"}));
}

TEST_F(RosterGlance, APlanItemWithoutItsRequiredKeysIsAnError) {
  EXPECT_THROW(details({{"task_plan", {{{"key", "x"}, {"state", "s"}, {"check_at", 0}}}}}, false, now),
               std::invalid_argument);
  EXPECT_THROW(details({{"task_plan", {{{"key", "x"}, {"name", "n"}, {"state", "s"}}}}}, false, now),
               std::invalid_argument);
  EXPECT_THROW(details({{"task_plan", {{{"key", "x"}, {"name", "n"}, {"check_at", 0}}}}}, false, now),
               std::invalid_argument);
  // Paused, the state is not read.
  EXPECT_NO_THROW(details({{"task_plan", {{{"key", "x"}, {"name", "n"}, {"check_at", 0}}}}}, true, now));
}

}  // namespace
}  // namespace roster_glance
