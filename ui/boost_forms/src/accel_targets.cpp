#include "boost_forms/accel_targets.h"

#include "boost_forms/tool_records.h"
#include "common/json_values.h"
#include "common/text.h"
#include "rime_rush/rime_rush.h"
#include "sortie_rush/settings.h"
#include "warp_finder/settings_values.h"
#include "warp_finder/teleport.h"

namespace boost_forms {

namespace {

// The tools' checks get a fresh empty record for none or an empty one.
Record config_or_empty(const std::optional<Record>& config) {
  if (!config || config->is_null() || (config->is_object() && config->empty())) return Record::object();
  return *config;
}

Record head(const char* name, const char* kind, const std::string& hotkey) {
  return Record{{"name", name}, {"type", "image"}, {"_macro_kind", kind}, {"hotkey", hotkey}, {"enabled", true}};
}

// A copy one level deep of the given block, or `fallback`.
Record cruise_copy(const std::optional<Record>& cruise, Record fallback) {
  if (cruise && cruise->is_object()) return Record(*cruise);
  return fallback;
}

}  // namespace

static_assert(std::string_view(FROST_HOTKEY) == rime_rush::HOTKEY);
static_assert(std::string_view(TELEPORT_HOTKEY) == warp_finder::HOTKEY);
static_assert(std::string_view(FORTRESS_HOTKEY) == sortie_rush::FORTRESS_HOTKEY);
static_assert(std::string_view(CASTLE_HOTKEY) == sortie_rush::CASTLE_HOTKEY);

std::string _queue_row_label(const Record& row) {
  if (row.is_null() || row == false || (row.is_string() && row.get<std::string>().empty())) return QUEUE_ROW_LABELS[0];
  if (row.is_number() && row == 0) return QUEUE_ROW_LABELS[0];
  // Compared before the step down, so the smallest whole number cannot overflow.
  const long long n = warp_finder::to_whole(row, "queue_row");
  if (n >= 1 && n <= static_cast<long long>(QUEUE_ROW_LABELS.size())) return QUEUE_ROW_LABELS[n - 1];
  return QUEUE_ROW_LABELS[0];
}

int _parse_queue_row(const std::optional<std::string>& label) {
  std::string t = common::strip(label.value_or(""));
  for (std::size_t i = 0; i < QUEUE_ROW_LABELS.size(); ++i)
    if (t == QUEUE_ROW_LABELS[i]) return static_cast<int>(i + 1);
  return 1;
}

std::string stored_hotkey(const Record& target, const char* fallback) {
  if (!target.is_object()) return fallback;
  auto it = target.find("hotkey");
  if (it == target.end()) return fallback;
  // No value and an empty one (text, list or map) are no key; false and 0 are
  // values and show as their text.
  if (it->is_null() || ((it->is_string() || it->is_array() || it->is_object()) && it->empty())) return "";
  return common::python_text(*it);
}

std::optional<Record> stored_cruise(const Record& target) {
  if (!target.is_object()) return std::nullopt;
  auto it = target.find("cruise");
  if (it == target.end() || !it->is_object()) return std::nullopt;
  return *it;
}

Record stored_settings(const Record& target, const char* key, Record (*check)(const Record&), Record (*defaults)()) {
  Record stored = Record::object();
  if (target.is_object()) {
    auto it = target.find(key);
    if (it != target.end() && it->is_object()) stored = *it;
  }
  try {
    return check(stored);
  } catch (const std::invalid_argument&) {
    return defaults();
  }
}

Record _build_frost_target(const std::optional<Record>& config, const std::string& hotkey,
                           const std::optional<Record>& cruise) {
  Record r = head("燃霜", "frost", hotkey);
  r["cruise"] = cruise_copy(cruise, default_cruise());
  r["_frost"] = rime_rush::validate(config_or_empty(config));
  return r;
}

Record _build_teleport_target(const std::optional<Record>& config, const std::string& hotkey) {
  Record r = head("高迁", "teleport", hotkey);
  r["_teleport"] = warp_finder::validate(config_or_empty(config));
  return r;
}

Record _build_fortress_target(const std::optional<Record>& config, const std::string& hotkey,
                              const std::optional<Record>& cruise) {
  Record r = head("堡垒", "fortress", hotkey);
  Record off = default_cruise();
  off["enabled"] = false;
  off["interval"] = 0.08;
  r["cruise"] = cruise_copy(cruise, off);
  r["_fortress"] = sortie_rush::validate_fortress(config_or_empty(config));
  return r;
}

Record _build_castle_target(const std::optional<Record>& config, const std::string& hotkey) {
  Record r = head("王城", "castle", hotkey);
  r["_castle"] = sortie_rush::validate_castle(config_or_empty(config));
  return r;
}

}  // namespace boost_forms
