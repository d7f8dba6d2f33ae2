#pragma once
// Rows of the sidebar's list area and the page comparison that tells a drag
// that no longer moved the list (not public).

#include <string>
#include <vector>

#include "common/ocr_line.h"

namespace autopilot::sidebar_layout {

struct Row {
  std::string text;  // trimmed
  double x;
  double y;
};

// Rows with 0.08 <= x <= 0.48 and 0.235 <= y <= 0.69, without the
// hide-completed switch, sorted by height (stable).
std::vector<Row> list_rows(const common::OcrLines& lines);

struct Entry {
  std::string name;  // white space removed
  double y;
};

// (name, y) of the list-area rows with x from `min_x` to 0.48, in line order;
// with `skip_status` rows that read as a status are left out.
std::vector<Entry> comparison_rows(const common::OcrLines& lines, double min_x, bool skip_status = false);

// Entries of `cur` with an entry of the same name in `prev` less than 0.008
// higher or lower; each entry of `cur` counts once.
int matches(const std::vector<Entry>& cur, const std::vector<Entry>& prev);
// Both pages hold at least two entries and all but at most one stayed put.
bool unchanged(const std::vector<Entry>& cur, const std::vector<Entry>& prev);

}  // namespace autopilot::sidebar_layout
