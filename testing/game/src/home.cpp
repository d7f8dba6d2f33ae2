// The town and the world map: the bottom bar, the stamina under the avatar,
// the entries of the HUD, and the town's buildings drawn as the camera sees
// them from the anchor building (the navigator's reference picture is this
// drawing).

#include "testing/game/game_art.h"
#include "game_parts.h"

namespace simgame {

namespace {

const FracRegion AVATAR{0.04, 0.0, 0.09, 0.06};
const FracRegion RESOURCES{0.65, 0.0, 0.69, 0.05};
const FracRegion TASKS{0.05, 0.8, 0.1, 0.84};
const FracRegion TRIANGLE{0.0, 0.4, 0.06, 0.48};
const FracRegion TOGGLE{0.8, 0.88, 1.0, 1.0};
const FracRegion ALLIANCE{0.7, 0.93, 0.8, 0.98};

}  // namespace

void install_home(Builder& b) {
  const auto hud = [](bool town) {
    return [town](GameState& g, common::Frame& f) {
      if (town)
        paint_town(f, g.shade);
      else
        paint_world(f, g.shade);
      testkit::fill(f, {0.02, 0.1, 0.11, 0.14}, Color(30, 26, 22));
      testkit::text(f, std::to_string(g.options.stamina), {0.065, 0.12}, LABEL_PX, WHITE);
      paint_hud(g, f, town);
    };
  };
  b.page("home", {}, hud(true));
  b.page("map", {}, hud(false));
  for (const auto& main : b.main_screens) {
    const bool town = main != "map";
    b.tap(main, AVATAR, "profile");
    b.tap(main, TOGGLE, town ? "map" : "home");
    b.tap(main, ALLIANCE, "alliance");
    if (!town) continue;
    // On the world map the search sits where the task scroll is in the town.
    b.tap(main, TASKS, "daily");
    b.tap(main, RESOURCES, "res");
    b.tap(main, TRIANGLE, "side:town:0");
  }
}

}  // namespace simgame
