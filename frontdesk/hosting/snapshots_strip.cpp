// The four cells at the top of the hosting page: whether hosting runs, who
// runs what now, and the earliest next item over every account.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/clock.h"
#include "common/text.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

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
  auto started = [this](const void* id) {
    std::lock_guard guard(owner_._state_guard());
    auto [it, fresh] = session_seen_at_.emplace(id, common::now());
    return it->second;
  };
  std::vector<HostingController*> owners{&owner_};
  for (const auto& e : owner_._live_engines()) owners.push_back(e.get());
  for (HostingController* owner : owners) {
    // A scan of the account scan dialog names itself by its display account.
    if (auto scan = owner->scan.scan_session(); scan && !scan->cancelled()) {
      const DisplayAccount& d = scan->hosting_display_account;
      AccountEntry a;
      a.hwnd = d.hwnd;
      a.title = d.title;
      a.package = d.package.value_or("");
      a.app_slot = d.app_slot ? d.app_label : "";
      const std::string where = common::join({d.title, d.app_label}, " · ");
      put(account_ckey(a), {"当前登录的子账号", where, "扫描角色", started(scan.get()), d.title});
      continue;
    }
    const std::optional<RunningSession> session = owner->host_session_view();
    if (!session || session->cancelled) continue;
    std::optional<HostedEntry> account;
    Json profile;
    {
      std::lock_guard guard(owner->_state_guard());
      if (!owner->_hosting_account) continue;
      account = owner->identities.hosted_entry(*owner->_hosting_account);
      if (owner->active_context()) profile = owner->active().host_profile;
    }
    const RoleRecord role = account->role.value_or(RoleRecord{});
    std::string name = role.name.value_or("");
    if (name.empty() && profile.is_object() && profile.contains("name") && profile["name"].is_string())
      name = profile["name"].get<std::string>();
    if (name.empty()) name = "当前登录的子账号";
    std::vector<std::string> where{account->entry.title, owner->roster._hosting_app_label(account->entry)};
    if (!role.kingdom.value_or("").empty()) where.insert(where.begin(), "王国" + *role.kingdom);
    const std::string task = autopilot::mode_named(session->mode) == autopilot::Mode::switch_role
                                 ? "切换到此角色"
                                 : owner->health._task_label(session->mode);
    const AccountEntry& e = account->entry;
    put(account_ckey(e),
        {name, common::join(where, " · "), task, started(session->id), e.label.empty() ? e.title : e.label});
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
    // \d is any decimal digit; read the value whatever its script.
    const long long h = common::parse_int(common::ascii_digits(hh)).value_or(0);
    const long long mi = common::parse_int(common::ascii_digits(mm)).value_or(0);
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
  std::string state, msg;
  {
    std::lock_guard guard(owner_._state_guard());
    enabled = owner_.host_enabled;
    paused = owner_.pause.host_paused;
    // One consistent pair: the state callback writes both under this lock.
    if (owner_.active_context()) {
      state = owner_.active().host_state;
      msg = owner_.active().host_msg;
    }
  }
  int engines_on = 0, engines_paused = 0;
  for (const auto& e : engines) {
    std::lock_guard guard(e->_state_guard());
    engines_on += e->host_enabled;
    engines_paused += e->pause.host_paused;
  }
  const bool active = enabled || engines_on > 0;
  if (!engines.empty() && engines_paused == static_cast<int>(engines.size())) paused = true;

  std::vector<StatusCellView> cells;
  if (active) {
    if (!owner_._host_started_at) owner_._host_started_at = now;
    std::string sub = "已运行 " + _clock(now - *owner_._host_started_at);
    if (!engines.empty()) sub += " · 并发 " + std::to_string(engines_on) + "/" + std::to_string(engines.size());
    cells.push_back(paused ? StatusCellView{"已暂停", sub, "TXT_WARN"} : StatusCellView{"运行中", sub, "TXT_OK"});
  } else {
    owner_._host_started_at.reset();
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
  } else if (state == "error" && engines.empty()) {
    cells.push_back({"空闲", msg, "TXT_MUTED"});
  } else {
    cells.push_back({"空闲", active ? "等待下一项" : "", "TXT_MUTED"});
  }
  if (active) {
    const NextItem next = _next_overview(owner_._account_table_entries(), now);
    cells.push_back({next.when, next.what, next.when == "—" ? "TXT_MUTED" : "TXT_PRIMARY"});
  } else {
    cells.push_back({"—", "托管未开始", "TXT_MUTED"});
  }
  return cells;
}

}  // namespace frontdesk::hosting
