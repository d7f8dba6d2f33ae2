#pragma once
// Hosting, the standalone beast rallies and the standalone mining drive the
// same emulator windows and must never run together; every start path asks
// these two checks of the main window first.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rota_engine {

// What the checks read of the main window. A part the window does not have
// (a feature never opened) stays at its default and counts as not running.
struct FeatureRoot {
  bool beast_active = false;
  // The standalone beast workers' `active` flags and their threads' liveness,
  // read at the time of the check.
  std::vector<std::function<bool()>> titan_runners_active;
  std::vector<std::function<bool()>> beast_threads_alive;
  bool mining_active = false;
  // The mining worker group's `active`; none without a group or a flag.
  std::function<std::optional<bool>()> mining_worker_active;
  std::size_t closing_sessions = 0;
  // The hosting window's state, none before it was first opened.
  struct HostingWindow {
    std::function<bool()> host_enabled;
    std::function<bool()> session_running;
    std::function<std::size_t()> live_engines;
  };
  std::optional<HostingWindow> hosting_window;
};

inline constexpr const char* STANDALONE_BEAST = "独立巨兽";
inline constexpr const char* STANDALONE_MINING = "独立采矿";

// The standalone feature that holds the windows, beast first; none when idle.
std::optional<std::string> standalone_mode(const FeatureRoot& root);
// Hosting is on, a session runs or winds down, or a per-window engine lives.
bool hosting_busy(const FeatureRoot& root);

}  // namespace rota_engine
