#pragma once
// The bear and equipment tiles (and their cards' edit buttons): each opens
// its dialog over the main window, one dialog at a time, and stores what OK
// gives into the target list by name.

#include <optional>
#include <string>
#include <vector>

#include "tools/hotkey_targets.h"

class QDialog;

namespace frontdesk::shell {
class MainWindow;
}

namespace frontdesk::tools {

// How the line after a store reads: one that says the list was saved is
// logged only when the file was written; one that says what the list in
// memory now holds is logged either way.
enum class StoreLine { says_saved, says_placed };
// Stores, renders and binds after a confirmed dialog, then logs `line` as
// `kind` says. The permission guide is asked, for `feature_name`, only when
// one of the saved `records` is on and has a key.
void store(shell::MainWindow& window, HotkeyTargets& targets, const std::string& line,
           const std::vector<TargetRecord>& records, const std::string& feature_name,
           StoreLine kind = StoreLine::says_saved);
// The record's name, else `unnamed`.
std::string name_or(const TargetRecord& record, const std::string& unnamed);

// The dialog the window runs now, brought to the front; false when none is open.
bool _focus_active_modal_dialog(shell::MainWindow& window);
// Opens a dialog as the window's one open modal dialog, until it closes.
void _run_modal_dialog(shell::MainWindow& window, QDialog* dialog);

// The dialogs' inputs from the stored targets.
TargetRecord bear_dialog_initial(const std::vector<TargetRecord>& targets);
TargetRecord equip_dialog_initial(const std::vector<TargetRecord>& targets);
// Whether one of the records is enabled and has a key.
bool any_keyed(const std::vector<TargetRecord>& records);
// "name[KEY] / name[未设键]".
std::string result_summary(const std::vector<TargetRecord>& records);
// Puts each record in place of the target of its name, else at the end;
// with `drop_kind`, stored targets of that kind whose name is not among the
// records are removed first.
void merge_by_name(std::vector<TargetRecord>& targets, const std::vector<TargetRecord>& records,
                   const std::string& drop_kind = {});

void _open_bear_config(shell::MainWindow& window, HotkeyTargets& targets);
// The quick-claim wizard: the target at `index` is edited, none starts a new one.
void _open_quick_claim(shell::MainWindow& window, HotkeyTargets& targets,
                       std::optional<std::size_t> index = std::nullopt);
// The wizard's parameters of a stored quick-claim target.
TargetRecord quick_claim_params_of(const TargetRecord& target);
// Where the wizard starts editing a target.
TargetRecord quick_claim_edit_start(const TargetRecord& target);
// Why another enabled target already uses the key (the one at `skip` aside);
// empty when it is free.
std::string hotkey_conflict(const std::vector<TargetRecord>& targets, const std::string& hotkey,
                            std::optional<std::size_t> skip);
void _open_equip_config(shell::MainWindow& window, HotkeyTargets& targets);

}  // namespace frontdesk::tools
