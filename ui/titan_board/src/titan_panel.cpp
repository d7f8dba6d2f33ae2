// The beast page: construction and layout, the window list, settings
// persistence and the start request, the refresh tick and the controls.
#include "titan_board/titan_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "aegis_widget/shield_dialog.h"
#include "common/whole_numbers.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "panel_look.h"
#include "ui_kit/marks.h"
#include "titan_muster/buttons.h"
#include "titan_muster/levels.h"
#include "titan_runner/rally_params.h"

namespace titan_board {

using detail::colour;
using detail::q;

void BoardRoot::toast(QWidget* parent, const std::string& text, const std::string& kind) {
  ui_kit::toast(parent, q(text), kind == "info" ? "ok" : kind);
}

QString detail::shield_box_style() {
  return q("QCheckBox{color:" + colour("TXT_PRIMARY") + ";background:transparent;}") +
         ui_kit::check_indicator_rules("QCheckBox", 18, ui_kit::colour("BTN_SEC_BORDER"), COLOR_BEAST, COLOR_BEAST);
}

namespace {

QLabel* text_label(QWidget* parent, const QString& text, const std::string& col, const QFont& font) {
  return ui_kit::colour_label(parent, text, col, font);
}

QString field_style() {
  return q("QLineEdit,QComboBox{background:" + colour("GLASS_CARD") + ";color:" + colour("TXT_PRIMARY") +
           ";border:1px solid " + colour("GLASS_BORDER") + ";border-radius:6px;padding:2px 6px;}");
}

}  // namespace

TitanMusterPanel::TitanMusterPanel(QWidget* parent, BoardRoot& root) : QFrame(parent), root_(root) {
  setObjectName("beast_panel");
  _job = new QTimer(this);
  _job->setSingleShot(true);
  connect(_job, &QTimer::timeout, this, [this] { _tick(); });
  _build();
}

TitanMusterPanel::~TitanMusterPanel() {
  for (auto& [id, row] : _table_rows)
    if (row.pulse) row.pulse->stop_at("GLASS_CARD2");
}

Json TitanMusterPanel::_settings() const {
  const auto s = root_.beast_settings();
  return s && s->is_object() ? *s : Json::object();
}

int TitanMusterPanel::_px(double v) const { return static_cast<int>(common::round_half_even_int(v * _ui_scale)); }

const QFont& TitanMusterPanel::_ui_font(int size, bool bold) {
  auto [it, made] = _ui_fonts.try_emplace({size, bold});
  if (made) {
    it->second = QFont(q(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI")));
    it->second.setPixelSize(_px(size));
    it->second.setBold(bold);
  }
  return it->second;
}

bool TitanMusterPanel::job_pending() const { return _job->isActive(); }

void TitanMusterPanel::_build() {
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(q("#beast_panel{background:" + colour("BG_BASE") + ";}") + field_style());
  const QString family = q(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI"));
  QFont fnt(family), fnt_b(family), fnt_s(family);
  fnt.setPixelSize(12);
  fnt_b.setPixelSize(13);
  fnt_b.setBold(true);
  fnt_s.setPixelSize(11);
  const Json saved = _settings();
  const Json p = titan_runner::params_for(saved);
  if (saved.contains("profiles") && saved["profiles"].is_object()) {
    common::MemberWriter<Json> profiles(_profiles);
    for (const auto& [k, v] : saved["profiles"].items())
      if (v.is_object()) profiles[k] = v;
  }
  if (saved.contains("windows") && saved["windows"].is_array())
    for (const auto& t : saved["windows"])
      if (t.is_string()) _chosen_titles.push_back(t.get<std::string>());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 12);
  outer->setSpacing(0);
  _status_strip = new ui_kit::StatusStrip(
      this,
      {{"state", "巨兽状态"}, {"account", "正在执行的账号"}, {"progress", "集结进度"}, {"next", "队列 / 下一轮"}});
  _status_strip->setObjectName("beast_status_strip");

  // The settings card keeps its width; the window card takes what is left.
  QGridLayout* grid = ui_kit::page_columns(this, "beast_body", 400);
  QWidget* main = grid->parentWidget();

  _build_settings_card(main, grid, p, fnt, fnt_b, fnt_s);
  _build_window_card(main, grid, fnt_b, fnt_s);
  _build_controls(outer, fnt, fnt_b);

  _suppress_auto_save = false;
  _refresh_win_list(true);
}

// The rally's settings: target and formation, counts and pacing; each
// change saves itself.
void TitanMusterPanel::_build_settings_card(QWidget* main, QGridLayout* grid, const Json& p, const QFont& fnt,
                                            const QFont& fnt_b, const QFont& fnt_s) {
  auto* cfg = ui_kit::page_card(main, "beast_cfg_panel");
  cfg->setFixedWidth(ui_kit::PAGE_SETTINGS_CARD_WIDTH);
  grid->addWidget(cfg, 0, 0);
  auto* cv = new QVBoxLayout(cfg);
  cv->setContentsMargins(0, 0, 0, 0);
  cv->setSpacing(0);
  auto* head = new QHBoxLayout();
  head->setContentsMargins(14, 10, 14, 4);
  head->addWidget(text_label(cfg, "集结设置", "TXT_PRIMARY", fnt_b));
  head->addStretch(1);
  head->addWidget(text_label(cfg, "修改自动保存", "TXT_MUTED", fnt_s));
  cv->addLayout(head);
  auto* scroll = new QScrollArea(cfg);
  scroll->setObjectName("beast_cfg_scroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea{background:transparent;}");
  auto* body = new QWidget(scroll);
  body->setObjectName("beast_cfg_body");
  body->setStyleSheet("#beast_cfg_body{background:transparent;}");
  auto* bv = new QVBoxLayout(body);
  bv->setContentsMargins(0, 0, 0, 0);
  bv->setSpacing(0);
  scroll->setWidget(body);
  auto* scroll_row = new QHBoxLayout();
  scroll_row->setContentsMargins(8, 0, 6, 8);
  scroll_row->addWidget(scroll);
  cv->addLayout(scroll_row, 1);
  auto subcard = [&](const QString& title, int top) {
    bv->addSpacing(top);
    auto* caption = text_label(body, title, "TXT_MUTED", fnt_s);
    caption->setContentsMargins(2, 0, 2, 0);
    bv->addWidget(caption);
    bv->addSpacing(3);
    auto* box = new QFrame(body);
    box->setObjectName("beast_subcard");
    box->setStyleSheet(q("#beast_subcard{background:" + colour("GLASS_CARD2") + ";border-radius:6px;}"));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    bv->addWidget(box);
    bv->addSpacing(4);
    return l;
  };
  // A row of a group box: its label at the left, its input (and unit) at the right.
  auto row_in = [&](QVBoxLayout* box, const QString& label, int top, int bottom, QWidget* input,
                    QWidget* unit = nullptr) {
    auto* r = new QHBoxLayout();
    r->setContentsMargins(10, top, 10, bottom);
    r->setSpacing(0);
    r->addWidget(text_label(input->parentWidget(), label, "TXT_PRIMARY", fnt));
    r->addStretch(1);
    r->addWidget(input);
    if (unit) {
      r->addSpacing(4);
      r->addWidget(unit);
    }
    box->addLayout(r);
  };
  auto change = [this] { _on_setting_change(); };
  auto entry = [&](QWidget* parent, const QString& text, int width) {
    auto* e = new QLineEdit(text, parent);
    e->setFont(fnt);
    e->setFixedWidth(width);
    // Every Return and every loss of focus, edited or not: the signature
    // decides whether anything is stored.
    connect(e, &QLineEdit::returnPressed, this, change);
    ui_kit::on_focus_out(e, change);
    return e;
  };
  QVBoxLayout* b1 = subcard("目标与编队", 2);
  QWidget* b1w = b1->parentWidget();
  level_var = new QComboBox(b1w);
  level_var->setObjectName("beast_level");
  level_var->setFont(fnt);
  level_var->setFixedWidth(96);
  for (const auto& l : BEAST_LEVELS()) level_var->addItem(q(l));
  level_var->setCurrentText(q(beast_level_text(p["level"])));
  // Every choice, the shown one too.
  connect(level_var, &QComboBox::activated, this, change);
  row_in(b1, "巨兽等级", 8, 4, level_var);
  e_fallback = entry(b1w, q(levels_text(p["fallback"])), 116);
  e_fallback->setObjectName("beast_fallback");
  e_fallback->setPlaceholderText("如 7,6");
  row_in(b1, "备选等级", 4, 4, e_fallback);
  min_var = new QComboBox(b1w);
  min_var->setObjectName("beast_minutes");
  min_var->setFont(fnt);
  min_var->setFixedWidth(96);
  for (int m : titan_muster::RALLY_MINUTES) min_var->addItem(QString::number(m) + "分钟");
  ui_kit::show_menu_text(min_var, q(common::stored_number_text(p["minutes"]) + "分钟"));
  connect(min_var, &QComboBox::activated, this, change);
  row_in(b1, "集结时间", 4, 4, min_var);
  shield_var = new QCheckBox("只派 1 个盾兵", b1w);
  shield_var->setObjectName("beast_shield");
  shield_var->setFont(fnt);
  shield_var->setStyleSheet(detail::shield_box_style());
  shield_var->setChecked(p["shield"].is_boolean() ? p["shield"].get<bool>() : common::json_truthy(p["shield"]));
  connect(shield_var, &QCheckBox::toggled, this, change);
  auto* shield_row = new QHBoxLayout();
  shield_row->setContentsMargins(10, 4, 10, 8);
  shield_row->addWidget(shield_var, 0, Qt::AlignLeft);
  b1->addLayout(shield_row);
  QVBoxLayout* b2 = subcard("次数与节奏", 6);
  QWidget* b2w = b2->parentWidget();
  auto unit = [&](QWidget* parent, const QString& t) { return text_label(parent, t, "TXT_MUTED", fnt_s); };
  e_maxl = entry(b2w, q(common::stored_number_text(p.contains("max_launch") ? p["max_launch"] : Json(0))), 68);
  e_maxl->setObjectName("beast_max_launch");
  row_in(b2, "发起上限", 8, 4, e_maxl, unit(b2w, "次 (0=不限)"));
  e_interval = entry(b2w, q(number_text(p["interval"])), 68);
  e_interval->setObjectName("beast_interval");
  row_in(b2, "复查间隔", 4, 4, e_interval, unit(b2w, "秒"));
  e_step = entry(b2w, q(number_text(p["step_wait"])), 68);
  e_step->setObjectName("beast_step_wait");
  row_in(b2, "步骤等待", 4, 8, e_step, unit(b2w, "秒"));
  bv->addStretch(1);
}

void TitanMusterPanel::_build_window_card(QWidget* main, QGridLayout* grid, const QFont& fnt_b, const QFont& fnt_s) {
  // Window card: header and the account table. The rally writes its lines to
  // the main window's log; the page has none of its own.
  auto* win = ui_kit::page_card(main, "beast_win_panel");
  grid->addWidget(win, 0, 1);
  auto* wv = new QVBoxLayout(win);
  wv->setContentsMargins(0, 10, 0, 0);
  wv->setSpacing(0);
  // The header keeps its height whatever the button's font asks for.
  auto* win_head = new QWidget(win);
  win_head->setObjectName("beast_win_head");
  win_head->setFixedHeight(34);
  auto* wh = new QHBoxLayout(win_head);
  wh->setContentsMargins(12, 0, 12, 0);
  wh->setSpacing(0);
  wh->addWidget(text_label(win, "巨兽窗口", "TXT_PRIMARY", fnt_b));
  lbl_count = text_label(win, "0 个窗口 · 0 个账号", "TXT_MUTED", fnt_s);
  lbl_count->setObjectName("beast_count");
  wh->addSpacing(10);
  wh->addWidget(lbl_count);
  wh->addStretch(1);
  btn_choose = new QPushButton("选择模拟器窗口", win_head);
  btn_choose->setObjectName("beast_choose");
  btn_choose->setFont(fnt_s);
  btn_choose->setFixedSize(122, 28);
  btn_choose->setStyleSheet(ui_kit::filled_button_style("ACCENT", "ACCENT_HOVER"));
  // Pressed during a start's checks, it is answered after them.
  connect(btn_choose, &QPushButton::clicked, this, [this] {
    QPointer<TitanMusterPanel> self(this);
    root_.after_checks([self] {
      if (self) self->_choose_windows();
    });
  });
  wh->addWidget(btn_choose);
  wv->addWidget(win_head);
  wv->addSpacing(6);
  account_table = new QScrollArea(win);
  account_table->setObjectName("beast_account_table");
  account_table->setWidgetResizable(true);
  account_table->setFrameShape(QFrame::NoFrame);
  account_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  account_table->setStyleSheet("QScrollArea{background:transparent;}");
  table_body_ = new QWidget(account_table);
  table_body_->setObjectName("beast_table_body");
  table_body_->setStyleSheet("#beast_table_body{background:transparent;}");
  table_layout_ = new QVBoxLayout(table_body_);
  table_layout_->setContentsMargins(0, 0, 0, 0);
  table_layout_->setSpacing(0);
  account_table->setWidget(table_body_);
  auto* table_row = new QHBoxLayout();
  table_row->setContentsMargins(8, 0, 8, 8);
  table_row->addWidget(account_table);
  wv->addLayout(table_row, 1);
}

// The shield controls, the background note, and start and stop.
void TitanMusterPanel::_build_controls(QVBoxLayout* outer, const QFont& fnt, const QFont& fnt_b) {
  auto* controls = ui_kit::page_card(this, "beast_controls");
  controls->setFixedHeight(56);
  outer->addSpacing(6);
  auto* cl = new QHBoxLayout(controls);
  cl->setContentsMargins(14, 0, 12, 0);
  cl->setSpacing(0);
  if (auto shield = root_.shield_root()) {
    auto built = aegis_widget::build_controls(controls, shield, &fnt);
    if (built.frame) cl->addWidget(built.frame);
    sync_shield = built.sync;
  }
  cl->addStretch(1);
  cl->addWidget(text_label(controls, "● 后台模式", "TXT_OK", fnt));
  // The note's 10 on its right and the start button's 8 on its left.
  cl->addSpacing(18);
  btn_start = new QPushButton("开始巨兽", controls);
  btn_start->setObjectName("beast_start");
  btn_start->setFont(fnt_b);
  btn_start->setFixedSize(120, 34);
  btn_start->setStyleSheet(ui_kit::filled_button_style("ACCENT", "ACCENT_HOVER"));
  connect(btn_start, &QPushButton::clicked, this, [this] { _start(); });
  cl->addWidget(btn_start);
  cl->addSpacing(8);
  btn_stop = new QPushButton("停止巨兽", controls);
  btn_stop->setObjectName("beast_stop");
  btn_stop->setFont(fnt_b);
  btn_stop->setFixedSize(104, 34);
  btn_stop->setStyleSheet(ui_kit::filled_button_style("DANGER", "DANGER_HOVER"));
  btn_stop->setEnabled(false);
  connect(btn_stop, &QPushButton::clicked, this, [this] { _stop(); });
  cl->addWidget(btn_stop);
  outer->addWidget(controls);
}

// ---- refresh ------------------------------------------------------------------------

void TitanMusterPanel::resume_refresh() {
  _refresh_win_list(false);
  if (!_job->isActive()) _tick();
}

void TitanMusterPanel::suspend_refresh() {
  _job->stop();
  // A refresh started again tells its own failure again.
  tick_failed_logged_ = false;
}

// The page is shown and hidden with its mode; a window minimised and brought
// back is neither.
void TitanMusterPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (!event->spontaneous()) resume_refresh();
}

void TitanMusterPanel::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (!event->spontaneous()) suspend_refresh();
}

std::vector<WorkerView> TitanMusterPanel::worker_views() const {
  std::vector<WorkerView> out;
  for (const auto& w : root_.titan_runners())
    if (w) out.push_back(view_of(*w));
  return out;
}

bool TitanMusterPanel::_is_running() const {
  if (!root_.beast_active()) return false;
  const auto workers = root_.titan_runners();
  if (workers.empty()) return true;
  return std::any_of(workers.begin(), workers.end(), [](const auto& w) { return w && w->active(); });
}

void TitanMusterPanel::_tick() {
  try {
    std::vector<WorkerView> workers = worker_views();
    bool running = root_.beast_active();
    if (running && !workers.empty())
      running = std::any_of(workers.begin(), workers.end(), [](const auto& w) { return w.snap.active; });
    btn_start->setEnabled(!running);
    const QString text = running ? "巨兽中" : "开始巨兽";
    if (btn_start->text() != text) btn_start->setText(text);
    btn_stop->setEnabled(running);
    btn_choose->setEnabled(!running);
    StatusInput in;
    in.groups = groups();
    in.disabled = _disabled_accounts;
    in.workers = workers;
    in.running = running;
    in.started_at = root_.beast_started_at();
    in.now = common::now();
    in.base = base_or_saved();
    const StatusView view = _status_view(in);
    std::vector<ui_kit::StatusItem> items;
    for (const auto& c : view.items) items.push_back({c.value, c.sub, colour(c.color)});
    _status_strip->update(items, view.active_bar, view.highlight);
    _render_table(std::move(workers), running);
  } catch (...) {
    // A failing pass goes to the error log once; the refresh goes on.
    if (!tick_failed_logged_) root_.record_error("自动巨兽页面刷新", std::current_exception());
    tick_failed_logged_ = true;
  }
  _job->start(TICK_MS);
}

// ---- windows and accounts -----------------------------------------------------------

void TitanMusterPanel::_refresh_win_list(bool initial) {
  std::vector<WindowRecord> found;
  try {
    // The first twelve windows of the list, of them the emulators when any.
    auto listed = root_.list_windows(LISTED_WINDOWS);
    if (listed.size() > LISTED_WINDOWS) listed.resize(LISTED_WINDOWS);
    std::vector<WindowRecord> emu, any;
    for (const auto& [w, is_emu] : listed) {
      any.push_back(w);
      if (is_emu) emu.push_back(w);
    }
    found = emu.empty() ? any : emu;
  } catch (...) {
    found.clear();
  }
  _available_windows.clear();
  for (const auto& w : found)
    if (w.hwnd) _available_windows.push_back(w);
  _windows_by_hwnd.clear();
  for (const auto& w : _available_windows) _windows_by_hwnd[w.hwnd] = w;
  const auto cap = static_cast<std::size_t>(root_.max_windows());
  if (initial) {
    std::vector<long long> pick;
    for (const auto& w : _available_windows)
      if (std::find(_chosen_titles.begin(), _chosen_titles.end(), w.title) != _chosen_titles.end() && pick.size() < cap)
        pick.push_back(w.hwnd);
    if (pick.empty()) {
      const auto hosted = root_.hosting_hwnds();
      for (const auto& w : _available_windows)
        if (std::find(hosted.begin(), hosted.end(), w.hwnd) != hosted.end() && pick.size() < cap)
          pick.push_back(w.hwnd);
    }
    if (pick.empty() && !_available_windows.empty()) {
      const std::string cur = root_.selected_window_title();
      long long first = _available_windows.front().hwnd;
      for (const auto& w : _available_windows)
        if (w.title == cur) {
          first = w.hwnd;
          break;
        }
      pick.push_back(first);
    }
    _chosen_hwnds = pick;
  } else {
    std::vector<long long> kept;
    for (long long h : _chosen_hwnds)
      if (_windows_by_hwnd.count(h)) kept.push_back(h);
    _chosen_hwnds = kept;
    std::set<AccountId> marks;
    for (const auto& m : _disabled_accounts)
      if (_windows_by_hwnd.count(m.first)) marks.insert(m);
    _disabled_accounts = marks;
  }
  _render_table();
}

std::vector<WindowRecord> TitanMusterPanel::_selected_windows() const {
  std::vector<WindowRecord> out;
  for (long long h : _chosen_hwnds)
    if (auto it = _windows_by_hwnd.find(h); it != _windows_by_hwnd.end()) out.push_back(it->second);
  return out;
}

std::vector<Json> TitanMusterPanel::_accounts_for(const WindowRecord& window) const {
  const std::vector<Json> fallback = {{{"hwnd", window.hwnd}, {"title", window.title}, {"label", window.title}}};
  try {
    auto expanded = root_.expand_roles(window);
    return expanded ? *expanded : fallback;
  } catch (...) {
    return fallback;
  }
}

std::vector<std::pair<WindowRecord, std::vector<Json>>> TitanMusterPanel::groups() const {
  std::vector<std::pair<WindowRecord, std::vector<Json>>> out;
  for (const auto& w : _selected_windows()) out.emplace_back(w, _accounts_for(w));
  return out;
}

// ---- settings -----------------------------------------------------------------------

Json TitanMusterPanel::_base_params() const {
  RallyFields f;
  f.level = level_var->currentText().toStdString();
  f.fallback = e_fallback->text().toStdString();
  f.minutes = ui_kit::menu_text(min_var).toStdString();
  f.shield = shield_var->isChecked();
  f.max_launch = e_maxl->text().toStdString();
  f.interval = e_interval->text().toStdString();
  f.step_wait = e_step->text().toStdString();
  return beast_parse_fields(f);
}

Json TitanMusterPanel::base_or_saved() const {
  try {
    return _base_params();
  } catch (const FieldError&) {
    return titan_runner::params_for(_settings());
  }
}

bool TitanMusterPanel::_persist(const Json& base_in) {
  const Json base = base_in.is_object() && !base_in.empty() ? base_in : _base_params();
  std::vector<std::string> titles;
  for (const auto& w : _selected_windows()) titles.push_back(w.title);
  root_.set_beast_settings(settings_record(base, _profiles, titles));
  // A file that cannot be written is told by the main window; the record
  // holds for this run.
  const bool saved = root_.save_settings();
  root_.refresh_switch_notes();
  return saved;
}

Json TitanMusterPanel::_collect() const {
  return collect_request(_base_params(), _profiles, groups(), _disabled_accounts, root_.max_windows());
}

void TitanMusterPanel::_on_setting_change() {
  if (_suppress_auto_save) return;
  Json params;
  try {
    params = _base_params();
  } catch (const FieldError&) {
    return;
  }
  if (!_auto_save_seen || *_auto_save_seen != params) {
    _auto_save_seen = params;
    _persist(params);
  }
  _render_table();
}

// ---- controls -----------------------------------------------------------------------

void TitanMusterPanel::_start() {
  Json request;
  try {
    request = _collect();
  } catch (const FieldError& e) {
    root_.warn(this, e.what());
    return;
  }
  // A write that failed is told by the main window; the request holds the
  // values, so the start goes on.
  _persist(request);
  // The main window answers later, after its checks; the page does not wait
  // for the answer (a press meanwhile saves again and is answered after it).
  root_.start_titan_muster(request, {});
}

void TitanMusterPanel::_stop() { root_.stop_titan_muster(); }

void TitanMusterPanel::_toggle_account_stop(long long hwnd, const std::string& wkey, const Json& account) {
  // Whether the rally runs is read when the press is answered.
  QPointer<TitanMusterPanel> self(this);
  root_.after_checks([self, hwnd, wkey, account] {
    if (self) self->toggle_account_now(hwnd, wkey, account);
  });
}

void TitanMusterPanel::toggle_account_now(long long hwnd, const std::string& wkey, const Json& account) {
  const std::string name = _account_name(account);
  if (!_is_running()) {
    std::string msg, kind;
    if (_disabled_accounts.erase({hwnd, wkey})) {
      msg = "已恢复「" + name + "」参与自动巨兽";
      kind = "ok";
    } else {
      _disabled_accounts.insert({hwnd, wkey});
      msg = "已单独停止「" + name + "」（启动时跳过）";
      kind = "info";
    }
    _render_table(worker_views(), false);
    root_.toast(this, msg, kind);
    return;
  }
  const auto workers = root_.titan_runners();
  std::shared_ptr<titan_runner::TitanRunner> worker;
  for (const auto& w : workers)
    if (w && w->hwnd == hwnd) {
      worker = w;
      break;
    }
  const auto rec = worker ? worker->record(wkey) : std::nullopt;
  if (rec && !rec->done.empty() && !rec->stopped) return;
  if (rec && rec->stopped) {
    QPointer<TitanMusterPanel> self(this);
    root_.resume_beast_account(hwnd, wkey, [self, hwnd, wkey, name](common::TaskResult r) {
      if (!self) return;
      if (r.ok) {
        self->_disabled_accounts.erase({hwnd, wkey});
        self->_render_table(self->worker_views(), self->_is_running());
        self->root_.toast(self, "已恢复「" + name + "」，重新加入自动巨兽", "ok");
      } else if (!r.message.empty()) {
        self->root_.toast(self, r.message, "warn");
      }
    });
    return;
  }
  const auto r = root_.stop_beast_account(hwnd, wkey);
  if (r.ok) {
    _render_table(worker_views(), _is_running());
    root_.toast(this, "已请求停止「" + name + "」，其余账号继续", "info");
  } else if (!r.message.empty()) {
    root_.toast(this, r.message, "warn");
  }
}

}  // namespace titan_board
