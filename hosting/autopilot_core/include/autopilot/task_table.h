#pragma once
// The one table of hosting tasks: what the page lists, what a session runs,
// when a task counts as done, what the daily state keeps. The scheduler, the
// session and the page all read it; nothing changes it. A row names the
// chore its run does; the composed session defines the chores, so the table
// sits below it and the planners read it without compiling the session.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "autopilot/run_mode.h"
#include "autopilot/task_outcome.h"
#include "common/text.h"

namespace autopilot {

class HostingSession;

// A task's chore on the composed session, and a step after it.
using TaskChore = ChoreOutcome (*)(HostingSession&);
using TaskFollowup = void (*)(HostingSession&, const common::TaskResult&);

// The chores of the table's rows, by task key, and the steps some take after
// them; the composed session's library defines them.
namespace task_chores {
ChoreOutcome petskill(HostingSession& s);
ChoreOutcome explore(HostingSession& s);
ChoreOutcome daily(HostingSession& s);
ChoreOutcome feast(HostingSession& s);
ChoreOutcome recruit(HostingSession& s);
ChoreOutcome supply(HostingSession& s);
ChoreOutcome tree(HostingSession& s);
ChoreOutcome dawn(HostingSession& s);
ChoreOutcome journey(HostingSession& s);
ChoreOutcome achest(HostingSession& s);
ChoreOutcome academy(HostingSession& s);
ChoreOutcome aincent(HostingSession& s);
ChoreOutcome gifts(HostingSession& s);
ChoreOutcome bullseye(HostingSession& s);
ChoreOutcome logingift(HostingSession& s);
ChoreOutcome donate(HostingSession& s);
ChoreOutcome autojoin(HostingSession& s);
ChoreOutcome pet(HostingSession& s);
ChoreOutcome call(HostingSession& s);
ChoreOutcome shop(HostingSession& s);
ChoreOutcome shopbuy(HostingSession& s);
ChoreOutcome bank(HostingSession& s);
ChoreOutcome snow(HostingSession& s);
ChoreOutcome arena(HostingSession& s);
ChoreOutcome bear(HostingSession& s);
ChoreOutcome beast(HostingSession& s);
ChoreOutcome lab(HostingSession& s);
ChoreOutcome intel(HostingSession& s);
ChoreOutcome cave(HostingSession& s);
ChoreOutcome mining(HostingSession& s);
ChoreOutcome train(HostingSession& s);
}  // namespace task_chores
namespace task_followups {
void donate(HostingSession& s, const common::TaskResult& r);
void pet(HostingSession& s, const common::TaskResult& r);
void beast(HostingSession& s, const common::TaskResult& r);
void intel(HostingSession& s, const common::TaskResult& r);
}  // namespace task_followups

// When a finished task is done until: never (it runs whenever it is due),
// the game day, the auto-join day or one of the refresh slots.
enum class DoneBy { never, call_day, autojoin_day, feast_slot, intel_slot, journey_slot };

constexpr bool done_by_slot(DoneBy rule) {
  return rule == DoneBy::feast_slot || rule == DoneBy::intel_slot || rule == DoneBy::journey_slot;
}

// The local hours at which a rule's day or slot turns over.
inline std::vector<int> refresh_hours(DoneBy rule) {
  switch (rule) {
    case DoneBy::intel_slot:
      return {0, 8, 16};
    case DoneBy::journey_slot:
      return {8, 16};
    case DoneBy::feast_slot:
      return {12, 19};
    case DoneBy::call_day:
    case DoneBy::autojoin_day:
      return {0};
    case DoneBy::never:
      break;
  }
  return {};
}

// What holds a task back in the plan besides its done mark: nothing, a
// closed crystal lab (the lab and the academy), the auto-join rallies that
// keep the queues (mining), an arena with no free fights left.
enum class Hold { none, lab_closed, autojoin_first, arena_spent };

// What the status scan's plan reads to call a switched-on task due: its done
// mark, its sidebar entries or its retry (the common rule), or a reading of
// its own: its progress time, the explore claim, the daily list, the gift
// time, the sidebar's donation count, the beast rallies, a cave to sweep,
// the sidebar entries of the troops to train; or never (its engine decides).
enum class ScanRule { common, progress_time, explore, daily, gifts, donations, beast, cave, troops, never };

// What a sidebar entry of the task shows when the task is due: something to
// claim, a free draw, a full store, training idle or done, a pet treasure to
// claim or send out, a full journey count. A countdown on it rules it out,
// but for the store and the pet treasure, whose entries count down while
// they are ready.
enum class EntryReady { claimable, free, full, training, pet, full_count };

// The settings a switch's page label opens: none, or a dialog or menu of
// its own.
enum class Settings { none, bear, beast, call_troop, intel_claim, train, mining, autojoin, shopbuy };

// What turning a switch on logs: nothing more, its description, or what its
// settings make it do.
enum class SwitchTells { nothing, description, note };

// What a scan that leaves a task out says of it: nothing, the states of its
// sidebar entries, or the sidebar's donation count against the threshold.
enum class SkipNote { none, states, donations };

// The run engines the program installs from libraries of their own.
enum class Engine { none, merchant, rally, miner, bear_runner };

// Where a task's own next time is kept: a time or a set of timers of the
// daily progress, the account's training timers, its refresh alarm, the
// standby alarm of its label, the daily list's refresh, the gift time, the
// explore claim's cycle.
enum class OwnTime {
  none,
  progress,
  progress_timers,
  training_timers,
  refresh_alarm,
  label_alarm,
  daily_refresh,
  gift_time,
  explore_cycle
};

// The groups of the page's switch list.
enum class PageGroup { none, alliance_daily, welfare, shop, resources, events };

struct TaskFacts {
  std::string_view key;
  std::string_view label;        // the page's name
  std::string_view description;  // the page's tooltip
  bool is_switch = false;        // a switch of the page; otherwise always on
  bool default_on = false;       // a switch a new preset has on
  // The run mode, its own; the mode's name is in MODE_NAMES.
  Mode mode = Mode::none;
  // The progress text of its run ("托管 · " and this); empty: its chore
  // reports its own.
  std::string_view run_label = {};
  // What its run does on the session.
  TaskChore chore = nullptr;
  // What a finished run means for the account: retries, rechecks, the done
  // mark and their log lines; none: nothing beyond the run's own retry.
  TaskOutcome outcome = nullptr;
  // What any finished run of it keeps for the account, whatever its
  // outcome, a stop included; none: nothing.
  TaskOutcome keeps = nullptr;
  // A step after the chore's message is logged and before the final report.
  TaskFollowup followup = nullptr;
  // A failed run goes back home after its final report.
  bool home_after_failure = false;
  // The engine of a library of its own that its run needs; none: no such.
  Engine engine = Engine::none;
  // The log line of its start; empty: the label.
  std::string_view start_label = {};
  // Its retry among the standby alarms; empty: the label.
  std::string_view retry_label = {};
  Settings settings = Settings::none;
  // What the page logs when the switch is turned on besides the switch itself.
  SwitchTells tells = SwitchTells::nothing;
  // Its group on the page's switch list and its place there, from 1; a row
  // that is no switch places its extra row there.
  PageGroup page_group = PageGroup::none;
  int page_order = 0;
  // Listed among the day's open claims until done today.
  bool day_claim = false;
  DoneBy done = DoneBy::never;
  // The daily state file's field for the done mark; empty: not kept.
  std::string_view state_field = {};
  // Position of the field in the file's record, from 1.
  int state_order = 0;
  // Done today: the plan shows the next check at midnight.
  bool midnight_check = false;
  // The standby alarm of the next refresh once done; empty: none. Its
  // place among those alarms, from 1 (alarms due at once keep this order).
  std::string_view refresh_alarm = {};
  int alarm_order = 0;
  // A retry time the daily state keeps across restarts.
  bool retry_persists = false;
  // Waits while the account lacks stamina; the wait's log line calls its
  // work this (empty: the key).
  bool stamina_bound = false;
  std::string_view stamina_name = {};
  // Its run may bring stamina back: while stamina lacks and the companion
  // skill is ready, it goes first.
  bool restores_stamina = false;
  // A newly enabled switch wakes a status scan.
  bool wakes_scan = false;
  // Position in the scheduler's sweep of once-a-day tasks, from 1; 0: none.
  int sweep = 0;
  // Where the plan reads the task's own next time besides its retry time,
  // and the daily progress's field of it.
  OwnTime own_time = OwnTime::none;
  std::string_view progress_key = {};
  // Its progress time falls due this many seconds after the time itself;
  // and the time is dropped once the sidebar lists its first sidebar word
  // no more, switched on or off.
  int time_grace = 0;
  bool time_ends_with_entry = false;
  // Outside the sweep, the dispatch queues it again once its retry passes,
  // or once a finish in an earlier slot is on record and none in this one;
  // an account never seen to finish it gets none.
  bool back_each_slot = false;
  // Its timers among the standby countdowns: their kind, the name of a
  // single time's, and their place among the tasks' countdowns (from 1;
  // equal deadlines keep this order). Empty kind: none.
  std::string_view countdown_kind = {};
  std::string_view countdown_name = {};
  int countdown_order = 0;
  // The word of the daily list's items this task works off; empty: none.
  // Its place among those words, from 1: a name holding two words goes to
  // the task of the earlier one.
  std::string_view daily_word = {};
  int daily_order = 0;
  // A scan that leaves it out says why, and a note after the states of its
  // sidebar entries.
  SkipNote explains = SkipNote::none;
  std::string_view skip_note = {};
  // Sidebar entries that make the task due; empty: the task has its own rule.
  std::array<std::string_view, 3> sidebar_words = {};
  // Sidebar entries of its own, left out of the timed list while it is off;
  // empty: its sidebar_words.
  std::array<std::string_view, 7> sidebar_terms = {};
  // Its outcome counts by the game day (the done mark, or an empty claim's
  // recheck after midnight), read when its run starts.
  bool day_keyed = false;
  // Queued again, first, when the shield guard interrupts its run.
  bool requeue_on_shield = true;
  Hold hold = Hold::none;
  // The status scan's rule for it, and what its sidebar entries show when
  // it is due.
  ScanRule scan = ScanRule::common;
  EntryReady entry_ready = EntryReady::claimable;
  // Of the queued tasks that may start, it starts first.
  bool starts_first = false;
  // It waits in the queue while this task is queued and may start.
  std::string_view waits_for = {};
};

// The sidebar entries a task leaves out of the timed list while it is off.
inline std::vector<std::string_view> sidebar_terms_of(const TaskFacts& row) {
  std::vector<std::string_view> out;
  const auto add = [&](const auto& words) {
    for (std::string_view w : words)
      if (!w.empty()) out.push_back(w);
  };
  if (row.sidebar_terms[0].empty())
    add(row.sidebar_words);
  else
    add(row.sidebar_terms);
  return out;
}

// Its size follows its rows.
inline constexpr auto TASK_TABLE =
    std::to_array<TaskFacts>(
        {
            // ---- always on
            {.key = "petskill",
             .label = "宠物技能",
             .description = "自动领取与使用可用宠物技能",
             .mode = Mode::petskill,
             .run_label = "宠物技能领取",
             .chore = task_chores::petskill,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.done && b.release_stamina()) b.log("宠物技能已处理，重新尝试情报/宠物派遣");
                 },
             .start_label = "托管 · 宠物技能领取",
             .restores_stamina = true,
             .own_time = OwnTime::progress,
             .progress_key = "petskill_next",
             .scan = ScanRule::progress_time},
            {.key = "explore",
             .label = "探险领取",
             .description = "自动领取探险收益",
             .mode = Mode::claim,
             .run_label = "领取探险 / 挂机收益",
             .chore = task_chores::explore,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.done) b.note_explore_claimed();
                 },
             .start_label = "托管 · 领取探险 / 挂机收益",
             .own_time = OwnTime::explore_cycle,
             .daily_word = "探险",
             .daily_order = 7,
             .scan = ScanRule::explore},
            {.key = "daily",
             .label = "每日奖励",
             .description = "自动领取每日任务奖励",
             .mode = Mode::daily,
             .run_label = "一键领取每日奖励",
             .chore = task_chores::daily,
             .start_label = "托管 · 刷新每日任务",
             .own_time = OwnTime::daily_refresh,
             .sidebar_terms = {"每日任务"},
             .scan = ScanRule::daily},
            {.key = "feast",
             .label = "丰盛的招待",
             .description = "按时领取丰盛的招待体力",
             .mode = Mode::feast,
             .run_label = "丰盛的招待",
             .chore = task_chores::feast,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const auto feast = report_of<FeastTally>(f.report);
                   if (feast.supplies > 0) {
                     b.drop_pending("supply");
                     b.mark_board(Board::town, {"仓库补给"}, "已领取");
                   }
                   settle(f, b,
                          {.empty = std::holds_alternative<FeastTally>(f.report) && feast.claimed == 0,
                           .hours = {12, 19},
                           .recheck_msg = "丰盛的招待：刚过刷新点暂未检测到罐头，5分钟后再复查（第 ",
                           .done_msg = "丰盛的招待：本次刷新已检查，等12点/19点刷新后再看"});
                 },
             .done = DoneBy::feast_slot,
             .state_field = "_feast_completed_slot",
             .state_order = 8,
             .refresh_alarm = "丰盛的招待刷新",
             .alarm_order = 3,
             .sweep = 12,
             .own_time = OwnTime::refresh_alarm},
            {.key = "recruit",
             .label = "免费招募",
             .description = "自动执行免费招募",
             .mode = Mode::recruit,
             .run_label = "免费招募",
             .chore = task_chores::recruit,
             .own_time = OwnTime::progress_timers,
             .progress_key = "recruit_timers",
             .countdown_kind = "recruit",
             .countdown_order = 2,
             .daily_word = "招募",
             .daily_order = 4,
             .sidebar_words = {"英雄招募", "高级招募", "史诗招募"},
             .sidebar_terms = {"招募"},
             .entry_ready = EntryReady::free},
            {.key = "supply",
             .label = "仓库补给",
             .description = "自动领取仓库补给",
             .mode = Mode::supply,
             .run_label = "仓库补给",
             .chore = task_chores::supply,
             // Claimed, its entry counts down: a recheck that reads only another
             // sidebar screen keeps the entry as read before, which would plan the
             // claim again.
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.done) b.mark_board(Board::town, {f.row.label}, "已领取");
                 },
             .sidebar_words = {"仓库补给"}},
            {.key = "tree",
             .label = "生命之树",
             .description = "自动收集生命结晶",
             .mode = Mode::tree,
             .run_label = "生命之树收集",
             .chore = task_chores::tree,
             .explains = SkipNote::states,
             .sidebar_words = {"生命之树", "生命结晶收集"},
             .entry_ready = EntryReady::full},
            {.key = "dawn",
             .label = "晨曦回礼",
             .description = "自动领取晨曦回礼",
             .mode = Mode::dawn,
             .run_label = "晨曦回礼",
             .chore = task_chores::dawn,
             .sidebar_words = {"晨曦回礼"}},
            {.key = "journey",
             .label = "游历补给",
             .description = "按时领取免费游历补给",
             .mode = Mode::journey,
             .run_label = "游历免费补给",
             .chore = task_chores::journey,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done || !f.hosting || f.cancelled) return;
                   const auto journey = report_of<JourneyTally>(f.report);
                   if (journey.countdown && *journey.countdown > 0 && *journey.countdown <= 1800) {
                     b.retry_at(f.now + static_cast<double>(*journey.countdown) + 30);
                     b.log("游历免费补给：冷却还剩 " + std::to_string(*journey.countdown) + " 秒，到点后再领");
                     return;
                   }
                   settle(f, b,
                          {.empty = std::holds_alternative<JourneyTally>(f.report) && !journey.claimed,
                           .hours = {8, 16},
                           .recheck_msg = "游历免费补给：刚过刷新点暂未检测到免费补给，5分钟后再复查（第 ",
                           .done_msg = "游历免费补给：本周期已确认领取，等待下一次8点或16点刷新"});
                 },
             .done = DoneBy::journey_slot,
             .state_field = "_journey_completed_slot",
             .state_order = 10,
             .refresh_alarm = "游历补给刷新",
             .alarm_order = 2,
             .sweep = 13,
             .own_time = OwnTime::refresh_alarm},
            {.key = "achest",
             .label = "联盟宝箱",
             .description = "定期领取联盟宝箱与赠礼",
             .mode = Mode::achest,
             .run_label = "联盟宝箱",
             .chore = task_chores::achest,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.done) b.retry_at(f.now + ALLIANCE_SCAN_CYCLE);
                 },
             .retry_persists = true,
             .sweep = 1},
            {.key = "academy",
             .label = "战争学院",
             .description = "自动领取战争学院奖励",
             .mode = Mode::academy,
             .run_label = "战争学院",
             .chore = task_chores::academy,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const auto daily = report_of<DailyTally>(f.report);
                   const bool no_fire = f.options.fire_crystal && *f.options.fire_crystal == 0;
                   settle(f, b,
                          {.pending = daily.pending,
                           .retry_after = 7200,
                           .pending_msg = "战争学院：深度探秘未领取或钢材兑换未完成，2小时后再试",
                           .empty = std::holds_alternative<DailyTally>(f.report) && daily.done == 0 && !no_fire,
                           .recheck_msg = "战争学院：刚过0点未检测到可领项，5分钟后再复查（第 ",
                           .done_msg = "战争学院：今日已处理，等待明天0点后再检查"});
                 },
             .page_group = PageGroup::alliance_daily,
             .page_order = 10,
             .done = DoneBy::call_day,
             .state_field = "_academy_completed_day",
             .state_order = 5,
             .midnight_check = true,
             .sweep = 10,
             .daily_word = "战争学院",
             .daily_order = 11,
             .day_keyed = true,
             .hold = Hold::lab_closed},
            {.key = "aincent",
             .label = "联盟激励",
             .description = "定期领取联盟活跃激励",
             .mode = Mode::aincent,
             .run_label = "联盟激励",
             .chore = task_chores::aincent,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   b.retry_at(f.now + ALLIANCE_SCAN_CYCLE);
                   b.mark_board(Board::town, sidebar_terms_of(f.row), "已领取");
                 },
             .retry_persists = true,
             .sweep = 2,
             .sidebar_terms = {"活跃激励", "联盟激励"}},
            {.key = "gifts",
             .label = "统帅礼包",
             .description = "自动领取统帅免费礼包",
             .mode = Mode::gifts,
             .run_label = "统帅礼包",
             .chore = task_chores::gifts,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   const bool ok = f.done && !f.cancelled;
                   const auto gifts = report_of<GiftTally>(f.report);
                   if (ok && std::holds_alternative<GiftTally>(f.report) && gifts.claimed == 0 &&
                       b.recheck("统帅礼包：刚过0点暂未检测到免费礼包，5分钟后再复查（第 ", {0})) {
                     b.gift_time(b.retry_time());
                   } else if (ok) {
                     b.clear_recheck();
                     b.gift_time(b.next_refresh({0}));
                   } else {
                     b.gift_time(f.now + 1800);
                   }
                   if (gifts.unsafe) {
                     b.block_account();
                     b.log("[错误] 统帅礼包未返回主界面，该账号已暂停，其他账号继续");
                   }
                 },
             .own_time = OwnTime::gift_time,
             .day_keyed = true,
             .scan = ScanRule::gifts},
            {.key = "bullseye",
             .label = "正中靶心签到",
             .description = "自动领取活动签到奖励",
             .mode = Mode::bullseye,
             .run_label = "正中靶心",
             .chore = task_chores::bullseye,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const auto signed_in = report_of<SigninTally>(f.report).claimed;
                   next_day_unless_empty(b, signed_in && !*signed_in, f.row.label);
                 },
             .retry_persists = true,
             .sweep = 4,
             .day_keyed = true},
            {.key = "logingift",
             .label = "登录好礼",
             .description = "每日领取右侧登录好礼",
             .mode = Mode::logingift,
             .run_label = "登录好礼",
             .chore = task_chores::logingift,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const auto gifts = report_of<ClaimTally>(f.report).claimed;
                   next_day_unless_empty(b, gifts && *gifts == 0, f.row.label);
                 },
             .retry_persists = true,
             .sweep = 5,
             .day_keyed = true},
            // ---- switches
            {.key = "donate",
             .label = "联盟捐献",
             .description = "自动执行联盟捐献",
             .is_switch = true,
             .default_on = true,
             .mode = Mode::donate,
             .run_label = "联盟资源捐献",
             .chore = task_chores::donate,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done || !report_of<DonationTally>(f.report).exhausted) return;
                   b.mark_board(Board::town, {f.row.label}, "0/25");
                   b.mark_board(Board::wild, {f.row.label}, "0/25");
                 },
             .keeps =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.options.donate_tech && f.options.donate_tech->is_object())
                     b.keep_donate_tech(*f.options.donate_tech);
                 },
             .followup = task_followups::donate,
             .page_group = PageGroup::alliance_daily,
             .page_order = 1,
             .wakes_scan = true,
             .daily_word = "联盟捐献",
             .daily_order = 3,
             .explains = SkipNote::donations,
             .scan = ScanRule::donations},
            {.key = "autojoin",
             .label = "自动加入集结",
             .description = "自动管理集结加入，领满后停止",
             .is_switch = true,
             .mode = Mode::autojoin,
             .run_label = "自动加入集结",
             .chore = task_chores::autojoin,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const std::string& status = report_of<AutojoinTally>(f.report).status;
                   if (status == "full_stopped" || status == "full_idle") {
                     if (b.recheck("自动加入集结：刚过0点仍显示已满，5分钟后再复查（第 ", {0})) return;
                     b.clear_recheck();
                     b.mark_done();
                     b.drop_retry();
                     b.release_mining();
                     b.log(
                         "自动加入集结：今日冰原巨兽奖励已领满 50/50，等待明天0点后再检查（已释放采矿/巨兽预留队列）");
                     return;
                   }
                   b.clear_recheck();
                   b.retry_at(f.now + AUTOJOIN_CYCLE);
                   b.log("自动加入集结：已确认开启，8小时后再检查领取次数与开启状态");
                 },
             .retry_label = "自动加入检查",
             .settings = Settings::autojoin,
             .tells = SwitchTells::note,
             .page_group = PageGroup::alliance_daily,
             .page_order = 2,
             .done = DoneBy::autojoin_day,
             .state_field = "_autojoin_completed_day",
             .state_order = 7,
             .refresh_alarm = "自动加入集结刷新",
             .alarm_order = 4,
             .retry_persists = true,
             .sweep = 3,
             .day_keyed = true},
            {.key = "pet",
             .label = "宠物寻宝",
             .description = "自动领取宠物寻宝奖励并派遣",
             .is_switch = true,
             .mode = Mode::pet,
             .run_label = "宠物寻宝",
             .chore = task_chores::pet,
             .followup = task_followups::pet,
             .home_after_failure = true,
             .page_group = PageGroup::alliance_daily,
             .page_order = 3,
             .stamina_bound = true,
             .stamina_name = "宠物派遣",
             .wakes_scan = true,
             .own_time = OwnTime::progress,
             .progress_key = "pet_deadline",
             .time_grace = 2,
             .time_ends_with_entry = true,
             .countdown_kind = "pet",
             .countdown_name = "宠物寻宝",
             .countdown_order = 3,
             .daily_word = "宠物",
             .daily_order = 5,
             .sidebar_words = {"宠物寻宝"},
             .entry_ready = EntryReady::pet},
            {.key = "call",
             .label = "战火的呼唤",
             .description = "每日领取战火的呼唤奖励（兵营与忠诚令牌）",
             .is_switch = true,
             .default_on = true,
             .mode = Mode::call,
             .run_label = "战火的呼唤",
             .chore = task_chores::call,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const auto claimed = report_of<ClaimTally>(f.report).claimed;
                   settle(f, b,
                          {.empty = claimed && *claimed == 0,
                           .recheck_msg = "战火的呼唤：刚过0点暂未检测到奖励图标，5分钟后再复查（第 ",
                           .done_msg = "战火的呼唤：今日已处理，等待明天0点后再检查"});
                 },
             .settings = Settings::call_troop,
             .page_group = PageGroup::welfare,
             .page_order = 1,
             .day_claim = true,
             .done = DoneBy::call_day,
             .state_field = "_call_completed_day",
             .state_order = 1,
             .midnight_check = true,
             .sweep = 7,
             .day_keyed = true},
            {.key = "shop",
             .label = "储值中心宝箱",
             .description = "每日自动领取储值中心免费宝箱",
             .is_switch = true,
             .default_on = true,
             .mode = Mode::shop,
             .run_label = "储值中心宝箱",
             .chore = task_chores::shop,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const auto daily = report_of<DailyTally>(f.report);
                   settle(f, b,
                          {.pending = daily.pending,
                           .retry_after = 1800,
                           .pending_msg = "储值中心宝箱：仍有未确认可领项，30分钟后再重试",
                           .empty = std::holds_alternative<DailyTally>(f.report) && daily.done == 0,
                           .recheck_msg = "储值中心宝箱：刚过0点暂未检测到免费宝箱，5分钟后再复查（第 ",
                           .done_msg = "储值中心宝箱：今日已处理，等待明天0点后再检查"});
                 },
             .page_group = PageGroup::welfare,
             .page_order = 2,
             .day_claim = true,
             .done = DoneBy::call_day,
             .state_field = "_shop_completed_day",
             .state_order = 2,
             .midnight_check = true,
             .sweep = 8,
             .day_keyed = true},
            {.key = "shopbuy",
             .label = "游荡刷高迁",
             .description = "每日自动进入商店游荡商人兑换资源并按档位刷高迁（点击文字可设置）",
             .is_switch = true,
             .mode = Mode::shopbuy,
             .run_label = "游荡刷高迁",
             .chore = task_chores::shopbuy,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   b.mark_done();
                   long long n = 0;
                   if (const auto& res = f.result.shopbuy_result;
                       res && res->is_object() && res->contains("teleports") && (*res)["teleports"].is_number())
                     n = static_cast<long long>((*res)["teleports"].get<double>());
                   b.log("游荡刷高迁：今日已完成（本次高迁 " + std::to_string(n) + " 个），等待明天0点后再检查");
                 },
             .keeps =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.result.shopbuy_result && f.result.shopbuy_result->is_object())
                     b.keep_shopbuy(*f.result.shopbuy_result);
                 },
             .engine = Engine::merchant,
             .settings = Settings::shopbuy,
             .tells = SwitchTells::note,
             .page_group = PageGroup::shop,
             .page_order = 1,
             .day_claim = true,
             .done = DoneBy::call_day,
             .state_field = "_shopbuy_completed_day",
             .state_order = 3,
             .midnight_check = true,
             .refresh_alarm = "游荡刷高迁刷新",
             .alarm_order = 6,
             .day_keyed = true},
            {.key = "bank",
             .label = "银行存储",
             .description = "自动存取 1 天期银行宝箱",
             .is_switch = true,
             .mode = Mode::bank,
             .run_label = "银行存储",
             .chore = task_chores::bank,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.done) next_day_unless_empty(b, false, f.row.label, report_of<BankTally>(f.report).next_check);
                 },
             .page_group = PageGroup::welfare,
             .page_order = 3,
             .retry_persists = true,
             .sweep = 6},
            {.key = "snow",
             .label = "雪原游历",
             .description = "次数满后自动游历并领奖",
             .is_switch = true,
             .mode = Mode::snow,
             .run_label = "雪原游历",
             .chore = task_chores::snow,
             .page_group = PageGroup::alliance_daily,
             .page_order = 7,
             .wakes_scan = true,
             .own_time = OwnTime::progress,
             .progress_key = "snow_deadline",
             .countdown_kind = "snow",
             .countdown_name = "雪原游历挂机",
             .countdown_order = 4,
             .daily_word = "游历",
             .daily_order = 9,
             .explains = SkipNote::states,
             .skip_note = "（需达到 100/100）",
             .sidebar_words = {"雪原游历"},
             .entry_ready = EntryReady::full_count},
            {.key = "arena",
             .label = "竞技场",
             .description = "自动完成每日免费竞技场挑战",
             .is_switch = true,
             .mode = Mode::arena,
             .run_label = "竞技场",
             .chore = task_chores::arena,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const auto arena = report_of<ArenaTally>(f.report);
                   settle(f, b,
                          {.pending = arena.pending,
                           .retry_after = 7200,
                           .pending_msg = "竞技场：次数还没打空，2小时后再试",
                           .empty = std::holds_alternative<ArenaTally>(f.report) && arena.fights == 0,
                           .recheck_msg = "竞技场：刚过0点仍显示次数已用完，5分钟后再复查（第 ",
                           .done_msg = "竞技场：今日已处理，等每日任务刷新后再检查",
                           .then = [](const OutcomeFacts& f, OutcomeBook& b) {
                             const auto next = report_of<ArenaTally>(f.report).next;
                             b.retry_at(next && *next > f.now ? *next : b.next_refresh({0}));
                           }});
                 },
             .tells = SwitchTells::description,
             .page_group = PageGroup::alliance_daily,
             .page_order = 8,
             .retry_persists = true,
             .sweep = 11,
             .daily_word = "竞技场",
             .daily_order = 1,
             .sidebar_terms = {"竞技场"},
             .day_keyed = true,
             .hold = Hold::arena_spent},
            {.key = "bear",
             .label = "打熊低保",
             .description = "活动期间自动参与打熊集结",
             .is_switch = true,
             .mode = Mode::bear,
             .chore = task_chores::bear,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return b.retry_at(f.now + 60);
                   b.keep_bear_slot();
                   b.release_mining();
                   b.log("打熊低保：这个号本场已完成，切到下一个没打的号");
                 },
             .engine = Engine::bear_runner,
             .settings = Settings::bear,
             .tells = SwitchTells::note,
             .page_group = PageGroup::events,
             .page_order = 1,
             .own_time = OwnTime::label_alarm,
             .requeue_on_shield = false,
             .scan = ScanRule::never},
            // Done for the day once the day's rallies are in; the plan's own
            // recheck time comes from its refresh alarm, not the midnight check.
            {.key = "beast",
             .label = "每日巨兽",
             .description = "自动完成每日任务中的巨兽集结",
             .is_switch = true,
             .mode = Mode::beast,
             .chore = task_chores::beast,
             .outcome = [](const OutcomeFacts&, OutcomeBook& b) { b.finish_beast(); },
             .keeps =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.options.beast_cleared) b.keep_beast_cleared(*f.options.beast_cleared);
                 },
             .followup = task_followups::beast,
             .engine = Engine::rally,
             .settings = Settings::beast,
             .page_group = PageGroup::alliance_daily,
             .page_order = 5,
             .done = DoneBy::call_day,
             .state_field = "_beast_completed_day",
             .state_order = 6,
             .refresh_alarm = "每日巨兽刷新",
             .alarm_order = 5,
             .retry_persists = true,
             .wakes_scan = true,
             .own_time = OwnTime::refresh_alarm,
             .daily_word = "巨兽",
             .daily_order = 12,
             .day_keyed = true,
             .scan = ScanRule::beast},
            {.key = "lab",
             .label = "炼晶实验室",
             .description = "每日自动提炼晶石",
             .is_switch = true,
             .mode = Mode::lab,
             .run_label = "炼晶实验室",
             .chore = task_chores::lab,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done) return;
                   const auto daily = report_of<DailyTally>(f.report);
                   const bool no_fire = f.options.fire_crystal && *f.options.fire_crystal == 0;
                   settle(f, b,
                          {.pending = daily.pending,
                           .retry_after = 7200,
                           .pending_msg = "炼晶实验室：今天的次数还没提炼完，2小时后再试",
                           .empty = std::holds_alternative<DailyTally>(f.report) && daily.done == 0 && !no_fire,
                           .recheck_msg = "炼晶实验室：刚过0点次数为0，5分钟后再复查（第 ",
                           .done_msg = "炼晶实验室：今日已处理，等待明天0点后再检查"});
                 },
             .page_group = PageGroup::alliance_daily,
             .page_order = 9,
             .day_claim = true,
             .done = DoneBy::call_day,
             .state_field = "_lab_completed_day",
             .state_order = 4,
             .midnight_check = true,
             .sweep = 9,
             .daily_word = "炼晶",
             .daily_order = 10,
             .day_keyed = true,
             .hold = Hold::lab_closed},
            {.key = "intel",
             .label = "自动情报",
             .description = "自动执行情报任务（支持一键情报，点击文字可设置是否一键领取）",
             .is_switch = true,
             .mode = Mode::intel,
             .run_label = "自动情报",
             .chore = task_chores::intel,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (!f.done || !f.hosting || f.cancelled) return;
                   const auto claimed = report_of<ClaimTally>(f.report).claimed;
                   settle(f, b,
                          {.empty = claimed && *claimed == 0,
                           .hours = {0, 8, 16},
                           .recheck_msg = "情报：刚过刷新点暂未发现新情报，5分钟后再复查（第 ",
                           .done_msg = "情报：本刷新周期已确认打完，等待下一次 0/8/16 点刷新后检查",
                           .then = [](const OutcomeFacts&, OutcomeBook& b) { b.release_mining(); }});
                 },
             .followup = task_followups::intel,
             .retry_label = "情报重试",
             .settings = Settings::intel_claim,
             .tells = SwitchTells::note,
             .page_group = PageGroup::alliance_daily,
             .page_order = 4,
             .done = DoneBy::intel_slot,
             .state_field = "_intel_completed_slot",
             .state_order = 9,
             .refresh_alarm = "情报刷新",
             .alarm_order = 1,
             .stamina_bound = true,
             .stamina_name = "情报",
             .wakes_scan = true,
             .own_time = OwnTime::refresh_alarm,
             .back_each_slot = true,
             .daily_word = "情报",
             .daily_order = 2,
             .sidebar_terms = {"情报"},
             .starts_first = true},
            {.key = "cave",
             .label = "地心探险扫荡",
             .description = "自动扫荡地心探险关卡",
             .is_switch = true,
             .default_on = true,
             .mode = Mode::cave,
             .run_label = "地心探险",
             .chore = task_chores::cave,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.done) b.retry_at(f.now + 120);
                 },
             .page_group = PageGroup::alliance_daily,
             .page_order = 6,
             .wakes_scan = true,
             .sidebar_terms = {"地心探险"},
             .scan = ScanRule::cave},
            {.key = "mining",
             .label = "采矿",
             .description = "按采矿设置自动补派矿队",
             .is_switch = true,
             .mode = Mode::mining,
             .chore = task_chores::mining,
             .outcome =
                 [](const OutcomeFacts& f, OutcomeBook& b) {
                   if (f.done) b.finish_mining();
                 },
             .engine = Engine::miner,
             .retry_label = "采矿复查",
             .settings = Settings::mining,
             .page_group = PageGroup::resources,
             .page_order = 1,
             .sweep = 14,
             .daily_word = "采集",
             .daily_order = 8,
             .hold = Hold::autojoin_first},
            {.key = "train",
             .label = "士兵训练",
             .description = "自动领取已完成士兵并训练所选兵种",
             .is_switch = true,
             .mode = Mode::train,
             .run_label = "士兵领取与训练",
             .chore = task_chores::train,
             .settings = Settings::train,
             .page_group = PageGroup::resources,
             .page_order = 2,
             .wakes_scan = true,
             .own_time = OwnTime::training_timers,
             .countdown_kind = "training",
             .countdown_order = 1,
             .daily_word = "训练",
             .daily_order = 6,
             .sidebar_terms = {"步兵", "盾兵", "矛兵", "射手", "兵营", "部队训练", "士兵"},
             .scan = ScanRule::troops,
             .entry_ready = EntryReady::training,
             .waits_for = "call"},
        });

// The row of a task key; none for a key not in the table.
constexpr const TaskFacts* task_facts(std::string_view key) {
  for (const auto& row : TASK_TABLE)
    if (row.key == key) return &row;
  return nullptr;
}

// The name of a task's run mode (the key itself for most, and for a key not
// in the table), and back. A row of no mode, outside the table, runs under
// its key.
constexpr std::string_view task_mode(const TaskFacts& row) {
  return row.mode == Mode::none ? row.key : mode_name(row.mode);
}
constexpr std::string_view mode_of_task(std::string_view key) {
  const TaskFacts* row = task_facts(key);
  return row ? task_mode(*row) : key;
}
constexpr Mode run_mode(const TaskFacts& row) { return row.mode; }
// The task that runs in a mode; none for a mode of no task.
constexpr const TaskFacts* task_running(Mode mode) {
  for (const auto& row : TASK_TABLE)
    if (run_mode(row) == mode) return &row;
  return nullptr;
}
constexpr std::string_view task_of_mode(Mode mode) {
  const TaskFacts* row = task_running(mode);
  return row ? row->key : mode_name(mode);
}
// The row of a task key or of a task's run mode; none for neither.
constexpr const TaskFacts* task_of_key_or_mode(std::string_view name) {
  const TaskFacts* row = task_facts(name);
  return row ? row : task_running(mode_named(name));
}
static_assert(std::none_of(TASK_TABLE.begin(), TASK_TABLE.end(),
                           [](const TaskFacts& row) { return mode_name(row.mode).empty(); }),
              "every task runs in a named mode");
namespace task_table_detail {

template <std::size_t N, typename Pick>
constexpr std::array<const TaskFacts*, N> ranked(Pick rank) {
  std::array<const TaskFacts*, N> out{};
  std::size_t n = 0;
  for (const auto& row : TASK_TABLE)
    if (rank(row) > 0) out[n++] = &row;
  std::sort(out.begin(), out.begin() + n, [&](const TaskFacts* a, const TaskFacts* b) { return rank(*a) < rank(*b); });
  return out;
}

template <typename Pick>
constexpr std::size_t count_ranked(Pick rank) {
  std::size_t n = 0;
  for (const auto& row : TASK_TABLE) n += rank(row) > 0 ? 1 : 0;
  return n;
}

constexpr int by_sweep(const TaskFacts& r) { return r.sweep; }
constexpr int by_alarm_order(const TaskFacts& r) { return r.refresh_alarm.empty() ? 0 : r.alarm_order; }
constexpr int by_state_order(const TaskFacts& r) { return r.state_field.empty() ? 0 : r.state_order; }
constexpr int by_countdown(const TaskFacts& r) { return r.countdown_kind.empty() ? 0 : r.countdown_order; }
constexpr int by_daily_order(const TaskFacts& r) { return r.daily_word.empty() ? 0 : r.daily_order; }

}  // namespace task_table_detail

// The scheduler's sweep of once-a-day tasks, in its order.
inline constexpr auto SWEEP_TASKS =
    task_table_detail::ranked<task_table_detail::count_ranked(task_table_detail::by_sweep)>(
        task_table_detail::by_sweep);
// The tasks with a refresh alarm, in the alarms' order.
inline constexpr auto ALARM_TASKS =
    task_table_detail::ranked<task_table_detail::count_ranked(task_table_detail::by_alarm_order)>(
        task_table_detail::by_alarm_order);
// The tasks with standby countdowns, in their order.
inline constexpr auto COUNTDOWN_TASKS =
    task_table_detail::ranked<task_table_detail::count_ranked(task_table_detail::by_countdown)>(
        task_table_detail::by_countdown);
// The tasks that work off items of the daily list, in their words' order.
inline constexpr auto DAILY_TASKS =
    task_table_detail::ranked<task_table_detail::count_ranked(task_table_detail::by_daily_order)>(
        task_table_detail::by_daily_order);
static_assert(DAILY_TASKS.size() ==
                  static_cast<std::size_t>(std::count_if(TASK_TABLE.begin(), TASK_TABLE.end(),
                                                         [](const TaskFacts& row) { return !row.daily_word.empty(); })),
              "every daily word has its place");
// The task that works off an item of the daily list; none when no task's
// word is in its name. OCR may put blanks inside a word, so they are dropped.
inline const TaskFacts* task_of_daily_item(std::string_view name) {
  const std::string text = common::remove_spaces(name);
  for (const TaskFacts* row : DAILY_TASKS)
    if (text.find(row->daily_word) != std::string::npos) return row;
  return nullptr;
}
// The tasks whose done marks the daily state keeps, in the file's order.
inline constexpr auto KEPT_TASKS =
    task_table_detail::ranked<task_table_detail::count_ranked(task_table_detail::by_state_order)>(
        task_table_detail::by_state_order);

}  // namespace autopilot
