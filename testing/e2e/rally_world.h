#pragma once
// The beast rally screens of the flow tests and the end-to-end rally run: the
// town, the world map with its march counter, the search panel (opening at
// level 8), the beast popup, the launch dialog and the march page. A beast
// shows only at the levels given; each march sent takes one queue, and the
// map shows the counter that follows.

#include <set>
#include <string>

#include "testing/screen_script.h"

namespace e2e {

struct RallyWorld {
  int capacity = 2;
  int used = 0;                // queues out when the run starts
  std::set<int> beasts = {7};  // levels at which a search finds a beast
  std::string stamina = "85";  // the figure under the avatar
  bool start_in_town = true;
  // The town carries the bottom bar and opens the lord profile of
  // "冰雪领主小明" (kingdom 1234, account 12345678) from the avatar.
  bool with_profile = false;
  // Another team always holds the beast: the march ends on the same-target box.
  bool same_target = false;
  // The popup's rally button opens nothing.
  bool dead_popup = false;
};

inline std::string map_name(int used) { return "map" + std::to_string(used); }
inline std::string search_name(int level, int used) {
  return "search" + std::to_string(level) + "_" + std::to_string(used);
}

inline void describe_rally(testkit::ScreenScript& script, const RallyWorld& w = {}) {
  const common::FracRegion toggle{0.8, 0.9, 1.0, 1.0};
  const common::FracRegion magnifier{0.03, 0.65, 0.1, 0.72};
  const common::FracRegion minus{0.06, 0.8, 0.13, 0.85};
  const common::FracRegion plus{0.64, 0.8, 0.71, 0.85};
  const common::FracRegion search_button{0.4, 0.92, 0.6, 0.98};
  common::OcrLines town = {{"野外", 0.9, 0.95}, {w.stamina, 0.065, 0.12}};
  if (w.with_profile) {
    town.push_back({"英雄", 0.2, 0.95});
    town.push_back({"联盟", 0.5, 0.95});
    script.screen("profile", {{"领主档案", 0.5, 0.05},
                              {"玩家名称", 0.3, 0.15},
                              {"冰雪领主小明", 0.5, 0.2},
                              {"账号:12345678", 0.5, 0.25},
                              {"战力 1234.5万", 0.4, 0.75},
                              {"所在王国: 1234", 0.5, 0.85}});
    script.on_tap("town", {0.04, 0.0, 0.09, 0.06}, "profile");
    script.on_key("profile", "esc", "town");
  }
  script.screen("town", town);
  script.on_tap("town", toggle, map_name(w.used));
  for (int used = w.used; used <= w.capacity; ++used) {
    const std::string map = map_name(used);
    script.screen(map, {{"城镇", 0.9, 0.95},
                        {w.stamina, 0.065, 0.12},
                        {"行军 " + std::to_string(used) + "/" + std::to_string(w.capacity), 0.12, 0.3}});
    script.on_tap(map, toggle, "town");
    script.on_tap(map, magnifier, search_name(8, used));
    for (int level = 1; level <= 8; ++level) {
      const std::string search = search_name(level, used);
      script.screen(search,
                    {{"冰原巨兽", 0.34, 0.74}, {std::to_string(level) + "级", 0.38, 0.80}, {"搜索", 0.5, 0.95}});
      if (level > 1) script.on_tap(search, minus, search_name(level - 1, used));
      if (level < 8) script.on_tap(search, plus, search_name(level + 1, used));
      script.on_key(search, "esc", map);
      if (w.beasts.count(level) && used < w.capacity)
        script.on_tap(search, search_button, "popup" + std::to_string(used));
    }
    if (used == w.capacity) continue;
    const std::string n = std::to_string(used);
    script.screen(
        "popup" + n,
        {{"冰原巨兽", 0.5, 0.25}, {"推荐实力 120万", 0.5, 0.33}, {"集结", 0.5, 0.38}, {w.stamina, 0.065, 0.12}});
    if (!w.dead_popup) script.on_tap("popup" + n, {0.4, 0.35, 0.6, 0.41}, "dialog" + n);
    script.on_key("popup" + n, "esc", map);
    script.screen("dialog" + n, {{"发起集结", 0.5, 0.2},
                                 {"3分钟", 0.27, 0.466},
                                 {"5分钟", 0.68, 0.466},
                                 {"10分钟", 0.27, 0.525},
                                 {"15分钟", 0.68, 0.525},
                                 {"发起集结", 0.5, 0.653}});
    script.on_tap("dialog" + n, {0.4, 0.62, 0.6, 0.69}, "march" + n);
    script.on_tap("dialog" + n, {0.85, 0.28, 0.93, 0.35}, map);
    script.screen("march" + n, {{"出征目标", 0.5, 0.1}, {"全部撤回", 0.11, 0.97}, {"出征", 0.76, 0.949}});
    if (w.same_target) {
      script.screen("same" + n, {{"有其他队伍与您的出征目标相同", 0.5, 0.4}, {"依然要发兵", 0.5, 0.5}});
      script.on_key("same" + n, "esc", map);
      script.on_tap("march" + n, {0.66, 0.92, 0.86, 0.98}, "same" + n);
    } else {
      script.on_tap("march" + n, {0.66, 0.92, 0.86, 0.98}, map_name(used + 1));
    }
    script.on_tap("march" + n, {0.0, 0.0, 0.1, 0.06}, map);
  }
  script.start(w.start_in_town ? "town" : map_name(w.used));
}

}  // namespace e2e
