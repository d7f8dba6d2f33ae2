#include "boost_forms/march_form.h"

#include <cmath>

#include "boost_forms/accel_targets.h"
#include "boost_forms/bear_dialog.h"
#include "common/json_values.h"
#include "common/text.h"
#include "sortie_rush/settings.h"
#include "warp_finder/settings_values.h"

namespace boost_forms {
namespace {

const Record* field(const Record& r, const char* key) {
  if (!r.is_object()) return nullptr;
  auto it = r.find(key);
  return it == r.end() ? nullptr : &*it;
}

bool cruise_interval_ok(const Record& cruise) {
  const Record* v = field(cruise, "interval");
  if (!v || !v->is_number()) return false;
  const double d = v->get<double>();
  return std::isfinite(d) && d > 0.0;
}

template <typename Build>
MarchSave checked(const std::vector<MarchRow>& rows, Build build) {
  try {
    return {build(), ""};
  } catch (const warp_finder::ValueError& e) {
    return {std::nullopt, field_error_text(e.what(), rows)};
  } catch (const warp_finder::TypeError& e) {
    return {std::nullopt, field_error_text(e.what(), rows)};
  }
}

}  // namespace

std::string field_error_text(const std::string& message, const std::vector<MarchRow>& rows) {
  for (const MarchRow& row : rows) {
    if (message.rfind(row.key + " ", 0) != 0) continue;
    std::string label = row.label;
    auto cut = label.find("（");
    if (cut != std::string::npos) label.resize(cut);
    return label + message.substr(row.key.size());
  }
  return message;
}

const std::vector<MarchRow>& march_tail_rows() {
  static const std::vector<MarchRow> rows = {{"queue_wait", "队列加速前等待（秒）"},
                                             {"tier2_wait", "二阶加速前等待（秒）"},
                                             {"count", "二阶次数"},
                                             {"interval", "连点间隔（秒）"}};
  return rows;
}

const std::vector<MarchRow>& fortress_rows() {
  static const std::vector<MarchRow> rows = {{"march_wait", "出征点击前等待（秒）"}};
  return rows;
}

const std::vector<MarchRow>& castle_rows() {
  static const std::vector<MarchRow> rows = {{"tap_interval", "出征重试间隔（秒）"},
                                             {"timeout", "倒计时等待超时（秒）"}};
  return rows;
}

std::vector<MarchRow> march_rows(const std::vector<MarchRow>& extra) {
  std::vector<MarchRow> rows = extra;
  rows.insert(rows.end(), march_tail_rows().begin(), march_tail_rows().end());
  return rows;
}

MarchFormState march_form_state(const Record& cfg, const std::vector<MarchRow>& rows) {
  MarchFormState s;
  for (const MarchRow& row : rows) {
    const Record* v = field(cfg, row.key.c_str());
    s.fields.emplace_back(row.key, v ? entry_number(*v) : std::string());
  }
  const Record* row = field(cfg, "queue_row");
  s.queue_label = _queue_row_label(row ? *row : Record(1));
  return s;
}

MarchFormState fortress_form(const Record& target) {
  const Record cfg =
      stored_settings(target, "_fortress", sortie_rush::validate_fortress, sortie_rush::fortress_defaults);
  MarchFormState s = march_form_state(cfg, march_rows(fortress_rows()));
  s.hotkey = stored_hotkey(target, FORTRESS_HOTKEY);
  s.cruise = stored_cruise(target);
  return s;
}

MarchFormState castle_form(const Record& target) {
  Record cfg = stored_settings(target, "_castle", sortie_rush::validate_castle, sortie_rush::castle_defaults);
  MarchFormState s = march_form_state(cfg, march_rows(castle_rows()));
  s.hotkey = stored_hotkey(target, CASTLE_HOTKEY);
  s.follow_mouse = cfg["follow_mouse"].get<bool>();
  // From what is stored, not from the checked settings: a stored choice holds
  // even when the rest fell back to the defaults, and without one the box is ticked.
  const Record* stored = field(target, "_castle");
  const Record* opo = stored ? field(*stored, "open_panel_only") : nullptr;
  s.open_panel_only = opo ? common::json_truthy(*opo) : true;
  return s;
}

Record collect_march_record(const FieldTexts& fields, const std::string& queue_label) {
  Record r = Record::object();
  for (const auto& [key, text] : fields) r[key] = common::strip(text);
  r["queue_row"] = _parse_queue_row(queue_label);
  r["tail_v"] = 2;
  return r;
}

MarchSave fortress_save(const Record& collected, const std::string& hotkey, const Record& cruise) {
  if (hotkey.empty()) return {std::nullopt, "请设置堡垒启停快捷键"};
  if (!cruise_interval_ok(cruise)) return {std::nullopt, "巡航间隔须大于 0 秒"};
  return checked(march_rows(fortress_rows()), [&] { return _build_fortress_target(collected, hotkey, cruise); });
}

MarchSave castle_save(Record collected, const std::string& hotkey, bool follow_mouse, bool open_panel_only) {
  collected["follow_mouse"] = follow_mouse;
  collected["open_panel_only"] = open_panel_only;
  collected["tap_v"] = 2;
  if (hotkey.empty()) return {std::nullopt, "请设置王城启停快捷键"};
  return checked(march_rows(castle_rows()), [&] { return _build_castle_target(collected, hotkey); });
}

}  // namespace boost_forms
