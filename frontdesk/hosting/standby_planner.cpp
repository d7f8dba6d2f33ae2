// The planning side of a controller: which sidebar countdowns count, when an
// account is in standby, the alarms that wake it and the standby note of its
// status line, the to-do list of a scan, the bear rotation's state of an
// account, the daily beast and the daily task summary.
#include "hosting/standby_planner.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "autopilot/chores_daily.h"
#include "autopilot/sidebar_readiness.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting/books_root.h"
#include "hosting/hosting_kernel.h"
#include "hosting/mining_link.h"
#include "hosting/session_intake.h"
#include "hosting/task_health.h"
#include "hosting/windows_entries.h"
#include "titan_muster/levels.h"
#include "ursa_raid/hunt_schedule.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;
using rota_engine::RotaEngine;

namespace {

constexpr int STAMINA_PER_RALLY = 25;

using common::clock_text;
using common::number_of;

std::string title_of(const autopilot::QueueItem& item) { return item.group + item.name; }

bool slot_is(const Json& mark, std::string_view slot) { return mark.is_string() && mark.get<std::string>() == slot; }

double retry_of(const AccountContext& c, const std::string& key) {
  auto it = c._retry_at.find(key);
  return it == c._retry_at.end() ? 0.0 : it->second;
}

}  // namespace

autopilot::QueueItems StandbyPlanner::_timed_sidebar_items() {
  const std::set<std::string> skipped = host_.skipped_tasks();
  bool has_presets = false;
  if (kernel_.presets) {
    std::lock_guard lock(kernel_.presets->lock);
    has_presets = presets_list(&kernel_.presets->store) != nullptr;
  }
  auto off = [&](std::string_view key) {
    return skipped.count(std::string(key)) || (has_presets && !host_.task_enabled(key, nullptr));
  };
  std::vector<std::string_view> ignored{"联盟捐献"};
  for (const auto& row : TASKS) {
    const auto terms = autopilot::sidebar_terms_of(row);
    if (!terms.empty() && off(row.key)) ignored.insert(ignored.end(), terms.begin(), terms.end());
  }
  const bool explore_off = off("explore");
  const bool mining_on = host_.task_enabled("mining", nullptr);

  std::lock_guard guard(kernel_.lock());
  const AccountContext& c = kernel_.active();
  autopilot::QueueItems candidates = c.host_town;
  if (!mining_on) candidates.insert(candidates.end(), c.host_wild.begin(), c.host_wild.end());
  autopilot::QueueItems out;
  for (const auto& item : candidates) {
    const std::string text = item.group + item.name;
    if (common::contains_any(text, ignored)) continue;
    if (explore_off && !common::contains(text, "地心探险") && common::contains_any(text, {"探险", "挂机收益"}))
      continue;
    out.push_back(item);
  }
  return out;
}

void StandbyPlanner::_drop_expired_item_deadlines() {
  std::lock_guard guard(kernel_.lock());
  AccountContext& c = kernel_.active();
  const double now = common::now();
  for (auto* list : {&c.host_town, &c.host_wild})
    for (auto& item : *list)
      if (item._deadline && *item._deadline + 2 <= now) item._deadline.reset();
  Json& p = c.host_daily_progress;
  if (p.is_object() && p.contains("recruit_timers") && p["recruit_timers"].is_object()) {
    Json& timers = p["recruit_timers"];
    std::vector<std::string> gone;
    for (auto it = timers.begin(); it != timers.end(); ++it)
      if (it->is_number() && it->get<double>() + 2 <= now) gone.push_back(it.key());
    for (const auto& k : gone) timers.erase(k);
  }
  std::erase_if(c._training_timers, [&](const auto& e) { return e.second + 2 <= now; });
}

std::vector<StandbyPlanner::Alarm> StandbyPlanner::_slot_alarms(double now) {
  std::vector<Alarm> out;
  for (const autopilot::TaskFacts* row : autopilot::ALARM_TASKS) {
    if (!host_.task_enabled(row->key, nullptr)) continue;
    if (host_.policy._task_done(row->key, now))
      out.emplace_back(std::string(row->refresh_alarm),
                       _next_boundary(now, autopilot::refresh_hours(row->done), RotaEngine::REFRESH_GRACE_SECONDS));
  }
  return out;
}

bool StandbyPlanner::_any_pending_due(double now) {
  return rota_engine::any_pending_due(host_.policy._plan_facts(now, false));
}

bool StandbyPlanner::_in_standby(double now) {
  std::lock_guard guard(kernel_.lock());
  // A dispatch pass asks twice (its sidebar due check and its standby note).
  std::optional<bool>* known = host_.policy._pass_standby(now);
  if (known && *known) return **known;
  const rota_engine::PlanFacts& facts = host_.policy._pass_plan_facts(now);
  bool standby = false;
  if (plan_on(facts, "mining") && !facts.held.count("mining")) {
    rota_engine::PlanFacts f = facts;
    const AccountContext& c = kernel_.active();
    const MiningLink::MinerFacts miner =
        host_.mining.read_miner ? host_.mining.read_miner(c._hosting_miner) : MiningLink::MinerFacts{};
    f.miner_present = c._hosting_miner != nullptr;
    f.miner_idle = miner.queue_full || miner.all_exhausted;
    standby = rota_engine::in_standby(f);
  } else {
    standby = rota_engine::in_standby(facts);
  }
  if (known) *known = standby;
  return standby;
}

bool StandbyPlanner::_sidebar_scan_due(double now) {
  const bool standby = _in_standby(now);
  const double interval = standby ? RotaEngine::STANDBY_RESCAN : _interval_sec();
  std::lock_guard guard(kernel_.lock());
  const auto& last = kernel_.active()._last_run;
  auto it = last.find("scan");
  return now >= (it == last.end() ? 0.0 : it->second) + interval;
}

std::vector<StandbyPlanner::Alarm> StandbyPlanner::_standby_alarms(double now) {
  std::vector<Alarm> alarms = work_out_alarms(now);
  return alarms_fn ? alarms_fn(now, std::move(alarms)) : alarms;
}

std::vector<StandbyPlanner::Alarm> StandbyPlanner::work_out_alarms(double now) {
  // A retry is named for its mode, else for its task.
  auto retry_label = [](const std::string& key, autopilot::Mode mode) {
    if (const autopilot::ModeFacts* m = autopilot::mode_facts(mode); m && !m->retry_label.empty())
      return std::string(m->retry_label);
    const autopilot::TaskFacts* row = autopilot::task_facts(key);
    if (!row) row = autopilot::task_running(mode);
    if (row) return std::string(row->retry_label.empty() ? row->label : row->retry_label);
    return key;
  };
  const std::set<std::string> skipped = host_.skipped_tasks();

  std::vector<Alarm> alarms;
  for (const auto& cd : host_.intake._countdown_queue()) alarms.emplace_back(cd.name, cd.deadline);
  {
    std::lock_guard guard(kernel_.lock());
    for (const auto& [key, at] : kernel_.active()._retry_at) {
      // Kept under a mode's name or a task's key.
      const autopilot::Mode mode = autopilot::mode_named(key);
      if (!at || skipped.count(mode == autopilot::Mode::none ? key : task_key_for_mode(mode))) continue;
      alarms.emplace_back(retry_label(key, mode), at);
    }
  }
  for (auto& a : _slot_alarms(now)) alarms.push_back(std::move(a));
  const bool petskill_on = host_.task_enabled("petskill", nullptr);
  const bool stamina_task_on = std::any_of(TASKS.begin(), TASKS.end(), [&](const TaskRow& row) {
    return row.stamina_bound && host_.task_enabled(row.key, nullptr);
  });
  const bool explore_on = host_.task_enabled("explore", nullptr);
  const bool daily_on = host_.task_enabled("daily", nullptr);
  const bool gifts_on = host_.task_enabled("gifts", nullptr);
  const bool bear_on = host_.task_enabled("bear", nullptr);
  {
    std::lock_guard guard(kernel_.lock());
    const AccountContext& c = kernel_.active();
    const Json& p = c.host_daily_progress;
    // Stamina comes back with the feast's canned food: the wait is named after it.
    if (auto t = number_of(p, "stamina_wait_until"); t && *t && stamina_task_on) alarms.emplace_back("丰盛的招待", *t);
    if (p.is_object() && p.contains("petskill") && petskill_on)
      if (auto t = number_of(p["petskill"], "心灵伴侣"); t && *t) alarms.emplace_back("心灵伴侣(补体力)", *t);
    if (auto t = number_of(p, "petskill_next"); t && *t && petskill_on) alarms.emplace_back("宠物技能", *t);
    if (explore_on && c._explore_claimed_at)
      alarms.emplace_back("探险领取", *c._explore_claimed_at + RotaEngine::EXPLORE_CYCLE);
    if (daily_on && c._daily_refresh_deadline) alarms.emplace_back("每日任务刷新", *c._daily_refresh_deadline);
    if (gifts_on && c._gift_next) alarms.emplace_back("统帅礼包", c._gift_next);
  }
  if (bear_on && host_.books.bear_event) {
    const auto event = host_.books.bear_event(now);
    alarms.emplace_back("打熊准备", event.start - ursa_raid::PREP_LEAD);
    alarms.emplace_back("打熊低保", event.start - ursa_raid::BEAR_LEAD);
  }
  {
    std::lock_guard guard(kernel_.lock());
    const auto& last = kernel_.active()._last_run;
    auto it = last.find("scan");
    alarms.emplace_back("保底复扫", (it == last.end() ? now : it->second) + RotaEngine::STANDBY_RESCAN);
  }
  std::erase_if(alarms, [&](const Alarm& a) { return !(a.second > now); });
  std::stable_sort(alarms.begin(), alarms.end(), [](const Alarm& a, const Alarm& b) { return a.second < b.second; });
  std::vector<Alarm> kept;
  std::map<std::string, double> last_kept;
  for (const auto& a : alarms) {
    auto it = last_kept.find(a.first);
    if (it != last_kept.end() && a.second - it->second < 60) continue;
    last_kept[a.first] = a.second;
    kept.push_back(a);
  }
  return kept;
}

void StandbyPlanner::_note_standby(double now) {
  if (!_in_standby(now)) return;
  const auto alarms = _standby_alarms(now);
  std::string line;
  {
    std::lock_guard guard(kernel_.lock());
    AccountContext& c = kernel_.active();
    if (!alarms.empty()) c._idle_until = alarms.front().second;
    if (c.host_state == autopilot::RunState::running || c.host_state == autopilot::RunState::error || alarms.empty())
      return;
    c.host_msg = "待机 · " + clock_text(alarms.front().second) + " " + alarms.front().first;
    std::vector<std::string> sig;
    for (std::size_t i = 0; i < alarms.size() && i < 4; ++i) sig.push_back(alarms[i].first);
    const std::string key = kernel_.active_title();
    auto it = standby_sig_.find(key);
    if (it != standby_sig_.end() && it->second == sig) return;
    standby_sig_[key] = sig;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < alarms.size() && i < 6; ++i)
      parts.push_back(clock_text(alarms[i].second) + " " + alarms[i].first);
    line = "进入待机，闹钟：" + common::join(parts, "；");
  }
  kernel_.log(line);
}

double StandbyPlanner::_next_boundary(double now, const std::vector<int>& hours, double grace) {
  const double midnight = common::local_day_start(now);
  for (int day : {0, 1})
    for (int h : hours) {
      const double moment = midnight + day * 86400.0 + h * 3600.0 + grace;
      if (moment > now) return moment;
    }
  return now + 86400;
}

// ---- the to-do list ----------------------------------------------------------------

std::vector<std::string> StandbyPlanner::_planned_tasks() {
  if (planned_fn) return planned_fn();
  std::vector<std::string> troops = host_.session_options(nullptr).train_troops;
  if (std::find(troops.begin(), troops.end(), "盾兵") != troops.end() &&
      std::find(troops.begin(), troops.end(), "步兵") == troops.end())
    troops.push_back("步兵");

  std::lock_guard guard(kernel_.lock());
  rota_engine::PlanFacts f = host_.policy._plan_facts(common::now());
  f.troops = std::move(troops);
  f.donation_min = DONATION_MIN_REMAINING;
  if (plan_on(f, "beast")) f.beast_due = host_.beast_due(0);

  autopilot::QueueItems all_items = f.town;
  all_items.insert(all_items.end(), f.wild.begin(), f.wild.end());
  auto states_of = [&](std::initializer_list<std::string_view> words) {
    std::vector<std::string> states;
    for (const auto& item : all_items)
      if (common::contains_any(title_of(item), words))
        states.push_back(item.status.empty() ? "状态未识别" : item.status);
    return states;
  };

  std::vector<std::string> out;
  for (const rota_engine::ScanVerdict& v : rota_engine::scan_plan(f)) {
    const std::string& key = v.key;
    if (v.stamina_wait) {
      host_.intake._log_stamina_skip(key);
      continue;
    }
    const autopilot::TaskFacts* row = autopilot::task_facts(key);
    if (row && row->explains == autopilot::SkipNote::donations) {
      const auto count = autopilot::sidebar_donation_count(all_items);
      if (count && v.due) {
        kernel_.log(fmt::format("联盟捐献加入待办：侧栏剩余 {}/{} 次", count->first, count->second));
      } else if (count && count->first < DONATION_MIN_REMAINING) {
        kernel_.log(fmt::format("联盟捐献未加入待办：剩余 {}/{} 次，低于最低门槛 {} 次", count->first, count->second,
                                DONATION_MIN_REMAINING));
      } else if (!count) {
        const auto states = states_of({"联盟捐献"});
        kernel_.log(states.empty()
                        ? std::string("联盟捐献未加入待办：侧栏未扫描到联盟捐献条目")
                        : "联盟捐献未加入待办：侧栏状态为 " + common::join(states, "、") + "；未达到最低待办门槛");
      }
    }
    if (v.due) {
      out.push_back(key);
    } else if (row && row->explains == autopilot::SkipNote::states) {
      std::vector<std::string> states;
      for (const auto& item : all_items)
        if (std::any_of(row->sidebar_words.begin(), row->sidebar_words.end(),
                        [&](std::string_view w) { return !w.empty() && common::contains(title_of(item), w); }))
          states.push_back(item.status.empty() ? "状态未识别" : item.status);
      const std::string label(row->label);
      kernel_.log(states.empty()
                      ? label + "未加入待办：侧栏未扫描到" + label + "条目"
                      : label + "未加入待办：侧栏状态为 " + common::join(states, "、") + std::string(row->skip_note));
    }
  }
  return out;
}

// ---- the bear rotation's state of an account --------------------------------------

std::string StandbyPlanner::_bear_state(const AccountEntry& account, std::string_view kind, std::string_view slot,
                                        double now) {
  if (!host_.task_enabled("bear", &account) || host_.title_paused(account) || host_.policy._context_blocked(account))
    return "off";
  auto saved = kernel_.stored_context(account);
  if (!saved) return "todo";
  std::lock_guard guard(kernel_.lock());
  if (slot_is(saved->_bear_done_slot, slot)) return "done";
  if (kind == "prep" && slot_is(saved->_bear_prep_slot, slot)) return "done";
  auto it = saved->_retry_at.find(kind == "hunt" ? "bear" : "bear_prep");
  if (it != saved->_retry_at.end() && now < it->second) return "wait";
  return "todo";
}

// ---- daily beast --------------------------------------------------------------------

int StandbyPlanner::_beast_today_count() {
  std::lock_guard guard(kernel_.lock());
  const Json& rec = kernel_.active()._beast_launched;
  if (!rec.is_object() || !rec.contains("day") || !rec["day"].is_array()) return 0;
  if (rec["day"] != Json(RotaEngine::call_day_at(common::now()))) return 0;
  return static_cast<int>(rec.contains("count") ? common::json_int(rec["count"]).value_or(0) : 0);
}

int StandbyPlanner::_beast_need() {
  diurnal_board::DailyTaskItems items;
  {
    std::lock_guard guard(kernel_.lock());
    items = kernel_.active().host_daily_tasks;
  }
  // The rally reader's own count of the daily list, so both read it alike.
  if (const auto left = titan_muster::daily_beast_remaining(autopilot::daily_tasks_json(items))) return *left;
  return std::max(0, 1 - _beast_today_count());
}

bool StandbyPlanner::_beast_due(double now) {
  const double t = now ? now : common::now();
  {
    std::lock_guard guard(kernel_.lock());
    const AccountContext& c = kernel_.active();
    if (c.done_in("beast", RotaEngine::call_day_at(t))) return false;
    if (t < retry_of(c, "beast")) return false;
  }
  if (host_.policy._mining_blocked_by_autojoin()) return false;
  const auto stamina = host_.intake._stamina_now();
  if (stamina && *stamina < STAMINA_PER_RALLY) return false;
  return _beast_need() > 0;
}

bool StandbyPlanner::_beast_reserves_mining(std::optional<double> now) {
  if (!host_.task_enabled("beast", nullptr)) return false;
  const double t = now.value_or(common::now());
  std::lock_guard guard(kernel_.lock());
  const AccountContext& c = kernel_.active();
  if (c.done_in("beast", RotaEngine::call_day_at(t))) return false;
  if (host_.policy._mining_blocked_by_autojoin()) return false;
  if (host_.health._failure_paused("beast", t)) return false;
  const auto stamina = host_.intake._stamina_now();
  if (stamina && *stamina < STAMINA_PER_RALLY) return false;
  if (t < retry_of(c, "beast") && c._beast_last_reason != "full") return false;
  return _beast_need() > 0;
}

// ---- daily task summary, fire crystal ---------------------------------------------------

void StandbyPlanner::_summarize_daily_tasks(const diurnal_board::DailyTaskItems& items) {
  static const common::Regex mark(R"([（(]\s*\d+\s*/\s*\d+\s*[)）])");
  std::vector<std::string> covered, off, skipped, manual;
  const std::set<std::string> skip = host_.skipped_tasks();
  for (const auto& item : items) {
    if (item.state != "未完成") continue;
    const std::string name = common::strip(mark.sub("", item.name));
    std::string shown = name;
    if (item.total && *item.total != 0) shown += fmt::format("({}/{})", item.cur.value_or(0), *item.total);
    const autopilot::TaskFacts* task = autopilot::task_of_daily_item(name);
    const std::optional<std::string_view> key = task ? std::optional(task->key) : std::nullopt;
    if (!key) {
      manual.push_back(shown);
      continue;
    }
    const std::string label = host_.health._task_label(*key);
    if (skip.count(std::string(*key)))
      skipped.push_back(shown + "→" + label);
    else if (host_.task_enabled(*key, nullptr))
      covered.push_back(shown + "→" + label);
    else
      off.push_back(shown + "(需开启「" + label + "」)");
  }
  if (covered.empty() && off.empty() && skipped.empty() && manual.empty()) {
    kernel_.log("每日任务：列表里没有未完成的任务");
    return;
  }
  std::vector<std::string> parts;
  if (!covered.empty()) parts.push_back("托管会做：" + common::join(covered, "、"));
  if (!off.empty()) parts.push_back("开关没开：" + common::join(off, "、"));
  if (!skipped.empty()) parts.push_back("此角色跳过：" + common::join(skipped, "、"));
  if (!manual.empty()) parts.push_back("暂无自动化：" + common::join(manual, "、"));
  kernel_.log("每日任务未完成 · " + common::join(parts, "；"));
}

std::optional<long long> StandbyPlanner::_fire_crystal_level() {
  std::lock_guard guard(kernel_.lock());
  const Json& prof = kernel_.active().host_profile;
  if (!prof.is_object() || !prof.contains("fire_crystal")) return std::nullopt;
  const Json& v = prof["fire_crystal"];
  if (v.is_null()) return std::nullopt;
  // The digits of its text form, for a number as for a reading.
  const std::string text = common::python_text(v);
  if (text.empty()) return std::nullopt;
  if (text == "无") return 0;
  static const common::Regex digits(R"(\d+)");
  auto m = digits.search(text);
  if (!m) return std::nullopt;
  return common::parse_int(m->group());
}

bool StandbyPlanner::lab_applicable() {
  const auto level = _fire_crystal_level();
  return !level || *level >= 1;
}

}  // namespace frontdesk::hosting
