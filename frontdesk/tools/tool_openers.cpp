#include "tools/tool_openers.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "boost_forms/bear_dialog.h"
#include "boost_forms/equip_dialog.h"
#include "boost_forms/quick_claim_dialog.h"
#include "boost_forms/tool_records.h"
#include "matcher/template_matcher.h"
#include "look/geometry.h"
#include "look/key_guide.h"
#include "runtime/constants.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "runtime/hardware_input.h"
#include "tools/accel_config.h"
#include "tools/claim_preset.h"
#include "common/json_values.h"
#include "common/paths.h"
#include "common/text.h"
#include "shell/main_window.h"
#include "shell/permission_guide.h"
#include "tools/target_cards.h"
#include "ui_kit/kit.h"
#include "ursa_raid/constants.h"

namespace frontdesk::tools {

namespace {

// The window's one modal dialog run by `_run_modal_dialog`, until it closes.
constexpr const char* ACTIVE_MODAL_PROPERTY = "_active_modal_dialog";

QPointer<QDialog> active_modal_dialog(const shell::MainWindow& window) {
  return window.property(ACTIVE_MODAL_PROPERTY).value<QPointer<QDialog>>();
}

void forget_modal_dialog(shell::MainWindow& window, const QObject* dialog) {
  const QPointer<QDialog> now = active_modal_dialog(window);
  if (!now || now.data() == dialog) window.setProperty(ACTIVE_MODAL_PROPERTY, QVariant());
}

}  // namespace

bool any_keyed(const std::vector<TargetRecord>& records) {
  return std::any_of(records.begin(), records.end(), [](const TargetRecord& r) {
    auto on = r.find("enabled");
    return on != r.end() && common::json_truthy(*on) && !common::strip(field_text(r, "hotkey")).empty();
  });
}

std::string name_or(const TargetRecord& record, const std::string& unnamed) {
  const std::string name = field_text(record, "name");
  return name.empty() ? unnamed : name;
}

void store(shell::MainWindow& window, HotkeyTargets& targets, const std::string& line,
           const std::vector<TargetRecord>& records, const std::string& feature_name, StoreLine kind) {
  bool saved = targets._save_targets();
  _render_targets(window, targets);
  targets._bind_all_hotkeys();
  if (saved || kind == StoreLine::says_placed) window.log(line);
  if (any_keyed(records)) shell::PermissionGuide::of(window)._maybe_guide_mac_permission("hotkey", feature_name);
}

bool _focus_active_modal_dialog(shell::MainWindow& window) {
  if (const QPointer<QDialog> active = active_modal_dialog(window)) {
    // A dialog not shown yet, or hidden, stays so and still counts as open.
    if (active->isHidden()) return true;
    if (active->isMinimized()) active->showNormal();
    active->raise();
    active->activateWindow();
    return true;
  }
  forget_modal_dialog(window, nullptr);
  return false;
}

void _run_modal_dialog(shell::MainWindow& window, QDialog* dialog) {
  window.setProperty(ACTIVE_MODAL_PROPERTY, QVariant::fromValue(QPointer<QDialog>(dialog)));
  // A closed dialog is deleted on close: from then on it no longer counts.
  QPointer<shell::MainWindow> win(&window);
  auto forget = [win, dialog] {
    if (win) forget_modal_dialog(*win, dialog);
  };
  QObject::connect(dialog, &QDialog::finished, &window, forget);
  QObject::connect(dialog, &QObject::destroyed, &window, forget);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // Built hidden; shown once, complete, centred and with its look, 10 ms
  // later, and looked at again 300 ms after that.
  QPointer<QDialog> d(dialog);
  QTimer::singleShot(10, dialog, [d, want = dialog->size()] {
    if (!d) return;
    bool revealed = false;
    const bool shown = ui_kit::reveal_or_show_plainly(
        d, want, [d, want] { look::center_window(d, want); }, [&revealed] { revealed = true; }, "dialog reveal");
    if (shown && revealed) ui_kit::ensure_visible_soon(d);
  });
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
    // The name and key go to the dialog as stored; the dialog shows them.
    auto stored = [&](const char* key) { return t.contains(key) ? t[key] : TargetRecord(""); };
    groups.push_back(TargetRecord{{"name", stored("name")},
                                  {"hotkey", stored("hotkey")},
                                  {"slot", slot_of("slot").value_or(slot_of("group_key").value_or("1"))}});
  }
  if (!any) return TargetRecord::object();
  // A stored value goes to the dialog as it is; the dialog's OK checks it.
  auto number = [&](const char* key, double fallback) -> TargetRecord {
    auto it = first_cfg->find(key);
    return it != first_cfg->end() && !it->is_null() ? *it : TargetRecord(fallback);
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
    items.push_back(shown_text(r, "name") + "[" + (key.empty() ? std::string("未设键") : key) + "]");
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
    store(*win, *t, "打熊配置: 已保存 " + std::to_string(records.size()) + " 组 — " + result_summary(records), records,
          "打熊快捷键");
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
    store(*win, *t, "装备配置: 已保存 " + result_summary(records), records, "一键换装");
  });
  _run_modal_dialog(window, dlg);
}

TargetRecord quick_claim_params_of(const TargetRecord& target) {
  TargetRecord p = QUICK_CLAIM_DEFAULTS();
  if (target.contains("_params") && target["_params"].is_object()) common::update_members(p, target["_params"]);
  for (const char* k : {"name", "image_path", "reference_size", "cooldown", "hotkey", "cruise"})
    if (target.contains(k)) p[k] = target[k];
  return p;
}

TargetRecord quick_claim_edit_start(const TargetRecord& target) {
  TargetRecord p = quick_claim_params_of(target);
  // The size, the hotkey and the cruise block are the record's own: a copy left
  // in its parameters never stands in for them.
  p["reference_size"] = target.contains("reference_size") ? target["reference_size"] : TargetRecord();
  p["hotkey"] = target.contains("hotkey") ? target["hotkey"] : TargetRecord("");
  p["cruise"] = target.contains("cruise") ? target["cruise"] : TargetRecord();
  return p;
}

std::string hotkey_conflict(const std::vector<TargetRecord>& targets, const std::string& hotkey,
                            std::optional<std::size_t> skip) {
  std::string want = common::to_lower(common::strip(hotkey));
  if (want.empty()) return "";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (skip && *skip == i) continue;
    const TargetRecord& t = targets[i];
    auto on = t.find("enabled");
    if (on == t.end() || !common::json_truthy(*on)) continue;
    if (common::to_lower(common::strip(field_text(t, "hotkey"))) == want)
      return common::to_upper(want) + " 已被其他目标使用，请更换。";
  }
  return "";
}

namespace {

std::string claim_log_line(const std::string& action, const TargetRecord& record, const TargetRecord& params) {
  if (action == "已更新") return "一键配置: 已更新目标 \"" + field_text(record, "name") + "\"";
  const std::string keys = common::to_upper(field_text(params, "key_march_a")) + "/" +
                           common::to_upper(field_text(params, "key_march_b")) + "/" +
                           common::to_upper(field_text(params, "key_open_panel"));
  return "一键配置: " + action + "目标 \"" + field_text(record, "name") + "\" (键 " + keys + ", 循环 " +
         boost_forms::own_text(params["cycles"]) + " 次)";
}

// A new target named like a stored one: replaced in its place, or kept as a
// numbered copy at the end.
void place_new_claim(shell::MainWindow& window, HotkeyTargets& targets, TargetRecord record,
                     const TargetRecord& params) {
  const std::string base = field_text(record, "name");
  auto first_named = [&targets](const std::string& n) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < targets.targets.size(); ++i)
      if (targets.targets[i].is_object() && targets.targets[i].contains("name") &&
          field_text(targets.targets[i], "name") == n)
        return i;
    return std::nullopt;
  };
  if (!first_named(base)) {
    targets.targets.push_back(record);
    return store(window, targets, claim_log_line("已添加", record, params), {record}, name_or(record, "一键配置"),
                 StoreLine::says_placed);
  }
  const std::size_t at = *first_named(base);
  const bool replace = ui_kit::messagebox::askyesno(
      "已存在同名目标",
      QString::fromStdString("目标 \"" + base + "\" 已存在。\n\n点 [是] 替换为新配置,\n点 [否] 另存一份(自动加序号)。"),
      &window);
  if (replace) {
    targets.targets[at] = record;
    return store(window, targets, claim_log_line("已替换", record, params), {record}, name_or(record, "一键配置"),
                 StoreLine::says_placed);
  }
  int n = 2;
  while (first_named(base + " (" + std::to_string(n) + ")")) ++n;
  record["name"] = base + " (" + std::to_string(n) + ")";
  targets.targets.push_back(record);
  store(window, targets, claim_log_line("已新增", record, params), {record}, name_or(record, "一键配置"),
        StoreLine::says_placed);
}

}  // namespace

void _open_quick_claim(shell::MainWindow& window, HotkeyTargets& targets, std::optional<std::size_t> index) {
  AccelConfig& accel = AccelConfig::of(window, targets);
  // One acceleration window at a time: also one built and not yet shown.
  if (accel._focus_acceleration_window("_acceleration_form")) return;
  if (index && *index >= targets.targets.size()) return;
  auto log = [&window](const std::string& line) { window.log(line); };
  TargetRecord initial = index ? quick_claim_edit_start(targets.targets[*index])
                               : _load_quick_claim_defaults(data_dir() / QUICK_CLAIM_DEFAULTS_NAME, log);
  if (!index) {
    // A new configuration named like a stored target starts with its picture.
    const std::string name = initial.contains("name") ? field_text(initial, "name") : std::string("一键配置");
    for (const TargetRecord& t : targets.targets) {
      if (!t.is_object() || !t.contains("name") || field_text(t, "name") != name) continue;
      if (!field_text(t, "image_path").empty()) {
        initial["image_path"] = t["image_path"];
        initial["reference_size"] = t.contains("reference_size") ? t["reference_size"] : TargetRecord();
      }
      break;
    }
  }
  boost_forms::QuickClaimServices services;
  services.build_macro = [](const TargetRecord& p) { return build_quick_claim_macro(p); };
  for (const auto& [key, code] : SCANCODES) services.key_names.emplace_back(key);
  services.template_ok = [](const std::string& path) { return matcher::TemplateMatcher(path, 1.0, 1.0).ok(); };
  QPointer<shell::MainWindow> win(&window);
  // A picture not on file shows the guide's own note in its place.
  services.show_key_guide = [](QWidget* dialog) {
    std::optional<std::filesystem::path> picture = resource_path(QUICK_CONFIG_GUIDE_ASSET);
    look::show_key_guide(dialog, picture.value_or(std::filesystem::path()));
  };
  // The edited record as it was opened: it is found again by its contents.
  std::optional<TargetRecord> edited;
  if (index) edited = targets.targets[*index];
  HotkeyTargets* t = &targets;
  auto on_save = [win, t, edited](TargetRecord params) {
    if (!win) return;
    // A new target's settings are where the next new one starts.
    if (!edited)
      _save_quick_claim_defaults(data_dir() / QUICK_CLAIM_DEFAULTS_NAME, params,
                                 [win](const std::string& line) { win->log(line); });
    TargetRecord record;
    try {
      record = _build_quick_claim_target(params);
    } catch (const std::exception&) {
      return _record_gui_error("一键配置");
    }
    if (!edited) return place_new_claim(*win, *t, record, params);
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < t->targets.size() && !at; ++i)
      if (t->targets[i] == *edited) at = i;
    if (!at)
      return _record_gui_error("一键配置", std::make_exception_ptr(std::runtime_error("编辑的目标已不在列表中: " +
                                                                                      field_text(*edited, "name"))));
    // The new record whole: switched on, nothing of the old one kept.
    t->targets[*at] = record;
    store(*win, *t, claim_log_line("已更新", record, params), {record}, name_or(record, "一键配置"),
          StoreLine::says_placed);
  };
  auto* dlg = new boost_forms::QuickClaimDialog(&window, &targets.keyboard(), services, initial, QUICK_CLAIM_DEFAULTS(),
                                                on_save);
  accel._acceleration_form = dlg;
}

}  // namespace frontdesk::tools
