// The per-account snapshots the account table and the detail panel read:
// built from the active account's context under the state lock and handed
// out as copies.
#include <algorithm>

#include "common/clock.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

namespace {

double at_least(const std::map<std::string, double>& m, const std::string& k) {
  auto it = m.find(k);
  return it == m.end() ? 0 : it->second;
}

double opt_num(const Json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_number()) return 0;
  return obj[key].get<double>();
}

}  // namespace

AccountSnapshot SnapshotBook::_account_snapshot() {
  std::optional<AccountEntry> active;
  {
    std::lock_guard guard(owner_._state_guard());
    active = owner_._hosting_account;
  }
  return active ? _account_snapshot(*active) : AccountSnapshot{};
}

AccountSnapshot SnapshotBook::_account_snapshot(const AccountEntry& account) {
  _refresh_snapshot(account);
  std::lock_guard guard(owner_._state_guard());
  return snapshots_[account_ckey(account)];
}

std::uint64_t SnapshotBook::version_of(const std::string& ckey) const {
  std::lock_guard guard(owner_._state_guard());
  auto it = versions_.find(ckey);
  return it == versions_.end() ? 0 : it->second;
}

bool SnapshotBook::_refresh_snapshot(const AccountEntry& account) {
  const std::string key = account_ckey(account);
  const std::string title = account.label.empty() ? account.title : account.label;
  bool named = false;
  {
    std::lock_guard guard(owner_._state_guard());
    AccountSnapshot& snap = snapshots_[key];
    if (snap.title.empty()) {
      snap.title = title;
      ++versions_[key];
      named = true;
    }
    if (!owner_._hosting_account || account_ckey(*owner_._hosting_account) != key || !owner_.active_context())
      return named;
  }
  if (owner_.pool._engine_for_key(key)) return named;
  const double now = common::now();
  // Computed before the lock: both reach other subsystems. The alarms once:
  // the next-task text reads the same list.
  const auto alarms = owner_._standby_alarms(now);
  const std::string next = owner_._next_text(now, alarms);
  const std::optional<RunningSession> running = owner_.host_session_view();

  std::lock_guard guard(owner_._state_guard());
  const rota_engine::AccountContext& c = owner_.active();
  std::map<std::string, double> checks = c._retry_at;
  std::optional<std::string> current;
  if (c.host_state == "running" && running) current = running->mode;
  const Json& progress = c.host_daily_progress;
  std::map<std::string, double> alarm_times;
  for (const auto& [label, t] : alarms) alarm_times.emplace(label, t);
  auto alarm = [&alarm_times](std::string_view label) {
    auto it = alarm_times.find(std::string(label));
    return it == alarm_times.end() ? 0.0 : it->second;
  };
  std::vector<std::pair<std::string, double>> extra;
  for (const auto& row : TASKS) {
    const std::string field(row.progress_key);
    double t = 0;
    switch (row.own_time) {
      case autopilot::OwnTime::none:
        continue;
      case autopilot::OwnTime::progress:
        t = opt_num(progress, field.c_str());
        break;
      case autopilot::OwnTime::progress_timers:
        if (progress.is_object() && progress.contains(field) && progress[field].is_object()) {
          std::optional<double> m;
          for (const auto& [k, v] : progress[field].items())
            if (v.is_number()) m = m ? std::min(*m, v.get<double>()) : v.get<double>();
          t = m.value_or(0);
        }
        break;
      case autopilot::OwnTime::training_timers:
        if (!c._training_timers.empty()) {
          t = c._training_timers.begin()->second;
          for (const auto& [k, v] : c._training_timers) t = std::min(t, v);
        }
        break;
      case autopilot::OwnTime::refresh_alarm:
        t = alarm(row.refresh_alarm);
        break;
      case autopilot::OwnTime::label_alarm:
        t = alarm(row.label);
        break;
      case autopilot::OwnTime::daily_refresh:
        t = std::max(c._daily_done_until, c._daily_refresh_deadline.value_or(0));
        break;
      case autopilot::OwnTime::gift_time:
        t = c._gift_next;
        break;
      case autopilot::OwnTime::explore_cycle: {
        const double claimed = c._explore_claimed_at.value_or(0);
        t = claimed ? claimed + owner_.EXPLORE_CYCLE : 0;
        break;
      }
    }
    extra.emplace_back(std::string(row.key), t);
  }
  const rota_engine::SlotKey today = owner_._call_day(now);
  // Only the tasks the table marks get the midnight check; the others done
  // today have their own refresh alarm.
  for (const auto& row : TASKS)
    if (row.midnight_check && c.done_in(row.key, today))
      extra.emplace_back(std::string(row.key), StandbyPlanner::_next_boundary(now, {0}, owner_.REFRESH_GRACE_SECONDS));
  for (const auto& [k, t] : extra)
    if (t) checks[k] = std::max(at_least(checks, k), t);

  rota_engine::PlanFacts facts;
  facts.now = now;
  facts.pending = c._pending_tasks;
  facts.retry_at = c._retry_at;
  facts.progress = progress;
  static const std::map<rota_engine::PlanRow, const char*> texts = {{rota_engine::PlanRow::running, PLAN_RUNNING},
                                                                    {rota_engine::PlanRow::stamina, PLAN_STAMINA},
                                                                    {rota_engine::PlanRow::queued, PLAN_QUEUED},
                                                                    {rota_engine::PlanRow::recheck, PLAN_RECHECK},
                                                                    {rota_engine::PlanRow::waiting, PLAN_WAITING}};
  std::vector<PlanEntry> plan;
  for (const auto& row : TASKS) {
    const std::string k(row.key);
    if (!owner_._task_enabled(k, &account)) continue;
    const std::string mode(autopilot::task_mode(row));
    const auto view = rota_engine::plan_row(facts, row, std::max(at_least(checks, k), at_least(checks, mode)), current);
    plan.push_back({k, std::string(row.label), texts.at(view.state), view.check_at});
  }

  std::map<std::string, bool> completed;
  for (const auto& row : TASKS)
    if (row.done == autopilot::DoneBy::call_day || row.done == autopilot::DoneBy::autojoin_day)
      completed[std::string(row.key)] = c.done_in(row.key, today);
  // Field by field: an unchanged account (the standby's every tick) copies nothing.
  AccountSnapshot& snap = snapshots_[key];
  bool changed = false;
  auto put = [&changed](auto& field, const auto& value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  put(snap.title, title);
  put(snap.task_plan, plan);
  put(snap.alarms, alarms);
  put(snap.profile, c.host_profile);
  put(snap.town, c.host_town);
  put(snap.wild, c.host_wild);
  put(snap.resources, c.host_resources);
  put(snap.daily_tasks, c.host_daily_tasks);
  put(snap.daily_progress, c.host_daily_progress);
  put(snap.training_timers, c._training_timers);
  put(snap.explore_claimed_at, c._explore_claimed_at);
  put(snap.completed_today, completed);
  put(snap.state, c.host_msg);
  put(snap.next, next);
  if (changed && !named) ++versions_[key];
  return changed || named;
}

std::optional<AccountSnapshot> SnapshotBook::snapshot_of(const std::string& ckey) const {
  std::lock_guard guard(owner_._state_guard());
  auto it = snapshots_.find(ckey);
  if (it == snapshots_.end()) return std::nullopt;
  return it->second;
}

void SnapshotBook::store_snapshot(const std::string& ckey, AccountSnapshot snapshot) {
  std::lock_guard guard(owner_._state_guard());
  AccountSnapshot& stored = snapshots_[ckey];
  if (stored == snapshot) return;
  stored = std::move(snapshot);
  ++versions_[ckey];
  owner_._page_changed();
}

void SnapshotBook::note_last_result(const std::string& ckey, const std::string& task, double at,
                                    const std::string& msg) {
  std::lock_guard guard(owner_._state_guard());
  auto it = snapshots_.find(ckey);
  if (it == snapshots_.end()) return;
  it->second.last_results[task] = {at, msg};
  ++versions_[ckey];
  owner_._page_changed();
}

void SnapshotBook::set_snapshot_online(const std::string& ckey, bool online) {
  std::lock_guard guard(owner_._state_guard());
  std::optional<bool>& shown = snapshots_[ckey].online;
  if (shown == online) return;
  shown = online;
  ++versions_[ckey];
  owner_._page_changed();
}

}  // namespace frontdesk::hosting
