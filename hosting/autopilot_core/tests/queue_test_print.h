#pragma once
// Readable queue items in test failures, and a short way to make one.

#include <ostream>
#include <string>
#include <utility>

#include "autopilot/queue_item.h"

namespace autopilot {

inline void PrintTo(const QueueItem& item, std::ostream* os) { *os << nlohmann::json(item).dump(); }
inline void PrintTo(const PageTag& tag, std::ostream* os) { *os << nlohmann::json(tag).dump(); }

namespace test {

inline QueueItem item(std::string group, std::string name, std::string status) {
  QueueItem i;
  i.group = std::move(group);
  i.name = std::move(name);
  i.status = std::move(status);
  return i;
}

}  // namespace test

}  // namespace autopilot
