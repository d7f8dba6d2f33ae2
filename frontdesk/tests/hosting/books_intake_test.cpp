#include <gtest/gtest.h>

#include "books_fixture.h"
#include "testing/scripted_channel.h"

namespace frontdesk::hosting::test {
namespace {

ProfileRecord profile(const std::string& account) {
  ProfileRecord p;
  p.name = "阿青";
  p.kingdom = "812";
  if (!account.empty()) p.account = account;
  return p;
}

TEST_F(BooksTest, ErrorStatesAreLoggedAsErrorsExceptTheOtherRoleOfAVerification) {
  c.on_state(autopilot::RunState::running, "第二步 · 读取资源总览…");
  EXPECT_TRUE(c.lines().empty());
  EXPECT_EQ(c.ctx().host_state, autopilot::RunState::running);
  EXPECT_EQ(c.ctx().host_msg, "第二步 · 读取资源总览…");
  autopilot::SessionArgs args;
  args.channel = std::make_shared<testkit::ScriptedChannel>(11);
  args.mode = autopilot::Mode::verify;
  c.session = std::make_shared<autopilot::SessionCore>(std::move(args));
  c.on_state(autopilot::RunState::error, "当前档案属于同窗口的另一个角色：阿白");
  c.session->mode = autopilot::Mode::intel;
  c.on_state(autopilot::RunState::error, "当前档案属于同窗口的另一个角色：阿白");
  EXPECT_EQ(c.lines(), (std::vector<std::string>{"当前档案属于同窗口的另一个角色：阿白",
                                                 "[错误] 当前档案属于同窗口的另一个角色：阿白"}));
  EXPECT_EQ(c.ctx().host_state, autopilot::RunState::error);
}

TEST_F(BooksTest, AProfileWithoutAnIdBlocksTheAccountWhileHosting) {
  c.host_enabled = true;
  c.ctx().host_profile = Json{{"name", "旧"}};
  try {
    c.intake.on_profile(profile(""));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "未读到游戏账号ID，该账号暂停，避免任务进度串号");
  }
  EXPECT_TRUE(c.ctx()._account_blocked);
  EXPECT_EQ(c.ctx().host_profile["name"], "旧");
  c.host_enabled = false;
  c.ctx()._account_blocked = false;
  c.intake.on_profile(profile(""));
  EXPECT_EQ(c.ctx().host_profile["name"], "阿青");
}

TEST_F(BooksTest, TheFirstIdBindsTheEntryAndAnotherOneBlocksIt) {
  c.intake.on_profile(profile("1001"));
  EXPECT_EQ(c.identities.hosted_entry(acc).game_account_id, "1001");
  EXPECT_EQ(c.ctx().host_profile["account"], "1001");
  try {
    c.intake.on_profile(profile("1002"));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "窗口账号已变化：原账号1001，当前1002；请重新选择该窗口");
  }
  EXPECT_TRUE(c.ctx()._account_blocked);
  EXPECT_EQ(c.ctx().host_profile["account"], "1001");
}

TEST_F(BooksTest, ResourcesAndTasksAreStoredAsGiven) {
  c.intake.on_resources({});
  EXPECT_EQ(c.ctx().host_resources, Json::array());
  autopilot::ResourceRecord r;
  r.name = "木材";
  r.have = "1.2万";
  c.intake.on_resources({r});
  EXPECT_EQ(c.ctx().host_resources[0]["name"], "木材");
  diurnal_board::DailyTaskItem t;
  t.name = "巨兽";
  c.intake.on_tasks({t});
  EXPECT_EQ(c.ctx().host_daily_tasks.size(), 1u);
}

// ---- sidebar queues ----

TEST_F(BooksTest, QueueItemsAreStampedOnceAndKeepTheirStamps) {
  const double t0 = now();
  c.intake.on_queues(autopilot::QueueItems{item("建筑", "城墙", "02:30:00"), item("", "仓库", "已满 01:00:00"),
                                           item("", "联盟捐献", "00:10:00")},
                     {});
  const auto& town = c.ctx().host_town;
  ASSERT_EQ(town.size(), 3u);
  EXPECT_EQ(town[0]._deadline, t0 + 9000);
  EXPECT_EQ(town[0]._observed_at, t0);
  EXPECT_FALSE(town[1]._deadline);
  EXPECT_FALSE(town[2]._deadline);
  clock->advance(100);
  autopilot::QueueItems again = c.ctx().host_town;
  c.intake.on_queues(again, {});
  EXPECT_EQ(c.ctx().host_town[0]._deadline, t0 + 9000);
  EXPECT_EQ(c.ctx().host_town[0]._observed_at, t0);
}

// The donation counts nothing down wherever its word stands: in the group,
// in the name, or across the two; a countdown beside another word of the
// group still gets its deadline.
TEST_F(BooksTest, NoDeadlineWhereTheGroupAndNameHoldTheDonation) {
  const double t0 = now();
  c.intake.on_queues(autopilot::QueueItems{item("联盟捐献", "科技", "00:10:00"), item("联盟", "捐献", "00:10:00"),
                                           item("联盟", "城墙", "00:10:00")},
                     {});
  const auto& town = c.ctx().host_town;
  ASSERT_EQ(town.size(), 3u);
  EXPECT_FALSE(town[0]._deadline);
  EXPECT_FALSE(town[1]._deadline);
  EXPECT_EQ(town[2]._deadline, t0 + 600);
}

TEST_F(BooksTest, TrainingAndRecruitTimersFollowTheSidebar) {
  c.ctx()._training_timers = {{"盾兵", 5.0}};
  c.intake.on_queues(autopilot::QueueItems{item("部队", "盾兵", "00:10:00")}, {});
  EXPECT_EQ(c.ctx()._training_timers["盾兵"], now() + 600);
  c.intake.on_queues(autopilot::QueueItems{item("部队", "盾兵", "训练中")}, {});
  EXPECT_EQ(c.ctx()._training_timers["盾兵"], now() + 600);
  c.intake.on_queues(autopilot::QueueItems{item("部队", "盾兵", "空闲")}, {});
  EXPECT_FALSE(c.ctx()._training_timers.count("盾兵"));
  c.ctx()._training_timers = {{"盾兵", 5.0}};
  c.intake.on_queues(autopilot::QueueItems{item("", "联盟捐献盾兵", "00:10:00")}, {});
  EXPECT_EQ(c.ctx()._training_timers["盾兵"], 5.0);
  c.intake.on_queues(autopilot::QueueItems{item("", "高级招募", "免费")}, {});
  EXPECT_FALSE(c.ctx().host_daily_progress.contains("recruit_timers"));
  c.ctx().host_daily_progress["recruit_timers"] = Json{{"高级招募", 1.0}};
  c.intake.on_queues(autopilot::QueueItems{item("", "高级招募", "免费")}, {});
  EXPECT_TRUE(c.ctx().host_daily_progress["recruit_timers"].empty());
}

TEST_F(BooksTest, EachReadingReplacesTheTownListAndNoneKeepsIt) {
  autopilot::QueueItem a = item("", "城墙", "01:00:00");
  a._page = autopilot::PageTag::pair("town", 2);
  a._tab = "town";
  c.ctx().host_town = {a};
  autopilot::QueueItem b = item("", "竞技场", "可挑战");
  b._page = autopilot::PageTag::pair("town", 1);
  b._tab = "town";
  c.intake.on_queues(autopilot::QueueItems{b}, {});
  ASSERT_EQ(c.ctx().host_town.size(), 1u);
  EXPECT_EQ(c.ctx().host_town[0].name, "竞技场");
  c.intake.on_queues(std::nullopt, {item("野外", "采集", "00:05:00")});
  ASSERT_EQ(c.ctx().host_town.size(), 1u);
  EXPECT_EQ(c.ctx().host_town[0].name, "竞技场");
  EXPECT_EQ(c.ctx().host_wild.size(), 1u);
  c.intake.on_queues(autopilot::QueueItems{}, {});
  EXPECT_TRUE(c.ctx().host_town.empty());
}

TEST_F(BooksTest, TheTownListDrawsTheArenaIncentiveAndFeastConclusions) {
  at(15);
  c.ctx()._pending_tasks = {"arena", "daily"};
  c.intake.on_queues(autopilot::QueueItems{item("", "竞技场", "0/5")}, {});
  EXPECT_EQ(c.ctx()._retry_at["arena"], testkit::local_at(2025, 3, 11, 0, 2));
  EXPECT_EQ(c.ctx()._pending_tasks, std::vector<std::string>{"daily"});

  c.ctx()._retry_at["aincent"] = now() + 1200;
  c.intake.on_queues(autopilot::QueueItems{item("", "联盟激励", "可领取")}, {});
  EXPECT_FALSE(c.ctx()._retry_at.count("aincent"));
  c.ctx()._retry_at["aincent"] = now() + 600;
  c.intake.on_queues(autopilot::QueueItems{item("", "联盟激励", "可领取")}, {});
  EXPECT_TRUE(c.ctx()._retry_at.count("aincent"));

  c.ctx().completed["feast"] = c.engine()._feast_active_slot(now());
  c.ctx()._retry_at["feast"] = now() + 9999;
  c.intake.on_queues(autopilot::QueueItems{item("", "丰盛的招待", "可领取")}, {});
  EXPECT_FALSE(c.ctx().completed_in("feast"));
  EXPECT_FALSE(c.ctx()._retry_at.count("feast"));
  EXPECT_EQ(c.count_logged("侧边栏检测到「丰盛的招待」可领取，重新加入待办"), 1);
  c.ctx().completed["feast"] = c.engine()._feast_active_slot(now());
  c.intake.on_queues(autopilot::QueueItems{item("", "丰盛的招待", "可领取")}, {});
  EXPECT_TRUE(c.ctx().completed_in("feast"));
  EXPECT_EQ(c.count_logged("重新加入待办"), 1);
}

TEST_F(BooksTest, AnEntryIsGoneOnlyFromAReadSidebarWithoutTheHideBox) {
  EXPECT_FALSE(c._sidebar_gone("宠物寻宝"));
  c.ctx().host_town = {item("", "仓库补给", "可领取")};
  EXPECT_TRUE(c._sidebar_gone("宠物寻宝"));
  c.ctx().host_daily_progress["sidebar_hide_completed"] = true;
  EXPECT_FALSE(c._sidebar_gone("宠物寻宝"));
}

// ---- progress ----

TEST_F(BooksTest, ProgressMergesEachKeyByItsRule) {
  Json& p = c.ctx().host_daily_progress;
  p["pet_deadline"] = now() + 600;
  c.intake.on_progress(Json{{"pet_deadline", now() + 1800}});
  EXPECT_EQ(p["pet_deadline"], now() + 600);
  c.intake.on_progress(Json{{"pet_deadline", now() + 300}});
  EXPECT_EQ(p["pet_deadline"], now() + 300);

  c.ctx()._training_timers = {{"A", 1.0}, {"B", 2.0}};
  c.intake.on_progress(Json{{"training_timers", {{"A", 3.0}}}});
  EXPECT_EQ(c.ctx()._training_timers, (std::map<std::string, double>{{"A", 3.0}, {"B", 2.0}}));
  EXPECT_FALSE(p.contains("training_timers"));

  c.intake.on_progress(Json{{"refresh", "1:30:00"}});
  EXPECT_EQ(p["_refresh_deadline"], now() + 5400);
  EXPECT_EQ(c.ctx()._daily_refresh_deadline, now() + 5400);
  c.intake.on_progress(Json{{"refresh", "明天"}});
  EXPECT_TRUE(p["_refresh_deadline"].is_null());
  EXPECT_FALSE(c.ctx()._daily_refresh_deadline);

  c.intake.on_progress(Json{{"daily_done_until", now() + 3600}});
  EXPECT_EQ(c.count_logged("每日任务进度已满"), 1);
  c.intake.on_progress(Json{{"daily_done_until", 0}});
  EXPECT_EQ(c.count_logged("每日任务进度已满"), 1);

  c.intake.on_progress(Json{{"march_queue", {2, 4}}});
  EXPECT_EQ(p["march_queue_at"], now());
  c.intake.on_progress(Json{{"march_queue", nullptr}});
  EXPECT_FALSE(p.contains("march_queue_at"));
  EXPECT_TRUE(p["march_queue"].is_null());
}

TEST_F(BooksTest, ANoWaitReportDoesNotEndAWaitThatStillHoldsStamina) {
  Json& p = c.ctx().host_daily_progress;
  p["stamina_wait_until"] = now() + 2400;
  p["stamina_resume_target"] = 30;
  c.intake.on_progress(Json{{"stamina_wait_until", 0}, {"stamina", 12}});
  EXPECT_EQ(p["stamina_wait_until"], now() + 2400);
  EXPECT_EQ(p["stamina_resume_target"], 30);
  c.intake.on_progress(Json{{"stamina_wait_until", 0}, {"stamina", 35}});
  EXPECT_EQ(p["stamina_wait_until"], 0);
  EXPECT_EQ(p["stamina_resume_target"], 0);
}

TEST_F(BooksTest, AStaminaWaitLetsMiningStartUnlessEverythingIsExhausted) {
  c.enabled = {"mining"};
  bool exhausted = false;
  c.mining.read_miner = [&](const std::shared_ptr<void>&) {
    MiningLink::MinerFacts f;
    f.all_exhausted = exhausted;
    return f;
  };
  c.ctx()._retry_at["mining"] = now() + 1200;
  c.intake.on_progress(Json{{"stamina_wait_until", now() + 7200}});
  EXPECT_FALSE(c.ctx()._retry_at.count("mining"));
  exhausted = true;
  c.ctx()._retry_at["mining"] = now() + 1200;
  c.intake.on_progress(Json{{"stamina_wait_until", now() + 7200}});
  EXPECT_TRUE(c.ctx()._retry_at.count("mining"));
}

TEST_F(BooksTest, AClaimCountsAndTakesTheLatestTimeAndText) {
  c.intake.on_claim(autopilot::ClaimRecord{});
  EXPECT_EQ(c.ctx().host_claim.count, 1);
  EXPECT_EQ(c.ctx().host_claim.at, "—");
  c.intake.on_claim(autopilot::ClaimRecord{7, "10:00:00", "已领取"});
  EXPECT_EQ(c.ctx().host_claim.count, 2);
  EXPECT_EQ(c.ctx().host_claim.at, "10:00:00");
  EXPECT_EQ(c.ctx().host_claim.msg, "已领取");
}

}  // namespace
}  // namespace frontdesk::hosting::test
