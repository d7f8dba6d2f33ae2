// The world map's marches: three march queues (one gathering when the day
// starts), the wild tab's rows and the map's march panel, the beast search
// (a beast at levels 7 and 8, its popup, the rally dialog and the march
// page) and the resource search (a mine found, its tile and the troops).
// A rally march comes back after a few minutes, a gathering one after hours.

#include <algorithm>
#include <vector>

#include "common/clock.h"
#include "testing/game/game_art.h"
#include "game_parts.h"

namespace simgame {

namespace {

constexpr int CAPACITY = 3;
constexpr double RALLY_TIME = 10 * 60;
constexpr double GATHER_TIME = 2 * 3600;
const FracRegion BEAST_SEARCH{0.03, 0.65, 0.1, 0.72};
const FracRegion RESOURCE_SEARCH{0.02, 0.76, 0.12, 0.84};
const FracRegion MINUS{0.06, 0.8, 0.13, 0.85};
const FracRegion PLUS{0.64, 0.8, 0.71, 0.85};

// The marches out now, as ends (Unix seconds) by kind.
std::vector<std::pair<std::string, double>> marches(GameState& g) {
  std::vector<std::pair<std::string, double>> out;
  const double now = common::now();
  for (int i = 0; i < CAPACITY; ++i) {
    const double until = g.get("march_until:" + std::to_string(i));
    if (until > now) out.emplace_back(g.texts["march_kind:" + std::to_string(i)], until);
  }
  return out;
}

}  // namespace

bool send_march(GameState& g, const std::string& kind, double seconds) {
  const double now = common::now();
  for (int i = 0; i < CAPACITY; ++i) {
    const std::string k = std::to_string(i);
    if (g.get("march_until:" + k) > now) continue;
    g.n("march_until:" + k) = now + seconds;
    g.texts["march_kind:" + k] = kind;
    return true;
  }
  return false;
}

namespace {

int used(GameState& g) { return static_cast<int>(marches(g).size()); }
int level(GameState& g) { return g.get("beast_level") > 0 ? static_cast<int>(g.get("beast_level")) : 8; }

// The map's march panel.
Texts map_rows(GameState& g) {
  Texts rows = {{"行军 " + std::to_string(used(g)) + "/" + std::to_string(CAPACITY), {0.16, 0.17}}};
  int i = 0;
  for (const auto& [kind, until] : marches(g)) {
    const std::string what = kind == "rally" ? "集结中 " : kind == "return" ? "返回中 " : "采集中 ";
    rows.push_back({what + cooldown_text(until), {0.16, 0.3 + 0.05 * i++}, 18});
  }
  return rows;
}

}  // namespace

Texts wild_rows(GameState& g) {
  const auto out = marches(g);
  Texts rows = {{"行军队列 " + std::to_string(out.size()) + "/" + std::to_string(CAPACITY), {0.09, 0.25}, 18}};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double y = 0.3 + 0.08 * static_cast<double>(i);
    // The status under the name, at the row's left; the arrow to the mine at its right.
    rows.push_back({"行军队列" + std::to_string(i + 1), {0.3, y}});
    const std::string what = out[i].first == "rally" ? "集结中 " : out[i].first == "return" ? "返回中 " : "采集中 ";
    rows.push_back({what + cooldown_text(out[i].second), {0.26, y + 0.04}, 18});
  }
  // The queues at home say so.
  for (int i = static_cast<int>(out.size()); i < CAPACITY; ++i) {
    const double y = 0.3 + 0.08 * i;
    rows.push_back({"行军队列" + std::to_string(i + 1), {0.3, y}});
    rows.push_back({"空闲", {0.26, y + 0.04}, 18});
  }
  return rows;
}

void paint_world_hud(GameState& g, common::Frame& f) {
  draw(f, map_rows(g));
  testkit::circle(f, {0.064, 0.683}, 0.03, Color(200, 200, 60));
  testkit::circle(f, {0.07, 0.8}, 0.03, Color(60, 200, 200));
}

void install_world(Builder& b) {
  // ---- a gathering march recalled from the wild tab
  for (int row = 0; row < CAPACITY; ++row) {
    const double y = 0.3 + 0.08 * row;
    // The arrow right of the march's status (the close button lies further right).
    b.tap(
        "side:wild", {0.5, y + 0.02, 0.6, y + 0.07}, "march:mine",
        [row](GameState& g) {
          const auto out = marches(g);
          return row < static_cast<int>(out.size()) && out[row].first == "gather";
        },
        [row](GameState& g) { g.n("march_row") = row; });
  }
  b.page("march:mine", {{"采集量 12000", {0.5, 0.3}}, {"召回", {0.33, 0.85}}, {"前往", {0.67, 0.85}}},
         [](GameState& g, common::Frame& f) {
           testkit::text(f, "采集者 " + g.options.name, {0.5, 0.36}, LABEL_PX, WHITE);
         });
  b.back("march:mine", "side:wild");
  b.tap("march:mine", {0.25, 0.82, 0.41, 0.88}, "march:recall");
  b.page("march:recall", {{"确定要召回部队吗？", {0.5, 0.45}}, {"取消", {0.3, 0.63}}, {"确定", {0.7, 0.63}}}, {},
         POPUP);
  b.tap("march:recall", {0.2, 0.6, 0.4, 0.66}, "side:wild");
  b.back("march:recall", "side:wild");
  b.tap("march:recall", {0.6, 0.6, 0.8, 0.66}, "side:wild", {}, [](GameState& g) {
    // The row's march turns back: a short way home.
    const auto out = marches(g);
    const int row = static_cast<int>(g.get("march_row"));
    if (row >= static_cast<int>(out.size())) return;
    for (int i = 0; i < CAPACITY; ++i) {
      const std::string k = std::to_string(i);
      if (g.texts["march_kind:" + k] == out[row].first && g.get("march_until:" + k) == out[row].second) {
        g.texts["march_kind:" + k] = "return";
        g.n("march_until:" + k) = common::now() + 20;
        g.count("recalled");
        return;
      }
    }
  });

  // ---- the beast search and its rally
  b.tap("map", BEAST_SEARCH, "beast:search");
  b.page("beast:search",
         {{"冰原巨兽", {0.34, 0.74}}, {"搜索", {0.5, 0.95}}, {"-", {0.095, 0.825}}, {"+", {0.675, 0.825}}},
         [](GameState& g, common::Frame& f) {
           testkit::text(f, std::to_string(level(g)) + "级", {0.38, 0.8}, LABEL_PX, WHITE);
         });
  b.back("beast:search", "map");
  b.tap("beast:search", MINUS, "beast:search", {},
        [](GameState& g) { g.n("beast_level") = std::max(1, level(g) - 1); });
  b.tap("beast:search", PLUS, "beast:search", {}, [](GameState& g) { g.n("beast_level") = std::min(8, level(g) + 1); });
  b.tap("beast:search", {0.4, 0.92, 0.6, 0.98}, "beast:popup",
        [](GameState& g) { return level(g) >= 7 && used(g) < CAPACITY; });
  b.page(
      "beast:popup", {{"冰原巨兽", {0.5, 0.25}}, {"推荐实力 120万", {0.5, 0.33}}, {"集结", {0.5, 0.38}}},
      [](GameState& g, common::Frame& f) {
        testkit::text(f, std::to_string(g.options.stamina), {0.065, 0.12}, LABEL_PX, WHITE);
      },
      POPUP);
  b.back("beast:popup", "map");
  b.tap("beast:popup", {0.4, 0.35, 0.6, 0.41}, "beast:dialog");
  b.page("beast:dialog",
         {{"发起集结", {0.5, 0.2}},
          {"3分钟", {0.27, 0.466}},
          {"5分钟", {0.68, 0.466}},
          {"10分钟", {0.27, 0.525}},
          {"15分钟", {0.68, 0.525}},
          {"发起集结", {0.5, 0.653}}},
         {}, POPUP);
  b.tap("beast:dialog", {0.4, 0.62, 0.6, 0.69}, "beast:march");
  b.tap("beast:dialog", {0.85, 0.28, 0.93, 0.35}, "map");
  b.back("beast:dialog", "map");
  b.page("beast:march", {{"出征目标", {0.5, 0.1}}, {"全部撤回", {0.11, 0.97}}, {"出征", {0.76, 0.949}}});
  b.tap("beast:march", {0.66, 0.92, 0.86, 0.98}, "map", {}, [](GameState& g) {
    if (send_march(g, "rally", RALLY_TIME)) {
      g.count("beast");
      g.n("beast_today") += 1;
    }
  });
  b.tap("beast:march", {0.0, 0.0, 0.1, 0.06}, "map");
  b.back("beast:march", "map");

  // ---- the resource search and a gathering march
  b.tap("map", RESOURCE_SEARCH, "res:search");
  b.page("res:search",
         {{"世界搜索", {0.5, 0.4}},
          {"肉", {0.2, 0.56}},
          {"木", {0.4, 0.56}},
          {"煤", {0.6, 0.56}},
          {"铁", {0.8, 0.56}},
          {"等级 6", {0.5, 0.7}},
          {"搜索", {0.5, 0.84}}},
         {}, POPUP);
  b.back("res:search", "map");
  b.tap("res:search", {0.4, 0.8, 0.6, 0.88}, "res:found");
  const auto map_like = [](const Texts& extra) {
    return [extra](GameState& g, common::Frame& f) {
      paint_world(f, g.shade);
      paint_world_hud(g, f);
      draw(f, extra);
    };
  };
  b.page("res:found", {}, map_like({{"资源点", {0.5, 0.44}}}));
  b.back("res:found", "map");
  b.tap("res:found", {0.44, 0.46, 0.56, 0.54}, "res:tile");
  b.page("res:tile", {}, map_like({{"采集", {0.5, 0.62}}}));
  b.back("res:tile", "map");
  b.tap("res:tile", {0.42, 0.58, 0.58, 0.66}, "res:troops");
  b.page("res:troops", {{"部队一", {0.3, 0.2}}, {"出征", {0.5, 0.9}}});
  b.back("res:troops", "map");
  b.tap("res:troops", {0.4, 0.86, 0.6, 0.94}, "map", {}, [](GameState& g) {
    if (send_march(g, "gather", GATHER_TIME)) g.count("mining");
  });
}

void reset_world(GameState& g, bool first) {
  g.n("beast_today") = 0;
  if (first) send_march(g, "gather", 3600);
}

}  // namespace simgame
