#include "hosting/account_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"

namespace frontdesk::hosting {
namespace {

TEST(ClockDhms, HalvesRoundToEvenAndADayGetsItsCount) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "00:00:00"},
      {-5, "00:00:00"},
      {0.5, "00:00:00"},
      {1.5, "00:00:02"},
      {2.5, "00:00:02"},
      {59.5, "00:01:00"},
      {86399, "23:59:59"},
      {86400, "1天00:00:00"},
      {86400 + 3600 + 60 + 1, "1天01:01:01"},
      {8640000, "100天00:00:00"},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(_clock_dhms(s), want) << s;
}

TEST(ShortTimerLabel, Cases) {
  struct Case {
    std::string title, status, want;
  };
  const std::string mine = "行军队列8级废弃煤矿场采集中";
  const std::vector<Case> cases = {
      {mine, "", "8级煤矿"},
      {mine, "正在返回", "8级煤矿(返)"},
      {mine + "出征", "返回中", "8级煤矿(返)"},
      {mine, "出征中", "8级煤矿(出)"},
      {"行军队列2：8级煤矿", "", "8级煤矿"},
      {"行军队列2：1 2级煤矿", "", "12级煤矿"},
      {"行军队列大型木材", "", "联盟木矿"},
      {"行军铁煤", "", "煤矿"},
      {"行军煤铁", "", "煤矿"},
      {"行军队列", "", "行军队列"},
      {"建筑队列伐木", "", "木矿"},
      {"兵营射手盾兵", "", "盾兵训练"},
      {"部队训练", "", "部队训练"},
      {"科技研究", "", "科技研究"},
      {"科研科技研究", "", "科技研究"},
      {"科研科技研究一二三四五六七八九十", "", "科研·一二三四五六七八…"},
      {"科研科技研究一二三四五六七八九", "", "科研·一二三四五六七八九"},
      {"建筑队列", "", "建筑队列"},
      {"队列升级", "", "建筑·升级"},
      {"建筑队列大使馆升级", "", "建筑·大使馆"},
      {"一二三四五六七八九十百千", "", "一二三四五六七八九十…"},
      {"一二三四五六七八九十百", "", "一二三四五六七八九十百"},
      {" \u3000\t", "x", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(_short_timer_label(c.title, c.status), c.want) << c.title << " / " << c.status;
}

TEST(FormatResourceAmount, Cases) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "—"},
      {"", "—"},
      {"  ", "—"},
      {"—", "—"},
      {"12亿", "12亿"},
      {"8.5亿", "8.5亿"},
      {"0.5亿", "0.5亿"},
      {"12.0亿", "12亿"},
      {"99.96亿", "100亿"},
      {"150亿", "150亿"},
      {"100.5亿", "100亿"},
      {"250.5亿", "250亿"},
      {"1.25亿", "1.2亿"},
      {"1.35亿", "1.4亿"},
      {"7.05亿", "7亿"},
      {"1,234,567,890", "12.3亿"},
      {"1，234，567，890", "12.3亿"},
      {"12 亿", "12亿"},
      {"1 234 567", "0.01亿"},
      {"8500万", "0.85亿"},
      {"12345.6万", "1.2亿"},
      {"1.5M", "0.01亿"},
      {"3g", "30亿"},
      {"2B", "20亿"},
      {"5T", "50000亿"},
      {"10,000", "1万"},
      {"15,000", "2万"},
      {"994,999", "99万"},
      {"995,000", "100万"},
      {"999,999", "100万"},
      {"1,000,000", "0.01亿"},
      {"0.0099亿", "99万"},
      {"0.004亿", "40万"},
      {"9999", "9999"},
      {"2.5", "2"},
      {"3.5", "4"},
      {"9999.5", "10000"},
      {"0", "0"},
      {"1.2.3亿", "1"},
      {"2.5k", "2500"},
      {"１２３", "123"},
      {"?", "?"},
      {" -5 亿 ", "-5 亿"},
      {"１２．５亿", "12.5亿"},
      // However large, a number is shown as a double reads it, past its range
      // as the double's infinity.
      {"1" + std::string(18, '0'), "10000000000亿"},
      {"9999999999亿", "9999999999亿"},
      {std::string(300, '9') + "T", "inf亿"},
      {std::string(400, '9'), "inf亿"},
      {"0." + std::string(400, '0') + "1", "0"},
  };
  for (const auto& [raw, want] : cases) {
    const std::optional<std::string_view> in = raw ? std::optional<std::string_view>(*raw) : std::nullopt;
    EXPECT_EQ(_format_resource_amount(in), want) << raw.value_or("<none>");
  }
  // 300 nines are 1e300: in 亿 a whole number of 293 digits.
  const std::string huge = _format_resource_amount(std::string(300, '9'));
  EXPECT_EQ(huge.size(), 293u + std::string("亿").size());
  EXPECT_TRUE(huge.starts_with("100000000000")) << huge;
  EXPECT_TRUE(huge.ends_with("亿")) << huge;
}

autopilot::QueueItem item(std::string group, std::string name, std::string status,
                          std::optional<double> deadline = std::nullopt) {
  autopilot::QueueItem q;
  q.group = std::move(group);
  q.name = std::move(name);
  q.status = std::move(status);
  q._deadline = deadline;
  return q;
}

std::vector<std::string> labels(const std::vector<CountdownRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label + "|" + r.val_text + (r.ready ? "|ready" : ""));
  return out;
}

TEST(NonMidnightTimers, AnEmptySnapshotGivesNoRows) { EXPECT_TRUE(collect_non_midnight_timers({}, 1000).empty()); }

TEST(NonMidnightTimers, DueEntriesComeFirstThenRunningOnesShortestFirst) {
  const double now = 1'000'000;
  TimerSources s;
  s.town = {
      item("建筑", "大使馆升级", "", now + 120),
      item("", "联盟捐献", "", now + 30),             // daily: no row, no title
      item("", "探险", "", now - 5),                  // explore past: 可领取
      item("", "地心探险", "", now - 5),              // another feature
      item("", "科技研究", "已完成 ", std::nullopt),  // done without deadline
      item("", "治疗", "可领取 空闲", std::nullopt),  // idle: no row
      item("", "医院", "", now),                      // deadline equals now: due
  };
  s.wild = {
      item("", "行军队列8级煤矿", "采集中", now + 1), item("", "行军队列", "空闲", now + 50),
      item("", "行军队列前往解锁", "", now + 50),     item("", "行军队列10级铁矿", "", now - 1),
      item("", "行军队列木材", "", std::nullopt),
  };
  s.training_timers = {{"盾兵", now + 600}, {"射手训练", now + 700}, {"大使馆", now + 5}, {"矛兵", now - 1}};
  s.daily_progress = {{"pet_deadline", now + 800},
                      {"snow_deadline", now - 1},
                      {"petskill_next", now + 900},
                      {"recruit_timers", {{"高级招募", now + 1000}, {"普通招募", 0}}}};
  s.explore_claimed_at = now - 3600;  // suppressed: a town title shows 探险
  EXPECT_EQ(labels(collect_non_midnight_timers(s, now)), (std::vector<std::string>{
                                                             "科技研究|已完成 |ready",
                                                             // passed deadlines, by label code point
                                                             "10级铁矿|已到达/待确认|ready",
                                                             "医院|已完成（待收取）|ready",
                                                             "地心探险|已完成（待收取）|ready",
                                                             "探险|可领取|ready",
                                                             "8级煤矿|剩 00:00:01",
                                                             "建筑大使馆升级|剩 00:02:00",
                                                             "盾兵训练|剩 00:10:00",
                                                             "射手训练|剩 00:11:40",
                                                             "宠物寻宝|剩 00:13:20",
                                                             "宠物技能冷却|剩 00:15:00",
                                                             "高级招募|剩 00:16:40",
                                                         }));
}

TEST(NonMidnightTimers, ExploreIncomeAndTownTitlesThatHideRows) {
  const double now = 1'000'000;
  TimerSources s;
  s.explore_claimed_at = now - 3600;
  s.daily_progress = {{"pet_deadline", now + 60}, {"petskill_next", now + 60}};
  EXPECT_EQ(labels(collect_non_midnight_timers(s, now)),
            (std::vector<std::string>{"宠物寻宝|剩 00:01:00", "宠物技能冷却|剩 00:01:00", "探险收益满仓|剩 08:00:00"}));
  s.town = {item("", "宠物寻宝", "寻宝中")};
  s.explore_claimed_at = now - EXPLORE_CYCLE;
  EXPECT_EQ(labels(collect_non_midnight_timers(s, now)), (std::vector<std::string>{"宠物技能冷却|剩 00:01:00"}));
  s.town = {item("", "地心探险", "")};
  s.explore_claimed_at = now - 60;
  EXPECT_EQ(labels(collect_non_midnight_timers(s, now)).back(), "探险收益满仓|剩 08:59:00");
}

TEST(FormatFixed, RoundsTheExactBinaryValue) {
  EXPECT_EQ(common::format_fixed(1.25, 1), "1.2");
  EXPECT_EQ(common::format_fixed(1.35, 1), "1.4");
  EXPECT_EQ(common::format_fixed(7.05, 1), "7.0");
  EXPECT_EQ(common::format_fixed(2.5, 0), "2");
  EXPECT_EQ(common::format_fixed(0.015, 2), "0.01");
}

// ---- check reminders

std::vector<std::string> texts(const std::vector<Reminder>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(r.level + "|" + r.text);
  return out;
}

ReminderSources scanned(std::set<std::string> on = {}) {
  ReminderSources s;
  s.account = true;
  s.wild_set = true;
  s.task_enabled = [on = std::move(on)](std::string_view k) { return on.count(std::string(k)) > 0; };
  return s;
}

diurnal_board::DailyTaskItem card(std::string name, std::string state, std::optional<long long> cur = std::nullopt,
                                  std::optional<long long> total = std::nullopt) {
  diurnal_board::DailyTaskItem c;
  c.name = std::move(name);
  c.state = std::move(state);
  c.cur = cur;
  c.total = total;
  return c;
}

TEST(AccountReminders, GatesAndTheLoneOk) {
  const double now = 1000;
  struct Case {
    const char* what;
    std::function<void(ReminderSources&)> set;
    std::vector<std::string> want;
  };
  const std::string unscanned = "info|尚未扫描账号状态，开始托管或点「刷新状态」后显示提醒";
  const std::string blocked = "warn|请检查：该账号已暂停（登录角色不符或连续失败）";
  const std::vector<Case> cases = {
      {"no account",
       [](ReminderSources& s) { s = {}; },
       {"info|点击中间列表中的账号，在这里查看资源、倒计时和待检查提醒"}},
      {"empty snapshot", [](ReminderSources& s) { s.wild_set = false; }, {unscanned}},
      {"unscanned and blocked", [](ReminderSources& s) { s.wild_set = false, s.blocked = true; }, {blocked}},
      {"blocked and paused", [](ReminderSources& s) { s.blocked = s.paused = true; }, {blocked}},
      {"paused", [](ReminderSources& s) { s.paused = true; }, {"info|提示：该账号已单独暂停，不会自动操作"}},
      // The page's 暂停 holds every account: one not paused on its own is told
      // so; one the user paused on its own too is told that, as without it.
      {"all paused",
       [](ReminderSources& s) { s.all_paused = s.paused = true; },
       {"info|提示：托管已暂停，点「继续」后恢复自动操作"}},
      {"all paused and this one on its own",
       [](ReminderSources& s) { s.all_paused = s.paused = s.paused_alone = true; },
       {"info|提示：该账号已单独暂停，不会自动操作"}},
      // An engine the page's 暂停 did not reach (its hosting was off) holds nothing.
      {"all paused, this account's engine not",
       [](ReminderSources& s) { s.all_paused = true; },
       {"ok|今日主要项目已完成，暂无需要检查的项目"}},
      {"nothing to report", [](ReminderSources&) {}, {"ok|今日主要项目已完成，暂无需要检查的项目"}},
      {"failure labels once each",
       [](ReminderSources& s) {
         s.failure_labels = {"竞技场", "情报", "竞技场"};
       },
       {"warn|请检查：竞技场、情报（连续失败已暂停，请手动看一眼）"}},
      {"stamina wait ends now",
       [](ReminderSources& s) {
         s.daily_progress = {{"stamina_wait_until", 1000}};
       },
       {"ok|今日主要项目已完成，暂无需要检查的项目"}},
      {"stamina wait a second on",
       [](ReminderSources& s) {
         s.daily_progress = {{"stamina_wait_until", 1001}};
       },
       {"info|提示：体力不足，情报与宠物派遣等待恢复"}},
      {"claimable flag",
       [](ReminderSources& s) {
         s.daily_progress = {{"claimable", true}};
       },
       {"warn|请检查：每日任务有可领取奖励尚未领取"}},
      {"claimable card",
       [](ReminderSources& s) { s.daily_tasks = {card("签到", "可领取")}; },
       {"warn|请检查：每日任务有可领取奖励尚未领取"}},
  };
  for (const auto& c : cases) {
    ReminderSources s = scanned();
    c.set(s);
    EXPECT_EQ(texts(collect_account_reminders(s, now)), c.want) << c.what;
  }
}

TEST(AccountReminders, UnfinishedDailyCards) {
  struct Case {
    std::vector<diurnal_board::DailyTaskItem> cards;
    std::set<std::string> on;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{card("联盟捐献（3/5）", "未完成", 3, 5)}, {"donate"}, {"info|待自动完成：联盟捐献(3/5)"}},
      {{card("联盟捐献（3/5）", "未完成", 3, 5)}, {}, {"warn|请检查：联盟捐献(3/5)（还没做完，未开启自动）"}},
      // A full-width slash is no progress text, so it stays in the name.
      {{card("联盟捐献（3／5）", "未完成")}, {"donate"}, {"info|待自动完成：联盟捐献（3／5）"}},
      // Unicode digits and blanks count; a card that is only progress is skipped.
      {{card("竞技场 (３ / ５) ", "未完成"), card("(1/1)", "未完成")}, {"arena"}, {"info|待自动完成：竞技场"}},
      {{card("情报", "未完成", 0, 0)}, {"intel"}, {"info|待自动完成：情报"}},
      {{card("宠物训练", "未完成")}, {"pet"}, {"info|待自动完成：宠物训练"}},
      {{card("宠物训练", "未完成")}, {"train"}, {"warn|请检查：宠物训练（还没做完，未开启自动）"}},
      // Two words: the earlier row of the daily table decides, wherever each word stands.
      {{card("探险宠物", "未完成")}, {"explore"}, {"warn|请检查：探险宠物（还没做完，未开启自动）"}},
      {{card("探险宠物", "未完成")}, {"pet"}, {"info|待自动完成：探险宠物"}},
      {{card("巨兽情报", "未完成")}, {"intel"}, {"info|待自动完成：巨兽情报"}},
      {{card("战争学院竞技场", "未完成")}, {"arena"}, {"info|待自动完成：战争学院竞技场"}},
      // The word is looked for in the name as read, blanks and all.
      {{card("联盟 捐献", "未完成")}, {"donate"}, {"warn|请检查：联盟 捐献（还没做完，未开启自动）"}},
      {{card("看广告", "未完成"), card("竞技场", "已完成"), card("看广告", "未完成")},
       {"arena"},
       {"warn|请检查：看广告、看广告（还没做完，未开启自动）"}},
      // A count that is complete (hosting adds its rallies to the beast card)
      // is neither waited for nor unfinished; one short of it still is.
      {{card("巨兽集结（2/2）", "未完成", 2, 2)}, {"beast"}, {"ok|今日主要项目已完成，暂无需要检查的项目"}},
      {{card("巨兽集结（2/2）", "未完成", 2, 2), card("联盟捐献（3/5）", "未完成", 3, 5)},
       {"donate"},
       {"info|待自动完成：联盟捐献(3/5)"}},
      {{card("巨兽集结（1/2）", "未完成", 1, 2)}, {"beast"}, {"info|待自动完成：巨兽集结(1/2)"}},
      {{card("巨兽集结（1/2）", "未完成", 1, 2)}, {}, {"warn|请检查：巨兽集结(1/2)（还没做完，未开启自动）"}},
  };
  for (const auto& c : cases) {
    ReminderSources s = scanned(c.on);
    s.daily_tasks = c.cards;
    EXPECT_EQ(texts(collect_account_reminders(s, 0)), c.want) << c.cards.front().name;
  }
}

TEST(AccountReminders, IdleQueuesClaimsAndBear) {
  auto q = [](std::string group, std::string name, std::string status) {
    autopilot::QueueItem it;
    it.group = std::move(group);
    it.name = std::move(name);
    it.status = std::move(status);
    return it;
  };
  struct Case {
    const char* what;
    std::set<std::string> on;
    std::function<void(ReminderSources&)> set;
    std::vector<std::string> want;
  };
  const std::string ok = "ok|今日主要项目已完成，暂无需要检查的项目";
  const std::vector<Case> cases = {
      {"academy research idle",
       {},
       [&](ReminderSources& s) { s.town = {q("战争学院", "研究", "空闲")}; },
       {"warn|请检查：科技研究当前空闲"}},
      {"research busy", {}, [&](ReminderSources& s) { s.town = {q("科技", "研究", "01:00:00")}; }, {ok}},
      {"building idle",
       {},
       [&](ReminderSources& s) { s.town = {q("建筑队列", "1", "空闲")}; },
       {"info|请检查：有空闲建筑队列"}},
      {"barracks idle, train off",
       {},
       [&](ReminderSources& s) { s.town = {q("", "射手营", "空闲")}; },
       {"warn|请检查：兵营当前空闲（当前方案未开启练兵）"}},
      {"barracks idle, train on", {"train"}, [&](ReminderSources& s) { s.town = {q("", "射手营", "空闲")}; }, {ok}},
      {"claims due",
       {"call", "lab", "shop"},
       [](ReminderSources& s) {
         s.completed_today = std::map<std::string, bool>{{"shop", true}};
       },
       {"info|今日待领：战火的呼唤、炼晶实验室"}},
      {"no fire crystal",
       {"lab"},
       [](ReminderSources& s) {
         s.completed_today = std::map<std::string, bool>{};
         s.profile = {{"fire_crystal", "无"}};
       },
       {ok}},
      {"fire crystal 0",
       {"lab"},
       [](ReminderSources& s) {
         s.completed_today = std::map<std::string, bool>{};
         s.profile = {{"fire_crystal", 0}};
       },
       {ok}},
      {"fire crystal text 0",
       {"lab"},
       [](ReminderSources& s) {
         s.completed_today = std::map<std::string, bool>{};
         s.profile = {{"fire_crystal", " 0 "}};
       },
       {ok}},
      // Only a text form of exactly 0 is none: 0.0 prints "0.0", null "None".
      {"fire crystal 0.0",
       {"lab"},
       [](ReminderSources& s) {
         s.completed_today = std::map<std::string, bool>{};
         s.profile = {{"fire_crystal", 0.0}};
       },
       {"info|今日待领：炼晶实验室"}},
      {"fire crystal null",
       {"lab"},
       [](ReminderSources& s) {
         s.completed_today = std::map<std::string, bool>{};
         s.profile = {{"fire_crystal", nullptr}};
       },
       {"info|今日待领：炼晶实验室"}},
      {"no completed map", {"call"}, [](ReminderSources&) {}, {ok}},
      {"bear without squads",
       {"bear"},
       [](ReminderSources&) {},
       {"info|提示：已开启打熊低保，未设专用编队（将默认用编队1）"}},
      {"bear with squads", {"bear"}, [](ReminderSources& s) { s.bear_groups = true; }, {ok}},
  };
  for (const auto& c : cases) {
    ReminderSources s = scanned(c.on);
    c.set(s);
    EXPECT_EQ(texts(collect_account_reminders(s, 0)), c.want) << c.what;
  }
}

TEST(AccountReminders, RulesKeepTheirOrder) {
  ReminderSources s = scanned({"donate", "call"});
  s.paused = true;
  s.failure_labels = {"情报"};
  s.daily_progress = {{"stamina_wait_until", 50}, {"claimable", 1}};
  s.daily_tasks = {card("看广告", "未完成"), card("联盟捐献", "未完成")};
  s.completed_today = std::map<std::string, bool>{};
  EXPECT_EQ(texts(collect_account_reminders(s, 0)), (std::vector<std::string>{
                                                        "info|提示：该账号已单独暂停，不会自动操作",
                                                        "warn|请检查：情报（连续失败已暂停，请手动看一眼）",
                                                        "info|提示：体力不足，情报与宠物派遣等待恢复",
                                                        "warn|请检查：每日任务有可领取奖励尚未领取",
                                                        "warn|请检查：看广告（还没做完，未开启自动）",
                                                        "info|待自动完成：联盟捐献",
                                                        "info|今日待领：战火的呼唤",
                                                    }));
}

}  // namespace
}  // namespace frontdesk::hosting
