// The intel map of the world map: its entry icon, the intel expert's icon
// (once a day, gone when tapped), a few intel markers, and the quick bar:
// "全部执行" runs the slot's intel (a confirmation first, stamina spent),
// "一键领取" claims what they brought. Each refresh slot (0, 8, 16) brings
// new intel.

#include <cstdio>

#include "common/clock.h"
#include "testing/game/game_art.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr int INTEL_A_SLOT = 3;
constexpr int STAMINA_EACH = 10;
const FracPoint ENTRY{0.9, 0.62};
const FracPoint EXPERT{0.1, 0.18};
const FracPoint EXEC{0.3, 0.895};
const FracPoint CLAIM{0.72, 0.9};
const FracPoint CONFIRM{0.66, 0.62};

int waiting(GameState& g) { return static_cast<int>(g.get("intel_waiting")); }
int done(GameState& g) { return static_cast<int>(g.get("intel_done")); }

}  // namespace

void install_intel(Builder& b) {
  b.tap("map", around(ENTRY, 0.1, 0.06), "scout");
  b.page(
      "scout", {{"情报", {0.5, 0.04}, 24}},
      [](GameState& g, common::Frame& f) {
        paint_world(f, g.shade);
        testkit::fill(f, {0.0, 0.0, 1.0, 0.08}, Color(40, 34, 30));
        testkit::text(f, "情报", {0.5, 0.04}, 24, WHITE);
        if (g.get("intel_expert") > 0) paint_icon(f, Icon::IntelExpert, EXPERT);
        for (int i = 0; i < waiting(g); ++i)
          testkit::circle(f, {0.3 + 0.2 * i, 0.45 + 0.08 * (i % 2)}, 0.03, Color(40, 160, 240));
        testkit::fill(f, {0.0, 0.86, 1.0, 1.0}, Color(40, 34, 30));
        testkit::fill(f, {0.15, 0.875, 0.45, 0.95}, waiting(g) > 0 ? Color(220, 150, 40) : Color(90, 90, 90));
        testkit::text(f, "全部执行(" + std::to_string(waiting(g)) + ")", EXEC, LABEL_PX, WHITE);
        testkit::text(f, std::to_string(waiting(g) * STAMINA_EACH), {EXEC.x, 0.928}, 16, WHITE);
        testkit::fill(f, {0.57, 0.875, 0.87, 0.925}, done(g) > 0 ? Color(40, 150, 40) : Color(90, 90, 90));
        testkit::text(f, "一键领取(" + std::to_string(done(g)) + ")", CLAIM, LABEL_PX, WHITE);
      },
      Color(200, 190, 180));
  b.back("scout", "map");
  b.tap(
      "scout", around(EXPERT, 0.1, 0.06), "scout", [](GameState& g) { return g.get("intel_expert") > 0; },
      [](GameState& g) { g.n("intel_expert") = 0; });
  b.tap("scout", {0.15, 0.87, 0.45, 0.96}, "scout:confirm", [](GameState& g) { return waiting(g) > 0; });
  b.page("scout:confirm",
         {{"确认全部执行情报任务？", {0.5, 0.45}}, {"取消", {0.34, 0.62}}, {"确定", {CONFIRM.x, CONFIRM.y}}}, {},
         POPUP);
  b.tap("scout:confirm", around(CONFIRM, 0.16, 0.05), "scout", {}, [](GameState& g) {
    g.n("intel_done") += waiting(g);
    g.count("intel_run", waiting(g));
    g.n("intel_waiting") = 0;
  });
  b.tap("scout:confirm", around({0.34, 0.62}, 0.16, 0.05), "scout");
  b.back("scout:confirm", "scout");
  b.tap(
      "scout", {0.57, 0.87, 0.87, 0.93}, "scout:reward", [](GameState& g) { return done(g) > 0; },
      [](GameState& g) {
        g.count("intel", done(g));
        g.n("intel_done") = 0;
      });
  b.page("scout:reward", reward_layer("情报奖励"), {}, POPUP);
  b.tap("scout:reward", {0, 0, 1, 1}, "scout");
  b.back("scout:reward", "scout");
}

void paint_intel_entry(common::Frame& f) { paint_icon(f, Icon::IntelButton, ENTRY); }

void reset_intel_day(GameState& g) { g.n("intel_expert") = 1; }

void reset_intel_slot(GameState& g) { g.n("intel_waiting") = INTEL_A_SLOT; }

}  // namespace simgame
