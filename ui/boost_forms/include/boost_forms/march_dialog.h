#pragma once
// The form the fortress and royal-city dialogs share: the summary, the
// start/stop key (and cruise) section, one table of the tool's own rows and
// the four tail rows, the queue row menu, an optional block of the tool's own
// and "取消"/"保存". It neither parses nor checks a number: the subclass's
// `_ok` hands what `_collect_march_cfg` read to the tool's check.
//
// A dialog is made with `new` (it deletes itself once closed) and shows
// itself; a good save sets `result()`, closes the dialog and then calls
// `on_save` with the new target record from the parent's event loop.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "boost_forms/accel_window.h"
#include "boost_forms/hotkey_cruise.h"
#include "boost_forms/march_form.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace boost_forms {

using SaveCallback = std::function<void(Record)>;

class SortieRushDialog : public HotkeyCruiseMixin, public AccelerationWindow {
 public:
  // Row key to its entry, in row order.
  std::vector<std::pair<std::string, QLineEdit*>> field_entries;
  QComboBox* queue_row_var = nullptr;

  // The record handed to `on_save`; none until a save succeeded.
  const std::optional<Record>& result() const { return result_; }
  QLineEdit* entry(const std::string& key) const;
  // (the row texts stripped with `queue_row` and `tail_v` 2, the key, the
  // cruise record); reads the widgets only, never fails.
  std::tuple<Record, std::string, Record> _collect_march_cfg() const;
  virtual void _ok() = 0;

 protected:
  SortieRushDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, Record target, SaveCallback on_save);

  // Builds the whole form from what it opens as; `extra_rows` name the rows
  // of `state.fields` that come before the tail rows.
  void _build_march_dialog(const std::string& summary, const MarchFormState& state, bool with_cruise,
                           const std::vector<MarchRow>& extra_rows,
                           const std::function<void(QWidget*)>& extra_builder = {});
  // A save result: the warning "参数无效", or the record handed on.
  void _conclude(const MarchSave& saved);

  const Record target;
  SaveCallback on_save;

 private:
  std::optional<Record> result_;
};

}  // namespace boost_forms
