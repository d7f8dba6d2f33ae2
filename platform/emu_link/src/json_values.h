#pragma once
// Reading loosely typed members of the emulators' JSON output.

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/json_values.h"

namespace emu_link::detail {

// Integers as they are, fractions cut toward zero, booleans as 0 and 1,
// decimal text with optional sign and blanks; anything else gives none.
template <typename Json>
std::optional<long long> json_to_int(const Json& v) {
  return common::json_int(v);
}

}  // namespace emu_link::detail
