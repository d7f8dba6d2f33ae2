// The daily arena run: the free challenges on the weakest opponents, reached
// from the sidebar or the daily task list, then the daily challenge chest.
// It never buys fights and never refreshes for diamonds.

#include <string>

#include "autopilot/chores_daily.h"
#include "autopilot/feature_pages.h"
#include "autopilot/feature_pages_arena.h"
#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/clock.h"
#include "common/text.h"
#include "diurnal_board/daily_page.h"
#include "common/countdown.h"

namespace borough_chores {

namespace {

const std::vector<std::string> ENTRY_NAMES = {"竞技场"};
const std::vector<std::string> ENTRY_STATUSES = {"可挑战", "挑战", "免费", "剩余", "次数"};
const std::vector<std::string> ENTRY_DISALLOWED = {"钻石购买", "钻石",   "购买次数", "已用完",
                                                   "已完成",   "未开启", "解锁"};
constexpr double CHALLENGE_MIN_X = 0.25;
constexpr double CHALLENGE_MIN_Y = 0.88;
constexpr double RUN_CHALLENGE_MAX_X = 0.75;

bool is(const std::optional<std::string>& page, const char* kind) { return page && *page == kind; }

std::string wan(double power) { return common::format_fixed(power / 10000.0, 1) + "万"; }

}  // namespace

double BoroughChoresMixin::_next_midnight_ts(std::optional<double> now) {
  // A plain sum of seconds: on a day that changes the clock it lands an hour
  // away from 00:02.
  return common::local_day_start(now.value_or(common::now())) + 86520.0;
}

FracPoint BoroughChoresMixin::_arena_challenge_point(const OcrLines& lines, double max_x) {
  static const common::Regex noise(R"([\W\d])");
  for (const auto& row : autopilot::_as_rows(lines)) {
    if (row.x < CHALLENGE_MIN_X || row.x > max_x || row.y < CHALLENGE_MIN_Y) continue;
    if (noise.sub("", row.text) == "挑战") return {row.x, row.y};
  }
  return autopilot::ARENA_CHALLENGE_BTN;
}

ArenaRun BoroughChoresMixin::arena_daily() {
  autopilot::ArenaTally tally;
  const auto finish = [&](bool ok, const std::string& msg, bool pending = false) -> ArenaRun {
    tally.pending = pending;
    (void)back_home();
    return {ok, "竞技场：" + msg, tally};
  };
  bool entered_from_sidebar = false;
  ArenaPoll poll;

  if (_click_town_entry(ENTRY_NAMES, ENTRY_STATUSES, true, std::vector<std::string>{"daily"}, ENTRY_DISALLOWED)) {
    poll = _arena_wait({"arena", "list"}, 8.0);
    if (!is(poll.page, "arena") && !is(poll.page, "list")) {
      _save_arena_snapshot("侧栏进入竞技场失败");
      return finish(false, "点击侧栏竞技场入口后未进入竞技场");
    }
    tally.next = _next_midnight_ts();
    log("竞技场：已从侧边栏「日常」入口进入");
    entered_from_sidebar = true;
  } else {
    const auto& entry = town_entry();
    // A ready entry that was not tapped (the list kept moving) is no sign the
    // day's free fights are used up: it is tried the other way.
    if (entry.seen && !entry.unsettled && !entry.last_state.empty()) {
      tally.next = _next_midnight_ts();
      return finish(true, "侧栏显示今日免费挑战已用完（" + entry.last_state + "），今日跳过");
    }
    if (!back_home()) return finish(false, "侧栏检查后未能返回主界面");
  }

  if (!entered_from_sidebar) {
    const DailyPage daily = _open_daily_page();
    if (!daily.lines) return finish(false, daily.error);
    const auto refresh = common::_queue_seconds(diurnal_board::parse_daily_progress(*daily.lines).refresh);
    if (refresh && *refresh != 0) tally.next = common::now() + static_cast<double>(*refresh) + 60.0;
    const auto task = _find_daily_task(*daily.lines, "竞技场");
    if (!task) return finish(false, "每日任务里没找到竞技场挑战");
    if (task->state != "未完成" || !task->at)
      return finish(true, "每日任务竞技场挑战" + task->state + "，没有「前往」入口，今日跳过");
    log("竞技场：每日任务「" + task->name + "」点「前往」");
    if (!ch->click(autopilot::board_point(*task->at))) return finish(false, "「前往」点击失败");
    poll = _arena_wait({"arena", "list"}, 8.0);
    if (!is(poll.page, "arena") && !is(poll.page, "list")) {
      _save_arena_snapshot("前往后没进竞技场");
      return finish(false, "点「前往」后没进入竞技场");
    }
  }

  OcrLines lines = poll.lines.value_or(OcrLines{});
  std::optional<double> my_power = autopilot::arena_my_power(lines);
  if (is(poll.page, "arena")) {
    log("竞技场：我的战力 " + (my_power && *my_power != 0 ? wan(*my_power) : std::string("未读到")));
    if (!ch->click(_arena_challenge_point(lines, RUN_CHALLENGE_MAX_X))) return finish(false, "「挑战」点击失败");
    poll = _arena_wait({"list"}, 5.0);
    lines = poll.lines.value_or(OcrLines{});
    if (!is(poll.page, "list")) {
      _save_arena_snapshot("没打开挑战列表");
      return finish(false, "点「挑战」后没打开挑战列表");
    }
  }
  if (const auto again = autopilot::arena_my_power(lines); again && *again != 0) my_power = again;
  if (!my_power || *my_power == 0) {
    _save_arena_snapshot("没读到我的实力");
    return finish(false, "没读到自己的战力，未挑战");
  }

  int fights = 0;
  int wins = 0;
  int refreshes = 0;
  std::optional<int> remaining = autopilot::arena_remaining(lines);
  const auto n = [](int v) { return std::to_string(v); };

  while (!remaining || *remaining > 0) {
    if (!alive()) return {false, "竞技场已停止", tally};
    if (!remaining) {
      _save_arena_snapshot("没读到剩余挑战次数");
      return finish(false, "没读到今日剩余挑战次数(已打 " + n(fights) + " 场)", true);
    }
    if (fights >= ARENA_MAX_FIGHTS)
      return finish(true, "达到单次上限，已打 " + n(fights) + " 场，剩余 " + n(*remaining) + " 次", true);

    auto opponents = autopilot::parse_arena_opponents(lines);
    if (opponents.size() < 5 && sleep(0.6)) {
      lines = ocr().value_or(OcrLines{});
      if (auto fresh = autopilot::parse_arena_opponents(lines); !fresh.empty()) opponents = std::move(fresh);
    }
    if (opponents.empty()) {
      _save_arena_snapshot("没读到对手战力");
      return finish(false, "挑战列表没读到对手战力(已打 " + n(fights) + " 场)", true);
    }
    const autopilot::ArenaOpponent* weakest = &opponents.front();
    for (const auto& o : opponents)
      if (o.power < weakest->power) weakest = &o;

    if (weakest->power >= *my_power && refreshes < ARENA_MAX_REFRESH) {
      if (const auto at = autopilot::find_text_center(lines, {"免费刷新"}, autopilot::ARENA_REFRESH_REGION)) {
        ++refreshes;
        log("竞技场：没有比自己战力低的对手，点「免费刷新」(第 " + n(refreshes) + " 次)");
        if (!ch->click(*at) || !settle(1.5)) return {false, "竞技场：免费刷新失败或已停止", tally};
        lines = ocr().value_or(OcrLines{});
        if (!is(autopilot::arena_page(lines), "list")) {
          poll = _arena_wait({"list"}, 3.0);
          lines = poll.lines.value_or(OcrLines{});
          if (!is(poll.page, "list")) return finish(false, "刷新后没回到挑战列表", true);
        }
        remaining = autopilot::arena_remaining(lines);
        continue;
      }
    }

    const std::string note = weakest->power < *my_power ? "" : "(免费刷新已用完，挑最低的)";
    log("竞技场：挑战 " + weakest->text + note + "，剩余 " + n(*remaining) + " 次");
    const auto result = _arena_fight(*weakest);
    if (!result) return finish(false, "第 " + n(fights + 1) + " 场没打完(已打 " + n(fights) + " 场)", true);
    ++fights;
    tally.fights = fights;
    if (*result == "胜利") ++wins;

    poll = _arena_wait({"arena", "list"}, 7.0);
    if (is(poll.page, "arena") &&
        ch->click(_arena_challenge_point(poll.lines.value_or(OcrLines{}), RUN_CHALLENGE_MAX_X)))
      poll = _arena_wait({"list"}, 5.0);
    lines = poll.lines.value_or(OcrLines{});
    if (!is(poll.page, "list")) {
      _save_arena_snapshot("战斗后没回到挑战列表");
      log("竞技场：战斗后没回到挑战列表，尝试退回");
      const auto recovered = _arena_recover_list();
      if (!recovered) return finish(false, "战斗后没回到挑战列表(已打 " + n(fights) + " 场)", true);
      lines = *recovered;
    }

    std::optional<int> after = autopilot::arena_remaining(lines);
    if (after && *after >= *remaining && sleep(0.8)) {
      lines = ocr().value_or(OcrLines{});
      after = autopilot::arena_remaining(lines);
    }
    if (after && *after >= *remaining) {
      _save_arena_snapshot("打完后次数没减少");
      return finish(false, "打完后剩余次数没减少(仍是 " + n(*after) + ")", true);
    }
    remaining = after;
  }

  const std::string chest = _claim_arena_chest(lines);
  return finish(true, "今日次数已打空(本轮 " + n(fights) + " 场，胜 " + n(wins) + ")；" + chest);
}

}  // namespace borough_chores
