#pragma once
// Readable queue items in test failures.

#include <ostream>

#include "autopilot/queue_item.h"

namespace autopilot {

inline void PrintTo(const QueueItem& item, std::ostream* os) { *os << nlohmann::json(item).dump(); }
inline void PrintTo(const PageTag& tag, std::ostream* os) { *os << nlohmann::json(tag).dump(); }

}  // namespace autopilot
