#include "titan_muster/march_queue.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "common/text.h"

namespace titan_muster {
namespace {

constexpr common::FracRegion QUEUE_TAB_BAND{0.0, 0.18, 0.65, 0.26};
constexpr double ROW_TOLERANCE = 0.03;

bool has_word(const common::OcrLines& lines, std::string_view word, common::FracRegion region) {
  for (const auto& l : lines) {
    if (region.contains({l.x, l.y}) && common::contains(l.text, word)) return true;
  }
  return false;
}

bool has_queue_tabs(const common::OcrLines& lines) {
  return has_word(lines, "城镇", QUEUE_TAB_BAND) && has_word(lines, "野外", QUEUE_TAB_BAND);
}

int digit_value(const std::string& s) { return std::stoi(common::ascii_digits(s)); }

}  // namespace

bool is_map_view(const common::OcrLines& lines) {
  return has_word(lines, "城镇", MAP_TOGGLE_REGION) && !has_word(lines, "野外", MAP_TOGGLE_REGION);
}

bool is_town_view(const common::OcrLines& lines) {
  return has_word(lines, "野外", MAP_TOGGLE_REGION) && !has_word(lines, "城镇", MAP_TOGGLE_REGION);
}

QueueReading read_queue(const common::OcrLines& lines) {
  static const common::Regex pair_re(R"((\d{1,2})\s*[/|\\]\s*(\d{1,2}))");
  const QueueReading unknown{std::nullopt, std::nullopt, "unknown"};
  if (has_queue_tabs(lines) || is_town_view(lines)) return unknown;

  std::optional<double> head_y;
  for (const auto& l : lines) {
    if (QUEUE_REGION.contains({l.x, l.y}) && common::contains(l.text, "行军")) {
      head_y = l.y;
      break;
    }
  }
  std::vector<std::tuple<double, int, int>> candidates;
  for (const auto& l : lines) {
    if (!QUEUE_REGION.contains({l.x, l.y})) continue;
    auto m = pair_re.search(l.text);
    if (!m) continue;
    const int used = digit_value(m->group(1));
    const int total = digit_value(m->group(2));
    if (total <= 0 || total > 10 || used > total) continue;
    const double distance = head_y ? std::abs(l.y - *head_y) : 0.0;
    if (head_y && distance > ROW_TOLERANCE) continue;
    candidates.emplace_back(distance, used, total);
  }
  if (!candidates.empty()) {
    const auto best = *std::min_element(candidates.begin(), candidates.end());
    return QueueReading{std::get<1>(best), std::get<2>(best), "ok"};
  }
  if (head_y) return unknown;
  return QueueReading{0, std::nullopt, "none"};
}

}  // namespace titan_muster
