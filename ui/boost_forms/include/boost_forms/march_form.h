#pragma once
// The fortress and royal-city forms without their widgets: the rows each
// shows, what a stored target opens as, what the typed texts collect into and
// the target record a save builds. The range checks are the tools' own
// (sortie_rush), so a record saved here is one their runs accept.

#include <optional>
#include <string>
#include <vector>

#include "boost_forms/tool_records.h"

namespace boost_forms {

struct MarchRow {
  std::string key;
  std::string label;
};
// The rows every march form ends with, after the tool's own.
const std::vector<MarchRow>& march_tail_rows();
const std::vector<MarchRow>& fortress_rows();
const std::vector<MarchRow>& castle_rows();
// The tool's rows followed by the tail rows, in grid order.
std::vector<MarchRow> march_rows(const std::vector<MarchRow>& extra);
// A check's message as the form shows it: a conversion error names the
// stored key, the user reads the row's label (without its unit).
std::string field_error_text(const std::string& message, const std::vector<MarchRow>& rows);

using FieldTexts = std::vector<std::pair<std::string, std::string>>;

// What a form shows when it opens.
struct MarchFormState {
  std::string hotkey;
  std::optional<Record> cruise;  // the stored block, none when the target has none
  FieldTexts fields;             // row key to the entry's text, in row order
  std::string queue_label;
  bool follow_mouse = false;
  bool open_panel_only = false;
};

// The entry texts of `cfg` for `rows` and its queue row label.
MarchFormState march_form_state(const Record& cfg, const std::vector<MarchRow>& rows);
// A stored fortress target as its form opens: settings the check refuses
// open as the defaults, all together; no key means "f8", an empty key stays.
MarchFormState fortress_form(const Record& target);
// The same for the royal city ("f7", no cruise). Follow-mouse opens as the
// run reads it; the open-panel box as stored, ticked when nothing is stored.
MarchFormState castle_form(const Record& target);

// Every row's text stripped, the queue row from its label and `tail_v` 2.
Record collect_march_record(const FieldTexts& fields, const std::string& queue_label);

// A save: the new target, or the message shown under "参数无效".
struct MarchSave {
  std::optional<Record> target;
  std::string error;
};
// Checks in order: the key, the cruise interval, then the tool's validator.
MarchSave fortress_save(const Record& collected, const std::string& hotkey, const Record& cruise);
MarchSave castle_save(Record collected, const std::string& hotkey, bool follow_mouse, bool open_panel_only);

}  // namespace boost_forms
