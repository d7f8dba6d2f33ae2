// Which sidebar countdowns count, when an account is in standby, the alarms
// that wake it and the standby note of its status line.
#include <algorithm>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

constexpr double PREP_LEAD = 600;
constexpr double BEAR_LEAD = 20;

using common::clock_text;

using common::number_of;

}  // namespace

autopilot::QueueItems StandbyPlanner::_timed_sidebar_items() {
  HostingController& o = owner_;
  const std::set<std::string> skipped = o._skipped_tasks();
  bool has_presets = false;
  if (o.presets) {
    std::lock_guard lock(o.presets->lock);
    has_presets = presets_list(&o.presets->store) != nullptr;
  }
  auto off = [&](std::string_view key) {
    return skipped.count(std::string(key)) || (has_presets && !o._task_enabled(key, nullptr));
  };
  std::vector<std::string_view> ignored{"联盟捐献"};
  for (const auto& row : TASKS) {
    const auto terms = autopilot::sidebar_terms_of(row);
    if (!terms.empty() && off(row.key)) ignored.insert(ignored.end(), terms.begin(), terms.end());
  }
  const bool explore_off = off("explore");
  const bool mining_on = o._task_enabled("mining", nullptr);

  std::lock_guard guard(o._state_guard());
  const AccountContext& c = o.active();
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
  std::lock_guard guard(owner_._state_guard());
  AccountContext& c = owner_.active();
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
    if (!owner_._task_enabled(row->key, nullptr)) continue;
    if (owner_._task_done(row->key, now))
      out.emplace_back(std::string(row->refresh_alarm), _next_boundary(now, autopilot::refresh_hours(row->done),
                                                                       HostingController::REFRESH_GRACE_SECONDS));
  }
  return out;
}

bool StandbyPlanner::_any_pending_due(double now) {
  return rota_engine::any_pending_due(owner_._plan_facts(now, false));
}

bool StandbyPlanner::_in_standby(double now) {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  // A dispatch pass asks twice (its sidebar due check and its standby note).
  std::optional<bool>* known = o._pass_standby(now);
  if (known && *known) return **known;
  const rota_engine::PlanFacts& facts = o._pass_plan_facts(now);
  bool standby = false;
  if (plan_on(facts, "mining") && !facts.held.count("mining")) {
    rota_engine::PlanFacts f = facts;
    const AccountContext& c = o.active();
    const MiningLink::MinerFacts miner =
        o.mining.read_miner ? o.mining.read_miner(c._hosting_miner) : MiningLink::MinerFacts{};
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
  const double interval = standby ? HostingController::STANDBY_RESCAN : HostingController::_interval_sec();
  std::lock_guard guard(owner_._state_guard());
  const auto& last = owner_.active()._last_run;
  auto it = last.find("scan");
  return now >= (it == last.end() ? 0.0 : it->second) + interval;
}

std::vector<StandbyPlanner::Alarm> StandbyPlanner::_standby_alarms(double now) {
  HostingController& o = owner_;
  // A retry is named for its mode, else for its task.
  auto retry_label = [](const std::string& key) {
    if (const autopilot::ModeFacts* m = autopilot::mode_facts(autopilot::mode_named(key)); m && !m->retry_label.empty())
      return std::string(m->retry_label);
    if (const autopilot::TaskFacts* row = autopilot::task_of_key_or_mode(key))
      return std::string(row->retry_label.empty() ? row->label : row->retry_label);
    return key;
  };
  const std::set<std::string> skipped = o._skipped_tasks();

  std::vector<Alarm> alarms;
  for (const auto& cd : o.intake._countdown_queue()) alarms.emplace_back(cd.name, cd.deadline);
  {
    std::lock_guard guard(o._state_guard());
    for (const auto& [mode, at] : o.active()._retry_at) {
      if (!at || skipped.count(task_key_for_mode(mode))) continue;
      alarms.emplace_back(retry_label(mode), at);
    }
  }
  for (auto& a : _slot_alarms(now)) alarms.push_back(std::move(a));
  const bool petskill_on = o._task_enabled("petskill", nullptr);
  const bool stamina_task_on = std::any_of(TASKS.begin(), TASKS.end(), [&](const TaskRow& row) {
    return row.stamina_bound && o._task_enabled(row.key, nullptr);
  });
  const bool explore_on = o._task_enabled("explore", nullptr);
  const bool daily_on = o._task_enabled("daily", nullptr);
  const bool gifts_on = o._task_enabled("gifts", nullptr);
  const bool bear_on = o._task_enabled("bear", nullptr);
  {
    std::lock_guard guard(o._state_guard());
    const AccountContext& c = o.active();
    const Json& p = c.host_daily_progress;
    // The alarm names the stamina wait: its time is the wait's end, not the feast.
    if (auto t = number_of(p, "stamina_wait_until"); t && *t && stamina_task_on) alarms.emplace_back("体力恢复", *t);
    if (p.is_object() && p.contains("petskill") && petskill_on)
      if (auto t = number_of(p["petskill"], "心灵伴侣"); t && *t) alarms.emplace_back("心灵伴侣(补体力)", *t);
    if (auto t = number_of(p, "petskill_next"); t && *t && petskill_on) alarms.emplace_back("宠物技能", *t);
    if (explore_on && c._explore_claimed_at)
      alarms.emplace_back("探险领取", *c._explore_claimed_at + HostingController::EXPLORE_CYCLE);
    if (daily_on && c._daily_refresh_deadline) alarms.emplace_back("每日任务刷新", *c._daily_refresh_deadline);
    if (gifts_on && c._gift_next) alarms.emplace_back("统帅礼包", c._gift_next);
  }
  if (bear_on && o.books_root.bear_event) {
    const auto event = o.books_root.bear_event(now);
    alarms.emplace_back("打熊准备", event.start - PREP_LEAD);
    alarms.emplace_back("打熊低保", event.start - BEAR_LEAD);
  }
  {
    std::lock_guard guard(o._state_guard());
    const auto& last = o.active()._last_run;
    auto it = last.find("scan");
    alarms.emplace_back("保底复扫", (it == last.end() ? now : it->second) + HostingController::STANDBY_RESCAN);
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
  HostingController& o = owner_;
  if (!_in_standby(now)) return;
  // Through the controller: a test stands its own alarms in there.
  const auto alarms = o._standby_alarms(now);
  std::string line;
  {
    std::lock_guard guard(o._state_guard());
    AccountContext& c = o.active();
    if (!alarms.empty()) c._idle_until = alarms.front().second;
    if (c.host_state == "running" || c.host_state == "error" || alarms.empty()) return;
    c.host_msg = "待机 · " + clock_text(alarms.front().second) + " " + alarms.front().first;
    std::vector<std::string> sig;
    for (std::size_t i = 0; i < alarms.size() && i < 4; ++i) sig.push_back(alarms[i].first);
    const std::string key = o._hosting_title();
    auto it = standby_sig_.find(key);
    if (it != standby_sig_.end() && it->second == sig) return;
    standby_sig_[key] = sig;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < alarms.size() && i < 6; ++i)
      parts.push_back(clock_text(alarms[i].second) + " " + alarms[i].first);
    line = "进入待机，闹钟：" + common::join(parts, "；");
  }
  o.log(line);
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

// ---- the controller's hooks and seams ------------------------------------------------

bool HostingController::_sidebar_scan_due(double now) { return planning._sidebar_scan_due(now); }
void HostingController::_note_standby(double now) { planning._note_standby(now); }
std::vector<StandbyPlanner::Alarm> HostingController::_standby_alarms(double now) {
  return planning._standby_alarms(now);
}
std::vector<std::string> HostingController::_planned_tasks() { return planning._planned_tasks(); }

}  // namespace frontdesk::hosting
