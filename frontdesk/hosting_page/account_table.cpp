// The account table's widgets: scale, fonts and grid, the row builder, the
// row painter and the detail panel's writer.
#include "hosting_page/account_table.h"

#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "common/json_values.h"
#include "common/text.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"
#include "ui_kit/window_numbers.h"

namespace frontdesk::hosting {

namespace {

using look::P;
using ui_kit::qs;

constexpr const char* DEFAULT_MENU_NAME = "默认配置";
constexpr const char* WINDOW_MENU_FIRST = "整窗套用";

QPushButton* sec_button(QWidget* parent, const QString& text, int width, const QFont& font, const std::string& behind) {
  auto* b = new QPushButton(text, parent);
  b->setFont(font);
  b->setFixedSize(width, 26);
  b->setCursor(Qt::PointingHandCursor);
  b->setProperty("bg_color", qs(behind));
  b->setStyleSheet(
      QString("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:6px;}"
              "QPushButton:hover{background:%4;}QPushButton:disabled{color:%5;}")
          .arg(qs(P().BTN_SEC), qs(P().TXT_PRIMARY), qs(P().BTN_SEC_BORDER), qs(P().BTN_SEC_HOVER), qs(P().TXT_MUTED)));
  return b;
}

QComboBox* option_menu(QWidget* parent, const std::vector<std::string>& values, int width, const QFont& font,
                       const std::string& behind) {
  auto* m = new QComboBox(parent);
  m->setFont(font);
  m->setFixedSize(width, 26);
  m->setProperty("bg_color", qs(behind));
  for (const auto& v : values) m->addItem(qs(v));
  m->setStyleSheet(QString("QComboBox{background:%1;color:%2;border:1px solid %3;border-radius:6px;padding-left:4px;}"
                           "QComboBox:hover{background:%4;}QComboBox::drop-down{width:12px;border:none;}")
                       .arg(qs(P().BTN_SEC), qs(P().TXT_PRIMARY), qs(P().BTN_SEC_BORDER), qs(P().BTN_SEC_HOVER)));
  return m;
}

QFrame* plain_frame(QWidget* parent, const char* name, const std::string& bg) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameShape(QFrame::NoFrame);
  set_bg(f, bg);
  return f;
}

ClipFrame* clip_frame(QWidget* parent, const char* name, const std::string& bg) {
  auto* f = new ClipFrame(parent);
  f->setObjectName(name);
  set_bg(f, bg);
  return f;
}

QLabel* plain_label(QWidget* parent, const QString& text, const QFont& font, const std::string& color) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  look::configure(l, {{"text_color", qs(color)}});
  return l;
}

std::string text_color(const QLabel* l) { return look::option(l, "text_color").toStdString(); }
void set_text_color(QLabel* l, const std::string& color) { look::configure(l, {{"text_color", qs(color)}}); }

}  // namespace

// ---- small widgets --------------------------------------------------------------------

void set_bg(QWidget* widget, const std::string& color) {
  if (bg_of(widget) == color) return;
  widget->setProperty("bg", qs(color));
  widget->setAttribute(Qt::WA_StyledBackground, true);
  widget->setStyleSheet(QString("#%1{background:%2;border:none;}").arg(widget->objectName(), qs(color)));
}

std::string bg_of(const QWidget* widget) { return widget->property("bg").toString().toStdString(); }

ClipFrame::ClipFrame(QWidget* parent) : QFrame(parent), content_(new QWidget(this)) { setFrameShape(QFrame::NoFrame); }

QSize ClipFrame::sizeHint() const { return {0, content_->sizeHint().height()}; }
QSize ClipFrame::minimumSizeHint() const { return {0, content_->minimumSizeHint().height()}; }

bool ClipFrame::event(QEvent* event) {
  // The content's least size changed: its new height goes to the parent.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QFrame::event(event);
}

void ClipFrame::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  place();
}

void ClipFrame::place() {
  const QSize least = content_->minimumSizeHint();
  content_->setGeometry(0, 0, std::max(width(), least.width()), std::max(height(), least.height()));
}

InfoCell::InfoCell(QWidget* parent, std::vector<LineStyle> styles, int height, const std::string& bg,
                   const std::function<void()>& on_click, int padx)
    : QWidget(parent), styles_(std::move(styles)) {
  setObjectName("info_cell");
  setFixedHeight(height);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(padx, 0, padx, 0);
  l->setSpacing(1);
  l->addStretch(1);
  std::vector<QWidget*> clickable = {this};
  for (const auto& [font, color] : styles_) {
    QLabel* label = plain_label(this, "", font, color);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(label);
    labels_.push_back(label);
    clickable.push_back(label);
  }
  l->addStretch(1);
  lines_.assign(styles_.size(), "");
  set_bg(bg);
  if (on_click) look::bind_click(clickable, on_click);
}

void InfoCell::set(const std::vector<std::string>& lines, const std::vector<std::optional<std::string>>& colors) {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const std::string text = i < lines.size() ? lines[i] : "";
    if (lines_[i] != text) {
      lines_[i] = text;
      fit_line(i);
    }
    const std::string color = i < colors.size() && colors[i] ? *colors[i] : styles_[i].second;
    if (text_color(labels_[i]) != color) set_text_color(labels_[i], color);
  }
}

void InfoCell::set_bg(const std::string& bg) { hosting::set_bg(this, bg); }

void InfoCell::fit_line(std::size_t i) {
  QLabel* l = labels_[i];
  const QString full = qs(lines_[i]);
  const QString shown = l->width() > 0 ? l->fontMetrics().elidedText(full, Qt::ElideRight, l->width()) : full;
  if (l->text() != shown) l->setText(shown);
  l->setToolTip(shown != full ? full : QString());
}

void InfoCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (std::size_t i = 0; i < labels_.size(); ++i) fit_line(i);
}

Pulse::Pulse(QWidget* target, const std::string& from, const std::string& to, int period_ms)
    : QVariantAnimation(target) {
  setStartValue(QColor(qs(from)));
  setKeyValueAt(0.5, QColor(qs(to)));
  setEndValue(QColor(qs(from)));
  setDuration(period_ms);
  setLoopCount(-1);
  QPointer<QWidget> w(target);
  connect(this, &QVariantAnimation::valueChanged, this, [w](const QVariant& v) {
    if (w) set_bg(w, v.value<QColor>().name().toStdString());
  });
}

void Pulse::stop_at(const std::string& color) {
  stop();
  if (auto* w = qobject_cast<QWidget*>(parent())) set_bg(w, color);
  deleteLater();
}

// ---- view model pieces ----------------------------------------------------------------

// ---- scale, fonts, grid ---------------------------------------------------------------

HostingWindow::AccountTable& HostingWindow::account_view() {
  if (!account_view_) account_view_ = std::make_shared<AccountTable>();
  return *account_view_;
}

int HostingWindow::_px(double value) const {
  return static_cast<int>(common::round_half_even_int(value * _ui_scale.value_or(1.0)));
}

QFont HostingWindow::_ui_font(int size, bool bold) {
  auto it = ui_fonts_.find({size, bold});
  if (it != ui_fonts_.end()) return it->second;
  QFont f(qs(P().UI_FONT));
  f.setPixelSize(std::max(1, _px(size)));
  f.setBold(bold);
  return ui_fonts_.emplace(std::make_pair(size, bold), f).first->second;
}

void HostingWindow::_grid_columns(QGridLayout* grid) const {
  grid->setRowStretch(0, 1);
  grid->setColumnStretch(0, 0);
  grid->setColumnMinimumWidth(0, _px(4));
  int i = 1;
  for (const auto& col : ACCOUNT_COLUMNS) {
    grid->setColumnStretch(i, col.weight);
    grid->setColumnMinimumWidth(i, _px(col.min_width));
    ++i;
  }
}

// ---- focus ----------------------------------------------------------------------------

std::optional<std::string> HostingWindow::focused_account() const {
  return account_view_ ? account_view_->focus : std::nullopt;
}

void HostingWindow::_focus_account(const std::string& ckey) {
  port_.focus_account(ckey);
  _render_account_table_afresh();
}

void HostingWindow::_render_account_table_afresh(bool rebuild_rows) {
  AccountTable& t = account_view();
  t.rendered.reset();
  if (rebuild_rows) t.structure.reset();
  t.head_sig.reset();
  t.timers_sig.reset();
  t.rem_sig.reset();
  _render_account_table();
}

void HostingWindow::_toggle_account_details() {
  account_details_expanded = !account_details_expanded;
  port_.page_changed();
  account_view().rendered.reset();
  _render_account_table();
}

// ---- row builder ----------------------------------------------------------------------

void HostingWindow::_build_account_rows(const TableStructure& structure) {
  AccountTable& t = account_view();
  QWidget* box = account_table_->widget();
  auto* layout = static_cast<QVBoxLayout*>(box->layout());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    delete item;
  }
  t.rows.clear();
  ++t.builds;

  const QFont small = _ui_font(12), regular = _ui_font(13), name_font = _ui_font(14, true),
              value_font = _ui_font(14, true), group_font = _ui_font(13, true);
  const QFont button_font = look::ui_font(12);
  auto add = [&](QWidget* w, int top, int bottom) {
    layout->addSpacing(top);
    layout->addWidget(w);
    layout->addSpacing(bottom);
  };

  if (structure.windows.empty()) {
    auto* msg =
        plain_label(box, "尚未选择托管窗口，请点击右上角「选择模拟器窗口」。", look::ui_font(13), P().TXT_MUTED);
    msg->setObjectName("account_table_empty");
    msg->setContentsMargins(8, 0, 8, 0);
    add(msg, 12, 12);
    layout->addStretch(1);
    return;
  }

  // The header and the rows keep their columns' widths: what does not fit
  // the table's width is cut at its right edge.
  ClipFrame* header = clip_frame(box, "account_header", P().GLASS_CARD);
  header->setFixedHeight(_px(26));
  auto* hg = new QGridLayout(header->content());
  hg->setContentsMargins(0, 0, 0, 0);
  hg->setSpacing(0);
  _grid_columns(hg);
  int col = 1;
  for (const auto& column : ACCOUNT_COLUMNS) {
    QLabel* l = plain_label(header->content(), qs(std::string(column.header)), small, P().TXT_MUTED);
    l->setContentsMargins(_px(8), 0, _px(8), 0);
    const bool east = column.header == "配置与操作";
    l->setAlignment((east ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    hg->addWidget(l, 0, col++);
  }
  add(header, 0, _px(2));

  std::vector<std::string> menu_names = structure.preset_names;
  if (menu_names.empty()) menu_names = {DEFAULT_MENU_NAME};

  int place = 0;
  for (const TableStructure::Window& window : structure.windows) {
    ++place;
    const long long hwnd = window.hwnd;
    const std::string first_ckey = window.entries.front().ckey;
    QFrame* bar = plain_frame(box, "window_bar", P().GLASS_CARD);
    bar->setFixedHeight(_px(34));
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    QFrame* accent = plain_frame(bar, "window_accent", P().ACCENT);
    accent->setFixedWidth(_px(3));
    auto* strip = new QVBoxLayout;
    strip->setContentsMargins(0, _px(7), 0, _px(7));
    strip->addWidget(accent);
    bl->addLayout(strip);
    QLabel* num_label = plain_label(bar, qs(ui_kit::window_label(place)), group_font, P().TXT_PRIMARY);
    num_label->setObjectName("window_number");
    num_label->setContentsMargins(_px(8), 0, _px(8), 0);
    bl->addWidget(num_label);
    auto* cell = new InfoCell(bar, {{small, P().TXT_MUTED}}, _px(34), P().GLASS_CARD, {}, 0);
    cell->setObjectName("window_cell");
    cell->set({window.entries.front().window_title + "  ·  " + window.summary});
    bl->addWidget(cell, 1);
    if (window.entries.size() >= 2) {
      std::vector<std::string> values = {WINDOW_MENU_FIRST};
      values.insert(values.end(), menu_names.begin(), menu_names.end());
      QComboBox* wm = option_menu(bar, values, 88, button_font, P().GLASS_CARD);
      wm->setObjectName("window_preset_menu");
      connect(wm, &QComboBox::textActivated, this, [this, wm, h = hwnd](const QString& val) {
        wm->setCurrentIndex(0);
        guarded("整窗套用", [&] {
          if (val.toStdString() != WINDOW_MENU_FIRST) port_.assign_window_preset(h, val.toStdString());
          _render_account_table();
        });
      });
      bl->addSpacing(_px(4));
      bl->addWidget(wm);
    }
    QPushButton* scan = sec_button(bar, "账号扫描", 78, button_font, P().GLASS_CARD);
    scan->setObjectName("btn_account_scan");
    connect(scan, &QPushButton::clicked, this,
            [this, first_ckey] { guarded("账号扫描", [&] { port_.open_account_scan(this, first_ckey); }); });
    bl->addSpacing(_px(4));
    bl->addWidget(scan);
    const auto multi = std::count_if(window.entries.begin(), window.entries.end(),
                                     [](const TableStructure::Entry& e) { return e.multi; });
    if (!structure.pending.count(hwnd) && multi >= 2) {
      QPushButton* sw = sec_button(bar, "切号", 54, button_font, P().GLASS_CARD);
      sw->setObjectName("btn_switch_role");
      connect(sw, &QPushButton::clicked, this, [this, first_ckey] {
        guarded("切号", [&] {
          const auto first = port_.switch_menu(first_ckey);
          if (!first) return;
          auto* menu = new QMenu(this);
          menu->setAttribute(Qt::WA_DeleteOnClose);
          // The window's roles on the menu colours alone, with no frame.
          menu->setStyleSheet("QMenu { border: none; }");
          for (const auto& item : first->items) {
            QAction* a = menu->addAction(qs(item.label));
            a->setEnabled(item.enabled);
            connect(a, &QAction::triggered, this, [this, h = first->hwnd, key = item.key] {
              guarded("切号", [&] { port_.request_switch(h, key); });
            });
          }
          popup_at_pointer(menu);
        });
      });
      bl->addSpacing(_px(4));
      bl->addWidget(sw);
    }
    add(bar, place == 1 ? _px(2) : _px(10), _px(4));

    for (const TableStructure::Entry& account : window.entries) {
      const std::string ckey = account.ckey;
      auto focus = [this, ckey] { guarded("查看账号", [&] { _focus_account(ckey); }); };
      const int height = _px(ACCOUNT_ROW_HEIGHT);
      AccountRow row;
      ClipFrame* frame = clip_frame(box, "account_row", P().GLASS_CARD2);
      row.frame = frame;
      row.frame->setFixedHeight(height);
      row.frame->setProperty("ckey", qs(ckey));
      QWidget* inside = frame->content();
      auto* g = new QGridLayout(inside);
      g->setContentsMargins(0, 0, 0, 0);
      g->setSpacing(0);
      _grid_columns(g);
      row.stripe = plain_frame(inside, "row_stripe", P().GLASS_CARD2);
      row.stripe->setFixedWidth(_px(4));
      // Only the row and its cells focus the account: a press on the stripe
      // or between the buttons goes no further.
      row.stripe->setAttribute(Qt::WA_NoMousePropagation);
      g->addWidget(row.stripe, 0, 0);
      const std::array<std::vector<InfoCell::LineStyle>, 3> styles = {{
          {{name_font, P().TXT_PRIMARY}, {small, P().TXT_SECOND}},
          {{value_font, P().TXT_PRIMARY}, {small, P().TXT_MUTED}},
          {{regular, P().TXT_PRIMARY}, {small, P().TXT_SECOND}},
      }};
      for (int i = 0; i < 3; ++i) {
        auto* cell_i = new InfoCell(inside, styles[i], height, P().GLASS_CARD2, focus);
        g->addWidget(cell_i, 0, i + 1);
        row.cells.push_back(cell_i);
      }
      look::bind_click({row.frame}, focus);
      row.actions = plain_frame(inside, "row_actions", P().GLASS_CARD2);
      row.actions->setAttribute(Qt::WA_NoMousePropagation);
      auto* al = new QHBoxLayout(row.actions);
      al->setContentsMargins(0, 0, _px(8), 0);
      al->setSpacing(0);
      row.preset_menu = option_menu(row.actions, menu_names, 84, button_font, P().GLASS_CARD2);
      row.preset_menu->setObjectName("row_preset_menu");
      const std::string title = account.title;
      connect(row.preset_menu, &QComboBox::textActivated, this, [this, title](const QString& val) {
        guarded("绑定方案", [&] {
          port_.assign_account_preset(title, val.toStdString());
          // The menu may show a choice the controller refused.
          account_view().rendered.reset();
          _render_account_table();
        });
      });
      al->addWidget(row.preset_menu);
      al->addSpacing(_px(6));
      row.pause_btn = sec_button(row.actions, "暂停", 48, button_font, P().GLASS_CARD2);
      row.pause_btn->setObjectName("row_pause");
      connect(row.pause_btn, &QPushButton::clicked, this, [this, ckey] {
        // The page's next pass shows it.
        guarded("暂停本号", [&] {
          port_.toggle_engine_pause(ckey);
          account_view().rendered.reset();
        });
      });
      al->addWidget(row.pause_btn);
      if (structure.pending.count(hwnd)) row.pause_btn->setEnabled(false);
      g->addWidget(row.actions, 0, 4, Qt::AlignRight | Qt::AlignVCenter);
      add(row.frame, 0, _px(5));
      t.rows[ckey] = std::move(row);
      ++t.rows_built;
    }
  }
  layout->addStretch(1);
}

// ---- row painter ----------------------------------------------------------------------

void paint_account_row(AccountRow& row, const AccountRowView& view) {
  const bool active = view.active, selected = view.selected;
  if (row.active != active || row.selected != selected) {
    const std::string row_bg = active ? P().ACCENT_SOFT : P().GLASS_CARD2;
    const std::string stripe = active || selected ? P().ACCENT : row_bg;
    set_bg(row.frame, row_bg);
    set_bg(row.stripe, stripe);
    if (row.pulse) row.pulse->stop_at(stripe);
    row.pulse = nullptr;
    if (active) {
      try {
        row.pulse = new Pulse(row.stripe, P().ACCENT_TEXT, P().ACCENT, 1300);
        row.pulse->start();
      } catch (...) {
        // The stripe keeps plain ACCENT.
        row.pulse = nullptr;
      }
    }
    set_bg(row.actions, row_bg);
    row.preset_menu->setProperty("bg_color", qs(row_bg));
    row.pause_btn->setProperty("bg_color", qs(row_bg));
    row.active = active;
    row.selected = selected;
    for (InfoCell* cell : row.cells) cell->set_bg(row_bg);
  }
  // The view names its colours; a name the palette lacks is taken as the colour itself.
  auto color = [](const std::optional<std::string>& name) -> std::optional<std::string> {
    if (!name) return std::nullopt;
    return P().by_name(*name).value_or(*name);
  };
  for (std::size_t i = 0; i < row.cells.size() && i < view.values.size(); ++i)
    row.cells[i]->set({view.values[i].first, view.values[i].second},
                      {color(view.colors[i].first), color(view.colors[i].second)});
  if (!view.preset_name.empty() && row.preset_menu->currentText() != qs(view.preset_name)) {
    const int idx = row.preset_menu->findText(qs(view.preset_name));
    if (idx >= 0) row.preset_menu->setCurrentIndex(idx);
  }
  if (row.pause_btn->text() != qs(view.button_text)) row.pause_btn->setText(qs(view.button_text));
  row.painted = view;
}

}  // namespace frontdesk::hosting
