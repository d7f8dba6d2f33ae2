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
#include "testing/role_screens.h"
#include "testing/sim_device.h"

namespace devsim {

struct SimWindow {
  common::Hwnd hwnd = 0;
  std::string title;
  std::unique_ptr<testkit::SimulatedDevice> device;
  // The characters of the window's game account, when it has more than one.
  std::shared_ptr<testkit::RoleScreens> roles;
};

class SimWorld {
 public:
  static constexpr int MAX_WINDOWS = 4;
  static constexpr int MAX_ROLES = 2;

  // Installs the desktop for the world's lifetime; the devices keep their
  // tools under `dir`. With `roles` 2 each window's game account has two
  // characters (names of their own per window) and the role-manager
  // screens. Throws when the fake tools were not built.
  SimWorld(const std::filesystem::path& dir, int windows, int roles = 1);
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  os_bridge::SimDesktop& desktop() { return *desk_; }
  std::vector<SimWindow>& windows() { return windows_; }
  // Puts the town of window `i` under attack: the screen glows red at its
  // edges until the next move of the device.
  void draw_attack(std::size_t i);
  // An attack the game keeps showing: the red edge glows over whatever
  // screen window `i` shows until `on` is false.
  void glow_attack(std::size_t i, bool on);

 private:
  os_bridge::ScopedSimDesktop desk_;
  std::vector<SimWindow> windows_;
};

}  // namespace devsim
