// What one finished run means for its account: scan failures, a forced
// logout, the plan after a good scan and the rule of each task key.
#include <cmath>
#include <ctime>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "common/clock.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;
using rota_engine::SlotKey;

namespace {

using autopilot::report_of;

using common::clock_text;

void mark_status(autopilot::QueueItems& items, std::initializer_list<std::string_view> words, const char* status,
                 bool name_only = false) {
  for (auto& item : items) {
    const std::string text = name_only ? item.name : item.group + item.name;
    for (auto w : words)
      if (text.find(w) != std::string::npos) {
        item.status = status;
        break;
      }
  }
}

std::string recheck_tail(int n) { return fmt::format("{}/{} 次）", n, rota_engine::RotaEngine::EMPTY_RECHECK_MAX); }

struct ThreeWay {
  std::string_view key;
  bool pending;
  double pending_delay;
  const char* pending_msg;
  bool empty;
  std::vector<double> hours;
  const char* recheck_prefix;
  const char* done_msg;
};

}  // namespace

bool HostingController::auto_recover_setting() {
  try {
    return _setting_auto_recover();
  } catch (...) {
    return false;
  }
}

void HostingController::kicked_offline() {
  _block_transient();
  long long delay = 0;
  double recover_at = 0;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._pending_kicked_reconnect = true;
    c._switch_failures = 0;
    delay = c._recovery_delay;
    recover_at = c._recover_at;
  }
  const long long mins = std::max<long long>(1, std::llround(static_cast<double>(delay) / 60.0));
  if (auto_recover_setting())
    log(fmt::format("账号在其他设备登录已被强制下线，该角色已暂停，约 {} 分钟后({})自动重连；其他角色继续", mins,
                    clock_text(recover_at, "%H:%M")));
  else
    log("账号在其他设备登录已被强制下线，该角色已暂停（开启「故障自动恢复」可按设定时间自动重连）；其他角色继续");
}

void HostingController::scan_failed(const std::string& mode) {
  bool blocked = false;
  int failures = 0;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._last_run["scan"] = common::now();
    failures = ++c._scan_failures;
  }
  if (failures >= 3) _block_transient();
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._needs_scan = true;
    if (auto it = c._retry_at.find(mode); it != c._retry_at.end()) c._retry_at["all"] = it->second;
    blocked = c._account_blocked;
  }
  if (blocked) {
    const std::string next = _next_text();
    log("该账号扫描已暂停；" + (next == "—" ? std::string("请检查") : next));
  } else {
    log("该账号扫描失败，两分钟后重新扫描；其他账号继续");
  }
}

void HostingController::scan_planned(HostedSession& session, const std::string& mode) {
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._scan_failures = 0;
    c._recovery_delay = 0;
    c._needs_scan = false;
    c._timer_rechecks.clear();
  }
  planning._drop_expired_item_deadlines();
  std::vector<std::string> plan;
  diurnal_board::DailyTaskItems daily;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._last_run["scan"] = common::now();
    c._last_run["startup"] = common::now();
    if (session.options.check_town_opportunities.value_or(true)) c._last_run["alliance_help"] = c._last_run["startup"];
  }
  plan = _planned_tasks();
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    if (!c._resume_task.empty()) {
      auto it = std::find(plan.begin(), plan.end(), c._resume_task);
      if (it != plan.end()) {
        plan.erase(it);
        plan.insert(plan.begin(), c._resume_task);
      }
    }
    c._resume_task.clear();
    c._pending_tasks = plan;
    daily = c.host_daily_tasks;
  }
  if (autopilot::mode_named(mode) == autopilot::Mode::all) planning._summarize_daily_tasks(daily);
  std::string names;
  for (const auto& key : plan) {
    if (!names.empty()) names += " → ";
    auto label = task_label(key);
    names += label ? std::string(*label) : key;
  }
  if (plan.empty())
    log("本轮待办：无，下次：" + _next_text());
  else
    log("本轮待办：" + names);
}

bool HostingController::apply_task_rule(HostedSession& session, const std::string& mode,
                                        const std::optional<SlotKey>& call_day, const std::optional<SlotKey>& slot) {
  using autopilot::Mode;
  const Mode kind = autopilot::mode_named(mode);
  const autopilot::ChoreReport& report = session.result.chore_report;
  const bool done = host_state_seen() == "done";
  const double grace = REFRESH_GRACE_SECONDS;
  const SlotKey day = call_day.value_or(SlotKey{});
  const SlotKey period = slot.value_or(SlotKey{});
  auto retry = [this](const std::string& key, double at) {
    std::lock_guard guard(_state_guard());
    active()._retry_at[key] = at;
  };

  if (kind == Mode::petskill) {
    if (!done) return false;
    Json wait;
    {
      std::lock_guard guard(_state_guard());
      const Json& p = active().host_daily_progress;
      if (p.is_object() && p.contains("stamina_wait_until")) wait = p["stamina_wait_until"];
    }
    const bool waiting =
        !wait.is_null() && !(wait.is_boolean() && !wait.get<bool>()) && !(wait.is_number() && wait.get<double>() == 0);
    if (waiting && !_companion_due(common::now())) {
      _stamina_release();
      log("宠物技能已处理，重新尝试情报/宠物派遣");
    }
    return true;
  }
  if (kind == Mode::achest || kind == Mode::aincent) {
    if (!done) return false;
    std::lock_guard guard(_state_guard());
    active()._retry_at[mode] = common::now() + ALLIANCE_SCAN_CYCLE;
    if (kind == Mode::aincent) mark_status(active().host_town, {"活跃激励", "联盟激励"}, "已领取");
    return true;
  }
  if (kind == Mode::autojoin) {
    if (!done) return false;
    const std::string status = report_of<autopilot::AutojoinTally>(report).status;
    if (status == "full_stopped" || status == "full_idle") {
      std::lock_guard guard(_state_guard());
      if (int n = _defer_empty_near_boundary("autojoin", day, {0})) {
        log("自动加入集结：刚过0点仍显示已满，5分钟后再复查（第 " + recheck_tail(n));
        return true;
      }
      _clear_empty_recheck("autojoin");
      active().completed["autojoin"] = day;
      active()._retry_at.erase("autojoin");
      mining.release_mining_retry();
      log("自动加入集结：今日冰原巨兽奖励已领满 50/50，等待明天0点后再检查（已释放采矿/巨兽预留队列）");
      return true;
    }
    std::lock_guard guard(_state_guard());
    _clear_empty_recheck("autojoin");
    active()._retry_at["autojoin"] = common::now() + AUTOJOIN_CYCLE;
    log("自动加入集结：已确认开启，8小时后再检查领取次数与开启状态");
    return true;
  }
  if (kind == Mode::bank || kind == Mode::bullseye || kind == Mode::logingift) {
    if (!done) return false;
    const double now = common::now();
    const std::optional<double> bank_next =
        kind == Mode::bank ? report_of<autopilot::BankTally>(report).next_check : std::nullopt;
    const std::optional<bool> signed_in = report_of<autopilot::SigninTally>(report).claimed;
    const std::optional<long long> gifts = report_of<autopilot::ClaimTally>(report).claimed;
    const bool empty =
        (kind == Mode::bullseye && signed_in && !*signed_in) || (kind == Mode::logingift && gifts && *gifts == 0);
    std::lock_guard guard(_state_guard());
    if (empty) {
      if (int n = _defer_empty_near_boundary(mode, day, {0}, now)) {
        log(std::string(task_label(mode).value_or(mode)) + "：刚过0点暂未检测到可领奖励，5分钟后再复查（第 " +
            recheck_tail(n));
        return true;
      }
    }
    _clear_empty_recheck(mode);
    active()._retry_at[mode] = bank_next && *bank_next ? *bank_next : StandbyPlanner::_next_boundary(now, {0}, grace);
    return true;
  }

  const bool three_way_ok =
      done && (kind != Mode::intel && kind != Mode::journey ? true : host_enabled && !session.cancelled());
  const std::optional<int> fire = session.options.fire_crystal;
  const bool fire_known_zero = fire && *fire == 0;
  // A chore that reported nothing did not say it found nothing.
  const auto* daily_seen = std::get_if<autopilot::DailyTally>(&report);
  const auto* arena_seen = std::get_if<autopilot::ArenaTally>(&report);
  const auto* feast_seen = std::get_if<autopilot::FeastTally>(&report);
  const auto* journey_seen = std::get_if<autopilot::JourneyTally>(&report);
  const auto daily = report_of<autopilot::DailyTally>(report);
  const auto arena = report_of<autopilot::ArenaTally>(report);
  const auto feast = report_of<autopilot::FeastTally>(report);
  const auto journey = report_of<autopilot::JourneyTally>(report);
  const auto claimed = report_of<autopilot::ClaimTally>(report).claimed;
  const bool none_claimed = claimed && *claimed == 0;
  std::optional<ThreeWay> tw;
  if (kind == Mode::lab)
    tw = ThreeWay{"lab",
                  daily.pending,
                  7200,
                  "炼晶实验室：今天的次数还没提炼完，2小时后再试",
                  daily_seen && daily.done == 0 && !fire_known_zero,
                  {0},
                  "炼晶实验室：刚过0点次数为0，5分钟后再复查（第 ",
                  "炼晶实验室：今日已处理，等待明天0点后再检查"};
  else if (kind == Mode::academy)
    tw = ThreeWay{"academy",
                  daily.pending,
                  7200,
                  "战争学院：深度探秘未领取或钢材兑换未完成，2小时后再试",
                  daily_seen && daily.done == 0 && !fire_known_zero,
                  {0},
                  "战争学院：刚过0点未检测到可领项，5分钟后再复查（第 ",
                  "战争学院：今日已处理，等待明天0点后再检查"};
  else if (kind == Mode::arena)
    tw = ThreeWay{"arena",
                  arena.pending,
                  7200,
                  "竞技场：次数还没打空，2小时后再试",
                  arena_seen && arena.fights == 0,
                  {0},
                  "竞技场：刚过0点仍显示次数已用完，5分钟后再复查（第 ",
                  "竞技场：今日已处理，等每日任务刷新后再检查"};
  else if (kind == Mode::feast)
    tw = ThreeWay{"feast",
                  false,
                  0,
                  "",
                  feast_seen && feast.claimed == 0,
                  {12, 19},
                  "丰盛的招待：刚过刷新点暂未检测到罐头，5分钟后再复查（第 ",
                  "丰盛的招待：本次刷新已检查，等12点/19点刷新后再看"};
  else if (kind == Mode::call)
    tw = ThreeWay{"call",
                  false,
                  0,
                  "",
                  none_claimed,
                  {0},
                  "战火的呼唤：刚过0点暂未检测到奖励图标，5分钟后再复查（第 ",
                  "战火的呼唤：今日已处理，等待明天0点后再检查"};
  else if (kind == Mode::shop)
    tw = ThreeWay{"shop",
                  daily.pending,
                  1800,
                  "储值中心宝箱：仍有未确认可领项，30分钟后再重试",
                  daily_seen && daily.done == 0,
                  {0},
                  "储值中心宝箱：刚过0点暂未检测到免费宝箱，5分钟后再复查（第 ",
                  "储值中心宝箱：今日已处理，等待明天0点后再检查"};
  else if (kind == Mode::intel)
    tw = ThreeWay{"intel",
                  false,
                  0,
                  "",
                  none_claimed,
                  {0, 8, 16},
                  "情报：刚过刷新点暂未发现新情报，5分钟后再复查（第 ",
                  "情报：本刷新周期已确认打完，等待下一次 0/8/16 点刷新后检查"};
  else if (kind == Mode::journey)
    tw = ThreeWay{"journey",
                  false,
                  0,
                  "",
                  journey_seen && !journey.claimed,
                  {8, 16},
                  "游历免费补给：刚过刷新点暂未检测到免费补给，5分钟后再复查（第 ",
                  "游历免费补给：本周期已确认领取，等待下一次8点或16点刷新"};
  if (tw) {
    if (!three_way_ok) return false;
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    const std::string key(tw->key);
    if (kind == Mode::feast && feast.supplies > 0) {
      auto it = std::find(c._pending_tasks.begin(), c._pending_tasks.end(), "supply");
      if (it != c._pending_tasks.end()) c._pending_tasks.erase(it);
      mark_status(c.host_town, {"仓库补给"}, "已领取");
    }
    if (kind == Mode::journey && journey.countdown && *journey.countdown > 0 && *journey.countdown <= 1800) {
      c._retry_at["journey"] = common::now() + static_cast<double>(*journey.countdown) + 30;
      log(fmt::format("游历免费补给：冷却还剩 {} 秒，到点后再领", *journey.countdown));
      return true;
    }
    if (tw->pending) {
      _clear_empty_recheck(key);
      c._retry_at[key] = common::now() + tw->pending_delay;
      log(tw->pending_msg);
      return true;
    }
    const autopilot::TaskFacts* row = autopilot::task_facts(key);
    const bool by_slot = row && autopilot::done_by_slot(row->done);
    const SlotKey& id = by_slot ? period : day;
    if (tw->empty) {
      if (int n = _defer_empty_near_boundary(key, id, tw->hours)) {
        log(tw->recheck_prefix + recheck_tail(n));
        return true;
      }
    }
    _clear_empty_recheck(key);
    if (row && row->done != autopilot::DoneBy::never) {
      // A slot that could not be read marks nothing done.
      if (by_slot && !slot)
        c.completed.erase(key);
      else
        c.completed[key] = id;
    }
    if (kind == Mode::intel) mining.release_mining_retry();
    if (kind == Mode::arena) {
      const double now = common::now();
      c._retry_at["arena"] =
          arena.next && *arena.next > now ? *arena.next : StandbyPlanner::_next_boundary(now, {0}, grace);
    }
    log(tw->done_msg);
    return true;
  }

  if (kind == Mode::donate || kind == Mode::cave || kind == Mode::shopbuy || kind == Mode::claim ||
      kind == Mode::supply) {
    if (!done) return false;
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    // Claimed: its entry now counts down. A recheck that reads only another
    // sidebar screen keeps the entry as read before the claim, which would
    // plan the claim again.
    if (kind == Mode::supply) mark_status(c.host_town, {"仓库补给"}, "已领取");
    if (kind == Mode::donate && report_of<autopilot::DonationTally>(report).exhausted) {
      mark_status(c.host_town, {"联盟捐献"}, "0/25");
      mark_status(c.host_wild, {"联盟捐献"}, "0/25");
    }
    if (kind == Mode::cave) c._retry_at["cave"] = common::now() + 120;
    if (kind == Mode::shopbuy) {
      c.completed["shopbuy"] = day;
      long long n = 0;
      if (const auto& res = session.result.shopbuy_result;
          res && res->is_object() && res->contains("teleports") && (*res)["teleports"].is_number())
        n = static_cast<long long>((*res)["teleports"].get<double>());
      log(fmt::format("游荡刷高迁：今日已完成（本次高迁 {} 个），等待明天0点后再检查", n));
    }
    if (kind == Mode::claim) {
      c._explore_claimed_at = common::now();
      if (!c.host_daily_progress.is_object()) c.host_daily_progress = Json::object();
      c.host_daily_progress["explore_sidebar_ready"] = false;
      mark_status(c.host_town, {"探险挂机收益"}, "已领取", true);
    }
    return true;
  }
  if (kind == Mode::gifts) {
    const bool ok = done && !session.cancelled();
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    const double now = common::now();
    int n = 0;
    const auto* gifts_seen = std::get_if<autopilot::GiftTally>(&report);
    const auto gifts = report_of<autopilot::GiftTally>(report);
    if (ok && gifts_seen && gifts.claimed == 0) n = _defer_empty_near_boundary("gifts", day, {0});
    if (n) {
      c._gift_next = c._retry_at["gifts"];
      log("统帅礼包：刚过0点暂未检测到免费礼包，5分钟后再复查（第 " + recheck_tail(n));
    } else if (ok) {
      _clear_empty_recheck("gifts");
      c._gift_next = StandbyPlanner::_next_boundary(now, {0}, grace);
    } else {
      c._gift_next = now + 1800;
    }
    if (gifts.unsafe) {
      // No recovery time: the account waits for the user.
      c._account_blocked = true;
      c._recover_at = 0;
      c._pending_tasks.clear();
      log("[错误] 统帅礼包未返回主界面，该账号已暂停，其他账号继续");
    }
    return true;
  }
  if (kind == Mode::bear) {
    if (done) {
      {
        std::lock_guard guard(_state_guard());
        active()._bear_done_slot = (_bear_slot_running.empty() ? Json() : Json(_bear_slot_running));
      }
      mining.release_mining_retry();
      log("打熊低保：这个号本场已完成，切到下一个没打的号");
    } else {
      retry("bear", common::now() + 60);
    }
    return true;
  }
  if (kind == Mode::bear_prep) {
    std::lock_guard guard(_state_guard());
    if (done) {
      active()._bear_prep_slot = (_bear_slot_running.empty() ? Json() : Json(_bear_slot_running));
      active()._retry_at.erase("bear_prep");
    } else {
      active()._retry_at["bear_prep"] = common::now() + 60;
    }
    return true;
  }
  if (kind == Mode::beast) {
    _finish_beast(session.result, call_day ? *call_day : _call_day(common::now()));
    return true;
  }
  if (kind == Mode::mining) {
    if (!done) return false;
    mining.mining_outcome(session);
    return true;
  }
  return false;
}

}  // namespace frontdesk::hosting
