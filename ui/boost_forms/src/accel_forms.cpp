#include "boost_forms/accel_forms.h"

#include "boost_forms/accel_targets.h"
#include "boost_forms/castle_dialog.h"
#include "boost_forms/fortress_dialog.h"
#include "boost_forms/frost_dialog.h"
#include "boost_forms/teleport_dialog.h"

namespace boost_forms {

AccelerationWindow* make_acceleration_form(std::string_view kind, QWidget* parent, os_bridge::KeyboardModule* keyboard,
                                           const Record& target, std::function<void(Record)> on_save) {
  if (kind == "frost") return new RimeRushDialog(parent, keyboard, target, std::move(on_save));
  if (kind == "teleport") return new WarpFinderDialog(parent, keyboard, target, std::move(on_save));
  if (kind == "fortress") return new FortressAccelerationDialog(parent, keyboard, target, std::move(on_save));
  if (kind == "castle") return new CastleAccelerationDialog(parent, keyboard, target, std::move(on_save));
  return nullptr;
}

std::optional<Record> default_acceleration_target(std::string_view kind) {
  if (kind == "frost") return _build_frost_target();
  if (kind == "teleport") return _build_teleport_target();
  if (kind == "fortress") return _build_fortress_target();
  if (kind == "castle") return _build_castle_target();
  return std::nullopt;
}

}  // namespace boost_forms
