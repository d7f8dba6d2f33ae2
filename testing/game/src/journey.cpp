// The snow journey: its free supply (once per 8:00 and 16:00 slot, a
// cool-down in the sidebar after the claim) behind the "+" of the journey
// page, and the idle run that a full journey count allows (a helmet on the
// town counts the runs; when they are done its result is collected).

#include <algorithm>

#include "common/clock.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr int IDLE_RUNS = 20;
constexpr double SECONDS_PER_RUN = 5;
constexpr double COUNT_USED = 20;
const FracPoint PLUS{0.87, 0.04};
const FracPoint CLAIM{0.8, 0.465};
const FracPoint IDLE{0.86, 0.905};
// The counter text; the helmet icon stands above it, where a tap lands.
const FracPoint HELMET{0.85, 0.8};
const FracPoint HELMET_ICON{0.85, 0.765};
const FracRegion HELMET_TAP{0.78, 0.735, 0.92, 0.825};
const FracPoint IDLE_START{0.52, 0.66};

int runs_done(GameState& g) {
  const double started = g.get("snow_started");
  if (started <= 0) return 0;
  return std::min(IDLE_RUNS, static_cast<int>((common::now() - started) / SECONDS_PER_RUN));
}

std::string count_text(GameState& g) { return std::to_string(static_cast<int>(g.get("journey_count"))) + "/100"; }

}  // namespace

void install_journey(Builder& b) {
  b.entry({.tab = "daily",
           .title = "游历补给",
           .status = [](GameState& g) -> std::string {
             return g.get("journey_supply") > 0 ? "免费领取" : cooldown_text(next_hour({8, 16}));
           },
           .opens = "journey"});
  b.entry({.tab = "daily",
           .title = "雪原游历",
           .status = [](GameState& g) -> std::string {
             return (g.get("journey_count") >= 100 ? "可游历 " : "") + count_text(g);
           },
           .opens = "journey"});

  // The journey page: its count and "+" at the top, the idle run at the foot.
  const auto journey_top = [](GameState& g, common::Frame& f) {
    testkit::text(f, count_text(g), {0.7, 0.04}, LABEL_PX, WHITE);
    testkit::text(f, "+", {PLUS.x, PLUS.y}, 26, WHITE);
  };
  b.page("journey", {{"雪原游历", {0.75, 0.45}, 24}, {"下一站", {0.5, 0.92}}, {"挂机", {IDLE.x, IDLE.y}}}, journey_top,
         Color(120, 90, 60));
  b.back("journey", "home");
  b.tap("journey", around(PLUS, 0.1, 0.05), "journey:supply");
  b.tap("journey", around(IDLE, 0.12, 0.05), "snow:idle");

  b.page(
      "journey:supply", {{"游历补给", {0.5, 0.36}, 24}},
      [journey_top](GameState& g, common::Frame& f) {
        journey_top(g, f);
        testkit::fill(f, {0.08, 0.4, 0.92, 0.53}, Color(80, 66, 56));
        testkit::text(f, "免费领取", {0.35, 0.45}, LABEL_PX, WHITE);
        testkit::text(f, "钻石购买 200", {0.35, 0.5}, 18, GREY);
        if (g.get("journey_supply") > 0) {
          testkit::fill(f, around(CLAIM, 0.16, 0.04), Color(60, 180, 60));
          testkit::text(f, "领取", CLAIM, LABEL_PX, WHITE);
        } else {
          testkit::text(f, "已领取", CLAIM, LABEL_PX, GREY);
        }
      },
      POPUP);
  b.back("journey:supply", "journey");
  b.tap("journey:supply", around(CLAIM, 0.16, 0.04), "journey:reward",
        [](GameState& g) { return g.get("journey_supply") > 0; });
  b.page("journey:reward", {{"获得", {0.5, 0.3}, 24}, {"游历补给 x1", {0.5, 0.45}}}, {}, POPUP);
  b.entered("journey:reward", [](GameState& g) {
    if (g.get("journey_supply") <= 0) return;
    g.n("journey_supply") = 0;
    g.count("journey");
  });
  b.tap("journey:reward", {0, 0, 1, 1}, "journey:supply");
  b.back("journey:reward", "journey:supply");

  // The idle run: its settings, then the helmet counting on the town.
  b.page("snow:idle", {{"游历挂机", {0.5, 0.3}, 24}, {"挂机次数", {0.4, 0.555}}}, [](GameState&, common::Frame& f) {
    testkit::text(f, std::to_string(IDLE_RUNS), {0.7, 0.555}, LABEL_PX, WHITE);
    testkit::fill(f, around(IDLE_START, 0.22, 0.05), Color(220, 140, 40));
    testkit::text(f, std::to_string(IDLE_RUNS), IDLE_START, LABEL_PX, WHITE);
  });
  b.back("snow:idle", "journey");
  b.tap(
      "snow:idle", around(IDLE_START, 0.22, 0.05), "home", [](GameState& g) { return g.get("journey_count") >= 100; },
      [](GameState& g) {
        g.n("snow_started") = common::now();
        g.n("journey_count") -= COUNT_USED;
        g.count("snow_started");
      });
  for (const auto& main : b.main_screens)
    b.tap(main, HELMET_TAP, "snow:end", [](GameState& g) { return g.get("snow_started") > 0; });
  b.page("snow:end", {{"雪原游历挂机", {0.5, 0.3}, 24}}, [](GameState& g, common::Frame& f) {
    testkit::text(f, "已完成 " + std::to_string(runs_done(g)) + "/" + std::to_string(IDLE_RUNS), {0.5, 0.45}, LABEL_PX,
                  WHITE);
    testkit::fill(f, around({0.5, 0.7}, 0.3, 0.05), Color(60, 60, 200));
    testkit::text(f, "结束挂机", {0.5, 0.7}, LABEL_PX, WHITE);
  });
  b.back("snow:end", "home");
  b.tap("snow:end", around({0.5, 0.7}, 0.3, 0.05), "snow:result");
  b.page("snow:result",
         {{"游历结束", {0.5, 0.3}, 24}, {"获得 游历宝箱 x2", {0.5, 0.45}}, {"点击任意位置继续", {0.5, 0.85}}}, {},
         POPUP);
  b.entered("snow:result", [](GameState& g) {
    if (g.get("snow_started") <= 0) return;
    g.n("snow_started") = 0;
    g.count("snow");
  });
  b.tap("snow:result", {0, 0, 1, 1}, "home");
  b.back("snow:result", "home");
}

void paint_journey(GameState& g, common::Frame& f) {
  if (g.get("snow_started") <= 0) return;
  testkit::circle(f, HELMET_ICON, 0.035, Color(150, 150, 160));
  testkit::fill(f, around({HELMET_ICON.x, HELMET_ICON.y + 0.012}, 0.08, 0.012), Color(90, 90, 100));
  testkit::fill(f, around(HELMET, 0.14, 0.045), Color(40, 40, 40));
  testkit::text(f, std::to_string(runs_done(g)) + "/" + std::to_string(IDLE_RUNS), HELMET, LABEL_PX, WHITE);
}

void reset_journey_day(GameState& g) { g.n("journey_count") = 100; }

void reset_journey_slot(GameState& g) { g.n("journey_supply") = 1; }

}  // namespace simgame
