#pragma once
#include <string>

namespace common {

// What every hosting task and add-on step returns; the message is Chinese.
struct TaskResult {
  bool ok = false;
  std::string message;
  bool operator==(const TaskResult&) const = default;
};

}  // namespace common
