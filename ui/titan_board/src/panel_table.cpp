// The account table of the beast page: its cells, the row stripe's pulse,
// building the rows, painting them and keeping the whole card up to date.
#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <map>

#include "common/clock.h"
#include "panel_look.h"
#include "titan_board/titan_panel.h"
#include "titan_muster/levels.h"
#include "ui_kit/window_numbers.h"

namespace titan_board {

namespace detail {

std::string colour(const std::string& name) { return ui_kit::colour(name); }

QString label_style(const std::string& colour_name, int px, bool bold) {
  QString s = q("color:" + colour(colour_name) + ";background:transparent;");
  if (px) s += QString("font-size:%1px;").arg(px);
  if (bold) s += "font-weight:bold;";
  return s;
}

}  // namespace detail

using detail::colour;
using detail::q;

namespace {

int LIVE_PULSES = 0;

void set_bg(QWidget* w, const std::string& colour_name) {
  const QString c = q(colour(colour_name));
  if (w->property("bg").toString() == c) return;
  w->setProperty("bg", c);
  w->setAttribute(Qt::WA_StyledBackground, true);
  w->setStyleSheet(QString("#%1{background:%2;border:none;}").arg(w->objectName(), c));
}

QPushButton* row_button(QWidget* parent, const QString& text, std::function<void()> cmd) {
  auto* b = new QPushButton(text, parent);
  b->setFixedSize(48, 24);
  b->setCursor(Qt::PointingHandCursor);
  QObject::connect(b, &QPushButton::clicked, parent, [cmd] { cmd(); });
  return b;
}

void style_row_button(QPushButton* b, const std::string& border, const std::string& text, const std::string& bg) {
  b->setStyleSheet(q("QPushButton{background:" + colour("BTN_SEC") + ";border:1px solid " + colour(border) +
                     ";border-radius:6px;color:" + colour(text) + ";font-size:11px;}" +
                     "QPushButton:hover{background:" + colour("BTN_SEC_HOVER") + ";}" +
                     "QPushButton:disabled{color:" + colour("TXT_MUTED") + ";}"));
  b->setProperty("corner_bg", q(bg));
}

}  // namespace

// ---- small widgets --------------------------------------------------------------------

Pulse::Pulse(QWidget* stripe, const std::string& from, const std::string& to, int period_ms)
    : QVariantAnimation(stripe) {
  ++LIVE_PULSES;
  setStartValue(QColor(q(colour(from))));
  setKeyValueAt(0.5, QColor(q(colour(to))));
  setEndValue(QColor(q(colour(from))));
  setDuration(period_ms);
  setLoopCount(-1);
  QPointer<QWidget> w(stripe);
  connect(this, &QVariantAnimation::valueChanged, this, [w](const QVariant& v) {
    if (w) set_bg(w, v.value<QColor>().name().toStdString());
  });
}

Pulse::~Pulse() { --LIVE_PULSES; }

int Pulse::live() { return LIVE_PULSES; }

void Pulse::stop_at(const std::string& color) {
  stop();
  if (auto* w = qobject_cast<QWidget*>(parent())) set_bg(w, color);
  // Gone at once, so a rebuild never leaves a sweep running on a dead stripe.
  setParent(nullptr);
  delete this;
}

InfoCell::InfoCell(QWidget* parent, const std::vector<std::pair<QFont, std::string>>& styles, int height,
                   std::function<void()> on_click)
    : QWidget(parent), on_click_(std::move(on_click)) {
  setObjectName("info_cell");
  setFixedHeight(height);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(8, 0, 8, 0);
  l->setSpacing(1);
  l->addStretch(1);
  for (const auto& [font, color] : styles) {
    auto* label = new QLabel(this);
    label->setFont(font);
    label->setStyleSheet(detail::label_style(color));
    label->setProperty("colour", q(color));
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    l->addWidget(label);
    labels_.push_back(label);
  }
  l->addStretch(1);
  if (on_click_) setCursor(Qt::PointingHandCursor);
}

void InfoCell::set(const std::pair<std::string, std::string>& lines,
                   const std::pair<std::string, std::string>& colors) {
  const std::string texts[2] = {lines.first, lines.second};
  const std::string cols[2] = {colors.first, colors.second};
  for (std::size_t i = 0; i < labels_.size() && i < 2; ++i) {
    if (labels_[i]->text() != q(texts[i])) labels_[i]->setText(q(texts[i]));
    if (labels_[i]->property("colour").toString() != q(cols[i])) {
      labels_[i]->setProperty("colour", q(cols[i]));
      labels_[i]->setStyleSheet(detail::label_style(cols[i]));
    }
  }
}

void InfoCell::set_bg(const std::string& bg) { titan_board::set_bg(this, bg); }

std::vector<std::string> InfoCell::lines() const {
  std::vector<std::string> out;
  for (auto* l : labels_) out.push_back(l->text().toStdString());
  return out;
}

void InfoCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && on_click_) {
    on_click_();
    return;
  }
  QWidget::mousePressEvent(event);
}

// ---- rows -----------------------------------------------------------------------------

namespace {

class RowFrame : public QFrame {
 public:
  RowFrame(QWidget* parent, std::function<void()> on_click) : QFrame(parent), on_click_(std::move(on_click)) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && on_click_) return on_click_();
    QFrame::mousePressEvent(e);
  }

 private:
  std::function<void()> on_click_;
};

void grid_columns(QGridLayout* g, const TitanMusterPanel& p) {
  g->setColumnStretch(0, 0);
  g->setColumnMinimumWidth(0, p._px(4));
  int c = 1;
  for (const auto& col : TitanMusterPanel::COLUMNS) {
    g->setColumnStretch(c, col.weight);
    g->setColumnMinimumWidth(c, p._px(col.min_width));
    ++c;
  }
}

}  // namespace

void TitanMusterPanel::_build_table_rows(const std::vector<std::pair<WindowRecord, std::vector<Json>>>& groups) {
  // The pulses go with their rows: a rebuild never leaves a sweep behind.
  for (auto& [id, row] : _table_rows)
    if (row.pulse) row.pulse->stop_at("GLASS_CARD2");
  while (QLayoutItem* item = table_layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  _table_rows.clear();
  _win_badges.clear();
  if (groups.empty()) {
    auto* empty = new QLabel("尚未选择巨兽窗口，请点击右上角「选择模拟器窗口」。", table_body_);
    empty->setObjectName("beast_table_empty");
    empty->setStyleSheet(detail::label_style("TXT_MUTED", 12));
    empty->setContentsMargins(8, 12, 8, 12);
    table_layout_->addWidget(empty, 0, Qt::AlignLeft);
    table_layout_->addStretch(1);
    return;
  }
  auto* header = new QFrame(table_body_);
  header->setObjectName("beast_table_header");
  header->setFixedHeight(_px(22));
  set_bg(header, "GLASS_CARD");
  auto* hg = new QGridLayout(header);
  hg->setContentsMargins(0, 0, 0, 0);
  hg->setHorizontalSpacing(0);
  grid_columns(hg, *this);
  int c = 1;
  for (const auto& col : COLUMNS) {
    auto* l = new QLabel(col.header, header);
    l->setStyleSheet(detail::label_style("TXT_MUTED", 11) + QString("padding:0 %1px;").arg(_px(8)));
    l->setAlignment((std::string(col.header) == "操作" ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    hg->addWidget(l, 0, c++);
  }
  table_layout_->addWidget(header);
  table_layout_->addSpacing(_px(2));
  int index = 1;
  for (const auto& [win, accounts] : groups) {
    const long long hwnd = win.hwnd;
    table_layout_->addSpacing(index > 1 ? _px(10) : _px(2));
    auto* bar = new QFrame(table_body_);
    bar->setObjectName("beast_window_bar");
    bar->setFixedHeight(_px(30));
    set_bg(bar, "GLASS_CARD");
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, _px(7), 0, _px(7));
    auto* accent = new QFrame(bar);
    accent->setObjectName("beast_bar_accent");
    accent->setFixedWidth(_px(3));
    set_bg(accent, COLOR_BEAST);
    bl->addWidget(accent);
    auto* wl = new QLabel(q(ui_kit::window_label(index)), bar);
    wl->setObjectName("beast_window_label");
    wl->setStyleSheet(detail::label_style("TXT_PRIMARY", 12, true) + QString("padding:0 %1px;").arg(_px(8)));
    bl->addWidget(wl);
    auto* title = new QLabel(q(win.title), bar);
    title->setObjectName("beast_window_title");
    title->setStyleSheet(detail::label_style("TXT_MUTED", 11));
    bl->addWidget(title, 1);
    auto* badge = new QLabel("就绪", bar);
    badge->setObjectName("beast_window_badge");
    badge->setProperty("colour", "TXT_MUTED");
    badge->setStyleSheet(detail::label_style("TXT_MUTED", 11) + QString("padding:0 %1px;").arg(_px(8)));
    bl->addWidget(badge);
    _win_badges[hwnd] = badge;
    table_layout_->addWidget(bar);
    table_layout_->addSpacing(_px(4));
    for (const Json& account : accounts) {
      const std::string wkey = titan_runner::TitanRunner::key(account);
      QPointer<TitanMusterPanel> self(this);
      // Pressed during a start's checks, it is answered after them.
      auto on_edit = [self, account] {
        if (!self) return;
        self->root_.after_checks([self, account] {
          if (self) self->_edit_profile(account);
        });
      };
      const int height = _px(ROW_HEIGHT);
      RowWidgets row;
      row.frame = new RowFrame(table_body_, on_edit);
      row.frame->setObjectName("beast_row");
      row.frame->setFixedHeight(height);
      set_bg(row.frame, "GLASS_CARD2");
      auto* g = new QGridLayout(row.frame);
      g->setContentsMargins(0, 0, 0, 0);
      g->setHorizontalSpacing(0);
      grid_columns(g, *this);
      row.stripe = new QFrame(row.frame);
      row.stripe->setObjectName("beast_row_stripe");
      row.stripe->setFixedWidth(_px(4));
      set_bg(row.stripe, "GLASS_CARD2");
      // The stripe and the buttons' frame take no click: only the cells, the
      // bare row and "配置" open the overrides.
      row.stripe->setAttribute(Qt::WA_NoMousePropagation, true);
      g->addWidget(row.stripe, 0, 0);
      const std::vector<std::vector<std::pair<QFont, std::string>>> styles = {
          {{_ui_font(13, true), "TXT_PRIMARY"}, {_ui_font(11), "TXT_MUTED"}},
          {{_ui_font(14, true), "TXT_PRIMARY"}, {_ui_font(11), "TXT_MUTED"}},
          {{_ui_font(12), "TXT_PRIMARY"}, {_ui_font(11), "TXT_SECOND"}}};
      for (int i = 0; i < 3; ++i) {
        auto* cell = new InfoCell(row.frame, styles[i], height, on_edit);
        cell->set_bg("GLASS_CARD2");
        g->addWidget(cell, 0, i + 1);
        row.cells.push_back(cell);
      }
      row.actions = new QWidget(row.frame);
      row.actions->setObjectName("beast_row_actions");
      set_bg(row.actions, "GLASS_CARD2");
      row.actions->setAttribute(Qt::WA_NoMousePropagation, true);
      auto* al = new QHBoxLayout(row.actions);
      al->setContentsMargins(0, 0, _px(8), 0);
      al->setSpacing(_px(6));
      row.button = row_button(row.actions, "配置", on_edit);
      row.button->setObjectName("beast_row_config");
      style_row_button(row.button, "BTN_SEC_BORDER", "TXT_PRIMARY", "GLASS_CARD2");
      al->addWidget(row.button);
      row.stop_btn = row_button(row.actions, "停止", [self, hwnd, wkey, account] {
        if (self) self->_toggle_account_stop(hwnd, wkey, account);
      });
      row.stop_btn->setObjectName("beast_row_stop");
      style_row_button(row.stop_btn, "BTN_SEC_BORDER", "TXT_PRIMARY", "GLASS_CARD2");
      al->addWidget(row.stop_btn);
      g->addWidget(row.actions, 0, 4, Qt::AlignRight);
      table_layout_->addWidget(row.frame);
      table_layout_->addSpacing(_px(4));
      _table_rows[{hwnd, wkey}] = std::move(row);
    }
    ++index;
  }
  table_layout_->addStretch(1);
}

void TitanMusterPanel::_paint_row(RowWidgets& w, const RowView& v) {
  if (!w.active || *w.active != v.active) {
    const std::string bg = v.active ? "ACCENT_SOFT" : "GLASS_CARD2";
    set_bg(w.frame, bg);
    const std::string stripe = v.active ? "ACCENT" : bg;
    set_bg(w.stripe, stripe);
    if (w.pulse) w.pulse->stop_at(stripe);
    w.pulse = nullptr;
    if (v.active) {
      try {
        auto* p = new Pulse(w.stripe, "ACCENT_TEXT", "ACCENT", 1300);
        p->start();
        w.pulse = p;
      } catch (...) {
        w.pulse = nullptr;
      }
    }
    set_bg(w.actions, bg);
    for (auto* b : {w.button, w.stop_btn})
      if (b) b->setProperty("corner_bg", q(bg));
    w.active = v.active;
    for (auto* c : w.cells) c->set_bg(bg);
  }
  for (std::size_t i = 0; i < w.cells.size() && i < 3; ++i) w.cells[i]->set(v.values[i], v.colors[i]);
  if (!w.stop_btn || (w.stop_face && *w.stop_face == v.stop)) return;
  const std::string border = v.stop.kind == "resume" ? "ACCENT" : "BTN_SEC_BORDER";
  const std::string text =
      v.stop.kind == "resume" ? "ACCENT_TEXT" : (v.stop.kind == "muted" ? "TXT_MUTED" : "TXT_PRIMARY");
  w.stop_btn->setText(q(v.stop.text));
  w.stop_btn->setEnabled(v.stop.state != "disabled");
  style_row_button(w.stop_btn, border, text, w.active && *w.active ? "ACCENT_SOFT" : "GLASS_CARD2");
  w.stop_btn->setProperty("kind", q(v.stop.kind));
  w.stop_face = v.stop;
}

void TitanMusterPanel::_render_table(std::optional<std::vector<WorkerView>> workers_opt, bool running) {
  if (!account_table) return;
  const std::vector<WorkerView> workers = workers_opt ? std::move(*workers_opt) : worker_views();
  const Json base = base_or_saved();
  const auto gs = groups();
  std::size_t total = 0;
  for (const auto& [w, a] : gs) total += a.size();
  const QString count = QString("%1 个窗口 · %2 个账号").arg(gs.size()).arg(total);
  if (lbl_count->text() != count) lbl_count->setText(count);
  TableStructure structure = table_structure(gs);
  if (!_table_structure || *_table_structure != structure) {
    _build_table_rows(gs);
    _table_structure = std::move(structure);
  }
  std::map<long long, const WorkerView*> by_hwnd;
  for (const auto& w : workers) by_hwnd[w.hwnd] = &w;
  const double now = common::now();
  for (const auto& [win, accounts] : gs) {
    auto wit = by_hwnd.find(win.hwnd);
    const WorkerView* worker = wit == by_hwnd.end() ? nullptr : wit->second;
    if (auto b = _win_badges.find(win.hwnd); b != _win_badges.end()) {
      const auto [txt, col] =
          worker ? _worker_visual(*worker, running) : std::pair<std::string, std::string>{"就绪", "TXT_MUTED"};
      if (b->second->text() != q(txt) || b->second->property("colour").toString() != q(col)) {
        b->second->setText(q(txt));
        b->second->setProperty("colour", q(col));
        b->second->setStyleSheet(detail::label_style(col, 11) + QString("padding:0 %1px;").arg(_px(8)));
      }
    }
    for (const Json& account : accounts) {
      const std::string wkey = titan_runner::TitanRunner::key(account);
      auto rit = _table_rows.find({win.hwnd, wkey});
      if (rit == _table_rows.end()) continue;
      RowInput in;
      in.hwnd = win.hwnd;
      in.account = account;
      in.accounts_in_window = accounts.size();
      in.worker = worker;
      in.running = running;
      in.pre_disabled = _disabled_accounts.count({win.hwnd, wkey}) > 0;
      in.base = base;
      const std::string pk = titan_muster::profile_key(account);
      in.profile = _profiles.contains(pk) ? _profiles[pk] : Json();
      in.now = now;
      _paint_row(rit->second, row_view(in));
    }
  }
}

}  // namespace titan_board
