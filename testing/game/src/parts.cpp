// The parts of the game in one place: which are installed, what the HUD
// shows of them and what a new day or refresh slot gives back.

#include "common/clock.h"
#include "game_parts.h"

namespace simgame {

void install_town_claims(Builder& b);
void paint_town_claims(GameState& g, common::Frame& f);
void reset_town_claims(GameState& g, bool first);
void install_journey(Builder& b);
void paint_journey(GameState& g, common::Frame& f);
void reset_journey_day(GameState& g);
void reset_journey_slot(GameState& g);
void install_recruit(Builder& b);
void install_cave(Builder& b);
void install_explore(Builder& b);
void reset_daily_claims(GameState& g, bool first);
void install_alliance(Builder& b);
void reset_alliance(GameState& g, bool first);
void install_events(Builder& b);
void install_troops(Builder& b);
void paint_troops(GameState& g, common::Frame& f);
void reset_troops(GameState& g, bool first);
void install_buildings(Builder& b);
void paint_buildings(GameState& g, common::Frame& f);
void reset_buildings(GameState& g);
void reset_feast(GameState& g);
void install_arena(Builder& b);
void reset_arena(GameState& g);
void install_merchant(Builder& b);
void reset_merchant(GameState& g);
void install_pet_skills(Builder& b);
void paint_pet_skill_button(common::Frame& f);
void install_intel(Builder& b);
void paint_intel_entry(common::Frame& f);
void reset_intel_day(GameState& g);
void reset_intel_slot(GameState& g);
void install_pet_treasure(Builder& b);
void reset_pet_treasure(GameState& g);
void install_world(Builder& b);
void paint_world_hud(GameState& g, common::Frame& f);
void reset_world(GameState& g, bool first);
void reset_bear(GameState& g);

namespace {

void reset_daily_page(GameState& g) {
  g.n("daily_reward") = 1;
  g.n("daily_points") = 0;
  g.n("research_until") = common::now() + 3 * 3600;
}

}  // namespace
void paint_events(GameState& g, common::Frame& f);
void paint_top_bar_entries(common::Frame& f);
void reset_events(GameState& g, bool first);

namespace {

// A research of a few hours, then the queue idle until the next day's.
void install_research(Builder& b) {
  b.entry({.tab = "town", .title = "科技研究", .status = [](GameState& g) -> std::string {
             return common::now() < g.get("research_until") ? "研究中 " + cooldown_text(g.get("research_until"))
                                                            : "空闲";
           }});
}

}  // namespace

void install_parts(Builder& b) {
  install_troops(b);
  install_recruit(b);
  install_research(b);
  install_town_claims(b);
  install_journey(b);
  install_cave(b);
  install_explore(b);
  install_alliance(b);
  install_events(b);
  install_buildings(b);
  install_arena(b);
  install_merchant(b);
  install_pet_skills(b);
  install_intel(b);
  install_pet_treasure(b);
  install_world(b);
}

void paint_hud(GameState& g, common::Frame& f, bool town) {
  if (town) {
    paint_town_claims(g, f);
    paint_events(g, f);
    paint_troops(g, f);
    paint_buildings(g, f);
  } else {
    paint_world_hud(g, f);
    paint_intel_entry(f);
    paint_pet_skill_button(f);
  }
  paint_top_bar_entries(f);
  paint_journey(g, f);
}

void new_day(GameState& g, bool first) {
  reset_town_claims(g, first);
  reset_journey_day(g);
  reset_daily_claims(g, first);
  reset_alliance(g, first);
  reset_events(g, first);
  reset_troops(g, first);
  reset_buildings(g);
  reset_arena(g);
  reset_merchant(g);
  reset_intel_day(g);
  reset_pet_treasure(g);
  reset_world(g, first);
  reset_bear(g);
  reset_daily_page(g);
}

void new_slot(GameState& g, const std::string& kind) {
  if (kind == "journey") reset_journey_slot(g);
  if (kind == "feast") reset_feast(g);
  if (kind == "intel") reset_intel_slot(g);
}

}  // namespace simgame
