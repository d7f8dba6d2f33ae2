#pragma once
// auto_targets.json: the ordered list of hotkey targets, then the records of
// retired kinds, which travel through every save unchanged. One element the
// loader cannot take refuses the whole file; a refused file is moved aside,
// so the next save never overwrites it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/task_result.h"

namespace frontdesk::tools {

using TargetRecord = nlohmann::ordered_json;

struct TargetList {
  std::vector<TargetRecord> targets;
  // Records of the kinds "custom" and "king": not shown, not bound, kept.
  std::vector<TargetRecord> retired;
  // The whole text was refused: why (empty when it was read). Retired
  // records read before the refusal are kept.
  std::string refused;
};

// Reads the list from the file's text; never throws.
TargetList parse_target_list(std::string_view text);

struct TargetLoad {
  TargetList list;
  bool file_existed = false;
  // Where a refused file was moved; none when nothing was moved.
  std::optional<std::filesystem::path> moved_aside;
  // False while a refused file could not be moved: nothing may be saved
  // over it then.
  bool may_save = true;
  // What the user is told (the refused file).
  std::vector<std::string> notices;
};

// Reads the file; a refused file stays where it is.
TargetLoad load_target_file(const std::filesystem::path& file);
// Moves a refused file aside and says so in the notices; when it cannot be
// moved, nothing may be saved over it.
void set_refused_file_aside(TargetLoad& load, const std::filesystem::path& file);

// The file's text: indent 2, non-ASCII kept, keys in record order, no final
// newline. Throws std::invalid_argument for a number JSON has no form for.
std::string target_list_text(const std::vector<TargetRecord>& targets, const std::vector<TargetRecord>& retired);

// Writes atomically; a failure, a number JSON has no form for included,
// comes back as "保存配置失败: <why>" with the file as it was.
common::TaskResult save_target_file(const std::filesystem::path& file, const std::vector<TargetRecord>& targets,
                                    const std::vector<TargetRecord>& retired);

// Text of a field, "" when missing or not text.
std::string field_text(const TargetRecord& t, std::string_view key);

// A field as a line shows it: "" when missing, else as Python prints it (a
// stored null is "None").
std::string shown_text(const TargetRecord& t, std::string_view key);

}  // namespace frontdesk::tools
