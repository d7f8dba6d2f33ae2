// The parts of the game in one place: which are installed, what the HUD
// shows of them and what a new day or refresh slot gives back.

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
void paint_events(GameState& g, common::Frame& f);
void reset_events(GameState& g, bool first);

namespace {

void install_research(Builder& b) {
  b.entry({.tab = "town", .title = "科技研究", .status = [](GameState&) { return std::string("研究中 01:00:00"); }});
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
}

void paint_hud(GameState& g, common::Frame& f, bool town) {
  if (town) {
    paint_town_claims(g, f);
    paint_events(g, f);
    paint_troops(g, f);
    paint_buildings(g, f);
  }
  paint_journey(g, f);
}

Texts wild_rows(GameState&) {
  return {{"行军队列 1/3", {0.09, 0.25}, 18}, {"行军队列1", {0.3, 0.3}}, {"采集中 01:00:00", {0.3, 0.34}, 18}};
}

void new_day(GameState& g, bool first) {
  reset_town_claims(g, first);
  reset_journey_day(g);
  reset_daily_claims(g, first);
  reset_alliance(g, first);
  reset_events(g, first);
  reset_troops(g, first);
  reset_buildings(g);
}

void new_slot(GameState& g, const std::string& kind) {
  if (kind == "journey") reset_journey_slot(g);
  if (kind == "feast") reset_feast(g);
}

}  // namespace simgame
