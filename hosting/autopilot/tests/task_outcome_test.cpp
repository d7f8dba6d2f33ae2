// The rows' outcome rules on a book that records what they decide: the
// run's facts in, the account's changes out, no controller.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/task_table.h"

namespace autopilot::test {
namespace {

constexpr double NOW = 1000;
constexpr double NEXT_REFRESH = 90000;

struct Book final : OutcomeBook {
  std::vector<std::string> lines;
  std::optional<double> retry;
  int rechecks_left = 0;
  std::vector<int> recheck_hours;
  bool done = false;
  std::vector<std::string> boards;
  std::vector<std::string> dropped;
  int mining = 0;
  bool stamina_waiting = false;
  bool explore = false;
  std::optional<double> gift;
  bool blocked = false;
  bool bear_slot = false;
  bool beast = false;
  bool mined = false;
  std::vector<std::string> kept;

  void log(std::string_view line) override { lines.emplace_back(line); }
  void retry_at(double at) override { retry = at; }
  void drop_retry() override { retry.reset(); }
  double retry_time() override { return retry.value_or(0); }
  bool recheck(std::string_view prefix, const std::vector<int>& hours) override {
    recheck_hours = hours;
    if (rechecks_left == 0) return false;
    --rechecks_left;
    lines.push_back(std::string(prefix) + "1/2 次）");
    retry = NOW + 300;
    return true;
  }
  void clear_recheck() override {}
  void mark_done() override { done = true; }
  double next_refresh(const std::vector<int>&) override { return NEXT_REFRESH; }
  void mark_board(Board board, const std::vector<std::string_view>& words, std::string_view status, bool) override {
    for (std::string_view w : words)
      boards.push_back(std::string(board == Board::town ? "town " : "wild ") + std::string(w) + " " +
                       std::string(status));
  }
  void drop_pending(std::string_view key) override { dropped.emplace_back(key); }
  void release_mining() override { ++mining; }
  bool release_stamina() override { return stamina_waiting; }
  void note_explore_claimed() override { explore = true; }
  void gift_time(double at) override { gift = at; }
  void block_account() override { blocked = true; }
  void keep_bear_slot() override { bear_slot = true; }
  void finish_beast() override { beast = true; }
  void finish_mining() override { mined = true; }
  void keep_beast_cleared(const nlohmann::json& j) override { kept.push_back("beasts " + j.dump()); }
  void keep_donate_tech(const nlohmann::ordered_json& j) override { kept.push_back("tech " + j.dump()); }
  void keep_shopbuy(const nlohmann::json& j) override { kept.push_back("merchant " + j.dump()); }
};

// One finished run of a table row, its rule applied to `book`.
struct Finished {
  Book book;
  SessionOptions options;
  SessionResult result;
  bool done = true;
  bool hosting = true;

  void operator()(std::string_view key, const ChoreReport& report = {}) { apply(key, &TaskFacts::outcome, report); }
  // What the row keeps of the run, whatever its outcome.
  void keep(std::string_view key) { apply(key, &TaskFacts::keeps, {}); }

  void apply(std::string_view key, TaskOutcome TaskFacts::*rule, const ChoreReport& report) {
    const TaskFacts* row = task_facts(key);
    ASSERT_NE(row, nullptr) << key;
    ASSERT_NE(row->*rule, nullptr) << key;
    const OutcomeFacts facts{.row = *row,
                             .done = done,
                             .cancelled = false,
                             .hosting = hosting,
                             .report = report,
                             .options = options,
                             .result = result,
                             .now = NOW};
    (row->*rule)(facts, book);
  }
};

TEST(TaskOutcomes, WorkLeftRetriesAfterTheRowsWaitWithItsLine) {
  struct Case {
    std::string_view key;
    ChoreReport report;
    double wait;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"lab", DailyTally{true, 3}, 7200, "炼晶实验室：今天的次数还没提炼完，2小时后再试"},
      {"academy", DailyTally{true, 0}, 7200, "战争学院：深度探秘未领取或钢材兑换未完成，2小时后再试"},
      {"shop", DailyTally{true, 1}, 1800, "储值中心宝箱：仍有未确认可领项，30分钟后再重试"},
      {"arena", ArenaTally{true, 2, std::nullopt}, 7200, "竞技场：次数还没打空，2小时后再试"},
      {"journey", JourneyTally{600, false}, 630, "游历免费补给：冷却还剩 600 秒，到点后再领"},
  };
  for (const Case& c : cases) {
    Finished run;
    run(c.key, c.report);
    EXPECT_EQ(run.book.retry, NOW + c.wait) << c.key;
    EXPECT_FALSE(run.book.done) << c.key;
    EXPECT_EQ(run.book.lines, std::vector<std::string>{c.line}) << c.key;
  }
}

// Nothing found just after a refresh: a recheck with the row's line, at the
// row's hours; once none is left, done with its line.
TEST(TaskOutcomes, NothingFoundRightAfterARefreshIsCheckedAgainThenDone) {
  struct Case {
    std::string_view key;
    ChoreReport report;
    std::vector<int> hours;
    std::string recheck;
    std::string done;  // empty: no line
  };
  const std::vector<Case> cases = {
      {"lab",
       DailyTally{false, 0},
       {0},
       "炼晶实验室：刚过0点次数为0，5分钟后再复查（第 ",
       "炼晶实验室：今日已处理，等待明天0点后再检查"},
      {"academy",
       DailyTally{false, 0},
       {0},
       "战争学院：刚过0点未检测到可领项，5分钟后再复查（第 ",
       "战争学院：今日已处理，等待明天0点后再检查"},
      {"arena",
       ArenaTally{false, 0, std::nullopt},
       {0},
       "竞技场：刚过0点仍显示次数已用完，5分钟后再复查（第 ",
       "竞技场：今日已处理，等每日任务刷新后再检查"},
      {"feast",
       FeastTally{0, 0},
       {12, 19},
       "丰盛的招待：刚过刷新点暂未检测到罐头，5分钟后再复查（第 ",
       "丰盛的招待：本次刷新已检查，等12点/19点刷新后再看"},
      {"call",
       ClaimTally{0},
       {0},
       "战火的呼唤：刚过0点暂未检测到奖励图标，5分钟后再复查（第 ",
       "战火的呼唤：今日已处理，等待明天0点后再检查"},
      {"shop",
       DailyTally{false, 0},
       {0},
       "储值中心宝箱：刚过0点暂未检测到免费宝箱，5分钟后再复查（第 ",
       "储值中心宝箱：今日已处理，等待明天0点后再检查"},
      {"intel",
       ClaimTally{0},
       {0, 8, 16},
       "情报：刚过刷新点暂未发现新情报，5分钟后再复查（第 ",
       "情报：本刷新周期已确认打完，等待下一次 0/8/16 点刷新后检查"},
      {"journey",
       JourneyTally{std::nullopt, false},
       {8, 16},
       "游历免费补给：刚过刷新点暂未检测到免费补给，5分钟后再复查（第 ",
       "游历免费补给：本周期已确认领取，等待下一次8点或16点刷新"},
      {"bullseye", SigninTally{false}, {0}, "正中靶心签到：刚过0点暂未检测到可领奖励，5分钟后再复查（第 ", ""},
      {"logingift", ClaimTally{0}, {0}, "登录好礼：刚过0点暂未检测到可领奖励，5分钟后再复查（第 ", ""},
      {"gifts", GiftTally{0, false}, {0}, "统帅礼包：刚过0点暂未检测到免费礼包，5分钟后再复查（第 ", ""},
      {"autojoin",
       AutojoinTally{"full_stopped", nullptr, std::nullopt},
       {0},
       "自动加入集结：刚过0点仍显示已满，5分钟后再复查（第 ",
       "自动加入集结：今日冰原巨兽奖励已领满 50/50，等待明天0点后再检查（已释放采矿/巨兽预留队列）"},
  };
  for (const Case& c : cases) {
    Finished first;
    first.book.rechecks_left = 1;
    first(c.key, c.report);
    EXPECT_EQ(first.book.lines, std::vector<std::string>{c.recheck + "1/2 次）"}) << c.key;
    EXPECT_EQ(first.book.recheck_hours, c.hours) << c.key;
    EXPECT_FALSE(first.book.done) << c.key;
    Finished last;
    last(c.key, c.report);
    EXPECT_EQ(last.book.lines, c.done.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.done}) << c.key;
    // The book files the mark only where the row has a done rule.
    EXPECT_EQ(last.book.done, !c.done.empty()) << c.key;
  }
}

// Nothing refined or claimed by an account known to have no fire crystal is
// no sign of a refresh still to come: done at once. An unknown level is
// looked at again.
TEST(TaskOutcomes, WithoutAFireCrystalNothingDoneIsDoneAtOnce) {
  struct Case {
    std::string_view key;
    std::optional<int> fire_crystal;
    bool rechecked;
  };
  const std::vector<Case> cases = {
      {"lab", 0, false},     {"lab", std::nullopt, true},     {"lab", 3, true},
      {"academy", 0, false}, {"academy", std::nullopt, true}, {"academy", 1, true},
  };
  for (const Case& c : cases) {
    Finished run;
    run.book.rechecks_left = 1;
    run.options.fire_crystal = c.fire_crystal;
    run(c.key, DailyTally{false, 0});
    EXPECT_EQ(run.book.rechecks_left == 0, c.rechecked) << c.key << " " << c.fire_crystal.value_or(-1);
    EXPECT_EQ(run.book.done, !c.rechecked) << c.key << " " << c.fire_crystal.value_or(-1);
  }
}

// A report that says nothing is no empty one: done at once, no recheck.
TEST(TaskOutcomes, NoReportIsNoEmptyReport) {
  for (std::string_view key : {"lab", "academy", "arena", "feast", "call", "shop", "intel", "bullseye", "gifts"}) {
    Finished run;
    run.book.rechecks_left = 1;
    run(key);
    EXPECT_EQ(run.book.rechecks_left, 1) << key;
  }
}

TEST(TaskOutcomes, TheirRetriesAndStepsOnceDone) {
  {
    Finished run;
    run("cave");
    EXPECT_EQ(run.book.retry, NOW + 120);
    EXPECT_TRUE(run.book.boards.empty()) << "the sidebar stays as read";
    EXPECT_FALSE(run.book.done);
    EXPECT_TRUE(run.book.lines.empty());
  }
  for (std::string_view key : {"achest", "aincent"}) {
    Finished run;
    run(key);
    EXPECT_EQ(run.book.retry, NOW + ALLIANCE_SCAN_CYCLE) << key;
  }
  {
    Finished run;
    run("aincent");
    EXPECT_EQ(run.book.boards, (std::vector<std::string>{"town 活跃激励 已领取", "town 联盟激励 已领取"}));
  }
  {
    Finished run;
    run("autojoin", AutojoinTally{"started", nullptr, std::nullopt});
    EXPECT_EQ(run.book.retry, NOW + AUTOJOIN_CYCLE);
    EXPECT_FALSE(run.book.done);
    EXPECT_EQ(run.book.lines, std::vector<std::string>{"自动加入集结：已确认开启，8小时后再检查领取次数与开启状态"});
  }
  {
    Finished run;
    run("donate", DonationTally{true});
    EXPECT_EQ(run.book.boards, (std::vector<std::string>{"town 联盟捐献 0/25", "wild 联盟捐献 0/25"}));
    Finished more;
    more("donate", DonationTally{false});
    EXPECT_TRUE(more.book.boards.empty());
  }
  {
    Finished run;
    run("bank", BankTally{NOW + 500});
    EXPECT_EQ(run.book.retry, NOW + 500);
    Finished unread;
    unread("bank", BankTally{});
    EXPECT_EQ(unread.book.retry, NEXT_REFRESH);
  }
  {
    Finished run;
    run("arena", ArenaTally{false, 3, NOW + 40});
    EXPECT_EQ(run.book.retry, NOW + 40);
    Finished past;
    past("arena", ArenaTally{false, 3, NOW - 40});
    EXPECT_EQ(past.book.retry, NEXT_REFRESH);
  }
  {
    Finished run;
    run("feast", FeastTally{1, 2});
    EXPECT_EQ(run.book.dropped, std::vector<std::string>{"supply"});
    EXPECT_EQ(run.book.boards, std::vector<std::string>{"town 仓库补给 已领取"});
    EXPECT_TRUE(run.book.done);
  }
  {
    Finished run;
    run("intel", ClaimTally{2});
    EXPECT_EQ(run.book.mining, 1);
    Finished off;
    off.hosting = false;
    off("intel", ClaimTally{2});
    EXPECT_FALSE(off.book.done);
  }
  {
    Finished run;
    run.result.shopbuy_result = nlohmann::json{{"teleports", 4}};
    run("shopbuy");
    EXPECT_TRUE(run.book.done);
    EXPECT_EQ(run.book.lines, std::vector<std::string>{"游荡刷高迁：今日已完成（本次高迁 4 个），等待明天0点后再检查"});
  }
  {
    Finished run;
    run("gifts", GiftTally{1, true});
    EXPECT_TRUE(run.book.blocked);
    EXPECT_EQ(run.book.gift, NEXT_REFRESH);
    Finished failed;
    failed.done = false;
    failed("gifts");
    EXPECT_EQ(failed.book.gift, NOW + 1800);
  }
  {
    Finished run;
    run.book.stamina_waiting = true;
    run("petskill");
    EXPECT_EQ(run.book.lines, std::vector<std::string>{"宠物技能已处理，重新尝试情报/宠物派遣"});
    Finished explore;
    explore("explore");
    EXPECT_TRUE(explore.book.explore);
  }
  {
    Finished run;
    run("bear");
    EXPECT_TRUE(run.book.bear_slot);
    EXPECT_EQ(run.book.mining, 1);
    Finished failed;
    failed.done = false;
    failed("bear");
    EXPECT_EQ(failed.book.retry, NOW + 60);
    EXPECT_FALSE(failed.book.bear_slot);
  }
  {
    Finished beast;
    beast.done = false;
    beast("beast");
    EXPECT_TRUE(beast.book.beast);
    Finished mining;
    mining.done = false;
    mining("mining");
    EXPECT_FALSE(mining.book.mined);
    Finished mined;
    mined("mining");
    EXPECT_TRUE(mined.book.mined);
  }
}

// What a run learned is kept by its own row only, and only when the run left
// something of the kind; a stopped or failed run keeps it too.
TEST(TaskOutcomes, WhatARunLearnedIsKeptByItsRow) {
  struct Case {
    std::string_view key;
    std::function<void(Finished&)> left;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"beast",
       [](Finished& f) {
         f.options.beast_cleared = nlohmann::json{{"3", 2}};
       },
       {"beasts {\"3\":2}"}},
      {"beast", [](Finished&) {}, {}},
      {"donate",
       [](Finished& f) {
         f.options.donate_tech = nlohmann::json{{"name", "城防"}};
       },
       {"tech {\"name\":\"城防\"}"}},
      {"donate", [](Finished& f) { f.options.donate_tech = nlohmann::json::array(); }, {}},
      {"shopbuy",
       [](Finished& f) {
         f.result.shopbuy_result = nlohmann::json{{"teleports", 1}};
       },
       {"merchant {\"teleports\":1}"}},
      {"shopbuy", [](Finished& f) { f.result.shopbuy_result = nlohmann::json(3); }, {}},
  };
  for (const Case& c : cases) {
    Finished run;
    run.done = false;
    c.left(run);
    run.keep(c.key);
    EXPECT_EQ(run.book.kept, c.kept) << c.key;
  }
  int keeping = 0;
  for (const TaskFacts& row : TASK_TABLE) keeping += row.keeps ? 1 : 0;
  EXPECT_EQ(keeping, 3);
}

}  // namespace
}  // namespace autopilot::test
