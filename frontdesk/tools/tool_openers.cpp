#include "tools/tool_openers.h"

#include <set>

#include <QDialog>
#include <QPointer>

#include "boost_forms/bear_dialog.h"
#include "boost_forms/equip_dialog.h"
#include "common/json_values.h"
#include "common/text.h"
#include "shell/main_window.h"
#include "tools/target_cards.h"
#include "ursa_raid/constants.h"

namespace frontdesk::tools {

namespace {

constexpr const char* MODAL_PROPERTY = "toolModalDialog";

// Stores, renders and binds after a confirmed dialog; "已保存" only when the
// file was written.
void store(shell::MainWindow& window, HotkeyTargets& targets, const std::string& saved_line) {
  bool saved = targets._save_targets();
  _render_targets(window, targets);
  targets._bind_all_hotkeys();
  if (saved) window.log(saved_line);
}

}  // namespace

bool _focus_active_modal_dialog(shell::MainWindow& window) {
  for (QDialog* d : window.findChildren<QDialog*>()) {
    if (!d->property(MODAL_PROPERTY).toBool() || !d->isVisible()) continue;
    if (d->isMinimized()) d->showNormal();
    d->raise();
    d->activateWindow();
    return true;
  }
  return false;
}

void _run_modal_dialog(shell::MainWindow& window, QDialog* dialog) {
  (void)window;
  dialog->setProperty(MODAL_PROPERTY, true);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
}

TargetRecord bear_dialog_initial(const std::vector<TargetRecord>& targets) {
  TargetRecord groups = TargetRecord::array();
  std::optional<TargetRecord> first_cfg;
  bool any = false;
  for (const TargetRecord& t : targets) {
    if (field_text(t, "_macro_kind") != "bear") continue;
    TargetRecord cfg = t.contains("_bear") && t["_bear"].is_object() ? t["_bear"] : TargetRecord::object();
    if (!any) first_cfg = cfg;
    any = true;
    auto slot_of = [&](const char* key) -> std::optional<std::string> {
      auto it = cfg.find(key);
      if (it == cfg.end() || !common::json_truthy(*it)) return std::nullopt;
      return it->is_string() ? it->get<std::string>() : boost_forms::entry_number(*it);
    };
    groups.push_back(TargetRecord{{"name", field_text(t, "name")},
                                  {"hotkey", field_text(t, "hotkey")},
                                  {"slot", slot_of("slot").value_or(slot_of("group_key").value_or("1"))}});
  }
  if (!any) return TargetRecord::object();
  auto number = [&](const char* key, double fallback) -> TargetRecord {
    auto it = first_cfg->find(key);
    return it != first_cfg->end() && it->is_number() ? *it : TargetRecord(fallback);
  };
  return TargetRecord{{"groups", groups},
                      {"delay", number("delay", ursa_raid::BEAR_DEFAULT_DELAY)},
                      {"wait", number("wait", ursa_raid::BEAR_DEFAULT_WAIT)}};
}

TargetRecord equip_dialog_initial(const std::vector<TargetRecord>& targets) {
  std::optional<TargetRecord> off, on;
  for (const TargetRecord& t : targets) {
    if (field_text(t, "_macro_kind") != "equip") continue;
    std::string name = field_text(t, "name");
    if (name == boost_forms::EQUIP_TAKEOFF) off = t;
    if (name == boost_forms::EQUIP_PUTON) on = t;
  }
  TargetRecord out = TargetRecord::object();
  auto fill = [&](const std::optional<TargetRecord>& t, const char* prefix, const char* fallback_key) {
    if (!t) return;
    std::string p(prefix);
    out[p + "_hotkey"] = t->contains("hotkey") ? field_text(*t, "hotkey") : std::string(fallback_key);
    out[p + "_interval"] = boost_forms::parse_equip_interval(field_text(*t, "macro"));
  };
  fill(off, "takeoff", "z");
  fill(on, "puton", "x");
  return out;
}

std::string result_summary(const std::vector<TargetRecord>& records) {
  std::vector<std::string> items;
  for (const TargetRecord& r : records) {
    std::string key = common::to_upper(field_text(r, "hotkey"));
    items.push_back(field_text(r, "name") + "[" + (key.empty() ? std::string("未设键") : key) + "]");
  }
  return common::join(items, " / ");
}

void merge_by_name(std::vector<TargetRecord>& targets, const std::vector<TargetRecord>& records,
                   const std::string& drop_kind) {
  if (!drop_kind.empty()) {
    std::set<std::string> kept;
    for (const TargetRecord& r : records) kept.insert(field_text(r, "name"));
    std::vector<TargetRecord> rest;
    for (TargetRecord& t : targets)
      if (field_text(t, "_macro_kind") != drop_kind || kept.count(field_text(t, "name"))) rest.push_back(std::move(t));
    targets = std::move(rest);
  }
  for (const TargetRecord& r : records) {
    std::string name = field_text(r, "name");
    bool placed = false;
    for (TargetRecord& t : targets) {
      if (field_text(t, "name") == name) {
        t = r;
        placed = true;
        break;
      }
    }
    if (!placed) targets.push_back(r);
  }
}

void _open_bear_config(shell::MainWindow& window, HotkeyTargets& targets) {
  if (_focus_active_modal_dialog(window)) return;
  boost_forms::BearDefaults defaults;
  for (auto s : ursa_raid::BEAR_SLOT_CHOICES) defaults.slot_keys.emplace_back(s);
  defaults.delay = ursa_raid::BEAR_DEFAULT_DELAY;
  defaults.wait = ursa_raid::BEAR_DEFAULT_WAIT;
  auto* dlg =
      new boost_forms::BearConfigDialog(&window, &targets.keyboard(), defaults, bear_dialog_initial(targets.targets));
  QPointer<shell::MainWindow> win(&window);
  HotkeyTargets* t = &targets;
  QObject::connect(dlg, &QDialog::accepted, &window, [win, t, dlg] {
    if (!win || !dlg->result() || dlg->result()->empty()) return;
    const std::vector<TargetRecord>& records = *dlg->result();
    merge_by_name(t->targets, records, "bear");
    store(*win, *t, "打熊配置: 已保存 " + std::to_string(records.size()) + " 组 — " + result_summary(records));
  });
  _run_modal_dialog(window, dlg);
}

void _open_equip_config(shell::MainWindow& window, HotkeyTargets& targets) {
  if (_focus_active_modal_dialog(window)) return;
  auto* dlg = new boost_forms::EquipConfigDialog(&window, &targets.keyboard(), equip_dialog_initial(targets.targets));
  QPointer<shell::MainWindow> win(&window);
  HotkeyTargets* t = &targets;
  QObject::connect(dlg, &QDialog::accepted, &window, [win, t, dlg] {
    if (!win || !dlg->result() || dlg->result()->empty()) return;
    const std::vector<TargetRecord>& records = *dlg->result();
    merge_by_name(t->targets, records);
    store(*win, *t, "装备配置: 已保存 " + result_summary(records));
  });
  _run_modal_dialog(window, dlg);
}

}  // namespace frontdesk::tools
