#pragma once
// March queues as the world-map header and the sidebar's wild tab show them:
// the count pair (used, capacity), the idle count, and whether every usable
// queue is busy. Nothing unconfirmed is guessed: such readings give none.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "autopilot/queue_item.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace autopilot {

// A used/total figure; group 1 is used, group 2 the total.
inline constexpr std::string_view MARCH_RATIO = R"((\d{1,2})\s*[/／]\s*(\d{1,2}))";
inline constexpr std::array<std::string_view, 9> MARCH_ACTIVE_WORDS = {"采集", "挖矿", "行军中", "出征", "战斗",
                                                                       "驻扎", "集结", "援助",   "前往"};
inline constexpr std::array<std::string_view, 3> MARCH_LOCKED_WORDS = {"解锁", "不可使用", "未开放"};
inline constexpr std::array<std::string_view, 2> MARCH_RETURNING_WORDS = {"返回", "返程"};

namespace detail {
// The figure on the title's own row inside `box`; none for no figure, two
// different figures, or one outside the limits.
std::optional<MarchCount> _march_header_count(const common::OcrLines& lines, std::string_view title,
                                              common::FracRegion box);
}  // namespace detail

// The world map's "行军 x/y" header, only when the map's town button shows.
std::optional<MarchCount> world_march_count(const common::OcrLines& lines);
inline std::optional<MarchCount> world_march_count(const std::optional<common::OcrLines>& lines) {
  return lines ? world_march_count(*lines) : std::nullopt;
}

// The wild tab's march queues counted one by one; `items` are parse_queue of
// the same lines. The capacity comes from the title row, the first locked
// queue or `known_capacity`, and must equal the open queues seen.
std::optional<MarchCount> sidebar_march_count(const common::OcrLines& lines, const QueueItems& items,
                                              std::optional<int> known_capacity = std::nullopt);

// "N 项（占用 B / 空闲 I）" for log lines; queues still to unlock are left out.
std::string wild_summary(const QueueItems& items);
// The number of open march queues when every one of them is idle, else none.
std::optional<int> sidebar_all_idle_count(const QueueItems& items);

struct MarchFullness {
  bool full = false;
  std::optional<MarchCount> detail;
  bool operator==(const MarchFullness&) const = default;
};

// Whether no march queue is free for a new march while `reserve` queues stay
// free, from a recent count pair and recent wild-tab items. A pair or item
// list older than `max_age` seconds proves nothing; a march ending within
// `soon` seconds counts as about to free its queue. `now` none: the clock.
MarchFullness march_queues_recently_full(const std::optional<MarchCount>& march_queue = std::nullopt,
                                         std::optional<double> march_queue_at = std::nullopt,
                                         const QueueItems& wild_items = {}, std::optional<double> now = std::nullopt,
                                         double max_age = 60, double soon = 30, double reserve = 0);

}  // namespace autopilot
