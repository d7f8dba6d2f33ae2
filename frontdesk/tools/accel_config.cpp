#include "tools/accel_config.h"

#include <QDialog>

#include "boost_forms/accel_forms.h"
#include "boost_forms/accel_picker.h"
#include "common/json_values.h"
#include "common/text.h"
#include "shell/main_window.h"
#include "tools/target_cards.h"
#include "tools/tool_openers.h"
#include "ui_kit/kit.h"

namespace frontdesk::tools {

namespace {

using ui_kit::qs;

std::string_view saved_text_of(std::string_view kind) {
  for (const AccelKind& k : ACCEL_KINDS)
    if (k.key == kind) return k.saved_text;
  return {};
}

}  // namespace

bool is_accel_kind(std::string_view kind) { return !saved_text_of(kind).empty(); }

std::optional<std::size_t> edited_index(const std::vector<TargetRecord>& targets,
                                        const std::optional<TargetRecord>& existing) {
  if (!existing || !existing->is_object() || existing->empty()) return std::nullopt;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (targets[i] == *existing) return i;
  return std::nullopt;
}

void _save_preset_target(shell::MainWindow& window, HotkeyTargets& targets, TargetRecord target,
                         const std::optional<TargetRecord>& existing, const std::string& log_msg) {
  std::optional<std::size_t> at = edited_index(targets.targets, existing);
  // Each stored key is trimmed and lowered; the new one is taken as the form gives it.
  const std::string hotkey = field_text(target, "hotkey");
  bool held = false;
  for (std::size_t i = 0; i < targets.targets.size() && !held; ++i) {
    const TargetRecord& t = targets.targets[i];
    auto on = t.find("enabled");
    held = (!at || *at != i) && on != t.end() && common::json_truthy(*on) &&
           common::to_lower(common::strip(field_text(t, "hotkey"))) == hotkey;
  }
  if (held) {
    const std::string why = common::to_upper(hotkey) + " 已被其他目标使用，请更换。";
    ui_kit::messagebox::showwarning("快捷键冲突", qs(why), &window);
    return;
  }
  if (existing && existing->is_object() && !existing->empty()) {
    auto on = existing->find("enabled");
    target["enabled"] = on == existing->end() || common::json_truthy(*on);
  }
  // An edited target no longer in the list (removed meanwhile) comes back at the end.
  const TargetRecord placed = target;
  if (at)
    targets.targets[*at] = std::move(target);
  else
    targets.targets.push_back(std::move(target));
  store(window, targets, log_msg, {placed}, name_or(placed, "加速/高迁"));
}

AccelConfig::AccelConfig(shell::MainWindow& window, HotkeyTargets& targets)
    : QObject(&window), window_(window), targets_(targets) {
  setObjectName("accelConfig");
}

AccelConfig& AccelConfig::of(shell::MainWindow& window, HotkeyTargets& targets) {
  if (auto* c = window.findChild<AccelConfig*>("accelConfig", Qt::FindDirectChildrenOnly)) return *c;
  return *new AccelConfig(window, targets);
}

bool AccelConfig::_focus_acceleration_window(std::string_view attr) {
  QPointer<boost_forms::AccelerationWindow>* slot = nullptr;
  if (attr == "_acceleration_form") slot = &_acceleration_form;
  if (attr == "_acceleration_picker") slot = &_acceleration_picker;
  if (!slot || !boost_forms::AccelerationWindow::alive(*slot)) return false;
  if ((*slot)->isVisible()) {
    (*slot)->raise();
    (*slot)->activateWindow();
  }
  return true;
}

void AccelConfig::_open_acceleration_config() {
  // A live form is raised before a live picker.
  if (_focus_acceleration_window("_acceleration_form")) return;
  if (_focus_acceleration_window("_acceleration_picker")) return;
  QPointer<AccelConfig> self(this);
  _acceleration_picker =
      new boost_forms::AccelerationTemplateDialog(&window_, targets_.targets, [self](std::string key) {
        if (self) self->_choose_acceleration_template(key);
      });
}

void AccelConfig::_choose_acceleration_template(const std::string& key) {
  if (key == "fortress") return _open_fortress_config();
  if (key == "castle") return _open_castle_config();
  if (key == "frost") return _open_frost_config();
  if (key == "teleport") return _open_teleport_config();
}

void AccelConfig::_open_fortress_config(const std::optional<TargetRecord>& e) { open_kind_config("fortress", e); }
void AccelConfig::_open_castle_config(const std::optional<TargetRecord>& e) { open_kind_config("castle", e); }
void AccelConfig::_open_frost_config(const std::optional<TargetRecord>& e) { open_kind_config("frost", e); }
void AccelConfig::_open_teleport_config(const std::optional<TargetRecord>& e) { open_kind_config("teleport", e); }

void AccelConfig::_save_fortress_config(const TargetRecord& t, const std::optional<TargetRecord>& x) {
  save_kind_config("fortress", t, x);
}
void AccelConfig::_save_castle_config(const TargetRecord& t, const std::optional<TargetRecord>& x) {
  save_kind_config("castle", t, x);
}
void AccelConfig::_save_frost_config(const TargetRecord& t, const std::optional<TargetRecord>& x) {
  save_kind_config("frost", t, x);
}
void AccelConfig::_save_teleport_config(const TargetRecord& t, const std::optional<TargetRecord>& x) {
  save_kind_config("teleport", t, x);
}

void AccelConfig::open_kind_config(std::string_view kind, const std::optional<TargetRecord>& edit_target) {
  if (_focus_acceleration_window("_acceleration_form")) return;
  std::optional<TargetRecord> existing;
  if (edit_target && edit_target->is_object() && !edit_target->empty()) {
    existing = edit_target;
  } else {
    for (const TargetRecord& t : targets_.targets) {
      if (field_text(t, "_macro_kind") == kind) {
        existing = t;
        break;
      }
    }
  }
  TargetRecord shown = existing ? *existing : boost_forms::default_acceleration_target(kind).value_or(TargetRecord());
  QPointer<AccelConfig> self(this);
  std::string k(kind);
  auto* form = boost_forms::make_acceleration_form(kind, &window_, &targets_.keyboard(), shown,
                                                   [self, k, existing](boost_forms::Record target) {
                                                     if (self) self->save_kind_config(k, target, existing);
                                                   });
  if (!form) {
    std::string title = k;
    for (const auto& item : boost_forms::AccelerationTemplateDialog::TEMPLATE_ITEMS)
      if (item.key == kind) title = std::string(item.title);
    window_.log("[加速] 「" + title + "」暂无配置窗口");
    return;
  }
  _acceleration_form = form;
}

void AccelConfig::save_kind_config(std::string_view kind, const TargetRecord& target,
                                   const std::optional<TargetRecord>& existing) {
  std::string line = std::string(saved_text_of(kind)) + common::to_upper(field_text(target, "hotkey")) + "]";
  _save_preset_target(window_, targets_, target, existing, line);
}

void prepare_accel_config(shell::MainWindowOptions& options, const std::shared_ptr<HotkeyLink>& link) {
  options.actions["_open_acceleration_config"] = [link] {
    if (link && link->targets && link->window)
      AccelConfig::of(*link->window, *link->targets)._open_acceleration_config();
  };
}

bool edit_acceleration_target(shell::MainWindow& window, HotkeyTargets& targets, const TargetRecord& rec) {
  std::string kind = field_text(rec, "_macro_kind");
  if (!is_accel_kind(kind)) return false;
  AccelConfig::of(window, targets).open_kind_config(kind, rec);
  return true;
}

}  // namespace frontdesk::tools
