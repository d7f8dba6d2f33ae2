#pragma once
// Small shared pieces of the channel's sources: naming a failure for the
// developer trace, and the check of a point.

#include <string>
#include <string_view>

#include "common/geometry.h"
#include "emu_link/instances.h"

namespace emu_link::detail {

// "device SERIAL (KIND ROOT#INDEX), CALL"
std::string trace_place(const EmulatorInstance& inst, std::string_view call);
// The text of the exception being handled; call only inside a catch block.
std::string current_error_text();
// Throws std::invalid_argument for a point that is not a number.
void require_finite(common::FracPoint p);

}  // namespace emu_link::detail
