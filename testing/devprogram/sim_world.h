#pragma once
// The development program's world: a simulated desktop with N emulator
// windows, each backed by a simulated device that draws the game's screens
// of the end-to-end tests, reached through the real background channel.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "os_bridge/sim_desktop.h"
#include "testing/sim_device.h"

namespace devsim {

struct SimWindow {
  common::Hwnd hwnd = 0;
  std::string title;
  std::unique_ptr<testkit::SimulatedDevice> device;
};

class SimWorld {
 public:
  static constexpr int MAX_WINDOWS = 4;

  // Installs the desktop for the world's lifetime; the devices keep their
  // tools under `dir`. Throws when the fake tools were not built.
  SimWorld(const std::filesystem::path& dir, int windows);
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  os_bridge::SimDesktop& desktop() { return *desk_; }
  std::vector<SimWindow>& windows() { return windows_; }
  // Puts the town of window `i` under attack: the screen glows red at its
  // edges until the next move of the device.
  void draw_attack(std::size_t i);

 private:
  os_bridge::ScopedSimDesktop desk_;
  std::vector<SimWindow> windows_;
};

}  // namespace devsim
