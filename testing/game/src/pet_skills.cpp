// The pet skill panel of the world map: four pets with resource skills (a
// green badge on their cells), each ready, cooling down after its use, or
// (the musk ox) in effect for a while after it.

#include <array>

#include "common/clock.h"
#include "game_parts.h"

namespace simgame {

namespace {

const FracPoint BUTTON{0.935, 0.747};
const FracPoint USE{0.5, 0.86};
constexpr std::array<double, 4> GRID_X = {0.203, 0.404, 0.605, 0.808};
constexpr double GRID_Y = 0.238;
struct Pet {
  const char* skill;
  bool musk;
};
constexpr std::array<Pet, 4> PETS = {
    {{"心灵伴侣", false}, {"敏锐感官", false}, {"大地馈赠", false}, {"重物搬运", true}}};
constexpr double COOLDOWN = 8 * 3600;
constexpr double MUSK_ACTIVE = 2 * 3600;

std::string key(int i) { return "pet_ready_at:" + std::to_string(i); }
std::string active_key(int i) { return "pet_active_until:" + std::to_string(i); }

int chosen(GameState& g) { return static_cast<int>(g.get("pet_cell")); }

}  // namespace

void install_pet_skills(Builder& b) {
  b.tap("map", around(BUTTON, 0.09, 0.06), "petskill");
  b.page("petskill", {{"宠物技能", {0.5, 0.1}, 24}}, [](GameState& g, common::Frame& f) {
    for (std::size_t i = 0; i < PETS.size(); ++i) {
      const FracPoint c{GRID_X[i], GRID_Y};
      testkit::fill(f, around(c, 0.16, 0.09),
                    i == static_cast<std::size_t>(chosen(g)) ? Color(120, 110, 90) : Color(80, 70, 60));
      testkit::fill(f, around({c.x - 0.076, c.y - 0.034}, 0.04, 0.03), Color(60, 200, 60));
    }
    const int i = chosen(g);
    testkit::text(f, PETS[i].skill, {0.5, 0.62}, 24, WHITE);
    const double now = common::now();
    if (now < g.get(active_key(i))) {
      testkit::text(f, "生效中", USE, LABEL_PX, WHITE);
    } else if (now < g.get(key(i))) {
      testkit::text(f, cooldown_text(g.get(key(i))), USE, LABEL_PX, WHITE);
    } else {
      testkit::fill(f, around(USE, 0.2, 0.045), Color(60, 170, 60));
      testkit::text(f, "使用", USE, LABEL_PX, WHITE);
    }
  });
  b.back("petskill", "map");
  b.taps("petskill", [](GameState& g, FracPoint p) {
    for (std::size_t i = 0; i < PETS.size(); ++i)
      if (std::abs(p.x - GRID_X[i]) < 0.08 && std::abs(p.y - GRID_Y) < 0.045) g.n("pet_cell") = static_cast<double>(i);
  });
  b.tap(
      "petskill", around(USE, 0.2, 0.045), "petskill:reward",
      [](GameState& g) { return common::now() >= g.get(key(chosen(g))); },
      [](GameState& g) {
        const int i = chosen(g);
        const double now = common::now();
        if (PETS[i].musk) g.n(active_key(i)) = now + MUSK_ACTIVE;
        g.n(key(i)) = now + (PETS[i].musk ? MUSK_ACTIVE : 0) + COOLDOWN;
        g.count("petskill");
      });
  // A claim skill's reward over the panel; its title bar closes it.
  b.page("petskill:reward", reward_layer("宠物技能奖励"), {}, POPUP);
  b.tap("petskill:reward", {0, 0, 1, 1}, "petskill");
  b.back("petskill:reward", "petskill");
}

void paint_pet_skill_button(common::Frame& f) {
  testkit::fill(f, around(BUTTON, 0.08, 0.05), Color(60, 140, 200));
  testkit::text(f, "技能", {BUTTON.x, BUTTON.y + 0.035}, 14, WHITE);
}

}  // namespace simgame
