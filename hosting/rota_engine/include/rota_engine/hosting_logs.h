#pragma once
// The hosting log lines kept in memory for the log view.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // Error lines ("[错误]") appended so far, also those the buffer dropped.
  std::size_t troubles() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::string> lines_;
  long long version_ = 0;
  std::size_t troubles_ = 0;
};

}  // namespace rota_engine
