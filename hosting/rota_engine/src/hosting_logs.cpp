#include "rota_engine/hosting_logs.h"

namespace rota_engine {

void HostingLogs::append(std::string line) {
  std::lock_guard guard(lock_);
  troubles_ += line.find("[错误]") != std::string::npos;
  lines_.push_back(std::move(line));
  while (lines_.size() > CAPACITY) lines_.pop_front();
  ++version_;
}

std::pair<long long, std::optional<std::vector<std::string>>> HostingLogs::snapshot(
    std::optional<long long> previous) const {
  std::lock_guard guard(lock_);
  if (previous && *previous == version_) return {version_, std::nullopt};
  return {version_, std::vector<std::string>(lines_.begin(), lines_.end())};
}

std::size_t HostingLogs::troubles() const {
  std::lock_guard guard(lock_);
  return troubles_;
}

}  // namespace rota_engine
