#pragma once
// Folds a log line said again and again into one line with a count: the
// first time it is written; repeats within the window are held and counted;
// the first one after the window is written with how often it came between.
// Not thread-safe: the log that owns it locks around it.

#include <map>
#include <optional>
#include <string>

namespace common {

class RepeatFold {
 public:
  explicit RepeatFold(double window_seconds) : window_(window_seconds) {}
  // The line to write for `text` said at `now` under `key` (who said it), or
  // none while it repeats within the window.
  std::optional<std::string> pass(const std::string& key, const std::string& text, double now);

 private:
  struct Seen {
    double written_at = 0;
    long long held = 0;
  };
  double window_;
  std::map<std::pair<std::string, std::string>, Seen> seen_;
};

}  // namespace common
