#pragma once
// The queue sidebar's OCR lines turned back into entries: labels paired with
// their status pieces by height, screens merged by identity, titles and a text
// rendering for the hosting page.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/queue_item.h"
#include "common/ocr_line.h"

namespace autopilot {

// Words that make a text read as a status rather than a label.
inline constexpr std::array<std::string_view, 26> QUEUE_STATUS_WORDS = {
    "可收集", "可捐献",   "可领取",   "可挑战",   "可游历",   "可扫荡",   "空闲",     "免费",     "已完成",
    "已领取", "已用完",   "可寻宝",   "可派遣",   "已满",     "未满",     "储满",     "前往解锁", "不可使用",
    "达上限", "容量已满", "钻石购买", "购买次数", "购买队列", "情报数量", "挑战次数", "剩余次数"};

// Title fragments that mark the last entry of a sidebar list; none are known.
inline constexpr std::array<std::string_view, 0> QUEUE_TAIL_NAMES = {};

// The entries of one sidebar screen, top to bottom; empty for no lines.
QueueItems parse_queue(const common::OcrLines& lines);
inline QueueItems parse_queue(const std::optional<common::OcrLines>& lines) {
  return lines ? parse_queue(*lines) : QueueItems{};
}

// Adds the entries of one more screen to `items`: new identities are appended
// as copies stamped with `page`/`tab` (when given), known ones take a
// non-empty status and a group other than "其他". Returns the appended names.
std::vector<std::string> merge_queue_items(QueueItems& items, const QueueItems& incoming,
                                           const std::optional<PageTag>& page = std::nullopt,
                                           const std::optional<std::string>& tab = std::nullopt);

// What two readings of one entry share: the name without white space, with
// the life tree and the alliance donation known by their core words.
std::string queue_identity(const QueueItem& item);
// Display title: the name, the group, or the two run together.
std::string queue_title(const QueueItem& item);
// Grouped plain text for a text box.
std::string format_queues(const QueueItems& items);

namespace detail {
// True when the text reads as a status (time, count or status word).
bool _queue_status(std::string_view text);
}  // namespace detail

}  // namespace autopilot
