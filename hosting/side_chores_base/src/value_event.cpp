#include "side_chores/value_event.h"

#include <cmath>

#include "common/text.h"

namespace side_chores {
namespace {

constexpr int SHORT_LINE = 6;
const std::u32string SECOND = U"值植直置";
const std::u32string THIRD = U"活话动";

bool has_any(const std::u32string& s, const std::u32string& chars) {
  return s.find_first_of(chars) != std::u32string::npos;
}

}  // namespace

std::optional<common::FracPoint> find_value_event_entry(const common::OcrLines& rows, bool allow_merged) {
  common::OcrLines unmerged;
  for (const auto& l : rows) {
    if (common::cp_len(clean(l.text)) <= SHORT_LINE) unmerged.push_back(l);
  }
  if (auto p = point(unmerged, VALUE_EVENT_WORDS, VALUE_EVENT_BOX, false)) return p;

  std::vector<common::FracPoint> hits;
  for (const auto& l : unmerged) {
    if (!inside(l, VALUE_EVENT_BOX)) continue;
    const std::u32string c = common::to_u32(clean(l.text));
    if (c.empty() || c[0] != U'超') continue;
    if (has_any(c, SECOND) && has_any(c, THIRD)) hits.push_back({l.x, l.y});
  }
  if (hits.size() == 1) return hits[0];
  if (!allow_merged) return std::nullopt;

  static const common::Regex joined("超[值植直置][活话动]");
  std::vector<common::FracPoint> merged;
  for (const auto& l : rows) {
    if (!inside(l, VALUE_EVENT_BOX)) continue;
    const std::string c = clean(l.text);
    if (common::cp_len(c) <= SHORT_LINE) continue;
    if (!common::contains_any(c, VALUE_EVENT_WORDS) && !joined.contains(c)) continue;
    double x = l.x;
    const std::u32string u = common::to_u32(c);
    const auto first = u.find(U'超');
    // A label joined after its left neighbour: its own centre lies further right.
    if (x < 0.885 && first != std::u32string::npos && first >= 2) x = std::max(x, 0.924);
    merged.push_back({x, l.y});
  }
  if (merged.size() == 1) return merged[0];
  return std::nullopt;
}

std::optional<common::FracPoint> event_page(const common::OcrLines& rows) {
  return point(rows, VALUE_EVENT_WORDS, {0.02, 0.005, 0.45, 0.065}, false);
}

std::optional<common::FracPoint> event_title(const common::OcrLines& rows, std::string_view name) {
  if (!event_page(rows)) return std::nullopt;
  return point(rows, {name}, {0.025, 0.145, 0.37, 0.215});
}

std::optional<common::FracPoint> find_event_tab(const common::OcrLines& rows, std::string_view name) {
  if (auto p = point(rows, {name}, EVENT_TAB_BAR)) return p;
  const int want = common::cp_len(name);
  std::optional<common::FracPoint> hit;
  int hits = 0;
  for (const auto& l : rows) {
    if (!inside(l, EVENT_TAB_BAR)) continue;
    const std::string c = clean(l.text);
    if (c.find(name) == std::string::npos || common::cp_len(c) > want + 3) continue;
    ++hits;
    hit = common::FracPoint{l.x, l.y};
  }
  return hits == 1 ? hit : std::nullopt;
}

std::vector<std::pair<std::string, long long>> event_strip(const common::OcrLines& rows) {
  std::vector<std::pair<std::string, long long>> out;
  for (const auto& l : rows) {
    if (0.065 < l.y && l.y < 0.155) out.emplace_back(clean(l.text), std::llround(l.x * 100.0));
  }
  return out;
}

common::OcrLines strip_to_picture(const common::OcrLines& strip_lines, EntryStrip strip) {
  common::OcrLines out;
  const double rows = ENTRY_STRIP_BOTTOM - ENTRY_STRIP_TOP;
  for (const auto& l : strip_lines) {
    out.push_back(
        {l.text, (strip.left + strip.width * l.x) / LAYOUT.width, (ENTRY_STRIP_TOP + rows * l.y) / LAYOUT.height});
  }
  return out;
}

}  // namespace side_chores
