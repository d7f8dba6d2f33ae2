// The simulated game's picture set as the program loads it: every picture
// the program's loaders name is in the set, and each is found, by the
// program's own matcher, on the page of the game that shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <opencv2/imgcodecs.hpp>

#include "autopilot/attack_signs.h"
#include "borough_chores/borough_mixin.h"
#include "borough_route/align.h"
#include "borough_route/routes.h"
#include "common/image_io.h"
#include "common/paths.h"
#include "legion_chores/legion_mixin.h"
#include "market_runner/shop_layout.h"
#include "side_chores/bullseye.h"
#include "side_chores/cave.h"
#include "side_chores/pet_chests.h"
#include "side_chores/templates.h"
#include "side_chores/town_hud.h"
#include "testing/game/game_art.h"
#include "testing/game/picture_set.h"
#include "testing/game/sim_game.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"

namespace {

using simgame::Icon;

bool in_set(const std::string& file) {
  const auto files = simgame::picture_set_files();
  return std::find(files.begin(), files.end(), file) != files.end();
}

TEST(PictureSet, HoldsEveryPictureTheProgramsLoadersName) {
  std::vector<std::string> named = {std::string(borough_chores::BoroughChoresMixin::SUPPLY_CAN_PICTURE),
                                    std::string(borough_chores::BoroughChoresMixin::SUPPLY_CHEST_PICTURE),
                                    std::string(legion_chores::LegionChoresMixin::WAR_CALL_TEMPLATE),
                                    side_chores::PET_CHEST_TEMPLATE,
                                    side_chores::SIGN_CHECK_TEMPLATE,
                                    side_chores::CAVE_BADGE,
                                    side_chores::CAVE_BADGE_ALT,
                                    "intel_done.png",
                                    "intel_button.png",
                                    "intel_expert.png",
                                    std::string("shield/") + autopilot::TOWER_ICON,
                                    std::string("shield/") + autopilot::TOWER_GLYPH,
                                    std::string("shield/") + autopilot::RALLY_FLAG,
                                    std::string("shop/") + market_runner::DIAMOND_ICON,
                                    std::string("shop/") + market_runner::TELEPORT_ICON,
                                    std::string("shop/") + market_runner::COMMANDER_EXP_ICON,
                                    "town_buildings.json"};
  for (const auto& [name, opportunity] : side_chores::TOWN_OPPORTUNITIES) named.emplace_back(opportunity.file);
  for (const auto& n : named) EXPECT_TRUE(in_set(n)) << n;
  // What the build wrote is what the set names, each decodable.
  for (const auto& f : simgame::picture_set_files()) {
    const auto path = simgame::picture_set_dir() / common::utf8_path(f);
    ASSERT_TRUE(std::filesystem::exists(path)) << common::path_utf8(path);
    if (path.extension() == ".png") {
      EXPECT_TRUE(common::read_image(path, cv::IMREAD_UNCHANGED)) << common::path_utf8(path);
    }
  }
}

TEST(PictureSet, EveryRoutesBuildingHasItsReferenceAndStandsWhereItSays) {
  simgame::ScopedPictureSet set;
  const auto routes = borough_route::load_routes();
  const cv::Mat live = [] {
    common::Frame f(960, 540, CV_8UC3);
    simgame::paint_town(f);
    return f;
  }();
  for (const auto& b : simgame::BUILDINGS) {
    ASSERT_TRUE(routes.contains(b.key)) << b.key;
    const auto ref = borough_route::load_reference(routes[b.key]);
    ASSERT_TRUE(ref) << b.key;
    const auto est = borough_route::estimate(*ref, live);
    ASSERT_TRUE(est) << b.key;
    const auto seen = borough_route::map_point(*est, b.at);
    EXPECT_NEAR(seen.x, b.at.x, 0.01) << b.key;
    EXPECT_NEAR(seen.y, b.at.y, 0.01) << b.key;
  }
}

// A page with the icon at `at` over the town, as the game draws it.
common::Frame town_with(Icon icon, common::FracPoint at) {
  common::Frame f(960, 540, CV_8UC3);
  simgame::paint_town(f);
  simgame::paint_icon(f, icon, at);
  return f;
}

TEST(PictureSet, TheProgramsMatchersFindEachIconWhereThePageDrawsIt) {
  simgame::ScopedPictureSet set;
  side_chores::detail::reset_templates();
  struct Case {
    Icon icon;
    common::FracPoint at;
    int ref_width;
    double lo, hi;
    int steps;
    double score;
  };
  // The scales and thresholds of the chores that match them.
  const Case cases[] = {{Icon::SupplyCan, {0.5, 0.37}, 450, 0.7, 1.5, 15, 0.88},
                        {Icon::SupplyChest, {0.38, 0.34}, 410, 0.76, 1.32, 9, 0.85},
                        {Icon::WarCall, {0.62, 0.3}, 467, 0.55, 1.35, 17, 0.76}};
  for (const auto& c : cases) {
    const common::Frame f = town_with(c.icon, c.at);
    const auto m = autopilot::_norm_matcher(simgame::facts(c.icon).file, c.ref_width, c.lo, c.hi, c.steps);
    ASSERT_TRUE(m && m->ok()) << simgame::facts(c.icon).file;
    const auto r = m->match_in_region(f, 0, 0, f.cols, f.rows * 0.88, c.score);
    ASSERT_TRUE(r.ok) << simgame::facts(c.icon).file << " score " << r.score;
    EXPECT_NEAR(r.cx / f.cols, c.at.x, 0.02);
    EXPECT_NEAR(r.cy / f.rows, c.at.y, 0.02);
  }
  for (const std::string name : {"alliance_help", "survivors"}) {
    const auto& opp = side_chores::TOWN_OPPORTUNITIES.at(name);
    const common::FracPoint at{(opp.box.x1 + opp.box.x2) / 2, (opp.box.y1 + opp.box.y2) / 2};
    const auto hit =
        side_chores::town_opportunity(town_with(name == "survivors" ? Icon::Survivors : Icon::AllianceHelp, at), name);
    ASSERT_TRUE(hit) << name;
    EXPECT_NEAR(hit->x, at.x, 0.02);
  }
  common::Frame pets(960, 540, CV_8UC3, cv::Scalar(70, 90, 60));
  simgame::paint_icon(pets, Icon::PetChest, {0.4, 0.5});
  EXPECT_EQ(side_chores::pet_blue_chests(pets).size(), 1u);
}

TEST(PictureSet, TheCaveBadgesAndTheSignInMarksReadOnTheirPages) {
  simgame::ScopedPictureSet set;
  side_chores::detail::reset_templates();
  side_chores::detail::reset_cave_templates();
  testkit::TempDir tmp;
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  (void)device.frame_of("home");
  EXPECT_EQ(side_chores::cave_badges(device.frame_of("cave")).size(), 2u);
  // Two days signed, the third glowing.
  const auto choice = side_chores::sign_choice(device.frame_of("bullseye"));
  EXPECT_EQ(choice.day, 2);
  EXPECT_TRUE(choice.point);
}

}  // namespace
