#pragma once
// The bear hunt's screens on the simulated device: the home with the queue
// sidebar, whose wild tab shows both march queues taken (one gathering), the
// mine detail and recall prompt, the alliance page, the alliance war page
// with its rally cards (leader and countdown in each header, a green plus at
// the right), the blue march page of each card and the rally page after the
// march left. The wild tab follows the game: after the recall the gathering
// march returns, after the join the rally march shows.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/ocr_line.h"
#include "testing/screen_script.h"
#include "testing/sidebar_model.h"
#include "testing/sim_device.h"
#include "testing/synthetic.h"

namespace e2e {

struct BearCard {
  std::string leader;     // with its alliance tag
  std::string countdown;  // "MM:SS" left before the rally marches
  double plus_y;          // centre of the card's plus mark
};

inline const std::vector<BearCard>& bear_cards() {
  static const std::vector<BearCard> cards = {
      {"[ICE]北风", "04:40", 0.36}, {"[ICE]雪狼", "03:10", 0.61}, {"[ICE]冰河", "02:20", 0.86}};
  return cards;
}
inline std::string march_name(std::size_t card) { return "march" + std::to_string(card); }

// The game's state behind the wild tab: 0 full, 1 recalled, 2 joined.
struct BearGame {
  std::atomic<int> stage{0};
  std::string last;

  // Rows of the wild tab at the current stage.
  common::OcrLines wild_rows() const {
    const int s = stage.load();
    const std::string first = s == 0 ? "采集中 00:40:00" : s == 1 ? "返回中 00:00:20" : "集结中 02:15";
    return {{"行军队列 2/2", 0.09, 0.25},
            {"行军队列1", 0.27, 0.3},
            {first, 0.27, 0.34},
            {"行军队列2", 0.27, 0.42},
            {"驻扎中", 0.27, 0.46}};
  }
  void entered(const std::string& name) {
    if (name == "side:wild" && last == "recall_confirm") stage = 1;
    if (name == "rally_joined") stage = 2;
    last = name;
  }
};

// A rally card as the game draws it: a lighter panel, the header with the
// leader and the countdown, and the green plus mark at the right.
inline void paint_card(common::Frame& f, const BearCard& c, bool plus) {
  testkit::fill(f, {0.03, c.plus_y - 0.21, 0.97, c.plus_y + 0.03}, testkit::Color(80, 66, 56));
  testkit::text(f, c.leader, {0.55, c.plus_y - 0.16}, 22, testkit::Color(255, 255, 255));
  testkit::text(f, c.countdown, {0.55, c.plus_y - 0.09}, 22, testkit::Color(120, 230, 255));
  testkit::text(f, "冰原巨熊", {0.17, c.plus_y - 0.02}, 20, testkit::Color(230, 230, 230));
  if (!plus) return;
  testkit::fill(f, {0.87, c.plus_y - 0.03, 0.95, c.plus_y + 0.015}, testkit::Color(60, 200, 60));
  testkit::fill(f, {0.9, c.plus_y - 0.018, 0.92, c.plus_y + 0.003}, testkit::Color(255, 255, 255));
  testkit::fill(f, {0.885, c.plus_y - 0.01, 0.935, c.plus_y - 0.005}, testkit::Color(255, 255, 255));
}

inline testkit::Painter rally_painter(bool joined) {
  return [joined](common::Frame& f) {
    const auto& cards = bear_cards();
    for (std::size_t i = 0; i < cards.size(); ++i) paint_card(f, cards[i], !(joined && i + 1 == cards.size()));
  };
}

inline void describe_bear(testkit::ScreenScript& script) {
  testkit::SidebarModel m;
  m.open_tab = "wild";
  m.install(script);
  // The gathering march's arrow opens its mine; its recall asks first.
  script.on_tap("side:wild", {0.5, 0.31, 0.64, 0.39}, "mine_detail");
  script.screen(
      "mine_detail",
      {{"采集量 12000", 0.5, 0.3}, {"采集者 冰雪领主小明", 0.5, 0.36}, {"召回", 0.33, 0.85}, {"前往", 0.67, 0.85}});
  script.on_tap("mine_detail", {0.25, 0.82, 0.41, 0.88}, "recall_confirm");
  script.on_key("mine_detail", "esc", "side:wild");
  script.screen("recall_confirm", {{"确定要召回部队吗？", 0.5, 0.45}, {"取消", 0.3, 0.63}, {"确定", 0.7, 0.63}});
  script.on_tap("recall_confirm", {0.6, 0.6, 0.8, 0.66}, "side:wild");
  script.on_tap("recall_confirm", {0.2, 0.6, 0.4, 0.66}, "side:wild");

  script.on_tap("home", {0.7, 0.93, 0.8, 0.98}, "alliance");
  script.screen("alliance",
                {{"联盟", 0.3, 0.05}, {"联盟科技", 0.3, 0.4}, {"联盟战争", 0.3, 0.5}, {"联盟商店", 0.3, 0.6}});
  script.on_tap("alliance", {0.15, 0.47, 0.45, 0.53}, "rally");
  script.on_key("alliance", "esc", "home");
  const common::OcrLines rally_title = {{"联盟战争", 0.5, 0.04}, {"集结", 0.17, 0.09}, {"防御", 0.5, 0.09}};
  script.screen("rally", rally_title, rally_painter(false));
  script.screen("rally_joined", rally_title, rally_painter(true));
  for (const std::string page : {"rally", "rally_joined"}) script.on_key(page, "esc", "alliance");
  const auto& cards = bear_cards();
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::string march = march_name(i);
    script.on_tap("rally", {0.85, cards[i].plus_y - 0.04, 0.97, cards[i].plus_y + 0.03}, march);
    script.screen(march,
                  {{"出征", 0.5, 0.04},
                   {"1", 0.088, 0.095},
                   {"2", 0.192, 0.095},
                   {"3", 0.296, 0.095},
                   {"兵力 12000", 0.3, 0.88},
                   {"出征", 0.76, 0.949}},
                  [](common::Frame& f) {
                    testkit::fill(f, {0.55, 0.91, 0.97, 0.98}, testkit::Color(240, 150, 40));
                  });
    script.on_tap(march, {0.7, 0.93, 0.82, 0.97}, "rally_joined");
    script.on_key(march, "esc", "rally");
  }
  script.start("home");
}

// Puts the game's state behind the device's wild tab.
inline void follow_game(testkit::SimulatedDevice& device, const std::shared_ptr<BearGame>& game) {
  const common::Frame base = device.frame_of("side:wild");
  testkit::SimScreen wild;
  wild.name = "side:wild";
  wild.paint = [base, game](common::Frame& f) {
    base.copyTo(f);
    for (const auto& l : game->wild_rows()) testkit::text(f, l.text, {l.x, l.y}, 22, testkit::Color(255, 255, 255));
  };
  device.screen(std::move(wild));
  device.on_enter([game](const std::string& name) { game->entered(name); });
}

}  // namespace e2e
