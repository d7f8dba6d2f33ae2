#pragma once
// The configuration form of each acceleration kind, by its `_macro_kind`.

#include <functional>
#include <string_view>

#include "boost_forms/accel_window.h"
#include "boost_forms/tool_records.h"
#include "os_bridge/keyboard.h"

namespace boost_forms {

// The kind's form over `parent`, built and about to show; none for a kind
// that has no form here.
AccelerationWindow* make_acceleration_form(std::string_view kind, QWidget* parent, os_bridge::KeyboardModule* keyboard,
                                           const Record& target, std::function<void(Record)> on_save);
// The kind's default record (none for a kind that has no form here).
std::optional<Record> default_acceleration_target(std::string_view kind);

}  // namespace boost_forms
