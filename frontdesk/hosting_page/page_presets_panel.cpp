// The left column: the preset selector with its inline name editor, the
// select-all and clear buttons, and the task switch list with its notes.

#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/text.h"
#include "hosting/feature_readiness.h"
#include "hosting_page/hosting_window.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "runtime/error_log.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {

using look::configure;
using look::make_label;
using look::pack;
using look::pack_wrapped;

namespace {

using look::P;
using ui_kit::qs;

QPushButton* small_button(QWidget* parent, const QString& text, int width, int height, const std::string& fg,
                          const std::string& hover, const std::string& border, const QFont& font) {
  auto* b = new QPushButton(text, parent);
  b->setFont(font);
  b->setFixedSize(width, height);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QString("QPushButton{background:%1;color:%2;border-radius:5px;padding:0;%3}"
                           "QPushButton:hover{background:%4;}QPushButton:disabled{color:%5;}")
                       .arg(qs(fg), qs(P().TXT_PRIMARY),
                            border.empty() ? QString("border:none;") : QString("border:1px solid %1;").arg(qs(border)),
                            qs(hover), qs(P().TXT_MUTED)));
  return b;
}

bool has_setting(std::string_view key) {
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  return row && row->settings != autopilot::Settings::none;
}

}  // namespace

void HostingWindow::_build_preset_panel(QFrame* parent) {
  preset_layout_ = static_cast<QVBoxLayout*>(parent->layout());
  auto* head = new QWidget(parent);
  auto* hl = new QHBoxLayout(head);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->setSpacing(4);
  hl->addWidget(make_label(head, "配置方案", P().TXT_PRIMARY, fnt_b_));
  hl->addStretch(1);
  auto add_head_button = [&](const char* text, const std::string& hover, std::function<void()> fn) {
    QPushButton* b = small_button(head, text, 42, 24, P().BTN_SEC, hover, P().BTN_SEC_BORDER, fnt_s_);
    connect(b, &QPushButton::clicked, this, [this, text, fn] { guarded(text, fn); });
    hl->addWidget(b);
    preset_buttons_.push_back(b);
    return b;
  };
  add_head_button("新建", P().BTN_SEC_HOVER, [this] { _begin_preset_inline_edit("new"); });
  add_head_button("改名", P().BTN_SEC_HOVER, [this] { _begin_preset_inline_edit("rename"); });
  add_head_button("删除", P().DANGER_HOVER, [this] { _delete_active_preset(); });
  // The column's pads count from its outer edge, its border inside them.
  const int side = look::pad_inside(parent, 12);
  pack(parent, head, side, side, look::pad_inside(parent, 10), 4);

  preset_menu_ = new QComboBox(parent);
  preset_menu_->setObjectName("preset_menu");
  preset_menu_->setFont(fnt_);
  preset_menu_->setFixedHeight(28);
  connect(preset_menu_, &QComboBox::textActivated, this, [this](const QString& name) {
    if (refreshing_presets_) return;
    guarded("选择配置方案", [&] { _select_preset_by_name(name.toStdString()); });
  });
  pack(parent, preset_menu_, side, side, 0, 6);

  preset_edit_mode_.reset();
  preset_edit_bar_ = new QWidget(parent);
  preset_edit_bar_->setObjectName("preset_edit_bar");
  auto* bl = new QHBoxLayout(preset_edit_bar_);
  bl->setContentsMargins(side, 0, side, 6);
  bl->setSpacing(0);
  preset_name_entry_ = new QLineEdit(preset_edit_bar_);
  preset_name_entry_->setObjectName("preset_name_entry");
  preset_name_entry_->setFont(fnt_s_);
  preset_name_entry_->setFixedHeight(28);
  preset_name_entry_->setPlaceholderText("输入方案名称");
  connect(preset_name_entry_, &QLineEdit::returnPressed, this,
          [this] { guarded("保存配置方案", [this] { _confirm_preset_inline_edit(); }); });
  preset_name_entry_->installEventFilter(this);
  bl->addWidget(preset_name_entry_, 1);
  bl->addSpacing(6);
  QPushButton* save = small_button(preset_edit_bar_, "保存", 46, 28, P().ACCENT, P().ACCENT_HOVER, "", fnt_s_);
  connect(save, &QPushButton::clicked, this,
          [this] { guarded("保存配置方案", [this] { _confirm_preset_inline_edit(); }); });
  bl->addWidget(save);
  bl->addSpacing(4);
  QPushButton* cancel =
      small_button(preset_edit_bar_, "取消", 46, 28, P().BTN_SEC, P().BTN_SEC_HOVER, P().BTN_SEC_BORDER, fnt_s_);
  connect(cancel, &QPushButton::clicked, this, [this] { _cancel_preset_inline_edit(); });
  bl->addWidget(cancel);
  preset_buttons_.push_back(save);
  preset_buttons_.push_back(cancel);
  preset_edit_bar_->hide();

  auto* actions = new QWidget(parent);
  auto* al = new QHBoxLayout(actions);
  al->setContentsMargins(0, 0, 0, 0);
  al->setSpacing(6);
  al->addWidget(make_label(actions, "修改自动保存", P().TXT_MUTED, fnt_s_));
  al->addStretch(1);
  QPushButton* all =
      small_button(actions, "全选", 46, 24, P().GLASS_CARD2, P().BTN_SEC_HOVER, P().GLASS_BORDER, fnt_s_);
  QPushButton* none =
      small_button(actions, "清空", 46, 24, P().GLASS_CARD2, P().BTN_SEC_HOVER, P().GLASS_BORDER, fnt_s_);
  connect(all, &QPushButton::clicked, this, [this] { guarded("全选", [this] { _select_all_switches(); }); });
  connect(none, &QPushButton::clicked, this, [this] { guarded("清空", [this] { _select_no_switches(); }); });
  al->addWidget(all);
  al->addWidget(none);
  preset_buttons_.push_back(all);
  preset_buttons_.push_back(none);
  pack(parent, actions, side, side, 0, 4);

  auto* area = new QScrollArea(parent);
  area->setObjectName("switch_area");
  area->setMinimumHeight(64);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(area);
  rows->setObjectName("switch_rows");
  auto* rl = new QVBoxLayout(rows);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(0);
  see_through(area, rows);
  pack(parent, area, look::pad_inside(parent, 6), look::pad_inside(parent, 5), 0, look::pad_inside(parent, 8), 1);

  switch_vars_.clear();
  switch_notes_.clear();
  switch_names_.clear();
  academy_cb_ = nullptr;
  std::map<std::string, std::pair<std::string, std::string>> labels;
  for (const auto& row : SWITCHES)
    labels[std::string(row.key)] = {std::string(row.label), std::string(row.description)};
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  std::set<std::string> grouped;
  for (const auto& tab : SWITCH_TABS)
    for (std::size_t g = 0; g < tab.count; ++g) {
      std::vector<std::string> keys;
      for (std::size_t k = 0; k < tab.groups[g].count; ++k) keys.emplace_back(tab.groups[g].keys[k]);
      grouped.insert(keys.begin(), keys.end());
      groups.emplace_back(std::string(tab.groups[g].title), std::move(keys));
    }
  std::vector<std::string> extra;
  for (const auto& row : SWITCHES)
    if (!grouped.count(std::string(row.key))) extra.emplace_back(row.key);
  if (!extra.empty()) groups.emplace_back("其他", extra);
  _build_switch_list(rows, rl, labels, groups);

  std::vector<std::string> builtin;
  for (const auto& row : BUILTIN_TASKS) builtin.emplace_back(row.label);
  QLabel* footer = make_label(rows, qs("默认自动：" + common::join(builtin, "、") + "。"), P().TXT_MUTED, fnt_s_);
  rename_styled(footer, "builtin_footer");
  pack_wrapped(rows, footer, 8, 8, 8, 8, 256);
  rl->addStretch(1);

  _refresh_preset_controls();
}

void HostingWindow::_build_switch_list(QWidget* parent, QVBoxLayout*,
                                       const std::map<std::string, std::pair<std::string, std::string>>& labels,
                                       const std::vector<std::pair<std::string, std::vector<std::string>>>& groups) {
  const QFont link_font = ui_kit::cached_font(parent, qs(P().UI_FONT), 13, "normal", true);
  for (const auto& [title, all_keys] : groups) {
    std::vector<std::string> keys;
    for (const auto& k : all_keys)
      if (labels.count(k) || k == ACADEMY_ROW) keys.push_back(k);
    if (keys.empty()) continue;
    pack(parent, make_label(parent, qs(title), P().TXT_MUTED, fnt_s_), 8, 8, 8, 4);
    auto* box = new QFrame(parent);
    configure(box, {{"fg_color", qs(P().GLASS_CARD2)}, {"corner_radius", 8}});
    auto* bl = new QVBoxLayout(box);
    // The rows' own 4 px make the card's edges; two rows meet 8 px apart.
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    pack(parent, box, 4, 6, 0, 6);
    for (const auto& key : keys) {
      auto* row = new QWidget(box);
      auto* rl = new QHBoxLayout(row);
      rl->setContentsMargins(8, 4, 8, 4);
      rl->setSpacing(0);
      bl->addWidget(row);
      auto* cb = new QCheckBox(row);
      cb->setFixedWidth(24);
      rl->addWidget(cb);
      if (key == ACADEMY_ROW) {
        academy_cb_ = cb;
        connect(cb, &QCheckBox::clicked, this, [this] {
          guarded("钢材兑换", [this] { port_.flip_academy_exchange([this] { _refresh_switch_notes(); }); });
        });
        QLabel* name = make_label(row, "钢材兑换火晶微粒", P().TXT_PRIMARY, fnt_);
        rename_styled(name, "academy_name");
        rl->addSpacing(4);
        rl->addWidget(name);
        rl->addSpacing(6);
        rl->addWidget(make_label(row, "每天20次", P().TXT_MUTED, fnt_s_));
        rl->addStretch(1);
        look::bind_click({name}, [cb] { cb->click(); });
        name->setCursor(Qt::ArrowCursor);
        {
          std::lock_guard guard(port_.state_guard());
          cb->setChecked(port_.academy_exchange());
        }
        ui_kit::attach_tooltip(name, "每日使用钢材兑换火晶微粒");
        continue;
      }
      const auto& [label, tip] = labels.at(key);
      const bool linked = has_setting(key);
      QLabel* name = linked ? make_label(row, qs(label), P().ACCENT_HOVER, link_font)
                            : make_label(row, qs(label), P().TXT_PRIMARY, fnt_);
      rename_styled(name, qs("switch_name_" + key));
      rl->addSpacing(4);
      rl->addWidget(name);
      rl->addSpacing(6);
      QLabel* note = make_label(row, linked ? qs(port_.switch_note(key)) : QString(), P().TXT_MUTED, fnt_s_);
      rename_styled(note, qs("switch_note_" + key));
      rl->addWidget(note, 1);
      connect(cb, &QCheckBox::clicked, this, [this, key, label = std::string(label)](bool on) {
        guarded("切换任务", [&] {
          _toggle_switch(key, on);
          if (!on) return;
          if (const auto why = port_.switch_unavailable(key)) toast(label + "：" + *why, "warn");
        });
      });
      if (linked) {
        look::bind_click({name}, [this, key, name] { guarded("打开设置", [&] { _open_switch_settings(key, name); }); });
        switch_notes_[key] = note;
      } else {
        // A plain task's name acts as its box.
        look::bind_click({name}, [cb] { cb->click(); });
        name->setCursor(Qt::ArrowCursor);
      }
      {
        std::lock_guard guard(port_.state_guard());
        cb->setChecked(port_.switch_on(key));
      }
      switch_vars_.emplace_back(key, cb);
      switch_names_[key] = name;
      const auto why = port_.switch_unavailable(key);
      ui_kit::attach_tooltip(name, qs(why ? tip + "（" + *why + "）" : tip));
    }
  }
}

bool HostingWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == preset_name_entry_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    _cancel_preset_inline_edit();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QCheckBox* HostingWindow::switch_box(std::string_view key) const {
  for (const auto& [k, cb] : switch_vars_)
    if (k == key) return cb;
  return nullptr;
}

QLabel* HostingWindow::switch_name(std::string_view key) const {
  auto it = switch_names_.find(key);
  return it == switch_names_.end() ? nullptr : it->second;
}

QPushButton* HostingWindow::preset_button(std::string_view text) const {
  for (QPushButton* b : preset_buttons_)
    if (b->text() == qs(text)) return b;
  return nullptr;
}

// ---- preset controls ----------------------------------------------------------------

void HostingWindow::_refresh_preset_controls() {
  const std::vector<std::string> names = port_.preset_names();
  if (preset_menu_ && !names.empty()) {
    refreshing_presets_ = true;
    preset_menu_->clear();
    for (const auto& n : names) preset_menu_->addItem(qs(n));
    if (const auto active = port_.active_preset())
      preset_menu_->setCurrentText(qs(active->value("name", std::string())));
    refreshing_presets_ = false;
  }
  if (QPushButton* del = preset_button("删除")) del->setEnabled(names.size() > 1);
}

void HostingWindow::_load_preset_into_editor(const Json& preset) {
  port_.apply_preset_to_host(preset);
  {
    std::lock_guard guard(port_.state_guard());
    for (const auto& [key, cb] : switch_vars_) cb->setChecked(port_.switch_on(key));
    if (academy_cb_) academy_cb_->setChecked(port_.academy_exchange());
    const auto& troops = port_.train_troops();
    for (const auto& [troop, action] : train_vars_)
      action->setChecked(std::find(troops.begin(), troops.end(), troop) != troops.end());
  }
  _refresh_switch_notes();
}

void HostingWindow::_select_preset_by_name(std::string_view name) {
  if (!port_.select_preset_by_name(name)) return;
  if (const auto active = port_.active_preset()) _load_preset_into_editor(*active);
  _refresh_preset_controls();
}

void HostingWindow::_begin_preset_inline_edit(std::string_view mode) {
  preset_edit_mode_ = std::string(mode);
  preset_name_entry_->setText(qs(port_.suggest_preset_name(mode)));
  if (preset_layout_->indexOf(preset_edit_bar_) < 0) {
    // Right under the selector and its spacing, above the action row.
    int at = 0;
    for (int i = 0; i < preset_layout_->count(); ++i) {
      QLayout* sub = preset_layout_->itemAt(i)->layout();
      if (sub && sub->indexOf(preset_menu_) >= 0) at = i + 1;
    }
    if (at < preset_layout_->count() && preset_layout_->itemAt(at)->spacerItem()) ++at;
    preset_layout_->insertWidget(at, preset_edit_bar_);
  }
  preset_edit_bar_->show();
  preset_name_entry_->setFocus();
  preset_name_entry_->selectAll();
}

void HostingWindow::_cancel_preset_inline_edit() {
  preset_edit_mode_.reset();
  if (preset_edit_bar_ && preset_layout_->indexOf(preset_edit_bar_) >= 0) {
    preset_layout_->removeWidget(preset_edit_bar_);
    preset_edit_bar_->hide();
  }
}

void HostingWindow::_confirm_preset_inline_edit() {
  if (!preset_edit_mode_ || preset_edit_mode_->empty()) return;
  // The bar's closing clears the mode, so the call holds its own copy.
  const std::string mode = *preset_edit_mode_;
  const PageNotice notice = port_.confirm_preset_edit(
      mode, preset_name_entry_->text().toStdString(),
      [this](const Json& created) { _load_preset_into_editor(created); },
      [this] {
        _cancel_preset_inline_edit();
        _refresh_preset_controls();
      });
  // The rows' preset menus and the detail panel name the presets.
  if (notice.changed) _render_account_table_afresh();
  toast(notice.text, notice.kind);
}

void HostingWindow::_delete_active_preset() {
  const PageNotice notice = port_.delete_active_preset([this] {
    if (const auto active = port_.active_preset()) _load_preset_into_editor(*active);
    _cancel_preset_inline_edit();
    _refresh_preset_controls();
  });
  if (notice.changed) _render_account_table_afresh();
  toast(notice.text, notice.kind);
}

// ---- select all, clear, notes -------------------------------------------------------

void HostingWindow::_select_all_switches() { _set_current_page_switches(true); }

void HostingWindow::_select_no_switches() { _set_current_page_switches(false); }

void HostingWindow::_set_current_page_switches(bool on) {
  std::vector<std::string> keys;
  for (const auto& [key, cb] : switch_vars_) {
    cb->setChecked(on);
    keys.push_back(key);
  }
  port_.set_page_switches(keys, on);
}

void HostingWindow::_refresh_switch_notes() {
  for (const auto& [key, label] : switch_notes_) {
    try {
      label->setText(qs(port_.switch_note(key)));
    } catch (...) {
      // That row keeps its previous text and the others still follow; the
      // user is not told, the error log keeps the cause.
      _record_gui_error("设置说明未更新 " + key);
    }
  }
}

}  // namespace frontdesk::hosting
