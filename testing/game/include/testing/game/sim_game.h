#pragma once
// The simulated game of one account on a simulated device: the town and the
// world map, the queue sidebar, and every page a hosting task visits (its
// popups, confirmations, rewards, empty and spent states), drawn as the game
// draws them and moved by taps, keys and swipes. The game keeps the state of
// each feature and follows the fake clock: a new day and each refresh hour
// fill what the account may claim again. Faults can be put in the way on
// demand. Its pictures (the templates the program loads) are drawn by the
// same code (picture_set.h).
//
//   simgame::SimGame game({.name = "冰雪领主小明"});
//   game.install(device);   // replaces the device's screens
//   device.start("welcome");

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "testing/sim_device.h"

namespace simgame {

struct GameOptions {
  std::string name = "冰雪领主小明";
  std::string account = "12345678";
  std::string power = "1234.5万";
  std::string kingdom = "1234";
  // Shifts the pages' colours a little, as two real windows never show the same pixels.
  int shade = 0;
  // The account's stamina on the home screen.
  int stamina = 120;
  // The fire crystal level the profile's badge shows.
  int fire_crystal = 3;
};

// Counters of what the account got, by name ("supply", "tree", …).
using Claims = std::map<std::string, int>;

class SimGame {
 public:
  explicit SimGame(GameOptions options = {});
  ~SimGame();
  SimGame(const SimGame&) = delete;
  SimGame& operator=(const SimGame&) = delete;

  // Puts every page and move of the game on the device (after what it had).
  void install(testkit::SimulatedDevice& device);
  // The profile shows the character `current` gives (name, account, power),
  // as the role manager that another part draws has it; the device's
  // profile page is drawn again by the game.
  void profile_follows(std::function<void(GameOptions&)> current);

  // ---- faults on demand -------------------------------------------------------
  // A popup over the next home screen shown, closed by its button.
  void popup_in_the_way();
  // Every page opened in the next `seconds` (fake clock) shows as loading first.
  void slow_pages(double seconds);
  // The connection drops: a reconnect box over every page until its button.
  void lose_connection();
  // The game asks to log in again (the login screen with its enter button).
  void ask_login();

  // ---- what the game holds ----------------------------------------------------
  Claims claims() const;
  int claimed(const std::string& what) const;
  // A feature's state value by name (tests).
  double value(const std::string& key) const;
  void set_value(const std::string& key, double v);
  // Sends a march of `kind` ("gather", "rally") out for `seconds` on a free
  // queue; false when every queue is out.
  bool march_out(const std::string& kind, double seconds);

 private:
  std::shared_ptr<struct GameState> state_;
  testkit::SimulatedDevice* device_ = nullptr;
};

}  // namespace simgame
