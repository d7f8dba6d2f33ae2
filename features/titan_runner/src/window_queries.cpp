#include "titan_runner/window_queries.h"

#include "os_bridge/window_process.h"
#include "os_bridge/window_rects.h"

namespace titan_runner {

namespace {

// The window layer's list of process-name hints.
constexpr const auto& EMU_HINTS = os_bridge::EMU_HINTS;

}  // namespace

std::optional<Rect> window_rect(Hwnd hwnd) { return os_bridge::window_rect(hwnd); }

std::optional<Rect> client_rect(Hwnd hwnd) { return os_bridge::client_rect(hwnd); }

std::optional<Rect> game_rect(Hwnd hwnd) { return os_bridge::game_rect(hwnd); }

os_bridge::WorkArea _work_area() { return os_bridge::work_area(); }

std::string window_process_name(Hwnd hwnd) { return os_bridge::window_process_name(hwnd); }

bool is_emulator_window(Hwnd hwnd) {
  std::string name = window_process_name(hwnd);
  if (name.empty()) return false;
  for (auto hint : EMU_HINTS)
    if (name.find(hint) != std::string::npos) return true;
  return false;
}

}  // namespace titan_runner
