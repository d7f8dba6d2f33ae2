#pragma once
// The hosting log lines kept in memory for the log view, and the one atomic
// writer of the program's JSON files.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace rota_engine {

// The newest lines with a count of appends. Workers append; the log view
// polls snapshot() with the version it last rendered and re-renders only when
// lines come back.
class HostingLogs {
 public:
  static constexpr std::size_t CAPACITY = 5000;

  void append(std::string line);
  // (version, lines oldest first); no lines when `previous` is the version.
  std::pair<long long, std::optional<std::vector<std::string>>> snapshot(std::optional<long long> previous) const;

 private:
  mutable std::mutex lock_;
  std::deque<std::string> lines_;
  long long version_ = 0;
};

// Writes `data` (UTF-8, indent 2, non-ASCII kept) to the UTF-8 path `path`:
// a temporary file in the target's folder, flushed to the disk, then renamed
// over the target, all under one lock for the whole process. A reader sees
// the old file or the new one, never a part. Every failure throws after the
// temporary file is removed, and the target keeps its old content.
void save_json(std::string_view path, const nlohmann::ordered_json& data);

}  // namespace rota_engine
