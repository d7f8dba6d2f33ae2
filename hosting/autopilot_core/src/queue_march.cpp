#include "autopilot/queue_march.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "common/clock.h"
#include "common/text.h"
#include "autopilot/feature_pages.h"

namespace autopilot {
namespace {

constexpr std::string_view MARCH_QUEUE = "行军队列";

const common::Regex& ratio_re() {
  static const common::Regex re{std::string(MARCH_RATIO)};
  return re;
}

const common::Regex& numbered_queue_re() {
  static const common::Regex re(R"(行军队列\s*(\d{1,2}))");
  return re;
}

// The patterns read two digits at most.
int digits_value(const std::string& s) { return static_cast<int>(*common::parse_int(s)); }

bool plausible(int used, int cap) { return used >= 0 && used <= cap && cap <= 10; }

std::string item_text(const QueueItem& item) { return item.name + item.status; }

bool is_header(const QueueItem& item) {
  return item.name == MARCH_QUEUE && (item.status.empty() || ratio_re().fullmatch(item.status).has_value());
}

bool is_locked(const QueueItem& item) { return common::contains_any(item_text(item), MARCH_LOCKED_WORDS); }

}  // namespace

namespace detail {

std::optional<MarchCount> _march_header_count(const common::OcrLines& lines, std::string_view title,
                                              common::FracRegion box) {
  struct Row {
    std::string text;
    double x, y;
  };
  std::vector<Row> rows;
  for (const auto& l : lines) {
    if (box.contains({l.x, l.y})) rows.push_back(Row{common::strip(l.text), l.x, l.y});
  }
  // The title is literal text: quote it for the pattern.
  std::string quoted;
  for (char32_t c : common::to_u32(title)) {
    const std::string ch = common::from_code_point(c);
    if (ch.size() == 1 && !std::isalnum(static_cast<unsigned char>(ch[0]))) quoted += '\\';
    quoted += ch;
  }
  const common::Regex titled(quoted + R"(\s*)" + std::string(MARCH_RATIO));
  std::set<MarchCount> found;
  for (const auto& row : rows) {
    if (auto m = titled.fullmatch(row.text)) {
      found.insert({digits_value(m->group(1)), digits_value(m->group(2))});
    } else if (row.text == title) {
      for (const auto& other : rows) {
        auto r = ratio_re().fullmatch(other.text);
        if (r && other.x > row.x && std::abs(other.y - row.y) <= 0.016) {
          found.insert({digits_value(r->group(1)), digits_value(r->group(2))});
        }
      }
    }
  }
  if (found.size() != 1) return std::nullopt;
  const auto [used, cap] = *found.begin();
  if (!plausible(used, cap)) return std::nullopt;
  return MarchCount{used, cap};
}

}  // namespace detail

std::optional<MarchCount> world_march_count(const common::OcrLines& lines) {
  static const std::vector<std::string> town = {"城镇"};
  if (!find_text_center(lines, town, common::FracRegion{0.75, 0.9, 1.0, 1.0})) return std::nullopt;
  return detail::_march_header_count(lines, "行军", common::FracRegion{0.0, 0.12, 0.42, 0.23});
}

std::optional<MarchCount> sidebar_march_count(const common::OcrLines& lines, const QueueItems& items,
                                              std::optional<int> known_capacity) {
  std::optional<int> capacity;
  if (auto head = detail::_march_header_count(lines, MARCH_QUEUE, common::FracRegion{0.0, 0.233, 0.46, 0.274})) {
    capacity = head->second;
  }
  int used = 0;
  int opened = 0;
  std::optional<int> locked;
  for (const auto& item : items) {
    if (item.name == MARCH_QUEUE && !item.status.empty() && ratio_re().fullmatch(item.status)) continue;
    const std::string text = item_text(item);
    std::optional<int> number;
    if (auto m = numbered_queue_re().fullmatch(item.name)) number = digits_value(m->group(1));
    if (common::contains_any(text, MARCH_LOCKED_WORDS)) {
      // The first queue is never locked.
      if (!number || *number < 2) return std::nullopt;
      if (!locked) locked = *number;
      continue;
    }
    ++opened;
    if (locked) return std::nullopt;
    if (number && *number != opened) return std::nullopt;
    if (common::contains(text, "空闲")) continue;
    if (!common::contains_any(text, MARCH_ACTIVE_WORDS) && !common::contains_any(text, MARCH_RETURNING_WORDS))
      return std::nullopt;
    ++used;
  }
  if (locked) {
    const int unlocked = *locked - 1;
    if (capacity && *capacity != unlocked) return std::nullopt;
    capacity = unlocked;
  }
  if (!capacity && known_capacity && *known_capacity != 0 && *known_capacity == opened) capacity = known_capacity;
  if (capacity && *capacity == opened && opened > 0 && opened <= 10) return MarchCount{used, *capacity};
  return std::nullopt;
}

std::string wild_summary(const QueueItems& items) {
  int count = 0;
  int idle = 0;
  for (const auto& item : items) {
    const std::string text = item_text(item);
    if (common::contains(text, "解锁")) continue;
    ++count;
    if (common::contains(text, "空闲")) ++idle;
  }
  return std::to_string(count) + " 项（占用 " + std::to_string(count - idle) + " / 空闲 " + std::to_string(idle) + "）";
}

std::optional<int> sidebar_all_idle_count(const QueueItems& items) {
  int opened = 0;
  for (const auto& item : items) {
    if (is_header(item) || is_locked(item)) continue;
    if (!common::contains(item_text(item), "空闲")) return std::nullopt;
    ++opened;
  }
  if (opened > 0 && opened <= 10) return opened;
  return std::nullopt;
}

MarchFullness march_queues_recently_full(const std::optional<MarchCount>& march_queue,
                                         std::optional<double> march_queue_at, const QueueItems& wild_items,
                                         std::optional<double> now_in, double max_age, double soon, double reserve_in) {
  const double now = now_in ? *now_in : common::now();
  int reserve = 0;
  // Six or more reserved queues leave none of the ten usable: any larger number means the same.
  if (std::isfinite(reserve_in)) reserve = static_cast<int>(std::clamp(std::trunc(reserve_in), 0.0, 6.0));

  double wild_at = 0.0;
  for (const auto& item : wild_items) {
    if (item._observed_at && std::isfinite(*item._observed_at)) wild_at = std::max(wild_at, *item._observed_at);
  }
  const bool wild_fresh = !wild_items.empty() && wild_at > 0 && now - wild_at >= 0 && now - wild_at <= max_age;

  int used = 0;
  int cap_read = 0;
  bool queue_valid = false;
  if (march_queue) {
    std::tie(used, cap_read) = *march_queue;
    queue_valid = cap_read != 0 && used >= 0 && used <= cap_read && cap_read <= 10;
  }
  const bool at_known = march_queue_at && *march_queue_at != 0 && std::isfinite(*march_queue_at);
  const bool queue_fresh = queue_valid && at_known && now - *march_queue_at >= 0 && now - *march_queue_at <= max_age;
  const std::optional<MarchCount> pair = queue_valid ? std::optional<MarchCount>(*march_queue) : std::nullopt;

  if (reserve >= 6) return {true, pair};
  if (reserve > 0 && queue_valid && cap_read - reserve <= 0) return {true, pair};
  std::optional<int> usable;
  if (reserve > 0 && queue_valid) usable = std::max(0, cap_read - reserve);

  if (wild_fresh) {
    int occupied = 0;
    int soon_free = 0;
    bool all_busy = true;
    for (const auto& item : wild_items) {
      const std::string text = item_text(item);
      if (is_header(item) || is_locked(item)) continue;
      if (common::contains(text, "空闲")) {
        if (reserve == 0) return {false, std::nullopt};
        continue;
      }
      if (common::contains_any(text, MARCH_RETURNING_WORDS) || (item._deadline && *item._deadline <= now + soon)) {
        if (reserve == 0) return {false, std::nullopt};
        ++soon_free;
        continue;
      }
      if (common::contains_any(text, MARCH_ACTIVE_WORDS)) {
        ++occupied;
      } else {
        all_busy = false;
      }
    }
    std::optional<int> cap = usable ? usable : (queue_valid ? std::optional<int>(cap_read) : std::nullopt);
    if (queue_fresh && cap) {
      const int effective = std::max(0, used - soon_free);
      if (effective < *cap) return {false, std::nullopt};
      return {true, pair};
    }
    if (occupied > 0 && all_busy && cap && occupied >= *cap) return {true, MarchCount{occupied, cap_read}};
  }
  if (queue_fresh) {
    if (usable ? used >= *usable : used >= cap_read) return {true, pair};
  }
  return {false, std::nullopt};
}

}  // namespace autopilot
