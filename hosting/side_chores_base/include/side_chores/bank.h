#pragma once
// The bank tab of the value-event page: the state of its first 5 % box, the
// deposit dialog of that box and the storage-cycle label. Pure readers of
// one frame's OCR lines; none whenever the lines do not confirm.

#include <optional>
#include <string>
#include <utility>

#include "common/geometry.h"
#include "common/ocr_line.h"

namespace side_chores {

inline constexpr common::FracRegion BANK_TERM_REGION{0.08, 0.43, 0.45, 0.5};
inline constexpr common::FracRegion BANK_DIALOG_TERM_REGION{0.23, 0.25, 0.7, 0.315};

// The cycle in hours (24 for one day, else 1..24) read in `region`, edges
// included; none for no label or a longer one.
std::optional<int> bank_short_cycle_hours(const common::OcrLines& rows, common::FracRegion region);

struct BankStatus {
  // "completed", "active", "locked", "ready"; none when not confirmed.
  std::optional<std::string> state;
  // The withdraw ("completed") or store ("ready") button.
  std::optional<common::FracPoint> button;
  // Seconds left of a storing box ("active"), 1..86400.
  std::optional<long long> seconds;
};
BankStatus bank_status(const common::OcrLines& rows);

struct BankAmount {
  long long current = 0;
  long long maximum = 0;
  common::FracPoint store;
};
// The deposit dialog of the short-cycle 5 % box: the amount put in, the
// highest amount and the dialog's store button.
std::optional<BankAmount> bank_amount(const common::OcrLines& rows);

// The digits of an amount ("12,345钻石"); none when it holds no digit or is
// no amount.
std::optional<long long> bank_number(const std::string& cleaned);

}  // namespace side_chores
