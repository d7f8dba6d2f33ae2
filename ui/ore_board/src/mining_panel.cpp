// The mining page's construction, window list and table, and its run control.
#include "ore_board/mining_panel.h"

#include <QCheckBox>
#include <QDialog>
#include <QBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/text.h"
#include "ui_kit/kit.h"

namespace ore_board {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string label_of(const mining::WindowRecord& w) { return w.title + " · " + std::to_string(w.hwnd); }

std::string two(long long v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

std::string hms(long long left) { return two(left / 3600) + ":" + two(left / 60 % 60) + ":" + two(left % 60); }

std::string colour(const char* key, const char* fallback) { return ui_kit::palette_value(key, fallback); }

constexpr int TICK_MS = 500;
constexpr const char* TAG = "[自动采矿] ";

}  // namespace

std::string _countdown(double deadline, std::optional<double> now) {
  const double t = now ? *now : common::now();
  const double diff = deadline - t;
  if (!std::isfinite(diff)) return "—";
  const long long left = static_cast<long long>(std::trunc(std::clamp(diff, -1e12, 1e12)));
  if (left <= 0) return "—";
  return hms(left);
}

MiningPanel::MiningPanel(QWidget* master, PanelRoot& root, mining::KeyFn key_fn, std::string asset_dir)
    : QFrame(master), root_(root), key_fn_(std::move(key_fn)), asset_dir_(std::move(asset_dir)) {
  setObjectName("mining_panel");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  outer->setSpacing(10);
  status_strip = new ui_kit::StatusStrip(
      this,
      {{"state", "挖矿状态"}, {"window", "正在操作的窗口"}, {"progress", "在采队列"}, {"next", "最近采完 / 复查"}});
  auto* middle = new QHBoxLayout();
  outer->addLayout(middle, 1);

  // Settings column.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("mining_settings");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedWidth(340);
  scroll->setStyleSheet("QScrollArea{background:transparent;}");
  auto* body = new QWidget(scroll);
  body->setObjectName("mining_settings_body");
  Json settings = mining::DEFAULTS();
  if (auto stored = root_.mining_settings()) {
    const mining::SettingsRecord rec = mining::settings_from_json(*stored);
    settings = mining::overlay(settings, rec.params);
    profiles = rec.profiles;
  }
  _suppress_auto_save = true;
  build_fields(body, settings, [this] { _auto_save(); });
  _suppress_auto_save = false;
  scroll->setWidget(body);
  middle->addWidget(scroll);
  build_table(this);
  middle->addWidget(findChild<QFrame*>("mining_table_card"), 1);

  // Control bar.
  auto* bar = new QHBoxLayout();
  btn_choose = ui_kit::button(this, "选择模拟器窗口", [this] { choose_accounts(); });
  start_btn = ui_kit::button(
      this, "开始挖矿", [this] { start(); }, "primary", 120);
  stop_btn = ui_kit::button(
      this, "停止挖矿", [this] { stop(); }, "danger", 104);
  start_btn->setFixedHeight(34);
  stop_btn->setFixedHeight(34);
  btn_choose->setFixedHeight(34);
  bar->addWidget(btn_choose);
  bar->addStretch(1);
  bar->addWidget(start_btn);
  bar->addWidget(stop_btn);
  outer->addLayout(bar);

  job = new QTimer(this);
  job->setSingleShot(true);
  connect(job, &QTimer::timeout, this, [this] { tick(); });
  refresh(true);
  tick();
}

MiningPanel::~MiningPanel() = default;

bool MiningPanel::job_pending() const { return job && job->isActive(); }

// ---- windows ---------------------------------------------------------------------------

void MiningPanel::refresh(bool initial) {
  windows.clear();
  windows_order.clear();
  for (const auto& w : root_.windows()) {
    const std::string label = label_of(w);
    if (windows.count(label)) continue;
    windows[label] = w;
    windows_order.push_back(label);
  }
  if (initial) {
    // First opening: the windows hosted on the hosting page, in list order,
    // else the main window's selected window, else the first one listed.
    chosen.clear();
    const auto hosted = root_.preferred_windows();
    for (const auto& label : windows_order)
      if (std::find(hosted.begin(), hosted.end(), windows[label].hwnd) != hosted.end() &&
          static_cast<int>(chosen.size()) < root_.max_windows())
        chosen.push_back(label);
    if (chosen.empty() && !windows_order.empty()) {
      const std::string selected = root_.selected_window_title();
      auto first = std::find_if(windows_order.begin(), windows_order.end(),
                                [&](const std::string& l) { return windows[l].title == selected; });
      chosen.push_back(first == windows_order.end() ? windows_order.front() : *first);
    }
  }
  std::vector<std::string> kept;
  for (const auto& label : chosen)
    if (windows.count(label)) kept.push_back(label);
  chosen = std::move(kept);
}

void MiningPanel::choose(const std::vector<std::string>& labels) {
  chosen.clear();
  for (const auto& l : labels)
    if (windows.count(l) && std::find(chosen.begin(), chosen.end(), l) == chosen.end()) chosen.push_back(l);
}

void MiningPanel::choose_accounts() {
  refresh();
  if (windows_order.empty()) {
    root_.warn(this, "没有找到模拟器窗口，请先打开模拟器。");
    return;
  }
  auto* dlg = ui_kit::dialog(this, "选择模拟器窗口", 420, 120 + 34 * static_cast<int>(windows_order.size()));
  dlg->setObjectName("mining_choose_dialog");
  ui_kit::header(dlg, "选择模拟器窗口", "勾选需要挖矿的窗口，最多 " + QString::number(root_.max_windows()) + " 个");
  auto* list = new QWidget(dlg);
  auto* v = new QVBoxLayout(list);
  std::vector<std::pair<std::string, QCheckBox*>> boxes;
  for (const auto& label : windows_order) {
    auto* cb = new QCheckBox(q(label), list);
    cb->setChecked(std::find(chosen.begin(), chosen.end(), label) != chosen.end());
    v->addWidget(cb);
    boxes.emplace_back(label, cb);
  }
  dlg->layout()->addWidget(list);
  QWidget* foot = ui_kit::footer(dlg);
  QPointer<MiningPanel> self(this);
  foot->layout()->addWidget(ui_kit::button(foot, "取消", [dlg] { ui_kit::close(dlg); }));
  foot->layout()->addWidget(ui_kit::button(
      foot, "确定",
      [self, dlg, boxes] {
        if (!self) return;
        std::vector<std::string> picked;
        for (const auto& [label, cb] : boxes)
          if (cb->isChecked()) picked.push_back(label);
        if (static_cast<int>(picked.size()) > self->root_.max_windows()) {
          self->root_.warn(dlg, "最多同时运行 " + std::to_string(self->root_.max_windows()) + " 个窗口。");
          return;
        }
        self->choose(picked);
        self->tick_now();
        ui_kit::close(dlg);
      },
      "primary"));
  ui_kit::show_dialog(dlg);
}

// ---- table -----------------------------------------------------------------------------

void MiningPanel::build_table(QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName("mining_table_card");
  card->setStyleSheet(q("#mining_table_card{background:" + colour("GLASS_CARD", "#161b26") + ";border-radius:10px;}"));
  auto* v = new QVBoxLayout(card);
  auto* title = new QLabel("模拟器窗口", card);
  title->setObjectName("mining_table_title");
  v->addWidget(title);
  auto* grid_host = new QWidget(card);
  table_ = new QGridLayout(grid_host);
  table_->setHorizontalSpacing(8);
  int col = 0;
  for (const Column& c : COLUMNS) {
    auto* h = new QLabel(c.header, grid_host);
    h->setObjectName("mining_table_header");
    h->setStyleSheet(q("color:" + colour("TXT_MUTED", "#8a93a6") + ";"));
    table_->addWidget(h, 0, col);
    table_->setColumnStretch(col, c.weight);
    ++col;
  }
  v->addWidget(grid_host);
  auto* empty = new QLabel("请先点击「选择模拟器窗口」", card);
  empty->setObjectName("mining_table_empty");
  v->addWidget(empty);
  v->addStretch(1);
}

void MiningPanel::render_table(const RowStats& stats, std::optional<long long> active_hwnd) {
  if (table_labels_ != chosen) {
    for (auto& [label, cells] : rows_)
      for (QLabel* c : cells) c->deleteLater();
    for (auto& [label, b] : row_buttons_) b->deleteLater();
    rows_.clear();
    row_buttons_.clear();
    QWidget* host = table_->parentWidget();
    int r = 1;
    for (const auto& label : chosen) {
      std::vector<QLabel*> cells;
      for (std::size_t c = 0; c < std::size(COLUMNS) - 1; ++c) {
        auto* cell = new QLabel(host);
        cell->setObjectName("mining_cell");
        table_->addWidget(cell, r, static_cast<int>(c));
        cells.push_back(cell);
      }
      cells[1]->setToolTip("点击配置该窗口/多号的独立采矿参数");
      cells[1]->setCursor(Qt::PointingHandCursor);
      cells[1]->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
      QObject::connect(cells[1], &QLabel::linkActivated, this, [this, label](const QString&) { edit_profile(label); });
      auto* config = ui_kit::button(
          host, "配置", [this, label] { edit_profile(label); }, "secondary", 60);
      config->setObjectName("mining_row_config");
      table_->addWidget(config, r, static_cast<int>(std::size(COLUMNS)) - 1);
      row_buttons_[label] = config;
      rows_[label] = cells;
      ++r;
    }
    table_labels_ = chosen;
    highlighted_.reset();
    if (auto* empty = findChild<QLabel*>("mining_table_empty")) empty->setVisible(chosen.empty());
  }
  int index = 1;
  for (const auto& label : chosen) {
    const mining::WindowRecord& w = windows.at(label);
    auto it = stats.find(label);
    const auto [queue, next, state] =
        it != stats.end() ? it->second : std::tuple<std::string, std::string, std::string>{"—", "—", "等待开始"};
    const std::vector<std::string> texts = {std::to_string(index) + ". " + w.title, profile_summary(w), queue, next,
                                            state};
    auto& cells = rows_[label];
    for (std::size_t c = 0; c < texts.size(); ++c) {
      // The settings cell is a link to the window's own profile.
      const QString shown =
          c == 1 ? q("<a href=\"p\" style=\"color:inherit;text-decoration:none\">" + texts[c] + "</a>") : q(texts[c]);
      if (cells[c]->text() != shown) cells[c]->setText(shown);
    }
    const bool lit = active_hwnd && *active_hwnd == w.hwnd;
    const bool was = highlighted_ && *highlighted_ == label;
    if (lit != was || cells[0]->styleSheet().isEmpty()) {
      const std::string bg = lit ? colour("ACCENT", "#3b82f6") + "33" : std::string("transparent");
      const std::string fg = colour("TXT_PRIMARY", "#e5e7eb");
      for (QLabel* c : cells) c->setStyleSheet(q("background:" + bg + ";padding:4px;color:" + fg + ";"));
    }
    if (lit)
      highlighted_ = label;
    else if (was)
      highlighted_.reset();
    ++index;
  }
}

std::vector<QLabel*> MiningPanel::row_cells(const std::string& label) const {
  auto it = rows_.find(label);
  return it == rows_.end() ? std::vector<QLabel*>{} : it->second;
}

std::optional<std::string> MiningPanel::highlighted_row() const { return highlighted_; }

// ---- status ----------------------------------------------------------------------------

MiningPanel::StatusView MiningPanel::_status_view(const std::shared_ptr<mining::MiningGroup>& worker, bool running,
                                                  std::optional<double> now_opt) const {
  const double now = now_opt ? *now_opt : common::now();
  std::vector<mining::WorkerView> views;
  std::optional<long long> current;
  double started = 0;
  if (worker) {
    std::tie(views, current) = worker->snapshot();
    started = worker->started_at();
  }
  const std::string ok = colour("TXT_OK", "#34d399"), muted = colour("TXT_MUTED", "#8a93a6"),
                    primary = colour("TXT_PRIMARY", "#e5e7eb"), accent = colour("ACCENT_TEXT", "#60a5fa");
  StatusView out;
  if (running) {
    const long long elapsed = started > 0 ? static_cast<long long>(std::max(0.0, now - started)) : 0;
    std::string sub = "已运行 " + hms(elapsed);
    if (!views.empty()) {
      const auto act = std::count_if(views.begin(), views.end(), [](const auto& v) { return v.active; });
      sub += " · 活跃 " + std::to_string(act) + "/" + std::to_string(views.size()) + " 窗口";
    }
    out.cells.push_back({"运行中", sub, ok});
  } else {
    const std::string sub = chosen.empty() ? "请先点击「选择模拟器窗口」"
                                           : "已选 " + std::to_string(chosen.size()) + " 个窗口 · 点击「开始挖矿」";
    out.cells.push_back({views.empty() ? "未开始" : "已停止", sub, muted});
  }
  const mining::WorkerView* cur = nullptr;
  for (const auto& v : views)
    if (current && v.hwnd == *current) cur = &v;
  if (running && cur) {
    out.cells.push_back({cur->title, cur->stats.state.empty() ? "正在操作…" : cur->stats.state, accent});
    out.active_bar = true;
    out.highlight_keys = {"window"};
  } else if (running) {
    out.cells.push_back({"巡检待命", "各窗口按倒计时等待复查", primary});
  } else {
    out.cells.push_back({"—", "没有窗口在执行", muted});
  }
  if (!views.empty()) {
    long long launched = 0, avoided = 0, used = 0, total = 0;
    bool read = false;
    for (const auto& v : views) {
      launched += v.stats.launched;
      avoided += v.stats.avoided;
      const std::string& qt = v.stats.queue;
      const auto slash = qt.find('/');
      if (slash == std::string::npos) continue;
      const std::string l = common::strip(qt.substr(0, slash)), r = common::strip(qt.substr(slash + 1));
      auto digits = [](const std::string& t) {
        return !t.empty() && t.size() < 9 &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
      };
      if (!digits(l) || !digits(r)) continue;
      used += std::stoll(l);
      total += std::stoll(r);
      read = true;
    }
    std::string sub = "累计补队 " + std::to_string(launched) + " 次";
    if (avoided) sub += " · 避险 " + std::to_string(avoided) + " 次";
    out.cells.push_back(
        {read ? std::to_string(used) + "/" + std::to_string(total) + " 队" : "已派 " + std::to_string(launched) + " 队",
         sub, primary});
  } else {
    std::string sub;
    try {
      sub = _summary(read_params());
    } catch (...) {
      sub = "默认设置";
    }
    out.cells.push_back({"空闲", sub, muted});
  }
  if (!running) {
    // After a run the card says it ended, not that it never began.
    out.cells.push_back({"—", views.empty() ? "挖矿未开始" : "挖矿已停止", muted});
    return out;
  }
  std::optional<std::pair<double, std::string>> finish, check;
  for (const auto& v : views) {
    if (!v.active) continue;
    for (double t : v.stats.finish_at)
      if (t > now && (!finish || t < finish->first)) finish = {t, v.title};
    const double nc = v.next_check.value_or(0);
    if (!check || nc < check->first) check = {nc, v.title};
  }
  if (finish) {
    out.cells.push_back({_countdown(finish->first, now), "最近采完 · " + finish->second, primary});
  } else if (check) {
    const long long left = static_cast<long long>(std::ceil(check->first - now));
    if (left <= 0)
      out.cells.push_back({"马上", "准备复查 · " + check->second, accent});
    else
      out.cells.push_back({std::to_string(left) + "秒后", "下次复查 · " + check->second, primary});
  } else {
    out.cells.push_back({"—", "等待调度", muted});
  }
  return out;
}

// ---- refresh ---------------------------------------------------------------------------

void MiningPanel::tick() {
  try {
    const auto worker = root_.mining_worker();
    const bool running = root_.mining_active();
    start_btn->setEnabled(!running);
    if (start_btn->text() != (running ? "挖矿中" : "开始挖矿")) start_btn->setText(running ? "挖矿中" : "开始挖矿");
    stop_btn->setEnabled(running);
    btn_choose->setEnabled(!running);
    const StatusView view = _status_view(worker, running);
    status_strip->update(view.cells, view.active_bar, view.highlight_keys);
    RowStats stats;
    std::optional<long long> active_hwnd;
    if (worker) {
      auto [views, current] = worker->snapshot();
      if (running) active_hwnd = current;
      const double now = common::now();
      for (const auto& v : views) {
        std::optional<std::string> label;
        for (const auto& l : windows_order)
          if (windows.at(l).hwnd == v.hwnd) {
            label = l;
            break;
          }
        if (!label) continue;
        std::vector<double> later;
        for (double t : v.stats.finish_at)
          if (t > now) later.push_back(t);
        std::sort(later.begin(), later.end());
        const std::string next = later.empty() ? "—" : _countdown(later.front());
        std::string state = v.stats.state;
        if (v.musk) state += " · 麝牛 " + (v.musk_pending ? std::string("待下一队") : _countdown(v.musk_deadline));
        if (v.stats.avoided) state += " · 避险 " + std::to_string(v.stats.avoided) + " 次";
        stats[*label] = {v.stats.queue, next, state};
      }
    }
    render_table(stats, active_hwnd);
  } catch (const std::exception& e) {
    // One failing pass must not end the refresh for good.
    if (!tick_failed_logged_) root_.log(std::string(TAG) + "页面刷新出错：" + e.what());
    tick_failed_logged_ = true;
  }
  job->start(TICK_MS);
}

void MiningPanel::tick_now() {
  if (job->isActive()) job->stop();
  tick();
}

void MiningPanel::suspend_refresh() {
  job->stop();
  status_strip->set_activity_on(false);
  status_strip->activity()->stop();
}

void MiningPanel::resume_refresh() {
  refresh();
  if (!job->isActive()) tick();
}

void MiningPanel::close() {
  job->stop();
  for (auto& [key, dlg] : profile_dialogs)
    if (dlg && dlg->winfo_exists()) dlg->destroy();
}

// ---- profiles --------------------------------------------------------------------------

void MiningPanel::edit_profile(const std::string& label) {
  if (root_.mining_active()) {
    root_.warn(this, "请停止采矿后修改账号配置。");
    return;
  }
  auto it = windows.find(label);
  if (it == windows.end()) return;
  if (const auto roles = role_entries(it->second); !roles.empty()) {
    choose_role(it->second, roles);
    return;
  }
  open_profile(profile_id(it->second));
}

void MiningPanel::choose_role(const mining::WindowRecord& window, const std::vector<RoleEntry>& roles) {
  QDialog* win = ui_kit::dialog(this, "选择要配置的号", 480, 420);
  win->setObjectName("mining_role_chooser");
  role_chooser = win;
  ui_kit::header(win, "选择要配置的号", "选择要单独配置的角色或窗口");
  auto* holder = new QWidget(win);
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(18, 4, 18, 6);
  auto* scroll = new QScrollArea(holder);
  margins->addWidget(scroll);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  list->setObjectName("role_list");
  list->setStyleSheet(q("#role_list{background:" + colour("GLASS_CARD2", "#1b2130") + ";border-radius:10px;}"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(4, 3, 4, 3);
  rows->setSpacing(6);
  std::vector<std::pair<std::string, std::string>> items = {{"整个窗口 · " + window.title, profile_id(window)}};
  for (const auto& r : roles) items.emplace_back(entry_name(r), mining::role_profile_key(r.entry));
  QPointer<QDialog> chooser(win);
  for (const auto& [name, key] : items) {
    auto* card = new QFrame(list);
    card->setObjectName("role_card");
    card->setStyleSheet(q("#role_card{background:" + colour("CARD", "#1f2533") + ";border:1px solid " +
                          colour("CARD_BORDER", "#2c3446") + ";border-radius:8px;}"));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(12, 8, 8, 8);
    auto* title = new QLabel(q(name), card);
    title->setObjectName("role_name");
    title->setStyleSheet(q("color:" + colour("TXT_PRIMARY", "#e5e7eb") + ";"));
    line->addWidget(title);
    const auto stored = profiles.contains(key) ? std::optional<Json>(profiles[key]) : std::nullopt;
    auto* summary = new QLabel(q(_summary(stored)), card);
    summary->setObjectName("role_summary");
    summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    summary->setStyleSheet(q("color:" + colour("TXT_MUTED", "#8a93a6") + ";margin:0 6px;"));
    line->addWidget(summary, 1);
    const std::string picked = key;
    line->addWidget(ui_kit::button(
        card, "配置",
        [this, chooser, picked] {
          if (chooser) ui_kit::close(chooser);
          open_profile(picked);
        },
        "secondary", 60));
    rows->addWidget(card);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  win->layout()->addWidget(holder);
  QWidget* foot = ui_kit::footer(win);
  foot->layout()->addWidget(ui_kit::button(
      foot, "关闭",
      [chooser] {
        if (chooser) ui_kit::close(chooser);
      },
      "secondary", 80));
  ui_kit::show_dialog(win);
}

void MiningPanel::open_profile(const std::string& key) {
  if (auto it = profile_dialogs.find(key); it != profile_dialogs.end() && it->second && it->second->winfo_exists()) {
    it->second->lift();
    return;
  }
  Json params;
  try {
    params = read_params();
  } catch (const ParamsError& e) {
    root_.warn(this, e.what());
    return;
  }
  if (profiles.contains(key)) params = mining::overlay(params, profiles[key]);
  profile_dialogs[key] = std::make_unique<MiningProfileDialog>(*this, key, params);
}

MiningProfileDialog::MiningProfileDialog(MiningPanel& owner, std::string key, const Json& params)
    : owner_(owner), key_(std::move(key)) {
  win = ui_kit::dialog(&owner, q("采矿独立配置 · " + key_), 430, 560);
  win->setObjectName("mining_profile_dialog");
  ui_kit::header(win, "采矿独立配置", q(key_ + " · 修改后仅此窗口/角色生效"));
  auto* holder = new QWidget(win);
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(14, 0, 14, 6);
  auto* scroll = new QScrollArea(holder);
  margins->addWidget(scroll);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  build_fields(body, params);
  scroll->setWidget(body);
  win->layout()->addWidget(holder);
  QWidget* foot = ui_kit::footer(win);
  auto* follow = ui_kit::button(
      foot, "跟随默认", [this] { reset(); }, "secondary", 88);
  if (auto* box = qobject_cast<QBoxLayout*>(foot->layout()))
    box->insertWidget(0, follow);
  else
    foot->layout()->addWidget(follow);
  QPointer<QDialog> w = win;
  foot->layout()->addWidget(ui_kit::button(
      foot, "取消",
      [w] {
        if (w) ui_kit::close(w);
      },
      "secondary", 76));
  foot->layout()->addWidget(ui_kit::button(
      foot, "保存", [this] { save(); }, "primary", 88));
  ui_kit::show_dialog(win);
}

void MiningProfileDialog::lift() {
  if (!win) return;
  win->raise();
  win->activateWindow();
}

void MiningProfileDialog::destroy() {
  if (win) ui_kit::close(win);
}

void MiningProfileDialog::save() {
  if (owner_.root().mining_active()) {
    owner_.root().warn(win, "请停止采矿后修改账号配置。");
    return;
  }
  Json params, defaults;
  try {
    params = read_params();
    defaults = owner_.read_params();
  } catch (const ParamsError& e) {
    owner_.root().warn(win, e.what());
    return;
  }
  owner_.profiles[key_] = params;
  persist(defaults, "已保存「" + key_ + "」独立配置");
}

void MiningProfileDialog::reset() {
  if (owner_.root().mining_active()) {
    owner_.root().warn(win, "请停止采矿后修改账号配置。");
    return;
  }
  Json defaults;
  try {
    defaults = owner_.read_params();
  } catch (const ParamsError& e) {
    owner_.root().warn(win, e.what());
    return;
  }
  owner_.profiles.erase(key_);
  persist(defaults, "「" + key_ + "」已恢复跟随默认");
}

void MiningProfileDialog::persist(const Json& defaults, const std::string& toast_msg) {
  owner_.root().set_mining_settings(mining::settings_to_json(defaults, owner_.profiles));
  owner_.root().save_settings();
  owner_.update_summaries();
  owner_.tick_now();
  ui_kit::toast(&owner_, q(toast_msg), "ok");
  destroy();
}

void MiningPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  sync_background();
  resume_refresh();
}

void MiningPanel::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  suspend_refresh();
}

// ---- run -------------------------------------------------------------------------------

void MiningPanel::start() {
  if (root_.mining_active()) return;
  if (auto previous = root_.mining_worker(); previous && previous->active()) {
    root_.warn(this, "上次采矿正在停止，请稍后再开始。");
    return;
  }
  if (root_.other_work_running()) {
    root_.warn(this, "请先停止正在运行的自动功能或托管模式，再开始挖矿。");
    return;
  }
  if (!save_profile()) return;
  refresh();
  std::vector<mining::WindowRecord> picked;
  for (const auto& label : chosen) picked.push_back(windows.at(label));
  if (picked.empty()) {
    root_.warn(this, "请先点击「选择模拟器窗口」选择需要挖矿的窗口。");
    return;
  }
  if (!root_.ocr_ready()) {
    root_.warn(this, "文字识别组件不可用。");
    return;
  }
  if (static_cast<int>(picked.size()) > root_.max_windows()) {
    root_.warn(this, "最多同时运行 " + std::to_string(root_.max_windows()) + " 个窗口。");
    return;
  }
  for (const auto& w : picked)
    if (!root_.window_exists(w.hwnd)) {
      root_.warn(this, "有窗口已关闭，请刷新窗口列表。");
      return;
    }
  std::vector<std::shared_ptr<mining::MiningWorker>> workers;
  std::weak_ptr<mining::MiningGroup>* group_slot = new std::weak_ptr<mining::MiningGroup>();
  std::shared_ptr<std::weak_ptr<mining::MiningGroup>> slot(group_slot);
  PanelRoot* root = &root_;
  mining::MiningRoot engine_root{[root](const std::string& line) { root->log(line); },
                                 [root, slot] {
                                   if (auto g = slot->lock()) root->on_group_finished(g);
                                 }};
  try {
    for (const auto& w : picked) {
      const std::string key = profile_id(w);
      Json params = read_params();
      if (profiles.contains(key)) params = mining::overlay(params, profiles[key]);
      if (!root_.window_exists(w.hwnd)) throw std::invalid_argument(key + " 窗口不可用");
      auto ch = root_.channel(w.hwnd);
      try {
        workers.push_back(std::make_shared<mining::MiningWorker>(w, params, engine_root, key_fn_, asset_dir_, ch));
      } catch (...) {
        if (ch) ch->close();
        throw;
      }
    }
  } catch (const std::exception& e) {
    for (auto& w : workers)
      if (w->channel) w->channel->close();
    root_.warn(this, e.what());
    return;
  }
  root_.set_mining_active(true);
  auto group = std::make_shared<mining::MiningGroup>(std::move(workers), engine_root);
  *slot = group;
  root_.set_mining_worker(group);
  root_.log(std::string(TAG) + "已启动 " + std::to_string(group->workers().size()) + " 个窗口，独立配置轮流操作");
  root_.run_detached(group);
  tick_now();
}

void MiningPanel::stop() {
  const auto group = root_.mining_worker();
  const bool was = root_.mining_active() || (group && group->active());
  if (group) group->stop();
  root_.set_mining_active(false);
  if (was) root_.log(std::string(TAG) + "已手动停止");
  tick_now();
}

}  // namespace ore_board
