#pragma once
// An attack on the town of a simulated device, as the game shows it: while it
// lasts the screen's edge glows red and the home screen's right column holds
// the incoming badge (a white watch tower in a red circle, below the rally
// flag) with its countdown; so does the world map's. The badge opens the intel list ("军情") with the
// marching attack, its row the attack detail with the target tile, the tile
// the own town's popup, "城镇增益" the town-boost page, and its shield entry
// the shield items: the free charge-type shield and timed shields. Using the
// charge puts the shield up: the boost page shows its countdown and the attack
// is over. A timed shield is out of stock; buying it needs diamonds.
//
//   testkit::AttackScreens attack;
//   attack.install(device);     // the device's "home" must exist
//   attack.set_attacked(true);  // ... attack.shields_raised() == 1

#include <atomic>
#include <memory>
#include <string>

#include "common/frame.h"
#include "common/geometry.h"
#include "testing/sim_device.h"

namespace testkit {

class AttackScreens {
 public:
  // `town`: the own town's tile; `charges`: free charge-type shields left
  // (at most 3); with `refill` each new attack finds one more (up to 3).
  explicit AttackScreens(std::pair<int, int> town = {512, 388}, int charges = 2, bool refill = true);

  void install(SimulatedDevice& device) const;

  // Starts (true) or calls off (false) an attack; a shield put up ends it.
  void set_attacked(bool on);
  bool attacked() const;
  // The glow without the badge while `hide` holds: a look that misses the
  // badge (a popup over it) must be tried again.
  void hide_badge(bool hide) { state_->badge_hidden = hide; }
  bool shielded() const { return state_->shielded.load(); }
  int shields_raised() const { return state_->raised.load(); }
  // Purchase confirmations pressed (diamonds spent).
  int diamonds_spent() const { return state_->spent.load(); }
  int charges() const { return state_->charges.load(); }

  // The badge pictures the program matches (cut from the badge as drawn):
  // the tower's white figure, the whole tower icon and the rally flag.
  struct Badge {
    common::Frame tower_glyph, tower_icon, rally_flag;
  };
  static Badge badge_pictures();
  // The red glow at the screen's edges.
  static void glow(common::Frame& f);

 private:
  struct State {
    std::pair<int, int> town;
    std::atomic<int> charges{0};
    bool refill = true;
    std::atomic<bool> on{false};
    std::atomic<bool> shielded{false};
    std::atomic<int> raised{0};
    std::atomic<int> spent{0};
    // The screen shown, noted on entry: the badge is drawn on both main
    // screens (town and world map) only.
    std::atomic<bool> on_map{false};
    std::atomic<bool> badge_hidden{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace testkit
