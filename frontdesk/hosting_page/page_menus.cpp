// What a click on a linked task name opens: the three option menus, the
// auto-join queue dialog, the shop-buy and bear-hunt dialogs of their
// features, and the mining and beast pages.

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <optional>

#include "common/json_values.h"
#include "common/text.h"
#include "hosting_page/hosting_window.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {

using look::configure;
using look::make_label;
using look::pack;

namespace {

using look::P;
using ui_kit::qs;

constexpr int AUTOJOIN_MAX = 6;

// The count a choice such as "3队" reads as; an empty text counts as 1.
int queue_count_of(const QString& choice) {
  const std::string digits = common::strip(common::replace_all(choice.toStdString(), "队", ""));
  if (digits.empty()) return 1;
  const std::optional<long long> n = common::parse_int(digits);
  return n && *n >= INT_MIN && *n <= INT_MAX ? static_cast<int>(*n) : 1;
}

}  // namespace

QMenu* HostingWindow::popup_at(QMenu* menu, QWidget* widget) {
  last_menu_ = menu;
  const QPoint at = widget ? widget->mapToGlobal(QPoint(0, widget->height())) : mapToGlobal(QPoint(0, 0));
  menu->popup(at);
  return menu;
}

QMenu* HostingWindow::popup_at_pointer(QMenu* menu) {
  last_menu_ = menu;
  menu->popup(QCursor::pos());
  return menu;
}

void HostingWindow::_open_switch_settings(std::string_view key, QWidget* label) {
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  switch (row ? row->settings : autopilot::Settings::none) {
    case autopilot::Settings::none:
      break;
    case autopilot::Settings::bear:
      _open_bear_settings(label);
      break;
    case autopilot::Settings::beast:
      _open_beast_settings(label);
      break;
    case autopilot::Settings::call_troop:
      _popup_call_menu(label);
      break;
    case autopilot::Settings::intel_claim:
      _popup_intel_menu(label);
      break;
    case autopilot::Settings::train:
      _popup_train_menu_at(label);
      break;
    case autopilot::Settings::mining:
      _open_mining_settings(label);
      break;
    case autopilot::Settings::autojoin:
      _open_autojoin_settings(label);
      break;
    case autopilot::Settings::shopbuy:
      _open_shopbuy_settings(label);
      break;
  }
}

void HostingWindow::_popup_call_menu(QWidget* widget) {
  auto* menu = new QMenu(widget ? widget : this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const char* troop : {"盾兵", "矛兵", "弓兵"}) {
    const std::string label = troop;
    menu->addAction(troop, this, [this, label] {
      guarded("战火的呼唤", [&] {
        port_.set_call_troop(label);
        _refresh_switch_notes();
      });
    });
  }
  popup_at(menu, widget);
}

void HostingWindow::_popup_intel_menu(QWidget* widget) {
  bool current = true;
  {
    std::lock_guard guard(port_.state_guard());
    current = port_.intel_auto_claim();
  }
  auto* menu = new QMenu(widget ? widget : this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const std::pair<const char*, bool> entries[] = {{"自动领取（点击一键领取）", true},
                                                  {"不领取（不点一键领取）", false}};
  for (const auto& [text, value] : entries) {
    const QString shown = (value == current ? QString("✓ ") : QString("   ")) + text;
    const bool v = value;
    menu->addAction(shown, this, [this, v] {
      guarded("自动情报", [&] {
        port_.set_intel_auto_claim(v);
        _refresh_switch_notes();
      });
    });
  }
  popup_at(menu, widget);
}

void HostingWindow::_popup_train_menu_at(QWidget* widget) {
  std::vector<std::string> troops;
  {
    std::lock_guard guard(port_.state_guard());
    troops = port_.train_troops();
  }
  auto chosen = [&troops](std::string_view t) { return std::find(troops.begin(), troops.end(), t) != troops.end(); };
  if (!train_menu_) {
    train_vars_.clear();
    train_menu_ = new QMenu(this);
    for (const auto& choice : TRAIN_CHOICES) {
      QAction* action = train_menu_->addAction(QString::fromUtf8(choice.label.data(), int(choice.label.size())));
      action->setCheckable(true);
      action->setChecked(chosen(choice.troop));
      const std::string troop(choice.troop);
      train_vars_[troop] = action;
      connect(action, &QAction::triggered, this, [this, troop] {
        guarded("士兵训练", [&] {
          std::map<std::string, bool> ticked;
          for (const auto& c : TRAIN_CHOICES)
            ticked[std::string(c.troop)] = train_vars_.at(std::string(c.troop))->isChecked();
          const std::vector<std::string> kept = port_.train_pick(troop, ticked, [this] { _refresh_switch_notes(); });
          // The last kind cannot be unticked: the menu shows what was kept.
          for (const auto& [t, a] : train_vars_) a->setChecked(std::find(kept.begin(), kept.end(), t) != kept.end());
        });
      });
    }
  } else {
    for (const auto& [troop, action] : train_vars_) action->setChecked(chosen(troop));
  }
  popup_at(train_menu_, widget);
}

void HostingWindow::_open_mining_settings(QWidget*) { _switch_mode(MODES[1]); }
void HostingWindow::_open_beast_settings(QWidget*) { _switch_mode(MODES[2]); }

void HostingWindow::_open_bear_settings(QWidget*) {
  if (bear_dialog) {
    bear_dialog(this);
    return;
  }
  toast("打熊设置窗口尚未就绪", "warn");
}

QWidget* HostingWindow::_open_shopbuy_settings(QWidget*) {
  Json cur;
  {
    std::lock_guard guard(port_.state_guard());
    cur = port_.shopbuy_config();
  }
  if (!shopbuy_dialog) {
    toast("游荡刷高迁设置窗口尚未就绪", "warn");
    return nullptr;
  }
  auto on_saved = [this, cur](const Json& new_cfg) {
    guarded("游荡刷高迁设置", [&] { port_.shopbuy_saved(new_cfg, cur, [this] { _refresh_switch_notes(); }); });
  };
  return shopbuy_dialog(this, cur, on_saved, port_.shopbuy_stats());
}

QWidget* HostingWindow::_open_autojoin_settings(QWidget*) {
  int cur = 1;
  {
    std::lock_guard guard(port_.state_guard());
    cur = port_.autojoin_queues_in_range();
  }
  QDialog* dlg = ui_kit::dialog(this, "自动加入集结设置", 430, 320, false);
  dlg->setObjectName("autojoin_dialog");
  ui_kit::header(dlg, "自动加入集结设置", "设置自动加入集结预留的队列数", "⚔");
  const QString family = qs(P().UI_FONT);
  const QFont body = ui_kit::cached_font(dlg, family, 12);
  const QFont small = ui_kit::cached_font(dlg, family, 11);

  auto* card = new QFrame(dlg);
  configure(card, {{"fg_color", qs(P().GLASS_CARD)},
                   {"corner_radius", 10},
                   {"border_width", 1},
                   {"border_color", qs(P().GLASS_BORDER)}});
  // Only the pads stand between the row and the info box.
  auto* cl = new QVBoxLayout(card);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(0);
  pack(dlg, card, 18, 18, 4, 4, 1);

  auto* row = new QWidget(card);
  auto* rl = new QHBoxLayout(row);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->addWidget(make_label(row, "最大加入队列 (N)", P().TXT_PRIMARY, body));
  rl->addStretch(1);
  // The pads of the card and of the info box count from their outer edges,
  // their borders inside them.
  const int side = look::pad_inside(card, 14);
  pack(card, row, side, side, look::pad_inside(card, 14), 8);

  auto* info = new QFrame(card);
  info->setObjectName("autojoin_info_box");
  configure(info, {{"fg_color", qs(P().GLASS_CARD2)},
                   {"corner_radius", 8},
                   {"border_width", 1},
                   {"border_color", qs(P().GLASS_BORDER)}});
  new QVBoxLayout(info);
  info->layout()->setContentsMargins(0, 0, 0, 0);
  QLabel* line = make_label(info, "", P().TXT_MUTED, small);
  rename_styled(line, "autojoin_info");
  line->setWordWrap(true);
  line->setMaximumWidth(348);
  pack(info, line, look::pad_inside(info, 10), look::pad_inside(info, 10), look::pad_inside(info, 8),
       look::pad_inside(info, 8));
  pack(card, info, side, side, 2, 12);
  static_cast<QVBoxLayout*>(card->layout())->addStretch(1);

  auto* menu = new QComboBox(row);
  menu->setObjectName("autojoin_queues_menu");
  menu->setFont(body);
  menu->setFixedWidth(96);
  for (int n = 1; n <= AUTOJOIN_MAX; ++n) menu->addItem(QString("%1队").arg(n));
  menu->setCurrentText(QString("%1队").arg(cur));
  rl->addWidget(menu);

  auto refresh_warn = [info, line, menu] {
    const int n = queue_count_of(menu->currentText());
    const bool full = n >= AUTOJOIN_MAX;
    configure(info, {{"fg_color", qs(full ? P().WARN_BG : P().GLASS_CARD2)},
                     {"corner_radius", 8},
                     {"border_width", 1},
                     {"border_color", qs(full ? P().WARN_BORDER : P().GLASS_BORDER)}});
    line->setText(full ? QString("⚠ 选择 6 队后无剩余队列，开启期间不执行自动挖矿与每日巨兽")
                       : QString("预留 %1 队用于自动加入集结").arg(n));
    configure(line, {{"text_color", qs(full ? P().TXT_WARN : P().TXT_MUTED)}});
  };
  connect(menu, &QComboBox::currentTextChanged, dlg, [refresh_warn] { refresh_warn(); });
  refresh_warn();

  QWidget* bar = ui_kit::footer(dlg);
  QPointer<QDialog> guard_dlg(dlg);
  auto confirm = [this, guard_dlg, menu] {
    guarded("自动加入集结设置", [&] {
      if (!guard_dlg) return;
      const int n = port_.save_autojoin_queues(menu->currentText().toStdString(), [this] { _refresh_switch_notes(); });
      ui_kit::close(guard_dlg);
      if (n >= AUTOJOIN_MAX) {
        // Answered before the page takes another press.
        ui_kit::messagebox::showwarning(
            "提示", "您选择了自动加入 6 队：开启自动加入期间可用队列为 0，将不会执行自动挖矿与每日巨兽。", this);
      } else {
        toast("自动加入集结已设为最多 " + std::to_string(n) + " 队", "ok");
      }
    });
  };
  // The kit adds buttons left to right, its row's spacing between them.
  QPushButton* cancel = ui_kit::button(
      bar, "取消",
      [guard_dlg] {
        if (guard_dlg) ui_kit::close(guard_dlg);
      },
      "secondary", 76);
  cancel->setObjectName("autojoin_cancel");
  QPushButton* save = ui_kit::button(bar, "保存", confirm, "primary", 88);
  save->setObjectName("autojoin_save");
  ui_kit::show_dialog(dlg);
  return dlg;
}

}  // namespace frontdesk::hosting
