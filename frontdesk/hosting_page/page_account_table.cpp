// The account table, the detail panel and the status strip drawn from the
// view the controller published; widgets are touched only where a view
// differs from the one written last. The page has no log view: hosting lines are read on the main
// window's log page.
#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "hosting_page/account_table.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {

namespace {

using look::P;
using ui_kit::qs;

}  // namespace

void HostingWindow::_render_logs() {}

void HostingWindow::_render_if_changed() {
  if (!account_table_) return;
  _render_view(*port_.current_page_view(), false);
}

void HostingWindow::_render_account_table() {
  if (!account_table_) return;
  _render_view(*port_.publish_page_view(), true);
}

void HostingWindow::_render_view(const PageView& v, bool whole) {
  AccountTable& t = account_view();
  if (!whole && t.drawn == v.revisions) {
    // Countdowns and the strip's running time move with the clock alone.
    if (t.drawn_second == v.second) return;
    t.drawn_second = v.second;
    ++t.clock_renders;
    _render_status_strip(v.strip);
    _render_account_detail_panel(v.detail);
    // The rows' own clock-bound text (the stamina estimate) moves with them.
    const bool built = std::all_of(v.rows.begin(), v.rows.end(), [&](const auto& r) { return t.rows.count(r.ckey); });
    if (t.rendered && t.structure == v.structure && built) _paint_changed_rows(v.rows);
    return;
  }
  // The revisions are stored once the rows are written, so rows a failed
  // build or paint left half done are written again at the next pass.
  t.drawn.reset();
  t.drawn_second = v.second;
  ++t.renders;

  _render_status_strip(v.strip);
  if (lbl_account_count_ && lbl_account_count_->text() != qs(v.account_count))
    lbl_account_count_->setText(qs(v.account_count));
  t.focus = v.focus;
  _render_account_detail_panel(v.detail);

  // Rows whose view changed are painted; only another structure rebuilds them.
  if (t.rendered && *t.rendered == v.rows && t.structure == v.structure) {
    t.drawn = v.revisions;
    return;
  }

  bool missing = false;
  for (const auto& r : v.rows) missing = missing || !t.rows.count(r.ckey);
  if (t.structure != v.structure || missing) {
    _build_account_rows(v.structure);
    t.structure = v.structure;
  }
  _paint_changed_rows(v.rows);
  t.drawn = v.revisions;
}

void HostingWindow::_paint_changed_rows(const std::vector<AccountRowView>& rows) {
  AccountTable& t = account_view();
  const bool repaint_all = !t.rendered;
  for (const auto& r : rows) {
    AccountRow& row = t.rows.at(r.ckey);
    if (!repaint_all && row.painted == r) continue;
    paint_account_row(row, r);
    ++t.rows_painted;
  }
  t.rendered = rows;
}

// ---- detail panel ---------------------------------------------------------------------

void HostingWindow::_render_account_detail_panel(const DetailView& detail) {
  if (!lbl_detail_title_) return;
  AccountTable& t = account_view();
  const DetailHead& head = detail.head;
  const std::vector<CountdownRow>& timers = detail.timers;
  const std::vector<Reminder>& reminders = detail.reminders;

  // The per-role task exceptions open from the panel of the account shown.
  detail_account_title_ = detail.exceptions_title;
  if (btn_detail_exceptions_) btn_detail_exceptions_->setVisible(!head.none);

  // Each part's signature is stored first, then its widgets are written.
  if (t.head_sig != head) {
    t.head_sig = head;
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
  }

  const QFont font = _ui_font(12);
  if (t.timers_sig != timers) {
    t.timers_sig = timers;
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
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(0);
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
        const std::string color = timers[i].ready ? P().TXT_OK : P().TXT_PRIMARY;
        if (row.left->text() != qs(timers[i].label)) row.left->setText(qs(timers[i].label));
        if (row.right->text() != qs(timers[i].val_text) || look::option(row.right, "text_color") != qs(color)) {
          row.right->setText(qs(timers[i].val_text));
          look::configure(row.right, {{"text_color", qs(color)}});
        }
      }
    }
  }

  if (t.rem_sig != reminders) {
    t.rem_sig = reminders;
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
      const std::string color = color_of(reminders[i].level);
      if (l->text() != qs(reminders[i].text) || look::option(l, "text_color") != qs(color)) {
        l->setText(qs(reminders[i].text));
        look::configure(l, {{"text_color", qs(color)}});
      }
    }
  }
}

}  // namespace frontdesk::hosting
