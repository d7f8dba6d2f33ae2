#include "titan_muster/finders.h"

#include "common/text.h"

namespace titan_muster {

bool _in(double fx, double fy, common::FracRegion r) { return r.x1 <= fx && fx <= r.x2 && r.y1 <= fy && fy <= r.y2; }

std::optional<common::FracPoint> find_text(const common::OcrLines& lines, const TextTest& pred,
                                           common::FracRegion region) {
  for (const auto& l : lines) {
    if (_in(l.x, l.y, region) && pred(l.text)) return common::FracPoint{l.x, l.y};
  }
  return std::nullopt;
}

bool _has(const common::OcrLines& lines, std::string_view word, common::FracRegion region) {
  return find_text(
             lines, [word](const std::string& t) { return common::contains(t, word); }, region)
      .has_value();
}

bool _has_queue_tabs(const common::OcrLines& lines) {
  return _has(lines, "城镇", QUEUE_TAB_BAND) && _has(lines, "野外", QUEUE_TAB_BAND);
}

std::optional<std::string> find_stamina_warning(const common::OcrLines& lines) {
  for (const auto& l : lines) {
    std::string t = l.text;
    std::erase(t, ' ');
    for (auto w : STAMINA_WORDS)
      if (common::contains(t, w)) return l.text;
  }
  return std::nullopt;
}

std::optional<std::string> find_queue_full_warning(const common::OcrLines& lines) {
  std::string joined;
  for (const auto& l : lines) {
    const std::string compact = common::remove_spaces(l.text);
    if (compact.empty()) continue;
    for (auto w : QUEUE_FULL_WORDS)
      if (common::contains(compact, w)) return l.text;
    joined += compact;
  }
  for (auto w : QUEUE_FULL_WORDS)
    if (common::contains(joined, w)) return std::string(w);
  if (common::contains(joined, "行军队列")) {
    for (auto w : QUEUE_UPGRADE_WORDS)
      if (common::contains(joined, w)) return std::string(w);
  }
  return std::nullopt;
}

}  // namespace titan_muster
