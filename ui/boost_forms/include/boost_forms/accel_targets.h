#pragma once
// The acceleration tools' hotkey target records, built from a form's
// settings through the tool's own check, and the queue row menu labels.
// The builders are pure; the checks' ValueError / TypeError pass through.

#include <array>
#include <optional>
#include <string>

#include "boost_forms/tool_records.h"

namespace boost_forms {

// The tools' default start/stop keys.
inline constexpr const char* FROST_HOTKEY = "f9";
inline constexpr const char* TELEPORT_HOTKEY = "f10";
inline constexpr const char* FORTRESS_HOTKEY = "f8";
inline constexpr const char* CASTLE_HOTKEY = "f7";

inline constexpr std::array<const char*, 6> QUEUE_ROW_LABELS = {"第 1 行", "第 2 行", "第 3 行",
                                                                "第 4 行", "第 5 行", "第 6 行"};
// The label of a queue row: none, 0, false and "" are row 1, a row outside
// 1..6 is row 1; text that is no whole number throws ValueError.
std::string _queue_row_label(const Record& row);
// The row of a label (blanks around allowed); anything else is row 1.
int _parse_queue_row(const std::optional<std::string>& label);

// What a form shows of a stored target (a record a user may have edited):
// its key (a present empty key stays empty, a missing one is `fallback`,
// another kind its text form), its cruise block when it is a record, and
// its settings under `key` through the tool's `check`, or the tool's
// defaults when the check refuses them.
std::string stored_hotkey(const Record& target, const char* fallback);
std::optional<Record> stored_cruise(const Record& target);
Record stored_settings(const Record& target, const char* key, Record (*check)(const Record&), Record (*defaults)());

// Each takes the tool's settings (none or an empty record: the defaults).
Record _build_frost_target(const std::optional<Record>& config = std::nullopt, const std::string& hotkey = FROST_HOTKEY,
                           const std::optional<Record>& cruise = std::nullopt);
Record _build_teleport_target(const std::optional<Record>& config = std::nullopt,
                              const std::string& hotkey = TELEPORT_HOTKEY);
Record _build_fortress_target(const std::optional<Record>& config = std::nullopt,
                              const std::string& hotkey = FORTRESS_HOTKEY,
                              const std::optional<Record>& cruise = std::nullopt);
Record _build_castle_target(const std::optional<Record>& config = std::nullopt,
                            const std::string& hotkey = CASTLE_HOTKEY);

}  // namespace boost_forms
