// The mining page's construction, window list and table, and its run control.
#include "ore_board/mining_panel.h"
#include "panel_look.h"

#include <QCheckBox>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "aegis_widget/shield_dialog.h"
#include "common/clock.h"
#include "common/text.h"
#include "os_bridge/ui_fonts.h"
#include "ui_kit/kit.h"
#include "ui_kit/window_numbers.h"
#include "ui_kit/window_picker.h"

namespace ore_board {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string label_of(const mining::WindowRecord& w) { return w.title + " · " + std::to_string(w.hwnd); }

std::string two(unsigned long long v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

std::string hms(unsigned long long left) { return two(left / 3600) + ":" + two(left / 60 % 60) + ":" + two(left % 60); }

std::string colour(const char* name) { return ui_kit::colour(name); }

QString family_of(const Json& st) {
  const auto it = st.find("font");
  if (it != st.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return q(it->get<std::string>());
  return q(os_bridge::default_ui_font());
}

// `col` is a colour value, already resolved through the page's style.
QLabel* text_label(QWidget* parent, const QString& text, const std::string& col, const QFont& font) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setStyleSheet(q("color:" + col + ";background:transparent;"));
  return l;
}

// `fill` and `hover` are colour values, already resolved through the page's style.
QPushButton* filled_button(QWidget* parent, const QString& text, const std::string& fill, const std::string& hover,
                           const QFont& font, QSize size) {
  auto* b = new QPushButton(text, parent);
  b->setFont(font);
  b->setFixedSize(size);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(ui_kit::filled_button_colours(fill, hover));
  return b;
}

QScrollArea* transparent_scroll(QWidget* parent, QWidget** body, const char* name) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet("QScrollArea{background:transparent;}");
  scroll->viewport()->setAutoFillBackground(false);
  // Each sheet names its one widget: an open rule would reach every field,
  // drop-down list and text inside the area.
  const std::string view = std::string(name) + "_view";
  scroll->viewport()->setObjectName(q(view));
  scroll->viewport()->setStyleSheet(q("#" + view + "{background:transparent;}"));
  *body = new QWidget(scroll);
  (*body)->setObjectName(name);
  (*body)->setStyleSheet(q(std::string("#") + name + "{background:transparent;}"));
  scroll->setWidget(*body);
  return scroll;
}

constexpr int TICK_MS = 500;

// The sum of two runs of ASCII digits, as digits without leading zeros; any
// length adds up.
std::string decimal_sum(const std::string& a, const std::string& b) {
  std::string out;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    out.push_back(static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  while (out.size() > 1 && out.back() == '0') out.pop_back();
  return {out.rbegin(), out.rend()};
}

}  // namespace

std::string _countdown(double deadline, std::optional<double> now) {
  const double t = now ? *now : common::now();
  const double diff = deadline - t;
  if (!std::isfinite(diff) || diff < 1.0) return "—";
  // Every hour of it, however far: a countdown read from the game is at most
  // a 64-bit count of seconds, which the unsigned count holds.
  constexpr double BELOW_2_64 = 18446744073709549568.0;
  return hms(static_cast<unsigned long long>(std::min(diff, BELOW_2_64)));
}

const Json& STYLE() {
  static const Json style = {{"card", nullptr},
                             {"card2", nullptr},
                             {"border", nullptr},
                             {"primary", nullptr},
                             {"second", nullptr},
                             {"muted", nullptr},
                             {"font", os_bridge::default_ui_font()},
                             {"accent", nullptr},
                             {"accent_hover", nullptr},
                             {"danger", nullptr},
                             {"danger_hover", nullptr}};
  return style;
}

std::string MiningPanel::style_colour(const char* key, const char* name) const {
  const auto it = st.find(key);
  if (it != st.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return it->get<std::string>();
  return colour(name);
}

MiningPanel::MiningPanel(QWidget* master, PanelRoot& root, std::optional<Json> style)
    : QFrame(master), st(STYLE()), root_(root) {
  if (style && style->is_object())
    for (const auto& [k, v] : style->items()) st[k] = v;
  setObjectName("mining_panel");
  setAttribute(Qt::WA_StyledBackground, true);
  // The automation window's ground (glass where it has it) shows through.
  setStyleSheet("#mining_panel{background:transparent;}");
  const QFont fnt = ui_kit::cached_font(this, family_of(st), 12);
  const QFont fnt_b = ui_kit::cached_font(this, family_of(st), 13, "bold");
  const QFont fnt_s = ui_kit::cached_font(this, family_of(st), 11);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 12);
  outer->setSpacing(0);
  status_strip = new ui_kit::StatusStrip(
      this,
      {{"state", "挖矿状态"}, {"window", "正在操作的窗口"}, {"progress", "在采队列"}, {"next", "最近采完 / 复查"}});
  status_strip->setObjectName("mining_status_strip");

  QGridLayout* grid = ui_kit::page_columns(this, "mining_body", 400);
  QWidget* main = grid->parentWidget();

  const std::string card_fill = style_colour("card", "CARD"), card_border = style_colour("border", "CARD_BORDER");
  // Settings card.
  auto* cfg = ui_kit::page_card(main, "mining_cfg_panel", card_fill, card_border);
  cfg->setFixedWidth(ui_kit::PAGE_SETTINGS_CARD_WIDTH);
  grid->addWidget(cfg, 0, 0);
  auto* cv = new QVBoxLayout(cfg);
  cv->setContentsMargins(8, 10, 6, 8);
  cv->setSpacing(0);
  auto* cfg_head = new QHBoxLayout();
  cfg_head->setContentsMargins(6, 0, 8, 4);
  cfg_head->addWidget(text_label(cfg, "采矿设置", style_colour("primary", "TXT_PRIMARY"), fnt_b));
  cfg_head->addStretch(1);
  cfg_head->addWidget(text_label(cfg, "修改自动保存", style_colour("muted", "TXT_MUTED"), fnt_s));
  cv->addLayout(cfg_head);
  QWidget* body = nullptr;
  QScrollArea* scroll = transparent_scroll(cfg, &body, "mining_settings_body");
  scroll->setObjectName("mining_settings");
  cv->addWidget(scroll, 1);
  Json settings = mining::DEFAULTS();
  if (auto stored = root_.mining_settings()) {
    const mining::SettingsRecord rec = mining::settings_from_json(*stored);
    settings = mining::overlay(settings, rec.params);
    profiles = rec.profiles;
  }
  _suppress_auto_save = true;
  build_fields(body, settings, [this] { _auto_save(); });
  _suppress_auto_save = false;

  // Window card: heading with the count and the choice button, then the table.
  auto* card = ui_kit::page_card(main, "mining_table_card", card_fill, card_border);
  grid->addWidget(card, 0, 1);
  auto* wv = new QVBoxLayout(card);
  wv->setContentsMargins(8, 10, 8, 8);
  wv->setSpacing(0);
  auto* head = new QWidget(card);
  head->setFixedHeight(34);
  head->setObjectName("mining_table_head");
  head->setStyleSheet("#mining_table_head{background:transparent;}");
  auto* hl = new QHBoxLayout(head);
  hl->setContentsMargins(4, 0, 4, 0);
  hl->setSpacing(0);
  hl->addWidget(text_label(head, "挖矿窗口", style_colour("primary", "TXT_PRIMARY"), fnt_b));
  hl->addSpacing(10);
  lbl_count = text_label(head, "0 个窗口", style_colour("muted", "TXT_MUTED"), fnt_s);
  lbl_count->setObjectName("mining_count");
  hl->addWidget(lbl_count);
  hl->addSpacing(10);
  hl->addStretch(1);
  const std::string accent = style_colour("accent", "ACCENT"),
                    accent_hover = style_colour("accent_hover", "ACCENT_HOVER");
  btn_choose = filled_button(head, "选择模拟器窗口", accent, accent_hover, fnt_s, QSize(122, 28));
  btn_choose->setObjectName("mining_choose");
  connect(btn_choose, &QPushButton::clicked, this, [this] { choose_accounts(); });
  hl->addWidget(btn_choose);
  wv->addWidget(head);
  wv->addSpacing(6);
  table = transparent_scroll(card, &table_body_, "mining_table_body");
  table->setObjectName("mining_table");
  table_layout_ = new QVBoxLayout(table_body_);
  table_layout_->setContentsMargins(0, 0, 0, 0);
  // Each row keeps its own 2 above and below; the header its 3 below.
  table_layout_->setSpacing(0);
  wv->addWidget(table, 1);

  // Control bar: protection on the left, the channel note and the buttons on the right.
  auto* controls = ui_kit::page_card(this, "mining_controls", card_fill, card_border);
  controls->setFixedHeight(56);
  auto* cl = new QHBoxLayout(controls);
  cl->setContentsMargins(14, 0, 12, 0);
  cl->setSpacing(0);
  if (auto shield = root_.shield_root()) {
    auto built = aegis_widget::build_controls(controls, shield, &fnt);
    if (built.frame) cl->addWidget(built.frame);
    sync_shield = built.sync;
  }
  cl->addStretch(1);
  auto* note = text_label(controls, "● 后台模式", colour("TXT_OK"), fnt);
  note->setObjectName("mining_background_note");
  cl->addWidget(note);
  cl->addSpacing(10 + 8);
  start_btn = filled_button(controls, "开始挖矿", accent, accent_hover, fnt_b, QSize(120, 34));
  start_btn->setObjectName("mining_start");
  connect(start_btn, &QPushButton::clicked, this, [this] {
    QPointer<MiningPanel> self(this);
    root_.after_checks([self] {
      if (self) self->start();
    });
  });
  cl->addWidget(start_btn);
  cl->addSpacing(8);
  stop_btn = filled_button(controls, "停止挖矿", style_colour("danger", "DANGER"),
                           style_colour("danger_hover", "DANGER_HOVER"), fnt_b, QSize(104, 34));
  stop_btn->setObjectName("mining_stop");
  connect(stop_btn, &QPushButton::clicked, this, [this] { stop(); });
  cl->addWidget(stop_btn);
  outer->addSpacing(6);
  outer->addWidget(controls);

  job = new QTimer(this);
  job->setSingleShot(true);
  connect(job, &QTimer::timeout, this, [this] { tick(); });
  watch_window();
  refresh(true);
  tick();
}

MiningPanel::~MiningPanel() = default;

bool MiningPanel::job_pending() const { return job && job->isActive(); }

// ---- windows ---------------------------------------------------------------------------

void MiningPanel::refresh(bool initial) {
  std::vector<mining::WindowRecord> emulators, all;
  for (const auto& [w, is_emulator] : root_.list_windows()) {
    if (!w.hwnd) continue;
    all.push_back(w);
    if (is_emulator) emulators.push_back(w);
  }
  // No emulator recognised: every listed window is offered.
  const auto& listed = emulators.empty() ? all : emulators;
  windows.clear();
  windows_order.clear();
  for (const auto& w : listed) {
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
  // Profiles stored under an earlier version's role keys move to the keys of
  // the accounts listed now; the next save writes them so.
  std::vector<rota_engine::AccountEntry> entries;
  std::vector<std::string> window_keys;
  for (const auto& label : windows_order) {
    window_keys.push_back(profile_id(windows[label]));
    for (const auto& r : role_entries(windows[label])) entries.push_back(r.entry);
  }
  mining::adopt_legacy_role_profiles(profiles, entries, window_keys);
  _table_sig.reset();
}

void MiningPanel::choose(const std::vector<std::string>& labels) {
  chosen.clear();
  for (const auto& l : labels)
    if (windows.count(l) && std::find(chosen.begin(), chosen.end(), l) == chosen.end()) chosen.push_back(l);
  _table_sig.reset();
}

void MiningPanel::choose_accounts() {
  if (root_.mining_active()) {
    root_.info(this, "请先停止挖矿，再更换窗口。");
    return;
  }
  const int limit = root_.max_windows();
  ui_kit::PickerSetup setup;
  setup.name = "mining_choose";
  setup.heading = "选择挖矿窗口";
  setup.subtitle = q("勾选要运行的模拟器窗口，最多 " + std::to_string(limit) + " 个。");
  setup.glyph = "⛏";
  setup.bold_titles = false;
  QPointer<MiningPanel> self(this);
  setup.list = [self] {
    std::vector<ui_kit::PickerWindow> out;
    if (!self) return out;
    self->refresh();
    for (const auto& label : self->windows_order)
      out.push_back(
          {label, q(label), {}, std::find(self->chosen.begin(), self->chosen.end(), label) != self->chosen.end()});
    return out;
  };
  // The warning stands over this very dialog, also while another one is open.
  auto dialog = std::make_shared<QPointer<QDialog>>();
  setup.confirm = [self, limit, dialog](const std::vector<ui_kit::PickerWindow>& picked) {
    if (!self) return false;
    std::vector<std::string> ticked;
    for (const auto& p : picked) ticked.push_back(p.key);
    if (static_cast<int>(ticked.size()) > limit) {
      self->root_.warn(dialog->data(), "最多同时运行 " + std::to_string(limit) + " 个窗口。");
      return false;
    }
    self->chosen = ticked;
    self->_table_sig.reset();
    ui_kit::toast(self, q("已选择 " + std::to_string(ticked.size()) + " 个挖矿窗口"), "ok");
    return true;
  };
  choose_dialog = ui_kit::open_window_picker(this, std::move(setup));
  *dialog = choose_dialog;
}

// ---- table -----------------------------------------------------------------------------

void MiningPanel::build_rows() {
  ++table_builds_;
  _table_sig = chosen;
  while (QLayoutItem* item = table_layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    delete item;
  }
  rows_.clear();
  const QFont head_font = ui_kit::cached_font(this, family_of(st), 10);
  const QFont fnt_s = ui_kit::cached_font(this, family_of(st), 11);
  auto* header = new QWidget(table_body_);
  header->setObjectName("mining_table_header");
  auto* hg = new QGridLayout(header);
  // The rows' columns: each text 6 in from its column, the last column
  // ending 6 short of the edge.
  hg->setContentsMargins(0, 0, 6, 3);
  int c = 0;
  for (const Column& col : COLUMNS) {
    hg->setColumnStretch(c, col.weight);
    auto* h = text_label(header, col.header, style_colour("muted", "TXT_MUTED"), head_font);
    h->setMinimumWidth(1);
    h->setContentsMargins(6, 0, 0, 0);
    hg->addWidget(h, 0, c, Qt::AlignLeft | Qt::AlignVCenter);
    ++c;
  }
  hg->setHorizontalSpacing(12);
  table_layout_->addWidget(header);
  for (const auto& label : chosen) {
    Row row;
    row.frame = new QFrame(table_body_);
    row.frame->setObjectName("mining_row");
    auto* g = new QGridLayout(row.frame);
    g->setContentsMargins(0, 6, 6, 6);
    g->setHorizontalSpacing(12);
    const int last = static_cast<int>(std::size(COLUMNS)) - 1;
    for (int col = 0; col < last; ++col) {
      g->setColumnStretch(col, COLUMNS[col].weight);
      QLabel* cell = nullptr;
      if (col == 1) {
        ui_kit::LinkOptions o;
        o.font_size = 11;
        o.tooltip = "点击配置该窗口/多号的独立采矿参数";
        o.wraplength = 120;
        cell = ui_kit::link_label(
            row.frame, "", [this, label] { edit_profile(label); }, o);
      } else {
        cell = text_label(row.frame, "", style_colour("primary", "TXT_PRIMARY"), fnt_s);
        cell->setWordWrap(true);
      }
      cell->setObjectName("mining_cell");
      cell->setMinimumWidth(1);
      cell->setContentsMargins(6, 0, 0, 0);
      cell->installEventFilter(this);
      g->addWidget(cell, 0, col);
      row.cells.push_back(cell);
    }
    g->setColumnStretch(last, COLUMNS[last].weight);
    row.button = new QPushButton("配置", row.frame);
    row.button->setObjectName("mining_row_config");
    row.button->setFont(fnt_s);
    row.button->setFixedSize(52, 24);
    row.button->setCursor(Qt::PointingHandCursor);
    row.button->setStyleSheet(q("QPushButton{background:" + colour("BTN_SEC") +
                                ";color:" + style_colour("primary", "TXT_PRIMARY") + ";border:1px solid " +
                                colour("BTN_SEC_BORDER") +
                                ";border-radius:6px;}QPushButton:hover{background:" + colour("BTN_SEC_HOVER") + ";}"));
    connect(row.button, &QPushButton::clicked, this, [this, label] { edit_profile(label); });
    g->addWidget(row.button, 0, last, Qt::AlignRight | Qt::AlignVCenter);
    table_layout_->addSpacing(2);
    table_layout_->addWidget(row.frame);
    table_layout_->addSpacing(2);
    rows_[label] = row;
  }
  if (chosen.empty()) {
    auto* hint = text_label(table_body_, "尚未选择挖矿窗口，请点击右上角「选择模拟器窗口」。",
                            style_colour("muted", "TXT_MUTED"), fnt_s);
    hint->setObjectName("mining_table_empty");
    hint->setContentsMargins(8, 8, 8, 8);
    table_layout_->addWidget(hint);
  }
  table_layout_->addStretch(1);
}

void MiningPanel::render_table(const RowStats& stats, std::optional<long long> active_hwnd) {
  lbl_count->setText(q(std::to_string(chosen.size()) + " 个窗口"));
  if (!_table_sig || *_table_sig != chosen) build_rows();
  const std::string base = style_colour("card2", "GLASS_CARD2");
  std::size_t p = 0;
  for (const auto& label : chosen) {
    const mining::WindowRecord& w = windows.at(label);
    Row& row = rows_.at(label);
    const bool active = active_hwnd && *active_hwnd == w.hwnd;
    if (row.active != active) {
      row.active = active;
      row.frame->setStyleSheet(
          q("#mining_row{background:" + (active ? colour("ACCENT_SOFT") : base) + ";border-radius:6px;}"));
      row.cells[0]->setStyleSheet(
          q("color:" + (active ? colour("ACCENT_TEXT") : style_colour("primary", "TXT_PRIMARY")) +
            ";background:transparent;"));
    }
    auto it = stats.find(label);
    const auto [queue, next, state] =
        it != stats.end() ? it->second : std::tuple<std::string, std::string, std::string>{"—", "—", "等待开始"};
    const std::vector<std::string> texts = {ui_kit::window_label(static_cast<int>(p + 1)) + " · " + w.title,
                                            profile_summary(w), queue, next, state};
    for (std::size_t c = 0; c < texts.size(); ++c)
      if (row.cells[c]->text() != q(texts[c])) row.cells[c]->setText(q(texts[c]));
    ++p;
  }
}

std::vector<QLabel*> MiningPanel::row_cells(const std::string& label) const {
  auto it = rows_.find(label);
  return it == rows_.end() ? std::vector<QLabel*>{} : it->second.cells;
}

QFrame* MiningPanel::row_frame(const std::string& label) const {
  auto it = rows_.find(label);
  return it == rows_.end() ? nullptr : it->second.frame;
}

QPushButton* MiningPanel::row_button(const std::string& label) const {
  auto it = rows_.find(label);
  return it == rows_.end() ? nullptr : it->second.button;
}

std::optional<std::string> MiningPanel::highlighted_row() const {
  for (const auto& [label, row] : rows_)
    if (row.active.value_or(false)) return label;
  return std::nullopt;
}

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
  const std::string ok = colour("TXT_OK"), muted = colour("TXT_MUTED"), primary = colour("TXT_PRIMARY"),
                    accent = colour("ACCENT_TEXT");
  StatusView out;
  if (running) {
    std::string sub = "已运行 " + (started > 0 ? ui_kit::format_duration(now - started) : std::string("00:00:00"));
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
    long long launched = 0, avoided = 0;
    std::string used = "0", total = "0";
    bool read = false;
    for (const auto& v : views) {
      launched += v.stats.launched;
      avoided += v.stats.avoided;
      const std::string& qt = v.stats.queue;
      const auto slash = qt.find('/');
      if (slash == std::string::npos) continue;
      const std::string l = common::strip(qt.substr(0, slash)), r = common::strip(qt.substr(slash + 1));
      if (!common::is_decimal(l) || !common::is_decimal(r)) continue;
      used = decimal_sum(used, *common::whole_number_digits(l));
      total = decimal_sum(total, *common::whole_number_digits(r));
      read = true;
    }
    std::string sub = "累计补队 " + std::to_string(launched) + " 次";
    if (avoided) sub += " · 避险 " + std::to_string(avoided) + " 次";
    out.cells.push_back({read ? used + "/" + total + " 队" : "已派 " + std::to_string(launched) + " 队", sub, primary});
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
    out.cells.push_back({"—", "挖矿未开始", muted});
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
  } catch (...) {
    // A failing pass goes to the error log once; the refresh goes on.
    if (!tick_failed_logged_) root_.record_error("挖矿页面刷新", std::current_exception());
    tick_failed_logged_ = true;
  }
  job->start(TICK_MS);
}

void MiningPanel::tick_now() {
  if (job->isActive()) job->stop();
  tick();
}

void MiningPanel::suspend_refresh() {
  // A refresh run begun again tells its own first failure.
  tick_failed_logged_ = false;
  job->stop();
  if (!status_strip || !status_strip->activity_on()) return;
  status_strip->set_activity_on(false);
  status_strip->activity()->stop();
  status_strip->activity()->set(0);
}

void MiningPanel::resume_refresh() {
  // A pass already armed keeps the list it has: no second listing, no second timer.
  if (job->isActive()) return;
  refresh();
  tick();
}

void MiningPanel::close() {
  suspend_refresh();
  for (auto& [key, dlg] : profile_dialogs)
    if (dlg && dlg->winfo_exists()) dlg->destroy();
}

void MiningPanel::watch_window() {
  QWidget* w = window();
  if (w == watched_window_ || w == this) return;
  if (watched_window_) watched_window_->removeEventFilter(this);
  watched_window_ = w;
  w->installEventFilter(this);
}

bool MiningPanel::eventFilter(QObject* watched, QEvent* event) {
  // The mining itself goes on; only the page and its dialogs close.
  if (watched == watched_window_ && event->type() == QEvent::Close) close();
  // A table cell wraps 8 px short of its width (its 6 px lead aside), never
  // narrower than 30 px.
  if (event->type() == QEvent::Resize && watched->objectName() == "mining_cell")
    if (auto* cell = qobject_cast<QLabel*>(watched)) {
      const int width = cell->width() - 6;
      cell->setContentsMargins(6, 0, std::clamp(width - 30, 0, 8), 0);
    }
  return QFrame::eventFilter(watched, event);
}

// ---- profiles --------------------------------------------------------------------------

void MiningPanel::edit_profile(const std::string& label) {
  if (root_.mining_active()) {
    root_.info(this, "请停止采矿后修改账号配置。");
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
  ui_kit::header(win, "选择要配置的号", "选择要单独配置的角色或窗口", "⛏");
  auto* holder = new QWidget(win);
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(18, 4, 18, 6);
  QWidget* list = nullptr;
  QScrollArea* scroll = transparent_scroll(holder, &list, "role_list");
  margins->addWidget(scroll);
  list->setStyleSheet(q("#role_list{background:" + colour("GLASS_CARD2") + ";border-radius:10px;}"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(4, 3, 4, 3);
  rows->setSpacing(6);
  std::vector<std::pair<std::string, std::string>> items = {{"整个窗口 · " + window.title, profile_id(window)}};
  for (const auto& r : roles) items.emplace_back(entry_name(r), mining::role_profile_key(r.entry));
  QPointer<QDialog> chooser(win);
  for (const auto& [name, key] : items) {
    auto* card = new QFrame(list);
    card->setObjectName("role_card");
    card->setStyleSheet(q("#role_card{background:" + colour("CARD") + ";border:1px solid " + colour("CARD_BORDER") +
                          ";border-radius:8px;}"));
    // Each part keeps its own margins: the name 12 at both sides and 8 above
    // and below, the summary 6 at the sides, the button 8.
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* title = new QLabel(q(name), card);
    title->setObjectName("role_name");
    title->setContentsMargins(12, 8, 12, 8);
    title->setStyleSheet(q("color:" + colour("TXT_PRIMARY") + ";"));
    line->addWidget(title);
    const auto stored = profiles.contains(key) ? std::optional<Json>(profiles[key]) : std::nullopt;
    auto* summary = new QLabel(q(_summary(stored)), card);
    summary->setObjectName("role_summary");
    summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    summary->setContentsMargins(6, 0, 6, 0);
    summary->setStyleSheet(q("color:" + colour("TXT_MUTED") + ";"));
    line->addWidget(summary, 1);
    const std::string picked = key;
    line->addSpacing(8);
    // The kit places the button in the card's row.
    ui_kit::button(
        card, "配置",
        [this, chooser, picked] {
          if (chooser) ui_kit::close(chooser);
          open_profile(picked);
        },
        "secondary", 60);
    line->addSpacing(8);
    rows->addWidget(card);
  }
  rows->addStretch(1);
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
  ui_kit::header(win, "采矿独立配置", q(key_ + " · 修改后仅此窗口/角色生效"), "⛏");
  auto* holder = new QWidget(win);
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(14, 0, 14, 6);
  QWidget* body = nullptr;
  margins->addWidget(transparent_scroll(holder, &body, "mining_profile_body"));
  build_fields(body, params);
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
    owner_.root().info(win, "请停止采矿后修改账号配置。");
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
  persist(defaults, "已保存「" + key_ + "」独立配置", "设置保存失败，「" + key_ + "」的独立配置只在本次运行有效");
}

void MiningProfileDialog::reset() {
  if (owner_.root().mining_active()) {
    owner_.root().info(win, "请停止采矿后修改账号配置。");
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

void MiningProfileDialog::persist(const Json& defaults, const std::string& toast_msg,
                                  const std::optional<std::string>& unwritten_msg) {
  owner_.root().set_mining_settings(mining::settings_to_json(defaults, owner_.profiles));
  // The change holds for this run either way; only a written file is "saved".
  const bool written = owner_.root().save_settings();
  owner_.update_summaries();
  destroy();
  if (!written && unwritten_msg)
    ui_kit::toast(&owner_, q(*unwritten_msg), "warn");
  else
    ui_kit::toast(&owner_, q(toast_msg), "ok");
}

// The page is shown and hidden with its mode; a window minimised and brought
// back is neither.
void MiningPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  watch_window();
  if (event->spontaneous()) return;
  sync_background();
  resume_refresh();
}

void MiningPanel::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (!event->spontaneous()) suspend_refresh();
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
  std::vector<MiningJob> jobs;
  try {
    for (const auto& w : picked) {
      const std::string key = profile_id(w);
      Json params = read_params();
      if (profiles.contains(key)) params = mining::overlay(params, profiles[key]);
      jobs.push_back({w, std::move(params), key});
    }
  } catch (const std::exception& e) {
    root_.warn(this, e.what());
    return;
  }
  if (const common::TaskResult started = root_.start_mining(jobs); !started.ok) root_.warn(this, started.message);
}

void MiningPanel::stop() { root_.stop_mining(); }

}  // namespace ore_board
