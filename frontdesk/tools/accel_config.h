#pragma once
// The acceleration tile's configuration: the picker of the four kinds, one
// opener and one saver per kind, and at most one form and one picker alive.
// A form opens with the first target of its kind (or the one a card edits,
// or the kind's default record); its confirmed record replaces that target
// or is appended, once no other enabled target holds its hotkey.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>

#include "boost_forms/accel_window.h"
#include "tools/hotkey_targets.h"

namespace frontdesk::shell {
class MainWindow;
struct MainWindowOptions;
}  // namespace frontdesk::shell

namespace frontdesk::tools {

struct HotkeyLink;

// A kind and the text its saver logs before "[KEY]".
struct AccelKind {
  std::string_view key;
  std::string_view saved_text;
};
inline constexpr AccelKind ACCEL_KINDS[] = {{"fortress", "堡垒加速配置已保存 ["},
                                            {"castle", "王城加速配置已保存 ["},
                                            {"frost", "燃霜加速配置已保存 ["},
                                            {"teleport", "高迁配置已保存 ["}};
bool is_accel_kind(std::string_view kind);

// The place of the target a form edits; none for a new one or one removed meanwhile.
std::optional<std::size_t> edited_index(const std::vector<TargetRecord>& targets,
                                        const std::optional<TargetRecord>& existing);
// Puts `target` in the place of `existing` (keeping its `enabled`) or at
// the end, saves, redraws, re-binds and logs `log_msg`; another enabled
// target with the same hotkey refuses it with "快捷键冲突" and changes nothing.
void _save_preset_target(shell::MainWindow& window, HotkeyTargets& targets, TargetRecord target,
                         const std::optional<TargetRecord>& existing, const std::string& log_msg);

class AccelConfig : public QObject {
 public:
  // The window's component, made on first use.
  static AccelConfig& of(shell::MainWindow& window, HotkeyTargets& targets);

  // True while the slot holds a live window, raised when shown.
  bool _focus_acceleration_window(std::string_view attr);
  void _open_acceleration_config();
  void _choose_acceleration_template(const std::string& key);

  void _open_fortress_config(const std::optional<TargetRecord>& edit_target = std::nullopt);
  void _open_castle_config(const std::optional<TargetRecord>& edit_target = std::nullopt);
  void _open_frost_config(const std::optional<TargetRecord>& edit_target = std::nullopt);
  void _open_teleport_config(const std::optional<TargetRecord>& edit_target = std::nullopt);
  void _save_fortress_config(const TargetRecord& target, const std::optional<TargetRecord>& existing);
  void _save_castle_config(const TargetRecord& target, const std::optional<TargetRecord>& existing);
  void _save_frost_config(const TargetRecord& target, const std::optional<TargetRecord>& existing);
  void _save_teleport_config(const TargetRecord& target, const std::optional<TargetRecord>& existing);

  // The family's one opener and saver.
  void open_kind_config(std::string_view kind, const std::optional<TargetRecord>& edit_target);
  void save_kind_config(std::string_view kind, const TargetRecord& target, const std::optional<TargetRecord>& existing);

  QPointer<boost_forms::AccelerationWindow> _acceleration_form;
  QPointer<boost_forms::AccelerationWindow> _acceleration_picker;

 private:
  AccelConfig(shell::MainWindow& window, HotkeyTargets& targets);
  shell::MainWindow& window_;
  HotkeyTargets& targets_;
};

// Names "_open_acceleration_config" among the window's actions.
void prepare_accel_config(shell::MainWindowOptions& options, const std::shared_ptr<HotkeyLink>& link);
// A card's edit of an acceleration target opens its form; false for other kinds.
bool edit_acceleration_target(shell::MainWindow& window, HotkeyTargets& targets, const TargetRecord& rec);

}  // namespace frontdesk::tools
