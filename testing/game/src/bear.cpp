// The bear hunt of the alliance: every day from 20:00 for half an hour (the
// program's default hunt time) the war page shows the members' rally cards
// (from 19:55), each with its leader, its countdown and a green plus to join
// it; a card joined from its blue march page sends a rally march. A
// gathering march can be recalled from the wild tab (its mine's detail and
// the recall prompt) to free a queue.

#include "../../e2e/bear_world.h"
#include "common/clock.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr int OPEN_HOUR = 20;
constexpr double OPEN_MINUTES = 30;
constexpr double CARDS_BEFORE = 5 * 60;

// Seconds since today's opening (negative before it).
double since_open() {
  const double now = common::now();
  const double day = common::local_day_start(now);
  return now - (day + OPEN_HOUR * 3600.0);
}

std::string joined_key(std::size_t card) { return "bear_joined:" + std::to_string(card); }

}  // namespace

bool bear_cards_shown(GameState&) {
  const double t = since_open();
  return t >= -CARDS_BEFORE && t < OPEN_MINUTES * 60;
}

void paint_bear_cards(GameState& g, common::Frame& f) {
  const auto& cards = e2e::bear_cards();
  for (std::size_t i = 0; i < cards.size(); ++i) e2e::paint_card(f, cards[i], g.get(joined_key(i)) <= 0);
}

void install_bear(Builder& b, std::function<bool(GameState&, const std::string&, double)> send_march) {
  const auto& cards = e2e::bear_cards();
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::string march = "bear:march:" + std::to_string(i);
    const std::string key = joined_key(i);
    b.tap("war", {0.85, cards[i].plus_y - 0.04, 0.97, cards[i].plus_y + 0.03}, march,
          [key](GameState& g) { return bear_cards_shown(g) && g.get(key) <= 0; });
    b.page(march,
           {{"出征", {0.5, 0.04}},
            {"1", {0.088, 0.095}},
            {"2", {0.192, 0.095}},
            {"3", {0.296, 0.095}},
            {"兵力 12000", {0.3, 0.88}},
            {"出征", {0.76, 0.949}}},
           [](GameState&, common::Frame& f) {
             testkit::fill(f, {0.55, 0.91, 0.97, 0.98}, Color(240, 150, 40));
           });
    // The rally marches once its countdown ends, and comes back after it.
    const int mm = std::stoi(cards[i].countdown.substr(0, 2)), ss = std::stoi(cards[i].countdown.substr(3, 2));
    const double rally_left = mm * 60 + ss;
    b.tap(march, {0.7, 0.93, 0.82, 0.97}, "war", {}, [key, rally_left, send_march](GameState& g) {
      if (g.get(key) > 0 || !send_march(g, "rally", rally_left + 300)) return;
      g.n(key) = 1;
      g.count("bear");
    });
    b.back(march, "war");
  }
}

void reset_bear(GameState& g) {
  for (std::size_t i = 0; i < e2e::bear_cards().size(); ++i) g.n(joined_key(i)) = 0;
}

}  // namespace simgame
