#include "ursa_raid/sidebar_slots.h"

#include <fmt/format.h>

#include "autopilot/queue_parse.h"
#include "autopilot/recognition.h"
#include "common/text.h"
#include "common/countdown.h"

namespace ursa_raid {

namespace {

const common::Regex& title_count_re() {
  static const common::Regex re(R"(\d{1,2}\s*[/／]\s*\d{1,2})");
  return re;
}

template <std::size_t N>
bool has_any(std::string_view text, const std::string_view (&words)[N]) {
  for (auto w : words)
    if (common::contains(text, w)) return true;
  return false;
}

}  // namespace

std::string SlotCounts::describe() const {
  return fmt::format("空闲{} 出征{} 返回{} 集结{}", idle, busy, returning, rally);
}

SlotCounts sidebar_slots(const common::OcrLines& lines) {
  SlotCounts c;
  for (const auto& item : autopilot::parse_queue(lines)) {
    const std::string& name = item.name;
    const std::string& status = item.status;
    if (name == "行军队列" && (status.empty() || title_count_re().fullmatch(status))) continue;
    const std::string text = name + status;
    if (has_any(text, LOCKED)) continue;
    if (common::contains(text, "空闲")) {
      ++c.idle;
      continue;
    }
    ++c.busy;
    if (has_any(text, RETURNING)) ++c.returning;
    if (common::contains(text, "集结")) ++c.rally;
  }
  c.active = c.busy - c.returning;
  return c;
}

std::optional<RecallPick> recall_candidate(const common::OcrLines& lines, double wait_seconds) {
  std::vector<common::OcrLine> rows;
  for (const auto& r : autopilot::_as_rows(lines))
    if (0.02 < r.x && r.x < 0.6 && 0.18 < r.y && r.y < 0.72) rows.push_back(r);
  std::optional<RecallPick> best;
  for (const auto& team : rows) {
    if (!common::contains(team.text, "采集中")) continue;
    std::vector<long long> found;
    for (const auto& r : rows) {
      const double dy = r.y - team.y;
      if (!(0.02 < r.x && r.x < 0.58 && -0.005 <= dy && dy <= 0.04)) continue;
      if (const auto s = common::_queue_seconds(r.text)) found.push_back(*s);
    }
    long long key = UNREAD_SECONDS;
    if (found.size() == 1) {
      if (static_cast<double>(found[0]) <= wait_seconds) continue;
      key = found[0];
    }
    // Strictly smaller: among equal keys the first row in OCR order stays.
    if (!best || key < best->seconds) best = RecallPick{key, {0.57, team.y + 0.01}};
  }
  return best;
}

}  // namespace ursa_raid
