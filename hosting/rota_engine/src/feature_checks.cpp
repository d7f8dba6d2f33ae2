#include "rota_engine/feature_checks.h"

#include <algorithm>

namespace rota_engine {

namespace {

bool any_true(const std::vector<std::function<bool()>>& flags) {
  return std::any_of(flags.begin(), flags.end(), [](const auto& f) { return f(); });
}

}  // namespace

std::optional<std::string> standalone_mode(const FeatureRoot& root) {
  // A beast run that is still stopping after its flag was cleared still holds
  // the windows, hence the workers and threads.
  if (root.beast_active || any_true(root.titan_runners_active) || any_true(root.beast_threads_alive))
    return STANDALONE_BEAST;
  if (root.mining_active) return STANDALONE_MINING;
  if (root.mining_worker_active && root.mining_worker_active().value_or(false)) return STANDALONE_MINING;
  return std::nullopt;
}

bool hosting_busy(const FeatureRoot& root) {
  if (root.closing_sessions > 0) return true;
  if (!root.hosting_window) return false;
  const auto& w = *root.hosting_window;
  return w.host_enabled() || w.session_running() || w.live_engines() > 0;
}

}  // namespace rota_engine
