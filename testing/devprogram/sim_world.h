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
#include "testing/attack_screens.h"
#include "testing/game/picture_set.h"
#include "testing/game/sim_game.h"
#include "testing/role_screens.h"
#include "testing/sim_device.h"

namespace devsim {

struct SimWindow {
  common::Hwnd hwnd = 0;
  std::string title;
  std::unique_ptr<testkit::SimulatedDevice> device;
  // The characters of the window's game account, when it has more than one.
  std::shared_ptr<testkit::RoleScreens> roles;
  // The attacks on its town and the shields put up against them.
  std::shared_ptr<testkit::AttackScreens> attack;
  // The whole simulated game, when the world draws it.
  std::shared_ptr<simgame::SimGame> game;
};

class SimWorld {
 public:
  static constexpr int MAX_WINDOWS = 8;
  static constexpr int MAX_ROLES = 2;

  // Installs the desktop for the world's lifetime; the devices keep their
  // tools under `dir`. With `roles` 2 each window's game account has two
  // characters (names of their own per window) and the role-manager
  // screens. With `game` each device draws the whole simulated game (every
  // task's pages), else only the screens of the status scan. The program's
  // pictures are the simulated game's set either way. Every window's MuMu
  // has its native capture library, as a player's has, but the last of two
  // or more windows, whose captures go through adb (see
  // has_capture_library). Throws when the fake tools were not built.
  SimWorld(const std::filesystem::path& dir, int windows, int roles = 1, bool game = false);
  // Whether window `i` of a world of `windows` has the capture library.
  static bool has_capture_library(int i, int windows);
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  os_bridge::SimDesktop& desktop() { return *desk_; }
  std::vector<SimWindow>& windows() { return windows_; }
  // Puts the town of window `i` under attack: the screen glows red at its
  // edges until the next move of the device.
  void draw_attack(std::size_t i);
  // An attack the game keeps showing until `on` is false or a shield is put
  // up: the red edge glows over whatever screen window `i` shows, the home
  // screen holds the incoming badge and the intel list the attack.
  void glow_attack(std::size_t i, bool on);

 private:
  os_bridge::ScopedSimDesktop desk_;
  simgame::ScopedPictureSet pictures_;
  std::vector<SimWindow> windows_;
};

}  // namespace devsim
