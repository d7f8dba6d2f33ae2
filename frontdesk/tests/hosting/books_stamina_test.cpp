#include <gtest/gtest.h>

#include <limits>

#include "books_fixture.h"

namespace frontdesk::hosting::test {
namespace {

TEST_F(BooksTest, StaminaGrowsTwelveAnHourFromTheLastReading) {
  struct Case {
    long long stamina;
    double ago;
    std::optional<long long> expected;
  };
  for (const Case& k : {Case{20, 5400, 38}, Case{20, 420, 21}, Case{20, -600, 20}, Case{190, 10800, 226}}) {
    Json p{{"stamina", k.stamina}, {"stamina_at", now() - k.ago}};
    EXPECT_EQ(c.intake._stamina_now(&p), k.expected) << k.ago;
  }
  EXPECT_EQ(c.intake._stamina_text(), "?");
  c.ctx().host_daily_progress = Json{{"stamina", 45}, {"stamina_at", now()}};
  EXPECT_EQ(c.intake._stamina_text(), "45");
}

TEST_F(BooksTest, AWaitEndsByTimeOrByTheResumeTarget) {
  Json& p = c.ctx().host_daily_progress;
  EXPECT_FALSE(c._stamina_blocked(0));
  p["stamina_wait_until"] = now() + 3600;
  EXPECT_TRUE(c._stamina_blocked(0)) << "no reading holds until the wait end";
  EXPECT_FALSE(c._stamina_blocked(now() + 3600));
  p["stamina"] = 30;
  p["stamina_at"] = now();
  EXPECT_FALSE(c._stamina_blocked(0));
  p["stamina"] = 29;
  EXPECT_TRUE(c._stamina_blocked(0));
  p["stamina"] = 100;
  p["stamina_resume_target"] = 120;
  EXPECT_TRUE(c._stamina_blocked(0));
}

TEST_F(BooksTest, TheReleaseRequeuesIntelFirstAndPetLast) {
  c.enabled = {"intel", "pet"};
  c.ctx().host_town = {item("", "宠物寻宝", "可派遣")};
  c.ctx().host_daily_progress = Json{{"stamina_wait_until", now() + 60}, {"stamina_resume_target", 50}};
  c.ctx()._retry_at["intel"] = now() + 500;
  c.ctx()._pending_tasks = {"daily"};
  c._stamina_release();
  EXPECT_EQ(c.ctx()._pending_tasks, (std::vector<std::string>{"intel", "daily", "pet"}));
  EXPECT_EQ(c.ctx().host_daily_progress["stamina_wait_until"], 0);
  EXPECT_FALSE(c.ctx().host_daily_progress.contains("stamina_resume_target"));
  EXPECT_FALSE(c.ctx()._retry_at.count("intel"));
  c.ctx()._pending_tasks = {};
  c.ctx().completed["intel"] = c.engine()._intel_refresh_slot(std::nullopt);
  c.ctx().host_town = {item("", "仓库补给", "可领取")};
  c._stamina_release();
  EXPECT_TRUE(c.ctx()._pending_tasks.empty());
}

TEST_F(BooksTest, TheCompanionSkillIsDueOnlyWithThePetSkillTaskOn) {
  c.ctx().host_daily_progress["petskill"] = Json{{"心灵伴侣", now()}};
  EXPECT_FALSE(c._companion_due(0));
  c.enabled = {"petskill"};
  EXPECT_TRUE(c._companion_due(0));
  EXPECT_FALSE(c._companion_due(now() - 1));
}

// ---- countdowns ----

TEST_F(BooksTest, CountdownsComeInSourceOrderOnEqualDeadlines) {
  c.enabled = {"train", "recruit", "pet", "snow"};
  const double t = now() + 100;
  c.ctx()._training_timers = {{"盾兵", t}};
  c.ctx().host_daily_progress =
      Json{{"recruit_timers", {{"高级招募", t}}}, {"pet_deadline", t}, {"snow_deadline", t - 50}};
  autopilot::QueueItem q = item("建筑", "城墙", "");
  q._deadline = t;
  c.ctx().host_town = {q};
  const auto queue = c.intake._countdown_queue();
  ASSERT_EQ(queue.size(), 5u);
  EXPECT_EQ(queue[0].kind, "snow");
  EXPECT_EQ(queue[1].kind, "training");
  EXPECT_EQ(queue[2].kind, "recruit");
  EXPECT_EQ(queue[3].kind, "pet");
  EXPECT_EQ(queue[4].kind, "queue");
}

TEST_F(BooksTest, AnExpiredCountdownTriggersOneRecheckOfItsPage) {
  autopilot::QueueItem a = item("", "城墙", "");
  a._deadline = now() - 1;
  a._page = autopilot::PageTag::number(2);
  autopilot::QueueItem b = item("", "科技", "");
  b._deadline = now() - 5;
  b._page = autopilot::PageTag::number(3);
  c.ctx().host_town = {a, b};
  EXPECT_TRUE(c._countdown_recheck_due());
  EXPECT_EQ(c.intake._recheck_pages, (std::set<autopilot::PageTag>{autopilot::PageTag::number(3)}));
  EXPECT_TRUE(c.logged("后台倒计时到期，复查侧栏状态：科技"));
  clock->advance(1);
  EXPECT_TRUE(c._countdown_recheck_due());
  EXPECT_EQ(c.intake._recheck_pages, (std::set<autopilot::PageTag>{autopilot::PageTag::number(2)}));
  EXPECT_FALSE(c._countdown_recheck_due());
  EXPECT_FALSE(c.intake._recheck_pages);
  c.enabled = {"pet"};
  c.ctx().host_daily_progress["pet_deadline"] = now() - 10;
  EXPECT_TRUE(c._countdown_recheck_due());
  EXPECT_FALSE(c.intake._recheck_pages) << "a non-queue countdown rescans everything";
}

TEST_F(BooksTest, CountdownTextsCountDownToTheDeadline) {
  EXPECT_EQ(SessionIntake::_countdown_text(now() - 5), "00:00:00");
  EXPECT_EQ(SessionIntake::_countdown_text(now() + 59.9), "00:00:59");
  EXPECT_EQ(SessionIntake::_countdown_text(now() + 86400 + 3661), "1天01:01:01");
  EXPECT_EQ(SessionIntake::_countdown_text(now() + 25 * 3600), "1天01:00:00");
  autopilot::QueueItem q = item("", "城墙", "升级中 02:00:00");
  q._deadline = now() + 90;
  const auto live = SessionIntake::_live_queue_items({q, item("", "仓库", "")});
  EXPECT_EQ(live[0].status, "升级中 00:01:30");
  EXPECT_EQ(live[1].status, "");
}

// ---- mining interlocks ----

TEST_F(BooksTest, TheBearHuntHoldsAQueueUntilThisAccountJoined) {
  HostingController::BooksRoot::BearEvent event;
  c.books_root.bear_event = [&](double) { return event; };
  c.enabled = {"bear"};
  EXPECT_EQ(c.mining._bear_reserve(), 0);
  event.kind = "prep";
  event.slot = "2025-03-10";
  EXPECT_EQ(c.mining._bear_reserve(), 1);
  c.ctx()._bear_done_slot = "2025-03-10";
  EXPECT_EQ(c.mining._bear_reserve(), 0);
  c.enabled = {};
  c.ctx()._bear_done_slot = nullptr;
  EXPECT_EQ(c.mining._bear_reserve(), 0);
}

TEST_F(BooksTest, IntelHoldsAQueueUntilDoneOrPausedForFailures) {
  c.enabled = {"intel"};
  EXPECT_TRUE(c.mining._intel_blocks_mining());
  for (int i = 0; i < 3; ++i) c._record_task_result(c._account_key(), "intel", false);
  EXPECT_FALSE(c.mining._intel_blocks_mining());
  EXPECT_FALSE(c.mining._intel_blocks_mining());
  EXPECT_EQ(c.count_logged("采矿不再等待情报"), 1);
  c.ctx().completed["intel"] = c.engine()._eval_slot("_intel_refresh_slot");
  EXPECT_FALSE(c.mining._intel_blocks_mining());
}

// The holds share one queue; the auto-join queues come on top of it.
TEST_F(BooksTest, TheMiningStepLeavesTheAutoJoinQueuesAndOneHeldQueueFree) {
  HostingController::BooksRoot::BearEvent event{"prep", "2025-03-10", 0, 0};
  c.books_root.bear_event = [&](double) { return event; };
  c.enabled = {};
  EXPECT_EQ(c.mining._mining_reserve(), 0);
  c.enabled = {"bear", "intel"};
  EXPECT_EQ(c.mining._mining_reserve(), 1) << "the bear hunt and intel hold the same queue";
  c.enabled = {"bear", "intel", "autojoin"};
  const int joins = c.engine()._autojoin_reserve();
  EXPECT_GT(joins, 0);
  EXPECT_EQ(c.mining._mining_reserve(), joins + 1);
  c.ctx()._bear_done_slot = "2025-03-10";
  c.ctx().completed["intel"] = c.engine()._eval_slot("_intel_refresh_slot");
  EXPECT_EQ(c.mining._mining_reserve(), joins);
}

TEST_F(BooksTest, EachAccountsMiningLaunchesAreComparedWithItsOwnCount) {
  c.enabled = {"petskill"};
  long long launched = 3;
  c.mining.read_miner = [&](const std::shared_ptr<void>&) {
    MiningLink::MinerFacts f;
    f.launched = launched;
    f.march_time = "00:05:00";
    return f;
  };
  c.ctx().host_daily_progress["petskill_musk_active"] = true;
  c.mining._recheck_musk_after_mining(nullptr);
  EXPECT_FALSE(c.ctx().host_daily_progress.contains("petskill_next"));
  // Another account's worker has launched more: it does not count here.
  AccountEntry other = window(12, "MuMu-2");
  c.host(other);
  c.ctx().host_daily_progress["petskill_musk_active"] = true;
  launched = 9;
  c.mining._recheck_musk_after_mining(nullptr);
  EXPECT_FALSE(c.ctx().host_daily_progress.contains("petskill_next"));
  c.host(acc);
  launched = 4;
  c.mining._recheck_musk_after_mining(nullptr);
  EXPECT_EQ(c.ctx().host_daily_progress["petskill_next"], now() + 360);
  EXPECT_EQ(c.count_logged("采矿派出新队伍：重物搬运生效中"), 1);
  launched = 5;
  clock->advance(100);
  c.mining._recheck_musk_after_mining(nullptr);
  EXPECT_EQ(c.count_logged("采矿派出新队伍"), 1);
}

// The controller's own reader sees the worker it keeps between sessions.
TEST_F(BooksTest, TheKeptWorkersLaunchesAndExhaustionAreReadWithoutAHook) {
  struct Kept : HostingMiner {
    void step(bool) override {}
  };
  auto miner = std::make_shared<Kept>();
  miner->stats.launched = 2;
  c.enabled = {"petskill"};
  c.ctx()._hosting_miner = miner;
  c.ctx().host_daily_progress["petskill_musk_active"] = true;
  c.mining._recheck_musk_after_mining(miner);
  miner->stats.launched = 3;
  c.mining._recheck_musk_after_mining(miner);
  EXPECT_EQ(c.ctx().host_daily_progress["petskill_next"], now() + 60);
  c.ctx()._retry_at["mining"] = now() + 600;
  miner->all_exhausted = true;
  c.mining.release_mining_retry();
  EXPECT_TRUE(c.ctx()._retry_at.count("mining")) << "an exhausted search keeps its wait";
  miner->all_exhausted = false;
  c.mining.release_mining_retry();
  EXPECT_FALSE(c.ctx()._retry_at.count("mining"));
}

// ---- daily beast ----

diurnal_board::DailyTaskItem beast_item(long long cur, long long total) {
  diurnal_board::DailyTaskItem t;
  t.name = "集结巨兽";
  t.cur = cur;
  t.total = total;
  t.state = "未完成";
  return t;
}

autopilot::SessionResult beast_run(int launched, const std::string& reason) {
  autopilot::SessionResult r;
  r.beast_result = autopilot::SessionResult::BeastResult{launched, reason};
  return r;
}

TEST_F(BooksTest, BeastRunsRecordCompletionOrTheRightWait) {
  const auto today = c.engine()._call_day(std::nullopt);
  EXPECT_EQ(c.planning._beast_need(), 1);
  c.ctx().host_state = autopilot::RunState::done;
  c._finish_beast(beast_run(1, "full"), today);
  EXPECT_EQ(c.planning._beast_need(), 0);
  EXPECT_EQ(c.ctx().completed_in("beast"), today);
  EXPECT_TRUE(c.logged("每日巨兽：今天的集结次数已完成，明天0点后再做"));

  Books b;
  b.host(acc);
  b.ctx().host_state = autopilot::RunState::done;
  b.ctx().host_daily_tasks = {beast_item(1, 3)};
  b._finish_beast(beast_run(1, "full"), today);
  EXPECT_EQ(b.ctx().host_daily_tasks[0].cur, 2);
  EXPECT_EQ(b.ctx()._retry_at["beast"], now() + 1800);
  EXPECT_TRUE(b.logged("每日巨兽：行军队列已满，30分钟后再试"));
  EXPECT_FALSE(b._beast_due(0));
  b.enabled = {"beast"};
  EXPECT_TRUE(b.planning._beast_reserves_mining()) << "a full queue keeps the reserve while it waits";
  b._finish_beast(beast_run(0, "stamina"), today);
  EXPECT_FALSE(b.planning._beast_reserves_mining());
  b.ctx().host_daily_tasks = {beast_item(2, 3)};
  b._finish_beast(beast_run(5, "full"), today);
  EXPECT_EQ(b.ctx().host_daily_tasks[0].cur, 3);
  EXPECT_EQ(b.ctx().completed_in("beast"), today);

  Books e;
  e.host(acc);
  e.ctx().host_state = autopilot::RunState::error;
  e._finish_beast(beast_run(0, "done"), today);
  EXPECT_EQ(e.ctx()._beast_last_reason, "error");
  EXPECT_EQ(e.ctx()._retry_at["beast"], now() + 600);
  e.ctx().host_state = autopilot::RunState::done;
  e._finish_beast(beast_run(0, "no_beast"), today);
  EXPECT_TRUE(e.logged("每日巨兽：主等级和备选等级都没搜到，10分钟后再试"));
}

// The list is read as the rally reader reads it: the first beast card decides,
// its name read without the spaces OCR puts in.
TEST_F(BooksTest, TheBeastNeedComesFromTheFirstBeastCardOfTheDailyList) {
  diurnal_board::DailyTaskItem spaced = beast_item(1, 4);
  spaced.name = "集结 巨 兽";
  diurnal_board::DailyTaskItem claimable = beast_item(0, 4);
  claimable.state = "可领取";
  diurnal_board::DailyTaskItem unread = beast_item(0, 0);
  unread.cur.reset();
  const std::vector<std::pair<diurnal_board::DailyTaskItems, int>> cases = {
      {{spaced}, 3}, {{claimable, spaced}, 0}, {{unread}, 1}, {{beast_item(5, 3)}, 0}};
  for (const auto& [items, want] : cases) {
    c.ctx().host_daily_tasks = items;
    EXPECT_EQ(c.planning._beast_need(), want) << items.front().name;
  }
}

// The launched rallies are counted on the card the need was read from, also
// when OCR split its name.
TEST_F(BooksTest, LaunchedRalliesCountOnASplitBeastCard) {
  const auto today = c.engine()._call_day(std::nullopt);
  diurnal_board::DailyTaskItem spaced = beast_item(1, 3);
  spaced.name = "集结 巨 兽";
  c.ctx().host_daily_tasks = {spaced};
  c._finish_beast(beast_run(1, "full"), today);
  EXPECT_EQ(c.ctx().host_daily_tasks[0].cur, 2);
  EXPECT_EQ(c.planning._beast_need(), 1);
}

// A card whose count was read as the largest count (digits too long for the
// number) takes the launched rallies without passing it.
TEST_F(BooksTest, LaunchedRalliesOnACardAtTheLargestCountStayThere) {
  const auto today = c.engine()._call_day(std::nullopt);
  constexpr long long most = std::numeric_limits<long long>::max();
  c.ctx().host_daily_tasks = {beast_item(most, most)};
  c._finish_beast(beast_run(2, "full"), today);
  EXPECT_EQ(c.ctx().host_daily_tasks[0].cur, most);
  c.ctx().host_daily_tasks = {beast_item(most - 3, most)};
  c._finish_beast(beast_run(2, "full"), today);
  EXPECT_EQ(c.ctx().host_daily_tasks[0].cur, most - 1);
}

TEST_F(BooksTest, LowStaminaKeepsTheBeastOff) {
  c.ctx().host_daily_progress = Json{{"stamina", 24}, {"stamina_at", now()}};
  EXPECT_FALSE(c._beast_due(0));
  c.ctx().host_daily_progress["stamina"] = 25;
  EXPECT_TRUE(c._beast_due(0));
}

// ---- daily summary, fire crystal ----

TEST_F(BooksTest, TheSummarySortsUnfinishedTasksByWhatHostingDoes) {
  c.enabled = {"arena", "recruit"};
  c.skipped = {"recruit"};
  diurnal_board::DailyTaskItem arena;
  arena.name = "进行竞技场挑战（1/5）";
  arena.cur = 1;
  arena.total = 5;
  arena.state = "未完成";
  diurnal_board::DailyTaskItem beast = beast_item(0, 2);
  diurnal_board::DailyTaskItem other;
  other.name = "登录游戏";
  other.state = "未完成";
  diurnal_board::DailyTaskItem recruit;
  recruit.name = "招募英雄";
  recruit.state = "未完成";
  c.planning._summarize_daily_tasks({other, beast, recruit, arena});
  EXPECT_EQ(c.lines().back(),
            "每日任务未完成 · 托管会做：进行竞技场挑战(1/5)→竞技场；开关没开：集结巨兽(0/2)(需开启「每日巨兽」)；"
            "此角色跳过：招募英雄→免费招募；暂无自动化：登录游戏");
  c.planning._summarize_daily_tasks({});
  EXPECT_EQ(c.lines().back(), "每日任务：列表里没有未完成的任务");
}

// OCR may put blanks inside a task's words: the task is still known, and
// the line shows the name as read.
TEST_F(BooksTest, TheSummaryKnowsATaskWhoseNameOcrSplit) {
  c.enabled = {"arena"};
  diurnal_board::DailyTaskItem split;
  split.name = "进行竞 技场挑战";
  split.state = "未完成";
  diurnal_board::DailyTaskItem other;
  other.name = "竞 赛 登 录";
  other.state = "未完成";
  c.planning._summarize_daily_tasks({split, other});
  EXPECT_EQ(c.lines().back(), "每日任务未完成 · 托管会做：进行竞 技场挑战→竞技场；暂无自动化：竞 赛 登 录");
}

TEST_F(BooksTest, TheFireCrystalLevelGatesTheLab) {
  struct Case {
    Json value;
    std::optional<long long> level;
    bool lab;
  };
  for (const auto& k : {Case{"无", 0, false}, Case{"3", 3, true}, Case{4, 4, true}, Case{"", std::nullopt, true},
                        Case{"火晶", std::nullopt, true}, Case{"火晶5级", 5, true}, Case{4.7, 4, true},
                        Case{-3, 3, true}, Case{true, std::nullopt, true}, Case{nullptr, std::nullopt, true},
                        Case{1e15, 1000000000000000, true}, Case{0.0, 0, false}}) {
    c.ctx().host_profile = Json{{"fire_crystal", k.value}};
    EXPECT_EQ(c.planning._fire_crystal_level(), k.level) << k.value.dump();
    EXPECT_EQ(c._lab_applicable(), k.lab) << k.value.dump();
  }
}

}  // namespace
}  // namespace frontdesk::hosting::test
