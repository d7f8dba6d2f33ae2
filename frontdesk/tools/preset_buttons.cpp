#include "tools/preset_buttons.h"

#include <algorithm>

#include <QMessageBox>

#include "common/file_text.h"
#include "common/paths.h"
#include "common/text.h"
#include "runtime/folders.h"
#include "shell/main_window.h"
#include "tools/claim_preset.h"
#include "tools/target_cards.h"
#include "tools/tool_openers.h"
#include "ui_kit/kit.h"

namespace frontdesk::tools {

namespace {

using ui_kit::qs;

constexpr const char* PRESET_FILTER = "抢首占预设 (*.json)";

std::string ask_open(QWidget* parent) {
  return ui_kit::open_file_name(parent, "导入抢首占预设", {}, PRESET_FILTER).toStdString();
}

std::string ask_save(QWidget* parent, const std::string& suggested) {
  return ui_kit::save_file_name(parent, "导出抢首占预设", qs(suggested), PRESET_FILTER).toStdString();
}

void warn(shell::MainWindow& window, const std::string& title, const std::string& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, qs(title), qs(text), QMessageBox::Ok, &window);
  box->setObjectName("presetWarning");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

std::string suggested_name(const std::string& name) {
  std::string part = common::strip(common::file_name_part(name));
  return (part.empty() ? std::string("抢首占预设") : part) + ".json";
}

}  // namespace

PresetFileDialogs& preset_file_dialogs() {
  static PresetFileDialogs dialogs{ask_open, ask_save};
  return dialogs;
}

void export_claim_preset_of(shell::MainWindow& window, HotkeyTargets& targets, std::size_t index) {
  if (index >= targets.targets.size()) return;
  const TargetRecord target = targets.targets[index];
  const std::string name = field_text(target, "name");
  auto& dialogs = preset_file_dialogs();
  std::string chosen = dialogs.save ? dialogs.save(&window, suggested_name(name)) : std::string();
  if (common::strip(chosen).empty()) return;
  std::filesystem::path path = common::utf8_path(chosen);
  if (path.extension().empty()) path += ".json";
  try {
    _export_claim_preset(path, quick_claim_params_of(target));
  } catch (const std::exception& e) {
    window.log(std::string("[抢首占] 导出预设失败: ") + e.what());
    warn(window, "导出失败", e.what());
    return;
  }
  window.log("[抢首占] 已导出预设 \"" + name + "\": " + common::path_utf8(path));
}

void import_claim_preset(shell::MainWindow& window, HotkeyTargets& targets) {
  auto& dialogs = preset_file_dialogs();
  std::string chosen = dialogs.open ? dialogs.open(&window) : std::string();
  if (common::strip(chosen).empty()) return;
  TargetRecord record;
  try {
    record = _read_claim_preset(common::utf8_path(chosen), targets.config_file().parent_path());
  } catch (const std::exception& e) {
    window.log(std::string("[抢首占] 导入预设失败: ") + e.what());
    warn(window, "导入失败", e.what());
    return;
  }
  std::string base = field_text(record, "name");
  auto taken = [&](const std::string& n) {
    return std::any_of(targets.targets.begin(), targets.targets.end(),
                       [&](const TargetRecord& r) { return field_text(r, "name") == n; });
  };
  if (taken(base)) {
    int n = 2;
    while (taken(base + " (" + std::to_string(n) + ")")) ++n;
    record["name"] = base + " (" + std::to_string(n) + ")";
  }
  // One key starts one tool: a key already held stays with its target.
  std::string hk = field_text(record, "hotkey");
  if (!hotkey_conflict(targets.targets, hk, std::nullopt).empty()) {
    window.log("[抢首占] 预设的快捷键 " + common::to_upper(common::strip(hk)) +
               " 已被其他目标使用，导入的目标未设快捷键，请编辑后设置");
    record["hotkey"] = "";
  }
  targets.add_target(record);
  window.log("[抢首占] 已导入预设 \"" + field_text(record, "name") + "\"");
}

}  // namespace frontdesk::tools
