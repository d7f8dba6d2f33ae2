#include "common/repeat_fold.h"

namespace common {

std::optional<std::string> RepeatFold::pass(const std::string& key, const std::string& text, double now) {
  auto [it, fresh] = seen_.try_emplace({key, text});
  Seen& s = it->second;
  if (!fresh && now - s.written_at < window_ && now >= s.written_at) {
    ++s.held;
    return std::nullopt;
  }
  std::string line = text;
  if (s.held > 0) line += "（此前又出现 " + std::to_string(s.held) + " 次）";
  s = {now, 0};
  return line;
}

}  // namespace common
