// The per-account snapshots the account table and the detail panel read,
// built from the active account's context under the state lock and handed
// out as copies; and the four cells at the top of the hosting page: whether
// hosting runs, who runs what now, and the earliest next item over every account.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>

#include "common/clock.h"
#include "common/json_values.h"
#include "hosting/hosting_controller.h"
#include "common/text.h"

namespace frontdesk::hosting {

bool holds_a_reading(const Json& profile, const diurnal_board::DailyTaskItems& daily_tasks,
                     const autopilot::QueueItems& town, const autopilot::QueueItems& wild, const Json& resources) {
  return common::json_truthy(profile) || !daily_tasks.empty() || !town.empty() || !wild.empty() ||
         (resources.is_array() && !resources.empty());
}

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
    std::lock_guard guard(kernel_.lock());
    active = kernel_.active_account();
  }
  return active ? _account_snapshot(*active) : AccountSnapshot{};
}

AccountSnapshot SnapshotBook::_account_snapshot(const AccountEntry& account) {
  _refresh_snapshot(account);
  std::lock_guard guard(kernel_.lock());
  return snapshots_[account_ckey(account)];
}

std::uint64_t SnapshotBook::version_of(const std::string& ckey) const {
  std::lock_guard guard(kernel_.lock());
  auto it = versions_.find(ckey);
  return it == versions_.end() ? 0 : it->second;
}

bool SnapshotBook::_refresh_snapshot(const AccountEntry& account) {
  const std::string key = account_ckey(account);
  const std::string title = account.label.empty() ? account.title : account.label;
  bool named = false;
  {
    std::lock_guard guard(kernel_.lock());
    AccountSnapshot& snap = snapshots_[key];
    if (snap.title.empty()) {
      snap.title = title;
      ++versions_[key];
      named = true;
    }
    if (!kernel_.active_account() || account_ckey(*kernel_.active_account()) != key || !kernel_.active_context())
      return named;
  }
  if (host_.engine_hosts && host_.engine_hosts(key)) return named;
  const double now = common::now();
  // Computed before the lock: both reach other subsystems. The alarms once:
  // the next-task text reads the same list.
  const auto alarms = host_.standby_alarms(now);
  const std::string next = host_.next_text(now, alarms);
  const std::optional<RunningSession> running = host_.session();

  std::lock_guard guard(kernel_.lock());
  const rota_engine::AccountContext& c = kernel_.active();
  std::map<std::string, double> checks(c._retry_at.begin(), c._retry_at.end());
  std::optional<autopilot::Mode> current;
  if (c.host_state == autopilot::RunState::running && running) current = running->mode;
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
        t = claimed ? claimed + rota_engine::RotaEngine::EXPLORE_CYCLE : 0;
        break;
      }
    }
    extra.emplace_back(std::string(row.key), t);
  }
  const rota_engine::SlotKey today = rota_engine::RotaEngine::call_day_at(now);
  // Only the tasks the table marks get the midnight check; the others done
  // today have their own refresh alarm.
  for (const auto& row : TASKS)
    if (row.midnight_check && c.done_in(row.key, today))
      extra.emplace_back(std::string(row.key),
                         StandbyPlanner::_next_boundary(now, {0}, rota_engine::RotaEngine::REFRESH_GRACE_SECONDS));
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
    if (!host_.task_enabled(k, account)) continue;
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
  std::lock_guard guard(kernel_.lock());
  auto it = snapshots_.find(ckey);
  if (it == snapshots_.end()) return std::nullopt;
  return it->second;
}

void SnapshotBook::store_snapshot(const std::string& ckey, AccountSnapshot snapshot) {
  std::lock_guard guard(kernel_.lock());
  AccountSnapshot& stored = snapshots_[ckey];
  if (stored == snapshot) return;
  stored = std::move(snapshot);
  ++versions_[ckey];
  kernel_.changed();
}

void SnapshotBook::note_last_result(const std::string& ckey, const std::string& task, double at,
                                    const std::string& msg) {
  std::lock_guard guard(kernel_.lock());
  auto it = snapshots_.find(ckey);
  if (it == snapshots_.end()) return;
  it->second.last_results[task] = {at, msg};
  ++versions_[ckey];
  kernel_.changed();
}

void SnapshotBook::set_snapshot_online(const std::string& ckey, bool online) {
  std::lock_guard guard(kernel_.lock());
  std::optional<bool>& shown = snapshots_[ckey].online;
  if (shown == online) return;
  shown = online;
  ++versions_[ckey];
  kernel_.changed();
}

SnapshotBook::Host HostingController::snapshots_host() {
  return {[this](const std::string& ckey) { return page_engine(ckey) != nullptr; },
          [this](double now) { return _standby_alarms(now); },
          [this](double now, const std::vector<Alarm>& alarms) { return _next_text(now, alarms); },
          [this] { return host_session_view(); },
          [this](std::string_view key, const AccountEntry& account) { return _task_enabled(key, &account); },
          [this] {
            std::vector<SnapshotBook::Reach> out{snapshots_reach(nullptr)};
            for (const auto& e : _live_engines())
              if (e) out.push_back(e->snapshots_reach(e));
            return out;
          },
          [this] { return _account_table_entries(); },
          _host_started_at,
          pause.host_paused};
}

SnapshotBook::Reach HostingController::snapshots_reach(std::shared_ptr<void> keep) {
  return {*kernel_,
          [this] { return scan.scan_session(); },
          [this] { return host_session_view(); },
          identities,
          roster,
          std::move(keep)};
}

double SnapshotBook::_session_started(const void* id, const std::weak_ptr<const void>& owner) {
  std::lock_guard guard(kernel_.lock());
  for (auto it = session_seen_at_.begin(); it != session_seen_at_.end();)
    it = it->second.owner.expired() ? session_seen_at_.erase(it) : std::next(it);
  auto same = [&owner](const std::weak_ptr<const void>& seen) {
    return !seen.owner_before(owner) && !owner.owner_before(seen);
  };
  auto it = session_seen_at_.find(id);
  // A session that ended may leave its address to the next one.
  if (it == session_seen_at_.end() || !same(it->second.owner))
    it = session_seen_at_.insert_or_assign(id, SeenSession{owner, common::now()}).first;
  return it->second.at;
}

std::vector<std::pair<std::string, JobRecord>> SnapshotBook::_active_hosting_jobs() {
  std::vector<std::pair<std::string, JobRecord>> jobs;
  auto put = [&jobs](const std::string& key, JobRecord job) {
    for (auto& [k, j] : jobs)
      if (k == key) {
        j = std::move(job);
        return;
      }
    jobs.emplace_back(key, std::move(job));
  };
  for (const Reach& owner : host_.reach()) {
    // A scan of the account scan dialog names itself by its display account.
    if (auto scan = owner.scan_session(); scan && !scan->cancelled()) {
      const DisplayAccount& d = scan->hosting_display_account;
      AccountEntry a;
      a.hwnd = d.hwnd;
      a.title = d.title;
      a.package = d.package.value_or("");
      a.app_slot = d.app_slot ? d.app_label : "";
      const std::string where = common::join({d.title, d.app_label}, " · ");
      put(account_ckey(a), {"当前登录的子账号", where, TaskHealth::_task_label(autopilot::Mode::roles),
                            _session_started(scan.get(), scan), d.title});
      continue;
    }
    const std::optional<RunningSession> session = owner.session();
    if (!session || session->cancelled) continue;
    std::optional<HostedEntry> account;
    Json profile;
    {
      std::lock_guard guard(owner.kernel.lock());
      const auto& active = owner.kernel.active_account();
      if (!active) continue;
      account = owner.identities.hosted_entry(*active);
      if (owner.kernel.active_context()) profile = owner.kernel.active().host_profile;
    }
    const RoleRecord role = account->role.value_or(RoleRecord{});
    std::string name = role.name.value_or("");
    if (name.empty() && profile.is_object() && profile.contains("name") && profile["name"].is_string())
      name = profile["name"].get<std::string>();
    if (name.empty()) name = "当前登录的子账号";
    std::vector<std::string> where{account->entry.title, owner.roster._hosting_app_label(account->entry)};
    if (!role.kingdom.value_or("").empty()) where.insert(where.begin(), "王国" + *role.kingdom);
    const std::string task =
        session->mode == autopilot::Mode::switch_role ? "切换到此角色" : TaskHealth::_task_label(session->mode);
    const AccountEntry& e = account->entry;
    put(account_ckey(e), {name, common::join(where, " · "), task, _session_started(session->id, session->owner),
                          e.label.empty() ? e.title : e.label});
  }
  return jobs;
}

std::string SnapshotBook::_clock(double seconds) {
  long long s = std::isfinite(seconds) ? static_cast<long long>(std::trunc(seconds)) : 0;
  if (s < 0) s = 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
  return buf;
}

// An account's due work ("马上"), else the earliest timed item; any other
// text ("执行中", "—") gives none.
NextItem SnapshotBook::_next_overview(const std::vector<HostedEntry>& entries, std::optional<double> now) {
  static const common::Regex timed(R"(^(\d{2}):(\d{2})\s+(.+)$)");
  const std::tm t = common::local_tm(now && *now ? *now : common::now());
  const int minute_now = t.tm_hour * 60 + t.tm_min;
  std::optional<std::string> pending;
  std::optional<std::pair<int, NextItem>> best;
  for (const auto& e : entries) {
    const std::string title = e.entry.label.empty() ? e.entry.title : e.entry.label;
    std::string text;
    if (auto snap = snapshot_of(account_ckey(e.entry))) text = snap->next;
    if (text == "待执行") {
      if (!pending) pending = title;
      continue;
    }
    auto m = timed.fullmatch(text);
    if (!m) continue;
    const std::string hh = m->group(1), mm = m->group(2);
    // \d is any decimal digit; the reading takes its value whatever its script.
    const long long h = common::parse_int(hh).value_or(0);
    const long long mi = common::parse_int(mm).value_or(0);
    const int delta = static_cast<int>(((h * 60 + mi - minute_now) % 1440 + 1440) % 1440);
    if (!best || delta < best->first) best = {delta, {hh + ":" + mm, m->group(3) + " · " + title}};
  }
  if (pending) return {"马上", "待执行 · " + *pending};
  if (best) return best->second;
  return {"—", "暂无计划"};
}

std::vector<StatusCellView> SnapshotBook::_status_view(const std::vector<std::pair<std::string, JobRecord>>& jobs,
                                                       const std::vector<HostingController*>& engines) {
  const double now = common::now();
  bool enabled = false, paused = false;
  autopilot::RunState state = autopilot::RunState::idle;
  std::string msg;
  {
    std::lock_guard guard(kernel_.lock());
    enabled = kernel_.enabled();
    paused = host_.paused;
    // One consistent pair: the state callback writes both under this lock.
    if (kernel_.active_context()) {
      state = kernel_.active().host_state;
      msg = kernel_.active().host_msg;
    }
  }
  int engines_on = 0, engines_paused = 0;
  for (const auto& e : engines) {
    std::lock_guard guard(e->kernel().lock());
    engines_on += e->kernel().enabled();
    engines_paused += e->paused();
  }
  const bool active = enabled || engines_on > 0;
  if (!engines.empty() && engines_paused == static_cast<int>(engines.size())) paused = true;

  std::vector<StatusCellView> cells;
  if (active) {
    if (!host_.started_at) host_.started_at = now;
    std::string sub = "已运行 " + _clock(now - *host_.started_at);
    if (!engines.empty()) sub += " · 并发 " + std::to_string(engines_on) + "/" + std::to_string(engines.size());
    cells.push_back(paused ? StatusCellView{"已暂停", sub, "TXT_WARN"} : StatusCellView{"运行中", sub, "TXT_OK"});
  } else {
    host_.started_at.reset();
    cells.push_back(jobs.empty() ? StatusCellView{"未开始", "点击「开始托管」", "TXT_MUTED"}
                                 : StatusCellView{"执行中", "单次刷新", "ACCENT_TEXT"});
  }
  const std::size_t n = jobs.size();
  if (n == 0) {
    cells.push_back({"—", "没有子账号在执行", "TXT_MUTED"});
  } else if (n == 1) {
    cells.push_back({jobs[0].second.name, jobs[0].second.where, "ACCENT_TEXT"});
  } else {
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < n; ++i) rest.push_back(jobs[i].second.name);
    cells.push_back(
        {jobs[0].second.name + " 等 " + std::to_string(n) + " 个", common::join(rest, "、"), "ACCENT_TEXT"});
  }
  if (n > 0) {
    std::vector<std::string> tasks;
    double first = jobs[0].second.started;
    for (const auto& [k, j] : jobs) {
      if (std::find(tasks.begin(), tasks.end(), j.task) == tasks.end()) tasks.push_back(j.task);
      first = std::min(first, j.started);
    }
    cells.push_back({common::join(tasks, "、"), "已用 " + _clock(now - first), "TXT_PRIMARY"});
  } else if (state == autopilot::RunState::error && engines.empty()) {
    cells.push_back({"空闲", msg, "TXT_MUTED"});
  } else {
    cells.push_back({"空闲", active ? "等待下一项" : "", "TXT_MUTED"});
  }
  if (active) {
    const NextItem next = _next_overview(host_.table_entries(), now);
    cells.push_back({next.when, next.what, next.when == "—" ? "TXT_MUTED" : "TXT_PRIMARY"});
  } else {
    cells.push_back({"—", "托管未开始", "TXT_MUTED"});
  }
  return cells;
}

}  // namespace frontdesk::hosting
