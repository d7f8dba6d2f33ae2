// The account table and the detail panel rendered from the account
// snapshots; widgets are touched only where a view differs from the one
// written last. The page has no log view: hosting lines are read on the main
// window's log page.
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <QPushButton>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting_page/account_table.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {

namespace {

using look::P;
using ui_kit::qs;

std::string shown(const AccountEntry& e) { return e.label.empty() ? e.title : e.label; }

const Json& field(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

// The daily points as text of decimal digits only (Unicode digits by their
// value), with that value; they may come as a number or as text.
std::optional<std::pair<std::string, long long>> daily_points(const Json& v) {
  std::string t;
  if (v.is_number_integer() || v.is_number_unsigned())
    t = v.dump();
  else if (v.is_string())
    t = v.get<std::string>();
  else
    return std::nullopt;
  const std::optional<long long> n = common::parse_int(t);
  if (!n) return std::nullopt;
  return std::make_pair(t, *n);
}

nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

const char* CAP = "325";

}  // namespace

std::map<long long, std::vector<HostedEntry>> group_by_window(const std::vector<HostedEntry>& accounts) {
  std::map<long long, std::vector<HostedEntry>> groups;
  for (const auto& a : accounts) groups[a.entry.hwnd].push_back(a);
  return groups;
}

void HostingWindow::_render_logs() {}

HostingWindow::AccountTable::Revisions HostingWindow::page_revisions() {
  HostingController& c = controller();
  AccountTable::Revisions now{{&c, c.page_revision()}};
  for (const auto& e : c._live_engines())
    if (e) now.emplace_back(e.get(), e->page_revision());
  return now;
}

void HostingWindow::_render_if_changed() {
  if (!account_table_) return;
  AccountTable& t = account_view();
  if (t.drawn != page_revisions()) return _render_account_table();
  // Countdowns and the strip's running time move with the clock alone.
  const auto second = static_cast<long long>(std::floor(common::now()));
  if (t.drawn_second == second) return;
  t.drawn_second = second;
  ++t.clock_renders;
  _render_status_strip(controller().current_page_view()->strip);
  _render_account_detail_panel(t.detail_account ? &*t.detail_account : nullptr, t.detail_snap);
}

void HostingWindow::_render_account_table() {
  if (!account_table_) return;
  HostingController& c = controller();
  AccountTable& t = account_view();
  // Read before the controllers: a change made while this pass reads is drawn at the next.
  t.drawn = page_revisions();
  t.drawn_second = static_cast<long long>(std::floor(common::now()));
  ++t.renders;

  const auto view = c.publish_page_view();
  _render_status_strip(view->strip);
  const auto jobs = c.snapshots._active_hosting_jobs();

  const std::vector<HostedEntry> entries = c._account_table_entries();
  const auto groups = group_by_window(entries);
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(account_ckey(e.entry));
  auto has_key = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };

  // The focus is a context key: two accounts may share a display title.
  if (!t.focus || !has_key(*t.focus)) {
    std::string next;
    const std::string hosted = c._hosting_title();
    for (const auto& e : entries)
      if (shown(e.entry) == hosted) {
        next = account_ckey(e.entry);
        break;
      }
    if (next.empty() && !keys.empty()) next = keys.front();
    t.focus = next;
  }
  const std::string selected = *t.focus;

  std::set<long long> pending;
  for (const auto& [hwnd, accounts] : groups)
    if (c._account_list_pending(hwnd, accounts.front().entry)) pending.insert(hwnd);
  const Json presets = c.binding._presets_snapshot();
  const std::vector<std::string> preset_names = c.binding.preset_names();

  const std::string count_text =
      std::to_string(groups.size()) + " 个窗口 · " + std::to_string(entries.size()) + " 个账号";
  if (lbl_account_count_ && lbl_account_count_->text() != qs(count_text)) lbl_account_count_->setText(qs(count_text));

  TableStructure structure;
  for (const auto& [hwnd, accounts] : groups) {
    TableStructure::Window w{hwnd, c.roster._window_bar_summary(accounts.front().entry.title, accounts.size()), {}};
    for (const auto& a : accounts)
      w.entries.push_back({account_ckey(a.entry), shown(a.entry), a.entry.title,
                           !a.entry.role.empty() || a.role.has_value(), account_multi(a.entry)});
    structure.windows.push_back(std::move(w));
  }
  structure.pending = pending;
  structure.preset_names = preset_names;

  std::vector<AccountRowView> rows;
  const HostedEntry* selected_account = nullptr;
  AccountSnapshot selected_snap;
  for (const auto& [hwnd, accounts] : groups) {
    for (const HostedEntry& account : accounts) {
      AccountRowView v;
      v.ckey = account_ckey(account.entry);
      v.title = shown(account.entry);
      const AccountSnapshot snap = c.snapshots._account_snapshot(account.entry);
      const AccountEntry bound = c.exceptions._exception_account(account.entry);
      std::optional<Json> preset = c.binding._preset_for_account(&bound);
      if (!preset && presets.is_array() && !presets.empty()) preset = presets.front();
      if (preset) v.preset_name = field(*preset, "name").is_string() ? (*preset)["name"].get<std::string>() : "";
      v.selected = v.ckey == selected;
      if (v.selected) {
        selected_account = &account;
        selected_snap = snap;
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

      std::shared_ptr<HostingController> engine_owned = c.pool._engine_for_key(account_ckey(account.entry));
      HostingController& engine = engine_owned ? *engine_owned : c;
      const HostingController::AccountBlock block = engine.account_block(account.entry);
      const bool blocked = block.blocked;
      const bool recover_planned = block.recover_planned;
      const JobRecord* job = nullptr;
      for (const auto& [k, rec] : jobs)
        if (k == v.ckey) job = &rec;
      const bool paused = c.pool._engine_paused(v.title);
      const std::string next_time = snap.next.empty() ? "—" : snap.next;

      std::string state, sub, state_color = P().TXT_PRIMARY;
      if (pending.count(hwnd)) {
        state = "名单已保存";
        sub = "当前任务结束后生效";
      } else if (job) {
        state = "● 正在执行";
        sub = job->task;
        state_color = P().ACCENT_TEXT;
      } else if (paused) {
        const auto running = engine.host_session_view();
        const bool draining = engine._hosting_title() == v.title && running && running->cancelled;
        state = draining ? "正在停止…" : "已暂停";
        sub = draining ? "等待当前输入结束" : "不执行操作";
        state_color = P().TXT_WARN;
      } else {
        state = snap.state.empty() ? "等待首次扫描" : snap.state;
        if (blocked) state_color = P().DANGER;
        if (state.rfind("待机", 0) == 0) {
          state = "待机中";
          state_color = P().TXT_SECOND;
        }
        if (next_time == "—" || next_time == "执行中")
          sub = "";
        else if (next_time == "待执行")
          sub = "待执行";
        else
          sub = "下次 " + next_time;
      }

      const bool has_role = !account.entry.role.empty() || account.role.has_value();
      const bool verified = !pending.count(hwnd) && engine.verified_times().count(hwnd) > 0;
      const std::optional<bool> online = has_role && verified ? snap.online : std::nullopt;
      const Json& queue = field(progress, "march_queue");
      const bool has_queue = queue.is_array() && queue.size() >= 2;
      std::string q_txt;
      if (!has_queue)
        q_txt = daily_sub.empty() ? "—" : daily_sub;
      else
        q_txt = std::string(online == false ? "上次 " : "行军 ") + queue[0].dump() + "/" + queue[1].dump();

      std::string name;
      if (const Json& n = field(snap.profile, "name"); n.is_string() && !n.get<std::string>().empty())
        name = n.get<std::string>();
      else if (account.role && account.role->name && !account.role->name->empty())
        name = *account.role->name;
      else
        name = "当前登录的子账号";
      std::string subtitle =
          c.roster._hosting_app_label(account.entry) + " · 体力 " + c.intake._stamina_text(&progress);
      if (online) subtitle += *online ? " · 在线" : " · 离线";
      const auto skipped = c.exceptions._skipped_tasks_of(&bound);
      if (!skipped.empty()) subtitle += " · 例外" + std::to_string(skipped.size()) + "项";

      v.values = {{{name, subtitle}, {daily_value, q_txt}, {state, sub}}};
      v.colors[0] = {job ? P().ACCENT_TEXT : P().TXT_PRIMARY, std::nullopt};
      v.colors[1] = {complete             ? P().TXT_OK
                     : daily_value != "—" ? P().TXT_PRIMARY
                                          : P().TXT_MUTED,
                     !has_queue || online == false ? std::optional<std::string>(P().TXT_MUTED) : std::nullopt};
      v.colors[2] = {state_color, job ? std::optional<std::string>(P().ACCENT_TEXT) : std::nullopt};
      const bool recoverable = engine.host_enabled_seen() && blocked && recover_planned;
      v.button_text = paused ? "继续" : recoverable ? "恢复" : "暂停";
      v.active = job != nullptr;
      rows.push_back(std::move(v));
    }
  }

  if (selected_account)
    t.detail_account = *selected_account;
  else
    t.detail_account.reset();
  t.detail_snap = selected_snap;
  _render_account_detail_panel(selected_account, selected_snap);

  // Rows whose view changed are painted; only another structure rebuilds them.
  if (t.rendered && *t.rendered == rows && t.structure == structure) return;

  bool missing = false;
  for (const auto& v : rows) missing = missing || !t.rows.count(v.ckey);
  if (t.structure != structure || missing) {
    _build_account_rows(groups, pending, preset_names);
    t.structure = structure;
  }
  const bool repaint_all = !t.rendered;
  for (const auto& v : rows) {
    AccountRow& row = t.rows.at(v.ckey);
    if (!repaint_all && row.painted == v) continue;
    paint_account_row(row, v);
    ++t.rows_painted;
  }
  t.rendered = rows;
}

// ---- detail panel ---------------------------------------------------------------------

void HostingWindow::_render_account_detail_panel(const HostedEntry* account, const AccountSnapshot& snap) {
  if (!lbl_detail_title_) return;
  HostingController& c = controller();
  AccountTable& t = account_view();
  const double now = static_cast<double>(static_cast<long long>(common::now()));

  DetailHead head;
  std::vector<CountdownRow> timers;
  std::vector<Reminder> reminders;
  if (!account) {
    for (const auto& alias : DETAIL_RESOURCE_ALIASES) head.resources.emplace_back(std::string(alias.shown), "—");
    reminders = collect_account_reminders({}, now);
  } else {
    const AccountEntry& entry = account->entry;
    head.none = false;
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
    head.name = name;
    const AccountEntry bound = c.exceptions._exception_account(entry);
    if (const auto preset = c.binding._preset_for_account(&bound); preset && field(*preset, "name").is_string())
      head.preset = "方案：" + (*preset)["name"].get<std::string>();
    const std::string role_kingdom = account->role && account->role->kingdom ? *account->role->kingdom : "";
    head.meta = detail_meta_text(profile, role_kingdom, c.intake._stamina_text(&snap.daily_progress));
    head.resources = detail_resources(snap.resources);

    // Only the snapshot's copies: the live queues belong to the session threads.
    TimerSources ts;
    ts.town = snap.town;
    ts.wild = snap.wild;
    for (const auto& [k, v] : snap.training_timers) ts.training_timers.emplace_back(k, v);
    ts.daily_progress = plain(snap.daily_progress);
    ts.explore_claimed_at = snap.explore_claimed_at;
    timers = collect_non_midnight_timers(ts, now);

    std::shared_ptr<HostingController> engine_owned = c.pool._engine_for_key(account_ckey(entry));
    HostingController& engine = engine_owned ? *engine_owned : c;
    ReminderSources rs;
    rs.account = true;
    // Read under the engine's lock: its session thread writes the block.
    rs.blocked = engine.account_block(entry).blocked;
    rs.all_paused = c.pause.host_paused.load();
    rs.paused = c.pool._engine_paused(shown(entry));
    const std::string ckey = account_ckey(entry);
    for (const auto& [key, end] : engine.health.failure_tracker().paused())
      if (key.first == ckey && engine.health.failure_tracker().is_paused(key, now))
        rs.failure_labels.push_back(TaskHealth::_task_label(key.second));
    rs.daily_progress = ts.daily_progress;
    rs.daily_tasks = snap.daily_tasks;
    rs.town = snap.town;
    rs.wild_set = !snap.wild.empty();
    rs.resources_set = snap.resources.is_array() && !snap.resources.empty();
    rs.profile = plain(profile);
    rs.completed_today = snap.completed_today;
    rs.task_enabled = [&c, entry](std::string_view key) { return c.task_enabled_for(key, entry); };
    rs.bear_groups = bear_groups_defined && bear_groups_defined();
    reminders = collect_account_reminders(rs, now);
  }

  // The per-role task exceptions open from the panel of the account shown.
  detail_account_title_ =
      account ? (account->entry.label.empty() ? account->entry.title : account->entry.label) : std::string();
  if (btn_detail_exceptions_) btn_detail_exceptions_->setVisible(account != nullptr);

  // Each part's signature is stored only after its widgets are written, so a
  // write that fails is tried again at the next render.
  if (t.head_sig != head) {
    lbl_detail_title_->setText(head.none ? "未选择账号" : qs(head.name));
    lbl_detail_preset_->setText(head.none ? "" : qs(head.preset));
    lbl_detail_meta_->setText(head.none ? "点击中间列表查看账号信息" : qs(head.meta));
    for (const auto& [shown_name, amount] : head.resources) {
      auto it = detail_res_labels_.find(shown_name);
      if (it == detail_res_labels_.end() || !it->second) continue;
      QLabel* l = it->second;
      if (l->text() == qs(amount)) continue;
      l->setText(qs(amount));
      look::configure(l, {{"text_color", qs(amount == "—" ? P().TXT_MUTED : P().TXT_PRIMARY)}});
    }
    t.head_sig = head;
  }

  const QFont font = _ui_font(12);
  if (t.timers_sig != timers) {
    auto* layout = static_cast<QVBoxLayout*>(detail_timers_box_->layout());
    if (timers.empty()) {
      while (!t.timer_rows.empty()) {
        delete t.timer_rows.back().frame.data();
        t.timer_rows.pop_back();
      }
      if (!t.timer_empty) {
        t.timer_empty = new QLabel("暂无进行中的倒计时", detail_timers_box_);
        t.timer_empty->setObjectName("detail_timer_empty");
        t.timer_empty->setFont(font);
        look::configure(t.timer_empty, {{"text_color", qs(P().TXT_MUTED)}});
        layout->addWidget(t.timer_empty);
      }
      t.timer_empty->show();
    } else {
      if (t.timer_empty) t.timer_empty->hide();
      while (t.timer_rows.size() > timers.size()) {
        delete t.timer_rows.back().frame.data();
        t.timer_rows.pop_back();
      }
      while (t.timer_rows.size() < timers.size()) {
        auto* frame = new QFrame(detail_timers_box_);
        frame->setObjectName("detail_timer_row");
        auto* g = new QHBoxLayout(frame);
        g->setContentsMargins(0, 2, 0, 2);
        auto* left = new QLabel(frame);
        auto* right = new QLabel(frame);
        left->setFont(font);
        right->setFont(font);
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        look::configure(left, {{"text_color", qs(P().TXT_SECOND)}});
        look::configure(right, {{"text_color", qs(P().TXT_PRIMARY)}});
        g->addWidget(left, 1);
        g->addSpacing(8);
        g->addWidget(right, 0);
        layout->addWidget(frame);
        t.timer_rows.push_back({frame, left, right});
      }
      for (std::size_t i = 0; i < timers.size(); ++i) {
        auto& row = t.timer_rows[i];
        if (!row.left || !row.right) {
          // Something outside destroyed the row; the pool drops it and the
          // next render makes a new one.
          delete row.frame.data();
          t.timer_rows.erase(t.timer_rows.begin() + static_cast<std::ptrdiff_t>(i));
          throw std::runtime_error("倒计时行已被销毁");
        }
        const std::string color = timers[i].ready ? P().TXT_OK : P().TXT_PRIMARY;
        if (row.left->text() != qs(timers[i].label)) row.left->setText(qs(timers[i].label));
        if (row.right->text() != qs(timers[i].val_text) || look::option(row.right, "text_color") != qs(color)) {
          row.right->setText(qs(timers[i].val_text));
          look::configure(row.right, {{"text_color", qs(color)}});
        }
      }
    }
    t.timers_sig = timers;
  }

  if (t.rem_sig != reminders) {
    auto* layout = static_cast<QVBoxLayout*>(detail_reminders_box_->layout());
    auto color_of = [](const std::string& level) {
      return level == "warn" ? P().TXT_WARN : level == "ok" ? P().TXT_OK : P().TXT_SECOND;
    };
    while (t.rem_rows.size() > reminders.size()) {
      delete t.rem_rows.back().data();
      t.rem_rows.pop_back();
    }
    while (t.rem_rows.size() < reminders.size()) {
      auto* l = new QLabel(detail_reminders_box_);
      l->setObjectName("detail_reminder");
      l->setFont(font);
      l->setWordWrap(true);
      l->setMaximumWidth(_px(236));
      look::configure(l, {{"text_color", qs(P().TXT_SECOND)}});
      layout->addWidget(l);
      t.rem_rows.push_back(l);
    }
    for (std::size_t i = 0; i < reminders.size(); ++i) {
      QLabel* l = t.rem_rows[i];
      if (!l) {
        t.rem_rows.erase(t.rem_rows.begin() + static_cast<std::ptrdiff_t>(i));
        throw std::runtime_error("提醒行已被销毁");
      }
      const std::string color = color_of(reminders[i].level);
      if (l->text() != qs(reminders[i].text) || look::option(l, "text_color") != qs(color)) {
        l->setText(qs(reminders[i].text));
        look::configure(l, {{"text_color", qs(color)}});
      }
    }
    t.rem_sig = reminders;
  }
}

}  // namespace frontdesk::hosting
