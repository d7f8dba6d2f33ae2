#pragma once
// Single questions answered from the queue sidebar without opening a page:
// is a store full, how many alliance donations are left, are the arena's free
// fights used up, can the explore income, the alliance incentive or the feast
// be claimed, and is the daily tab's hide-completed box ticked.

#include <optional>
#include <string_view>
#include <utility>

#include "autopilot/queue_item.h"
#include "common/frame.h"
#include "common/ocr_line.h"

namespace autopilot {

// `status` empty counts as no status.
bool sidebar_full(std::string_view status);

// (left, total) of the first alliance donation entry that shows a count.
std::optional<std::pair<long long, long long>> sidebar_donation_count(const QueueItems& items);
bool sidebar_arena_exhausted(const QueueItems& items);
bool sidebar_explore_ready(const QueueItems& items);
bool sidebar_incentive_ready(const QueueItems& items);
bool sidebar_feast_ready(const QueueItems& items);

// The "完成任务后隐藏" box at the foot of the daily tab: false without its
// label row, true when the label shows but there is no picture to check,
// else whether the box is green. `frame` empty means no picture.
bool sidebar_hide_completed_checked(const common::OcrLines& lines, const common::Frame& frame);
inline bool sidebar_hide_completed_checked(const std::optional<common::OcrLines>& lines, const common::Frame& frame) {
  return lines && sidebar_hide_completed_checked(*lines, frame);
}

}  // namespace autopilot
