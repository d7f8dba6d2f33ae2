// Linux and macOS have no box a program can show without a window of its own.
#include "system_box.h"

namespace programtest {

bool system_has_own_boxes() { return false; }

std::optional<std::string> answer_system_box(const std::string&, const std::function<bool()>&,
                                             std::chrono::milliseconds) {
  return std::nullopt;
}

}  // namespace programtest
