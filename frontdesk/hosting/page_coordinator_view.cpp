// The coordinator's view of the page: built from the accounts' snapshots and
// the engines' states, published whole, read by the page only.
#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"

namespace frontdesk::hosting {

namespace {

std::string shown(const AccountEntry& e) { return e.label.empty() ? e.title : e.label; }

const Json& field(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

// The daily points as text of decimal digits only (Unicode digits by their
// value), with that value; they may come as a number or as text. Digits too
// many for the type are a value past every cap.
std::optional<std::pair<std::string, long long>> daily_points(const Json& v) {
  std::string t;
  if (v.is_number_integer() || v.is_number_unsigned())
    t = v.dump();
  else if (v.is_string())
    t = v.get<std::string>();
  else
    return std::nullopt;
  if (!common::is_decimal(t)) return std::nullopt;
  return std::make_pair(t, *common::parse_int_saturated(t));
}

nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

const char* CAP = "325";

long long clock_second() { return static_cast<long long>(std::floor(common::now())); }

}  // namespace

PageView::Revisions PageCoordinator::page_revisions() {
  PageView::Revisions now{{page_.get(), page_->kernel().revision()}};
  for (const auto& e : page_->_live_engines())
    if (e) now.emplace_back(e.get(), e->kernel().revision());
  return now;
}

std::shared_ptr<const PageView> PageCoordinator::publish_page_view() { return publish_view(nullptr, true); }

std::shared_ptr<const PageView> PageCoordinator::current_page_view() { return publish_view(nullptr, false); }

void PageCoordinator::focus_account(const std::string& ckey) { focus_ = ckey; }

std::optional<HostedEntry> PageCoordinator::page_entry(std::string_view ckey) {
  for (HostedEntry& e : page_->_account_table_entries())
    if (account_ckey(e.entry) == ckey) return std::move(e);
  return std::nullopt;
}

std::shared_ptr<const PageView> PageCoordinator::publish_view(const PageView* buttons, bool whole) {
  const std::shared_ptr<const PageView> last = page_view();
  // Read before the accounts: a change made while this one reads is built at the next.
  PageView::Revisions revisions = page_revisions();
  const long long second = clock_second();
  const bool content = !last->revisions.empty();
  whole = whole || !content || last->revisions != revisions;
  if (!whole && !buttons && last->second == second) return last;

  auto next = std::make_shared<PageView>(*last);
  if (buttons) {
    next->preflight = buttons->preflight;
    next->busy = buttons->busy;
    next->running = buttons->running;
    next->paused = buttons->paused;
  }
  next->revision = revisions.front().second;
  if (whole || last->second != second) {
    next->revisions = std::move(revisions);
    next->second = second;
    const PageJobs jobs = parts_.snapshots._active_hosting_jobs();
    build_page_strip(*next, jobs);
    // Every second too: a row's stamina is an estimate that follows the clock.
    build_page_rows(*next, jobs);
    build_page_detail(*next);
  }
  std::lock_guard guard(view_lock_);
  view_ = next;
  return next;
}

void PageCoordinator::build_page_strip(PageView& view, const PageJobs& jobs) {
  const auto engines_owned = page_->_live_engines();
  std::vector<HostingController*> engines;
  for (const auto& e : engines_owned) engines.push_back(e.get());
  view.strip.cells.clear();
  for (const auto& c : parts_.snapshots._status_view(jobs, engines))
    view.strip.cells.push_back({c.value, c.sub, c.color});
  view.strip.busy = !jobs.empty();
}

void PageCoordinator::build_page_rows(PageView& view, const PageJobs& jobs) {
  const std::vector<HostedEntry> entries = page_->_account_table_entries();
  const WindowRoster::WindowGroups groups = WindowRoster::_group_hosting_accounts(entries);
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(account_ckey(e.entry));
  auto has_key = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };

  // The focus is a context key: two accounts may share a display title.
  if (focus_.empty() || !has_key(focus_)) {
    std::string next;
    const std::string hosted = page_->kernel().active_title();
    for (const auto& e : entries)
      if (shown(e.entry) == hosted) {
        next = account_ckey(e.entry);
        break;
      }
    if (next.empty() && !keys.empty()) next = keys.front();
    focus_ = next;
  }
  view.focus = focus_;

  std::set<long long> pending;
  for (const auto& [hwnd, accounts] : groups)
    if (page_->_account_list_pending(hwnd, accounts.front().entry)) pending.insert(hwnd);
  const Json presets = parts_.binding._presets_snapshot();

  view.account_count = std::to_string(groups.size()) + " 个窗口 · " + std::to_string(entries.size()) + " 个账号";

  TableStructure structure;
  for (const auto& [hwnd, accounts] : groups) {
    TableStructure::Window w{hwnd, parts_.roster._window_scan_summary(accounts.front().entry.title), {}};
    for (const auto& a : accounts)
      w.entries.push_back({account_ckey(a.entry), shown(a.entry), a.entry.title,
                           !a.entry.role.empty() || a.role.has_value(), account_multi(a.entry)});
    structure.windows.push_back(std::move(w));
  }
  structure.pending = pending;
  structure.preset_names = parts_.binding.preset_names();
  view.structure = std::move(structure);

  std::vector<AccountRowView> rows;
  detail_account_.reset();
  detail_snap_ = {};
  for (const auto& [hwnd, accounts] : groups) {
    for (const HostedEntry& account : accounts) {
      AccountRowView v;
      v.ckey = account_ckey(account.entry);
      v.title = shown(account.entry);
      const AccountSnapshot snap = parts_.snapshots._account_snapshot(account.entry);
      const AccountEntry bound = parts_.exceptions._exception_account(account.entry);
      std::optional<Json> preset = parts_.binding._preset_for_account(&bound);
      if (!preset && presets.is_array() && !presets.empty()) preset = presets.front();
      if (preset) v.preset_name = field(*preset, "name").is_string() ? (*preset)["name"].get<std::string>() : "";
      v.selected = v.ckey == focus_;
      if (v.selected) {
        detail_account_ = account;
        detail_snap_ = snap;
      }
      const Json& progress = snap.daily_progress;
      const Json& daily = field(progress, "current");
      const auto points = daily_points(daily);
      const bool complete =
          (field(progress, "daily_complete").is_boolean() && progress["daily_complete"].get<bool>()) ||
          (points && points->second >= 325);
      std::string daily_value, daily_sub;
      if (complete) {
        daily_value = std::string(CAP) + "/" + CAP;
        daily_sub = "已完成";
      } else if (points) {
        daily_value = points->first + "/" + CAP;
      } else if (!snap.daily_tasks.empty()) {
        const auto done = std::count_if(snap.daily_tasks.begin(), snap.daily_tasks.end(),
                                        [](const auto& d) { return d.state == "可领取" || d.state == "已完成"; });
        daily_value = std::to_string(done) + "/" + std::to_string(snap.daily_tasks.size());
      } else {
        daily_value = "—";
        daily_sub = "未读取";
      }

      std::shared_ptr<HostingController> engine_owned = pool._engine_for_key(account_ckey(account.entry));
      HostingController& engine = engine_owned ? *engine_owned : *page_;
      const HostingController::AccountBlock block = engine.account_block(account.entry);
      const JobRecord* job = nullptr;
      for (const auto& [k, rec] : jobs)
        if (k == v.ckey) job = &rec;
      const bool paused = pool._engine_paused(v.title);
      const std::string next_time = snap.next.empty() ? "—" : snap.next;

      std::string state, sub, state_color = "TXT_PRIMARY";
      if (pending.count(hwnd)) {
        state = "名单已保存";
        sub = "当前任务结束后生效";
      } else if (job) {
        state = "● 正在执行";
        sub = job->task;
        state_color = "ACCENT_TEXT";
      } else if (paused) {
        const auto running = engine.host_session_view();
        // An account scan holds the window as a session does, outside the session slot.
        const auto scan = running ? nullptr : (engine_owned ? engine_parts(engine) : parts_).scan.scan_session();
        const bool draining = engine.kernel().active_title() == v.title &&
                              ((running && running->cancelled) || (scan && scan->cancelled()));
        state = draining ? "正在停止…" : "已暂停";
        sub = draining ? "等待当前输入结束" : "不执行操作";
        state_color = "TXT_WARN";
      } else {
        state = snap.state.empty() ? "等待首次扫描" : snap.state;
        if (block.blocked) state_color = "DANGER";
        if (state.rfind("待机", 0) == 0) {
          state = "待机中";
          state_color = "TXT_SECOND";
        }
        if (next_time == "—" || next_time == "执行中")
          sub = "";
        else if (next_time == "待执行")
          sub = "待执行";
        else
          sub = "下次 " + next_time;
      }

      const bool has_role = !account.entry.role.empty() || account.role.has_value();
      const bool verified = !pending.count(hwnd) && engine.kernel().verified_times().count(hwnd) > 0;
      // Whether the account's window was seen online (known only once verified).
      const bool online_known = has_role && verified && snap.online.has_value();
      const bool offline = online_known && !snap.online.value_or(true);
      const Json& queue = field(progress, "march_queue");
      const bool has_queue = queue.is_array() && queue.size() >= 2;
      std::string q_txt;
      if (!has_queue)
        q_txt = daily_sub.empty() ? "—" : daily_sub;
      else
        q_txt = std::string(offline ? "上次 " : "行军 ") + queue[0].dump() + "/" + queue[1].dump();

      std::string name;
      if (const Json& n = field(snap.profile, "name"); n.is_string() && !n.get<std::string>().empty())
        name = n.get<std::string>();
      else if (account.role && account.role->name && !account.role->name->empty())
        name = *account.role->name;
      else
        name = "当前登录的子账号";
      std::string subtitle =
          parts_.roster._hosting_app_label(account.entry) + " · 体力 " + parts_.intake._stamina_text(&progress);
      if (online_known) subtitle += offline ? " · 离线" : " · 在线";
      const auto skipped = parts_.exceptions._skipped_tasks(parts_.exceptions._exception_account(account));
      if (!skipped.empty()) subtitle += " · 例外" + std::to_string(skipped.size()) + "项";

      v.values = {{{name, subtitle}, {daily_value, q_txt}, {state, sub}}};
      v.colors[0] = {job ? "ACCENT_TEXT" : "TXT_PRIMARY", std::nullopt};
      v.colors[1] = {complete             ? "TXT_OK"
                     : daily_value != "—" ? "TXT_PRIMARY"
                                          : "TXT_MUTED",
                     !has_queue || offline ? std::optional<std::string>("TXT_MUTED") : std::nullopt};
      v.colors[2] = {state_color, job ? std::optional<std::string>("ACCENT_TEXT") : std::nullopt};
      const bool recoverable = engine.host_enabled_seen() && block.blocked && block.recover_planned;
      v.button_text = paused ? "继续" : recoverable ? "恢复" : "暂停";
      v.active = job != nullptr;
      rows.push_back(std::move(v));
    }
  }
  view.rows = std::move(rows);
}

void PageCoordinator::build_page_detail(PageView& view) {
  const double now = static_cast<double>(static_cast<long long>(common::now()));
  DetailView d;
  const HostedEntry* account = detail_account_ ? &*detail_account_ : nullptr;
  const AccountSnapshot& snap = detail_snap_;
  if (!account) {
    for (const auto& alias : DETAIL_RESOURCE_ALIASES) d.head.resources.emplace_back(std::string(alias.shown), "—");
    d.reminders = collect_account_reminders({}, now);
    view.detail = std::move(d);
    return;
  }
  const AccountEntry& entry = account->entry;
  d.head.none = false;
  const Json& profile = snap.profile;
  std::string name;
  if (const Json& n = field(profile, "name"); common::json_truthy(n) && n.is_string())
    name = n.get<std::string>();
  else if (account->role && account->role->name && !account->role->name->empty())
    name = *account->role->name;
  else if (!entry.label.empty())
    name = entry.label;
  else
    name = entry.title.empty() ? "未命名账号" : entry.title;
  d.head.name = name;
  const AccountEntry bound = parts_.exceptions._exception_account(entry);
  if (const auto preset = parts_.binding._preset_for_account(&bound); preset && field(*preset, "name").is_string())
    d.head.preset = "方案：" + (*preset)["name"].get<std::string>();
  const std::string role_kingdom = account->role && account->role->kingdom ? *account->role->kingdom : "";
  d.head.meta = detail_meta_text(profile, role_kingdom, parts_.intake._stamina_text(&snap.daily_progress));
  d.head.resources = detail_resources(snap.resources);

  // Only the snapshot's copies: the live queues belong to the session threads.
  TimerSources ts;
  ts.town = snap.town;
  ts.wild = snap.wild;
  for (const auto& [k, v] : snap.training_timers) ts.training_timers.emplace_back(k, v);
  ts.daily_progress = plain(snap.daily_progress);
  ts.explore_claimed_at = snap.explore_claimed_at;
  d.timers = collect_non_midnight_timers(ts, now);

  std::shared_ptr<HostingController> engine_owned = pool._engine_for_key(account_ckey(entry));
  HostingController& engine = engine_owned ? *engine_owned : *page_;
  ReminderSources rs;
  rs.account = true;
  // Read under the engine's lock: its session thread writes the block.
  rs.blocked = engine.account_block(entry).blocked;
  rs.all_paused = parts_.pause.host_paused.load();
  const std::string title = shown(entry);
  rs.paused = pool._engine_paused(title);
  std::shared_ptr<HostingController> pause_owner = pool._engine_for(title);
  rs.paused_alone = (pause_owner ? engine_parts(*pause_owner) : parts_).pause.holds_title(title);
  const std::string ckey = account_ckey(entry);
  auto& failures = (engine_owned ? engine_parts(engine) : parts_).health.failure_tracker();
  for (const auto& [key, end] : failures.paused())
    if (key.first == ckey && failures.is_paused(key, now))
      rs.failure_labels.push_back(TaskHealth::_task_label(key.second));
  rs.daily_progress = ts.daily_progress;
  rs.daily_tasks = snap.daily_tasks;
  rs.town = snap.town;
  rs.wild_set = !snap.wild.empty();
  rs.resources_set = snap.resources.is_array() && !snap.resources.empty();
  rs.profile = plain(profile);
  rs.completed_today = snap.completed_today;
  rs.task_enabled = [page = page_.get(), entry](std::string_view key) { return page->task_enabled_for(key, entry); };
  rs.bear_groups = bear_groups_defined && bear_groups_defined();
  d.reminders = collect_account_reminders(rs, now);
  // The per-role task exceptions open from the panel of the account shown.
  d.exceptions_title = shown(entry);
  view.detail = std::move(d);
}

}  // namespace frontdesk::hosting
