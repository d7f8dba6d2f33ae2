// The barracks: the town tab's entries of the three camps (idle, training
// with its countdown, soldiers to collect), the camera on a camp with its
// building menu, the training page with its three tabs; and the war call's
// reward bubble over the shield camp (once a day).

#include <array>

#include "common/clock.h"
#include "testing/game/game_art.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr double TRAINING_TIME = 3 * 3600;
struct Camp {
  const char* troop;
  const char* tab;
  double x;
};
constexpr std::array<Camp, 3> CAMPS = {
    {{"盾兵", "盾兵营", 0.186}, {"矛兵", "矛兵营", 0.501}, {"射手", "射手营", 0.814}}};
const FracPoint CAMP_CENTER{0.5, 0.46};
const FracPoint TRAIN{0.75, 0.86};
const FracPoint WAR_CALL_AT{0.62, 0.3};

std::string camp_key(const std::string& troop) { return "train_until:" + troop; }

// "idle", "training" or "done".
std::string camp_state(GameState& g, const std::string& troop) {
  const double until = g.get(camp_key(troop));
  if (until <= 0) return "idle";
  return common::now() < until ? "training" : "done";
}

bool camp_view(GameState& g) { return g.texts["camera"].rfind("camp:", 0) == 0; }
std::string viewed_camp(GameState& g) { return camp_view(g) ? g.texts["camera"].substr(5) : std::string(); }

}  // namespace

void install_troops(Builder& b) {
  bool first = true;
  for (const auto& c : CAMPS) {
    const std::string troop = c.troop;
    b.entry({.tab = "town",
             .title = troop,
             .status = [troop](GameState& g) -> std::string {
               const std::string st = camp_state(g, troop);
               if (st == "idle") return "空闲";
               if (st == "done") return "可领取";
               return "训练中 " + cooldown_text(g.get(camp_key(troop)));
             },
             .opens = "home",
             .then = [troop](GameState& g) { g.texts["camera"] = "camp:" + troop; },
             .heading = first ? "建筑队列" : ""});
    first = false;
  }

  // The camp under the camera: its menu, collecting what finished first.
  b.tap("home", around(CAMP_CENTER, 0.14, 0.07), "camp:menu", camp_view, [](GameState& g) {
    const std::string troop = viewed_camp(g);
    if (camp_state(g, troop) == "done") {
      g.n(camp_key(troop)) = 0;
      g.count("soldiers_collected");
    }
  });
  b.page("camp:menu", {}, [](GameState& g, common::Frame& f) {
    paint_town(f, g.shade);
    testkit::fill(f, {0.2, 0.55, 0.8, 0.7}, Color(60, 50, 40));
    draw(f, {{"详情", {0.3, 0.6}}, {"升级", {0.5, 0.6}}, {"训练", {0.62, 0.66}}});
  });
  b.back("camp:menu", "home");
  b.tap("camp:menu", around({0.62, 0.66}, 0.12, 0.04), "training", {},
        [](GameState& g) { g.texts["training_tab"] = viewed_camp(g); });
  b.tap("camp:menu", {0.0, 0.0, 1.0, 0.5}, "home");

  b.page("training", {}, [](GameState& g, common::Frame& f) {
    const std::string tab = g.texts["training_tab"].empty() ? "盾兵" : g.texts["training_tab"];
    testkit::text(f, tab + "营 训练", {0.5, 0.04}, 24, WHITE);
    for (const auto& c : CAMPS) {
      const bool on = tab == c.troop;
      testkit::fill(f, {c.x - 0.14, 0.925, c.x + 0.14, 0.98}, on ? Color(240, 240, 240) : Color(70, 60, 50));
      testkit::text(f, c.tab, {c.x, 0.95}, 18, on ? Color(30, 30, 30) : WHITE);
    }
    if (camp_state(g, tab) == "training") {
      testkit::text(f, "训练中", {0.5, 0.65}, LABEL_PX, WHITE);
      testkit::text(f, cooldown_text(g.get(camp_key(tab))), {0.68, 0.73}, LABEL_PX, WHITE);
      testkit::text(f, "加速", TRAIN, LABEL_PX, WHITE);
    } else {
      testkit::text(f, "1000", {0.75, 0.765}, LABEL_PX, WHITE);
      testkit::text(f, "立即完成", {0.3, 0.86}, LABEL_PX, WHITE);
      testkit::fill(f, around(TRAIN, 0.22, 0.045), Color(60, 170, 60));
      testkit::text(f, "训练", TRAIN, LABEL_PX, WHITE);
    }
  });
  b.back("training", "home");
  for (const auto& c : CAMPS) {
    const std::string troop = c.troop;
    b.tap("training", around({c.x, 0.95}, 0.26, 0.05), "training", {},
          [troop](GameState& g) { g.texts["training_tab"] = troop; });
  }
  b.taps("training", [](GameState& g, FracPoint p) {
    if (std::abs(p.x - TRAIN.x) > 0.11 || std::abs(p.y - TRAIN.y) > 0.025) return;
    const std::string tab = g.texts["training_tab"].empty() ? "盾兵" : g.texts["training_tab"];
    if (camp_state(g, tab) == "training") return;
    g.n(camp_key(tab)) = common::now() + TRAINING_TIME;
    g.count("trained");
  });

  // The war call's bubble over the shield camp.
  b.tap(
      "home", around(WAR_CALL_AT, 0.12, 0.07), "home",
      [](GameState& g) { return viewed_camp(g) == "盾兵" && g.get("war_call") > 0; },
      [](GameState& g) {
        g.n("war_call") = 0;
        g.count("call");
      });
}

void paint_troops(GameState& g, common::Frame& f) {
  if (viewed_camp(g) == "盾兵" && g.get("war_call") > 0) paint_icon(f, Icon::WarCall, WAR_CALL_AT);
}

void reset_troops(GameState& g, bool first) {
  g.n("war_call") = 1;
  if (first) {
    g.n(camp_key("盾兵")) = 0;
    g.n(camp_key("矛兵")) = common::now() - 1;
    g.n(camp_key("射手")) = common::now() + 3600;
  }
}

}  // namespace simgame
