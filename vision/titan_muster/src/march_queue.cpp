#include "titan_muster/march_queue.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "common/text.h"
#include "titan_muster/finders.h"
#include "titan_muster/levels.h"

namespace titan_muster {
namespace {

constexpr double ROW_TOLERANCE = 0.03;
constexpr double LABEL_Y1 = 0.74, LABEL_Y2 = 0.88;
constexpr double BOX_X1 = 0.7, BOX_Y1 = 0.79, BOX_Y2 = 0.86;

// The patterns read two digits at most.
int digit_value(const std::string& s) { return static_cast<int>(*common::parse_int(s)); }

}  // namespace

bool is_map_view(const common::OcrLines& lines) {
  return _has(lines, "城镇", MAP_TOGGLE_REGION) && !_has(lines, "野外", MAP_TOGGLE_REGION);
}

bool is_town_view(const common::OcrLines& lines) {
  return _has(lines, "野外", MAP_TOGGLE_REGION) && !_has(lines, "城镇", MAP_TOGGLE_REGION);
}

QueueReading read_queue(const common::OcrLines& lines) {
  static const common::Regex pair_re(R"((\d{1,2})\s*[/|\\]\s*(\d{1,2}))");
  const QueueReading unknown{std::nullopt, std::nullopt, "unknown"};
  if (_has_queue_tabs(lines) || is_town_view(lines)) return unknown;

  const auto head = find_text(
      lines, [](const std::string& t) { return common::contains(t, "行军"); }, QUEUE_REGION);
  std::vector<std::tuple<double, int, int>> candidates;
  for (const auto& l : lines) {
    if (!_in(l.x, l.y, QUEUE_REGION)) continue;
    auto m = pair_re.search(l.text);
    if (!m) continue;
    const int used = digit_value(m->group(1));
    const int total = digit_value(m->group(2));
    if (total <= 0 || total > 10 || used > total) continue;
    const double distance = head ? std::abs(l.y - head->y) : 0.0;
    if (head && distance > ROW_TOLERANCE) continue;
    candidates.emplace_back(distance, used, total);
  }
  if (!candidates.empty()) {
    const auto best = *std::min_element(candidates.begin(), candidates.end());
    return QueueReading{std::get<1>(best), std::get<2>(best), "ok"};
  }
  if (head) return unknown;
  return QueueReading{0, std::nullopt, "none"};
}

std::optional<int> read_level(const common::OcrLines& lines) {
  // The value as read: the level table, not this reader, knows the range.
  static const common::Regex level_re(R"((\d{1,2})\s*级)");
  static const common::Regex box_digits(R"(\d{1,2})");
  for (const auto& l : lines) {
    if (l.y < LABEL_Y1 || l.y > LABEL_Y2) continue;
    if (const auto m = level_re.search(l.text)) return digit_value(m->group(1));
  }
  for (const auto& l : lines) {
    if (l.x < BOX_X1 || l.y < BOX_Y1 || l.y > BOX_Y2) continue;
    if (box_digits.fullmatch(l.text)) return digit_value(l.text);
  }
  return std::nullopt;
}

}  // namespace titan_muster
