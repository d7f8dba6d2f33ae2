#include "sidebar_layout.h"

#include <algorithm>
#include <cmath>

#include "autopilot/queue_parse.h"
#include "common/text.h"
#include "sidebar_text.h"

namespace autopilot::sidebar_layout {

namespace {

constexpr std::string_view HIDE_COMPLETED = "完成任务后隐藏";

bool in_list_area(const common::OcrLine& l, double min_x) {
  return l.x >= min_x && l.x <= 0.48 && l.y >= 0.235 && l.y <= 0.69 &&
         !common::contains(common::remove_spaces(l.text), HIDE_COMPLETED);
}

}  // namespace

std::vector<Row> list_rows(const common::OcrLines& lines) {
  std::vector<Row> rows;
  for (const auto& l : lines) {
    if (in_list_area(l, 0.08)) rows.push_back(Row{common::strip(l.text), l.x, l.y});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.y < b.y; });
  return rows;
}

std::vector<Entry> comparison_rows(const common::OcrLines& lines, double min_x, bool skip_status) {
  std::vector<Entry> out;
  for (const auto& l : lines) {
    if (!in_list_area(l, min_x)) continue;
    if (skip_status && detail::_queue_status(l.text)) continue;
    out.push_back(Entry{common::remove_spaces(l.text), l.y});
  }
  return out;
}

int matches(const std::vector<Entry>& cur, const std::vector<Entry>& prev) {
  int n = 0;
  for (const auto& e : cur) {
    const bool found = std::any_of(prev.begin(), prev.end(),
                                   [&](const Entry& p) { return p.name == e.name && std::abs(p.y - e.y) < 0.008; });
    if (found) ++n;
  }
  return n;
}

bool unchanged(const std::vector<Entry>& cur, const std::vector<Entry>& prev) {
  const int small = static_cast<int>(std::min(cur.size(), prev.size()));
  const int large = static_cast<int>(std::max(cur.size(), prev.size()));
  return small >= 2 && matches(cur, prev) >= std::max(2, large - 1);
}

}  // namespace autopilot::sidebar_layout
