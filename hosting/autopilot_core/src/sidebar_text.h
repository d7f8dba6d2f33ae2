#pragma once
// Small text tests shared by the sidebar readers (not public).

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace autopilot::sidebar_text {

// A run of decimal digits (full-width ones by their value) kept as its exact
// value, however long it is.
class Decimal {
 public:
  explicit Decimal(std::string_view digits);
  bool is_zero() const { return digits_ == "0"; }
  std::strong_ordering operator<=>(const Decimal& other) const;
  bool operator==(const Decimal& other) const { return digits_ == other.digits_; }
  // The value when it fits a long long.
  std::optional<long long> value() const;

 private:
  std::string digits_;  // ASCII, no leading zeros, "0" for zero
};

}  // namespace autopilot::sidebar_text
