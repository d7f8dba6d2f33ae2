#include "tools/target_cards.h"
#include "tools/accel_config.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "boost_forms/image_target_dialog.h"
#include "common/text.h"
#include "common/json_values.h"
#include "common/paths.h"
#include "look/palette.h"
#include "runtime/constants.h"
#include "runtime/error_log.h"
#include "shell/beast_control.h"
#include "shell/main_window.h"
#include "shell/permission_guide.h"
#include "look/widget_helpers.h"
#include "tools/tool_openers.h"
#include "tools/tool_runs.h"
#include "ui_kit/kit.h"

namespace frontdesk::tools {

namespace {

using look::P;
using ui_kit::qs;

// The component lives as long as the window: a child object holds it.
class Holder : public QObject {
 public:
  Holder(QObject* parent, std::unique_ptr<HotkeyTargets> t) : QObject(parent), targets(std::move(t)) {
    setObjectName("hotkeyTargets");
  }
  std::unique_ptr<HotkeyTargets> targets;
};

std::string color_of(const std::string& name) { return P().by_name(name).value_or(P().ACCENT); }

HotkeyTargets& make_hotkey_targets(shell::MainWindow& window, os_bridge::KeyboardModule& keyboard);

// The record of the card built at `index` from `shown`, as it is now: the
// list's own entry, whose `enabled` the switches write without a rebuild;
// `shown` when the list has changed under the card since.
TargetRecord card_record(const HotkeyTargets& t, std::size_t index, const TargetRecord& shown) {
  if (index < t.targets.size()) {
    TargetRecord a = t.targets[index], b = shown;
    if (a.is_object() && b.is_object()) {
      a.erase("enabled");
      b.erase("enabled");
    }
    if (a == b) return t.targets[index];
  }
  return shown;
}

void clear_layout(QWidget* container) {
  QLayout* l = container->layout();
  while (QLayoutItem* item = l->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of the tree at once, freed once the click that rebuilt the cards returns.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace

std::pair<std::string, std::string> kind_badge(const TargetRecord& t) {
  std::string kind = field_text(t, "_macro_kind");
  if (kind == "frost") return {"燃霜", "COLOR_FORTRESS"};
  if (kind == "fortress" || kind == "quick_claim") return {"堡垒", "COLOR_FORTRESS"};
  if (kind == "castle") return {"王城", "COLOR_FORTRESS"};
  if (kind == "teleport") return {"高迁", "COLOR_FORTRESS"};
  if (kind == "bear") return {"打熊", "COLOR_BEAR"};
  if (kind == "equip") return {"装备", "COLOR_EQUIP"};
  if (kind == "pet") return {"洗炼", "COLOR_PET"};
  return {"图片", "ACCENT"};
}

std::string card_tooltip(const TargetRecord& t) {
  std::string hk = common::to_upper(common::strip(field_text(t, "hotkey")));
  std::vector<std::string> parts{kind_badge(t).first, hk.empty() ? std::string("未设快捷键") : "快捷键 " + hk};
  std::string kind = field_text(t, "_macro_kind");
  std::string third;
  if (kind == "frost") {
    third = "二阶可耗钻石";
  } else if (kind == "teleport") {
    third = "迁城 → 高级迁城 / 领地迁城 → 确定";
  } else {
    third = common::path_utf8(common::utf8_path(field_text(t, "image_path")).filename());
  }
  if (!third.empty()) parts.push_back(third);
  return shown_text(t, "name") + "\n" + common::join(parts, " · ");
}

HotkeyTargets* hotkey_targets_of(shell::MainWindow& window) {
  auto* h = window.findChild<Holder*>("hotkeyTargets", Qt::FindDirectChildrenOnly);
  return h ? h->targets.get() : nullptr;
}

std::shared_ptr<HotkeyLink> prepare_hotkey_actions(shell::MainWindowOptions& options,
                                                   os_bridge::KeyboardModule& keyboard) {
  auto link = std::make_shared<HotkeyLink>();
  link->keyboard = &keyboard;
  // The list is read while the window is built, before its settings and pages.
  options.load_targets = [link](shell::MainWindow& window) {
    link->targets = &make_hotkey_targets(window, *link->keyboard);
    link->window = &window;
  };
  options.actions["_refresh_wins"] = [link] {
    if (link->targets && link->window) refresh_window_menu(*link->window, *link->targets, true);
  };
  options.actions["_render_targets"] = [link] {
    if (link->targets && link->window) _render_targets(*link->window, *link->targets);
  };
  // The advanced settings now live on the settings page.
  options.actions["_toggle_advanced"] = [link] {
    if (link->window) link->window->switch_tab(shell::PAGE_SETTINGS);
  };
  options.actions["_open_bear_config"] = [link] {
    if (link->targets && link->window) _open_bear_config(*link->window, *link->targets);
  };
  options.actions["_open_equip_config"] = [link] {
    if (link->targets && link->window) _open_equip_config(*link->window, *link->targets);
  };
  prepare_accel_config(options, link);
  return link;
}

void refresh_window_menu(shell::MainWindow& window, HotkeyTargets& targets, bool show_empty) {
  targets._refresh_wins(show_empty);
  QComboBox* menu = window.win_menu();
  std::vector<std::string> labels = targets.window_labels();
  if (!menu || labels.empty()) return;
  menu->clear();
  for (const std::string& l : labels) menu->addItem(qs(l));
  const std::optional<std::string> chosen = targets.selected_window_label();
  const int at = chosen ? menu->findText(qs(*chosen)) : -1;
  menu->setCurrentIndex(at < 0 ? 0 : at);
}

namespace {

struct CardLook {
  QPushButton* pill;
  QFrame* bar;
  QLabel* key;
  QLabel* name;
  std::string color;
  bool has_key;
};

void apply_state(const CardLook& c, bool on) {
  std::string fill = on ? look::surface_color("#10301e", P().glass_on) : P().BTN_SEC;
  std::string hover = on ? look::surface_color("#164028", P().glass_on) : P().BTN_SEC_HOVER;
  std::string border = on ? look::surface_color("#215737", P().glass_on) : P().CARD_BORDER;
  c.pill->setText(on ? "开启" : "关闭");
  c.pill->setStyleSheet(qs("QPushButton{background:" + fill + ";border:1px solid " + border +
                           ";border-radius:13px;color:" + (on ? P().TXT_OK : P().TXT_MUTED) +
                           ";}QPushButton:hover{background:" + hover + ";}"));
  c.bar->setStyleSheet(qs("background:" + (on ? color_of(c.color) : P().TXT_MUTED) + ";border-radius:2px;"));
  c.key->setStyleSheet(qs("color:" + (on && c.has_key ? P().TXT_PRIMARY : P().TXT_MUTED) + ";"));
  c.name->setStyleSheet(qs("color:" + (on ? P().TXT_PRIMARY : P().TXT_MUTED) + ";"));
}

QPushButton* icon_button(QWidget* parent, const char* glyph, const std::string& color, const std::string& hover) {
  auto* b = new QPushButton(look::glyph_text(glyph), parent);
  b->setFixedSize(26, 26);
  QFont f = look::icon_font(13);
  b->setFont(f);
  b->setCursor(Qt::PointingHandCursor);
  // The sheet names the font too: the window's sheet would otherwise give the UI font.
  b->setStyleSheet(qs("QPushButton{background:transparent;border:none;border-radius:6px;padding:0;font-family:\"" +
                      f.family().toStdString() + "\";font-size:" + std::to_string(f.pixelSize()) + "px;color:" + color +
                      ";}QPushButton:hover{background:" + hover + ";}"));
  return b;
}

}  // namespace

void _render_targets(shell::MainWindow& window, HotkeyTargets& targets) {
  QWidget* container = window.targets_container();
  if (!container) return;
  clear_layout(container);
  auto* layout = static_cast<QVBoxLayout*>(container->layout());
  if (QLabel* count = window.target_count_label())
    count->setText(targets.targets.empty() ? QString() : QString("共 %1 项").arg(targets.targets.size()));
  QPointer<shell::MainWindow> win(&window);
  HotkeyTargets* t = &targets;
  if (targets.targets.empty()) {
    QFrame* empty = look::make_card(container, 56, 0);
    empty->setObjectName("targetsEmpty");
    auto* line = new QHBoxLayout(empty);
    line->addWidget(
        look::make_label(empty, "暂无目标，点击上方卡片配置", P().TXT_MUTED, look::ui_font(13), Qt::AlignCenter));
    layout->addWidget(empty);
  } else {
    // The box keeps 5 px from the page's sides and 6 px below it.
    auto* holder = new QWidget(container);
    holder->setObjectName("targetsBoxHolder");
    auto* holder_line = new QVBoxLayout(holder);
    holder_line->setContentsMargins(5, 0, 5, 6);
    auto* box = new QFrame(holder);
    box->setObjectName("targetsBox");
    holder_line->addWidget(box);
    box->setStyleSheet(qs("QFrame#targetsBox{background:" + P().CARD + ";border:1px solid " + P().CARD_BORDER +
                          ";border-radius:12px;}"));
    auto* grid = new QGridLayout(box);
    // Each card keeps 4 px around it inside the box's 10 px; the box's
    // 1 px border is inside those.
    grid->setContentsMargins(13, 13, 13, 13);
    grid->setSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    QFont badge_font("Consolas", 12);
    badge_font.setBold(true);
    for (std::size_t i = 0; i < targets.targets.size(); ++i) {
      const TargetRecord& rec = targets.targets[i];
      std::string name = field_text(rec, "name");
      auto it = rec.find("enabled");
      bool on = it == rec.end() || common::json_truthy(*it);
      auto [label, color] = kind_badge(rec);
      auto* card = new QFrame(box);
      card->setObjectName(QString("targetCard_%1").arg(i));
      card->setFixedHeight(44);
      // Both columns keep equal widths whatever the names need.
      card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      card->setStyleSheet(qs("QFrame#" + card->objectName().toStdString() + "{background:" + P().GLASS_CARD2 +
                             ";border:1px solid " + P().CARD_BORDER + ";border-radius:8px;}"));
      auto* row = new QHBoxLayout(card);
      // 8 px at each end, the card's 1 px border included.
      row->setContentsMargins(7, 0, 7, 0);
      row->setSpacing(0);
      auto* bar = new QFrame(card);
      bar->setObjectName("accentBar");
      bar->setFixedSize(3, 20);
      row->addWidget(bar);
      row->addSpacing(8);
      std::string hk = common::to_upper(common::strip(field_text(rec, "hotkey")));
      auto* key_box = new QFrame(card);
      key_box->setObjectName("hotkeyBadge");
      key_box->setFixedHeight(24);
      key_box->setStyleSheet(qs("QFrame#hotkeyBadge{background:" + P().BTN_SEC + ";border:1px solid " +
                                P().BTN_SEC_BORDER + ";border-radius:6px;}"));
      auto* key_line = new QHBoxLayout(key_box);
      // 7 px by 1 from the badge's edge, its 1 px border included.
      key_line->setContentsMargins(6, 0, 6, 0);
      auto* key = new QLabel(hk.empty() ? QString("未设") : qs(hk), key_box);
      key->setObjectName("hotkeyLabel");
      key->setFont(badge_font);
      key->setFixedHeight(20);
      key_line->addWidget(key);
      row->addWidget(key_box);
      row->addSpacing(8);
      auto* title = new QLabel(qs(shown_text(rec, "name")), card);
      title->setObjectName("targetName");
      title->setFont(look::ui_font(13, true));
      row->addWidget(title, 1);
      row->addSpacing(5);
      auto* edit = icon_button(card, "\uE70F", P().TXT_SECOND, P().BTN_SEC_HOVER);
      edit->setObjectName("editTarget");
      ui_kit::attach_tooltip(edit, "编辑");
      QObject::connect(edit, &QPushButton::clicked, card, [win, t, i, rec] {
        if (win) edit_target_from_card(*win, *t, card_record(*t, i, rec));
      });
      row->addWidget(edit);
      row->addSpacing(2);
      auto* del = icon_button(card, "\uE74D", P().TXT_MUTED, look::surface_color("#3a1614", P().glass_on));
      del->setObjectName("deleteTarget");
      ui_kit::attach_tooltip(del, "删除");
      QObject::connect(del, &QPushButton::clicked, card, [win, t, i, rec] {
        if (win) delete_target_from_card(*win, *t, card_record(*t, i, rec));
      });
      row->addWidget(del);
      row->addSpacing(5);
      auto* pill = new QPushButton(card);
      pill->setObjectName("targetSwitch");
      pill->setFixedSize(48, 26);
      pill->setFont(look::ui_font(12, true));
      pill->setCursor(Qt::PointingHandCursor);
      row->addWidget(pill);
      CardLook look_of{pill, bar, key, title, color, !hk.empty()};
      apply_state(look_of, on);
      auto state = std::make_shared<bool>(on);
      QObject::connect(pill, &QPushButton::clicked, card, [win, t, name, state, look_of] {
        *state = !*state;
        apply_state(look_of, *state);
        // The guide goes by the key the list keeps for the name, not the card's.
        const std::string kept = t->_toggle_target(name, *state);
        if (win && *state && !kept.empty())
          shell::PermissionGuide::of(*win)._maybe_guide_mac_permission("hotkey", name);
      });
      std::string tip = card_tooltip(rec);
      ui_kit::attach_tooltip(card, qs(tip));
      ui_kit::attach_tooltip(title, qs(tip));
      grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    // A lone card in the last row keeps half the width, gap included.
    if (targets.targets.size() % 2 == 1) {
      auto* spare = new QWidget(box);
      spare->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      grid->addWidget(spare, static_cast<int>(targets.targets.size() / 2), 1);
    }
    layout->addWidget(holder);
  }
}

void edit_target_from_card(shell::MainWindow& window, HotkeyTargets& targets, const TargetRecord& rec) {
  std::string kind = field_text(rec, "_macro_kind");
  if (kind == "bear") return _open_bear_config(window, targets);
  if (kind == "equip") return _open_equip_config(window, targets);
  if (kind == "pet") {
    // The refine window is the pet refine target's own configuration.
    auto it = window.options().actions.find("_open_pet_window");
    if (it != window.options().actions.end() && it->second) it->second();
    return;
  }
  if (edit_acceleration_target(window, targets, rec)) return;
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < targets.targets.size() && !at; ++i)
    if (targets.targets[i] == rec) at = i;
  if (!at) return;
  if (kind == "quick_claim") return _open_quick_claim(window, targets, *at);
  open_image_target_dialog(window, targets, *at);
}

void delete_target_from_card(shell::MainWindow& window, HotkeyTargets& targets, const TargetRecord& asked) {
  // The card may be drawn anew while the question waits: keep its record.
  const TargetRecord rec = asked;
  const std::string name = shown_text(rec, "name");
  if (!ui_kit::messagebox::askyesno("确认删除", qs("删除目标 \"" + name + "\"?"), &window)) return;
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < targets.targets.size() && !at; ++i)
    if (targets.targets[i] == rec) at = i;
  targets.delete_target(at, name);
}

void open_image_target_dialog(shell::MainWindow& window, HotkeyTargets& targets, std::optional<std::size_t> index) {
  // One dialog of the window at a time: a second request brings it forward.
  if (_focus_active_modal_dialog(window)) return;
  std::optional<TargetRecord> existing;
  if (index) {
    if (*index >= targets.targets.size()) return;
    existing = targets.targets[*index];
  }
  auto* dlg = new boost_forms::ImageTargetDialog(&window, existing);
  HotkeyTargets* t = &targets;
  QObject::connect(dlg, &QDialog::accepted, &window, [t, dlg, existing] {
    if (!dlg->result()) return;
    if (!existing) return t->add_target(*dlg->result());
    // The edited record is looked up again: the list may have changed
    // while the dialog was open.
    for (std::size_t i = 0; i < t->targets.size(); ++i)
      if (t->targets[i] == *existing) return t->edit_target(i, *dlg->result());
    _record_gui_error("修改目标", std::make_exception_ptr(
                                      std::runtime_error("编辑的目标已不在列表中: " + field_text(*existing, "name"))));
  });
  _run_modal_dialog(window, dlg);
}

namespace {

// The component, owned by the window, with the list read from its file.
HotkeyTargets& make_hotkey_targets(shell::MainWindow& window, os_bridge::KeyboardModule& keyboard) {
  QPointer<shell::MainWindow> win(&window);
  HotkeyHost host;
  host.log = [win](const std::string& line) {
    if (win) win->log(line);
  };
  host.run_log = [win](const std::string& line) {
    if (win && win->options().run_log) win->options().run_log(line);
  };
  host.post = [win](int ms, std::function<void()> fn) {
    if (win) win->safe_after(ms, std::move(fn), "hotkey targets");
  };
  host.after_checks = [win](std::function<void()> press) {
    if (win) shell::after_beast_checks(*win, std::move(press));
  };
  host.set_status = [win](const std::string& text, const std::string& color, bool running) {
    if (win) win->set_status(text, P().by_name(color).value_or(P().TXT_OK), running);
  };
  host.warn = [win](const std::string& title, const std::string& text) {
    ui_kit::messagebox::showwarning(qs(title), qs(text), win);
  };
  host.info = [win](const std::string& title, const std::string& text) {
    ui_kit::messagebox::showinfo(qs(title), qs(text), win);
  };
  // A run still stopping counts as running.
  host.mining_running = [win] {
    return win && (win->work.mining_active || (win->work.mining_worker && win->work.mining_worker->active()));
  };
  host.stop_pet_refine = [win] {
    if (win && win->stop_hooks.quiet_stop_familiar_reforge) win->stop_hooks.quiet_stop_familiar_reforge();
  };
  host.stop_beast_rallies = [win] {
    if (win && win->stop_hooks.quiet_stop_titan_muster) win->stop_hooks.quiet_stop_titan_muster();
  };
  // The group's flag lives on the window; its stop only asks the workers.
  host.stop_mining = [win] {
    if (!win) return;
    win->work.mining_active = false;
    if (auto group = win->work.mining_worker) group->stop();
  };
  host.confidence_text = [win] { return win ? win->settings.vars[0] : std::string("0.7"); };
  host.scale_texts = [win]() -> std::pair<std::optional<std::string>, std::optional<std::string>> {
    if (!win) return {};
    return {win->settings.vars[1], win->settings.vars[2]};
  };
  host.offset_texts = [win] {
    return win ? std::make_pair(win->settings.vars[3], win->settings.vars[4])
               : std::make_pair(std::string("0"), std::string("0"));
  };
  host.count_scan = [win] {
    if (win)
      win->safe_after(0, [win] {
        if (win) ++win->total_scans;
      });
  };
  host.count_trigger = [win] {
    if (win) {
      ++win->total_triggers;
      win->update_stats();
    }
  };
  // The list lives in the window's data folder, the one its settings came from.
  const std::filesystem::path& data = window.options().folders.data_dir;
  auto owned = std::make_unique<HotkeyTargets>(data.empty() ? CONFIG_FILE() : data / CONFIG_FILE().filename(), keyboard,
                                               std::move(host));
  HotkeyTargets* t = owned.get();
  new Holder(&window, std::move(owned));
  install_equip_and_bear_tools(*t);
  t->_load_targets();
  return *t;
}

}  // namespace

HotkeyTargets& attach_hotkey_targets(shell::MainWindow& window, const std::shared_ptr<HotkeyLink>& link) {
  QPointer<shell::MainWindow> win(&window);
  // Made and loaded while the window was built (prepare_hotkey_actions).
  HotkeyTargets* t = hotkey_targets_of(window);
  if (!t) throw std::logic_error("the main window was built without its hotkey target list");
  os_bridge::KeyboardModule& keyboard = t->keyboard();
  t->pet_hotkey = window.settings.pet_hotkey;
  // The function page drew the cards as it was built; from now on they
  // render through the component.
  t->set_render([win, t] {
    if (win) _render_targets(*win, *t);
  });
  if (QComboBox* menu = window.win_menu()) {
    QObject::connect(menu, &QComboBox::textActivated, &window,
                     [t](const QString& label) { t->_on_win_sel(label.toStdString()); });
  }
  window.window_choice.selected_title = [win] {
    HotkeyTargets* targets = win ? hotkey_targets_of(*win) : nullptr;
    return targets ? targets->selected_window_title() : std::string();
  };
  // Stopping all work is the program's end (closing, an update): the tool
  // threads end before the window they post to goes away.
  window.stop_hooks.stop_active = [t] { t->close_tools(); };
  window.stop_hooks.stop_active_at_once = [t] { t->_stop_active(); };
  window.stop_hooks.unhook_all = [&keyboard] { keyboard.unhook_all(); };
  if (keyboard.offers_attach_tk_root()) keyboard.attach_tk_root(&window);
  // The window's run flags follow the tool, so stopping all work reaches it;
  // the stop reads them afresh first.
  auto read_flags = [t](shell::WorkState& work) {
    std::optional<TargetRecord> active = t->active_target();
    work.active_target = active ? std::optional<std::string>(field_text(*active, "name")) : std::nullopt;
    work.is_monitoring = t->is_monitoring();
    work.macro_running = t->macro_running();
    work.bear_active = t->bear_active();
  };
  window.stop_hooks.read_tool_flags = read_flags;
  auto* sync = new QTimer(&window);
  sync->setInterval(200);
  QObject::connect(sync, &QTimer::timeout, &window, [win, read_flags] {
    if (win) read_flags(win->work);
  });
  sync->start();
  if (link) {
    link->targets = t;
    link->window = &window;
  }
  // Counted from the moment the window is on screen, as the other start-up tasks.
  window.after_shown(80, [t] { t->_bind_all_hotkeys(); });
  window.after_shown(600, [win, t] {
    if (win) refresh_window_menu(*win, *t, false);
  });
  return *t;
}

}  // namespace frontdesk::tools
