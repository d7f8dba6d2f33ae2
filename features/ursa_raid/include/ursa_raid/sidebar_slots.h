#pragma once
// The march queues on the wild tab of the queue sidebar: counts by state, and
// the gathering march to recall when none is free.

#include <optional>
#include <string>

#include "common/geometry.h"
#include "common/ocr_line.h"

namespace ursa_raid {

// Words of a locked queue row, which does not count at all.
inline constexpr std::string_view LOCKED[] = {"解锁", "不可使用", "未开放"};
// Words of a march on its way home.
inline constexpr std::string_view RETURNING[] = {"返回", "返程"};

struct SlotCounts {
  int idle = 0;
  int busy = 0;
  int returning = 0;
  int rally = 0;
  int active = 0;  // busy - returning
  bool operator==(const SlotCounts&) const = default;
  std::string describe() const;
};

SlotCounts sidebar_slots(const common::OcrLines& lines);

// A gathering march's remaining seconds (1000000 when not read) and the tap
// point of its row's arrow.
struct RecallPick {
  long long seconds = 0;
  common::FracPoint point;
  bool operator==(const RecallPick&) const = default;
};
inline constexpr long long UNREAD_SECONDS = 1000000;

std::optional<RecallPick> recall_candidate(const common::OcrLines& lines, double wait_seconds = 60);

}  // namespace ursa_raid
