// The pets' treasure hunt: its map with two treasure spots and the day's
// dispatches left, each spot's detail (dispatch, searching with its
// countdown, found with its chest), the dispatch page with three idle pets
// and an empty slot, and the chest's reward.

#include <array>
#include <random>

#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr int SPOTS = 2;
constexpr int DISPATCHES = 2;
constexpr double SEARCH_TIME = 2 * 3600;
const std::array<FracPoint, SPOTS> SPOT_AT = {{{0.3, 0.35}, {0.65, 0.55}}};
const FracPoint DISPATCH{0.505, 0.8};
const FracPoint START{0.5, 0.78};
const FracPoint CHEST_CLAIM{0.5, 0.72};

std::string spot_key(int i) { return "pet_spot_until:" + std::to_string(i); }

// "idle", "searching" or "found".
std::string spot_state(GameState& g, int i) {
  const double until = g.get(spot_key(i));
  if (until <= 0) return "idle";
  return common::now() < until ? "searching" : "found";
}

int left(GameState& g) { return static_cast<int>(g.get("pet_left")); }
int spot(GameState& g) { return static_cast<int>(g.get("pet_spot")); }

std::string sidebar_status(GameState& g) {
  bool searching = false;
  double soonest = 0;
  for (int i = 0; i < SPOTS; ++i) {
    const std::string st = spot_state(g, i);
    if (st == "found") return "可领取";
    if (st == "searching") {
      searching = true;
      soonest = soonest == 0 ? g.get(spot_key(i)) : std::min(soonest, g.get(spot_key(i)));
    }
  }
  if (left(g) > 0 && spot_state(g, 0) == "idle") return "可寻宝";
  if (left(g) > 0 && spot_state(g, 1) == "idle") return "可寻宝";
  if (searching) return "寻宝中 " + cooldown_text(soonest);
  return "已完成";
}

// With the day's dispatches spent and every chest claimed the sidebar lists
// the treasure hunt no more.
bool listed(GameState& g) {
  if (left(g) > 0) return true;
  for (int i = 0; i < SPOTS; ++i)
    if (spot_state(g, i) != "idle") return true;
  return false;
}

}  // namespace

void install_pet_treasure(Builder& b) {
  b.entry({.tab = "daily", .title = "宠物寻宝", .status = sidebar_status, .opens = "pet:map", .shown = listed});
  b.page(
      "pet:map", {{"宠物寻宝", {0.3, 0.05}, 24}},
      [](GameState& g, common::Frame& f) {
        testkit::text(f, "今日剩余寻宝次数:" + std::to_string(left(g)), {0.6, 0.11}, 18, WHITE);
        for (int i = 0; i < SPOTS; ++i) {
          const FracPoint at = SPOT_AT[i];
          const std::string st = spot_state(g, i);
          if (st == "idle" && left(g) > 0) testkit::fill(f, around(at, 0.14, 0.08), Color(220, 140, 40));
          if (st == "searching") testkit::text(f, cooldown_text(g.get(spot_key(i))), {at.x, at.y + 0.08}, 18, WHITE);
          if (st == "found") testkit::fill(f, around(at, 0.04, 0.025), Color(60, 200, 60));
        }
      },
      Color(70, 90, 60));
  b.back("pet:map", "home");
  for (int i = 0; i < SPOTS; ++i)
    b.tap("pet:map", around(SPOT_AT[i], 0.14, 0.08), "pet:spot", {}, [i](GameState& g) { g.n("pet_spot") = i; });

  // A spot's detail: what it holds now.
  b.page(
      "pet:spot", {{"藏宝点", {0.5, 0.18}, 24}},
      [](GameState& g, common::Frame& f) {
        const std::string st = spot_state(g, spot(g));
        testkit::text(f, "X", {0.9, 0.18}, LABEL_PX, WHITE);
        if (st == "idle") {
          testkit::text(f, "寻宝时长", {0.45, 0.4}, 18, WHITE);
          testkit::text(f, "02:00:00", {0.78, 0.4}, 18, WHITE);
          testkit::fill(f, around(DISPATCH, 0.3, 0.05), Color(220, 150, 40));
          testkit::text(f, "寻宝派遣", DISPATCH, LABEL_PX, WHITE);
        } else if (st == "searching") {
          testkit::text(f, "寻宝中", {0.5, 0.26}, LABEL_PX, WHITE);
          testkit::text(f, cooldown_text(g.get(spot_key(spot(g)))), {0.5, 0.44}, LABEL_PX, WHITE);
        } else {
          testkit::text(f, "寻宝完成", {0.5, 0.24}, LABEL_PX, WHITE);
          testkit::fill(f, around(CHEST_CLAIM, 0.24, 0.05), Color(60, 170, 60));
          testkit::text(f, "领取", CHEST_CLAIM, LABEL_PX, WHITE);
        }
      },
      POPUP);
  b.tap("pet:spot", around({0.9, 0.18}, 0.1, 0.06), "pet:map");
  b.back("pet:spot", "pet:map");
  b.tap("pet:spot", around(DISPATCH, 0.3, 0.05), "pet:dispatch",
        [](GameState& g) { return spot_state(g, spot(g)) == "idle"; });
  b.tap(
      "pet:spot", around(CHEST_CLAIM, 0.24, 0.05), "pet:reward",
      [](GameState& g) { return spot_state(g, spot(g)) == "found"; },
      [](GameState& g) {
        g.n(spot_key(spot(g))) = 0;
        g.count("pet_chest");
      });
  b.page("pet:reward", reward_layer("宠物寻宝宝箱 x1"), {}, POPUP);
  b.tap("pet:reward", {0, 0, 1, 1}, "pet:spot");
  b.back("pet:reward", "pet:spot");

  // The dispatch: three idle pets, an empty slot, the start button.
  b.page(
      "pet:dispatch", {{"寻宝派遣", {0.5, 0.1}, 24}, {"宠物列表", {0.5, 0.38}}},
      [](GameState& g, common::Frame& f) {
        std::mt19937 rng(7);
        for (int i = 0; i < 4; ++i) {
          const double x = 0.2 + 0.2 * i;
          const cv::Rect card(static_cast<int>((x - 0.07) * f.cols), static_cast<int>(0.46 * f.rows),
                              static_cast<int>(0.14 * f.cols), static_cast<int>(0.14 * f.rows));
          if (i == 3) {
            f(card).setTo(Color(70, 58, 48));
            continue;
          }
          // A pet's portrait: no flat card.
          cv::Mat portrait(card.size(), CV_8UC3);
          cv::randu(portrait, cv::Scalar(40, 80, 40), cv::Scalar(200, 220, 160));
          portrait.copyTo(f(card));
          if (g.get("pet_pick") == i) cv::rectangle(f, card, Color(250, 250, 250), 3);
        }
        testkit::fill(f, around(START, 0.3, 0.05), Color(60, 170, 60));
        testkit::text(f, "开始寻宝", START, LABEL_PX, WHITE);
      },
      POPUP);
  b.back("pet:dispatch", "pet:spot");
  b.taps("pet:dispatch", [](GameState& g, FracPoint p) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(p.x - (0.2 + 0.2 * i)) < 0.07 && p.y > 0.46 && p.y < 0.6) g.n("pet_pick") = i;
  });
  b.tap(
      "pet:dispatch", around(START, 0.3, 0.05), "pet:map", [](GameState& g) { return left(g) > 0; },
      [](GameState& g) {
        g.n(spot_key(spot(g))) = common::now() + SEARCH_TIME;
        g.n("pet_left") -= 1;
        g.count("pet_dispatch");
      });
}

void reset_pet_treasure(GameState& g) { g.n("pet_left") = DISPATCHES; }

}  // namespace simgame
