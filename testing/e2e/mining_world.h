#pragma once
// The gathering screens of the end-to-end runs, drawn on the simulated device:
// the home and sidebar of the queue model, and a world map whose march header
// and gathering rows grow with each march the world search sends. Screens of
// stage k (k marches sent) carry the suffix k.

#include <string>

#include "common/ocr_line.h"
#include "testing/screen_script.h"
#include "testing/sidebar_model.h"

namespace e2e {

inline constexpr int MINING_CAPACITY = 3;

// Map rows with `marches` gathering marches out of MINING_CAPACITY queues.
inline common::OcrLines mining_map_rows(int marches) {
  common::OcrLines rows = {{"英雄", 0.3, 0.95},
                           {"联盟", 0.5, 0.95},
                           {"城镇", 0.9, 0.95},
                           {"行军 " + std::to_string(marches) + "/" + std::to_string(MINING_CAPACITY), 0.16, 0.17}};
  for (int i = 0; i < marches; ++i)
    rows.push_back({"采集中 0" + std::to_string(i + 1) + ":00:00", 0.16, 0.3 + 0.05 * i});
  return rows;
}

// The world map's screens and moves where one march gathers and `sends`
// more can be sent, for a world that has its home and sidebar already.
inline void describe_mining_map(testkit::ScreenScript& script, int sends = 2) {
  for (int k = 1; k <= 1 + sends; ++k) {
    const std::string n = std::to_string(k);
    const std::string map = k == 1 ? "map" : "map" + n;
    script.screen(map, mining_map_rows(k));
    script.on_tap(map, testkit::SidebarModel::TOGGLE, "home");
    if (k == 1 + sends) break;
    script.screen("search" + n, {{"世界搜索", 0.5, 0.4},
                                 {"肉", 0.2, 0.56},
                                 {"木", 0.4, 0.56},
                                 {"煤", 0.6, 0.56},
                                 {"铁", 0.8, 0.56},
                                 {"等级 6", 0.5, 0.7},
                                 {"搜索", 0.5, 0.84}});
    script.on_tap(map, {0.02, 0.76, 0.12, 0.84}, "search" + n);
    script.on_tap("search" + n, {0.4, 0.8, 0.6, 0.88}, "found" + n);
    script.on_key("search" + n, "esc", map);
    common::OcrLines found = mining_map_rows(k);
    found.push_back({"资源点", 0.5, 0.44});
    script.screen("found" + n, found);
    script.on_tap("found" + n, {0.44, 0.46, 0.56, 0.54}, "tile" + n);
    common::OcrLines tile = mining_map_rows(k);
    tile.push_back({"采集", 0.5, 0.62});
    script.screen("tile" + n, tile);
    script.on_tap("tile" + n, {0.42, 0.58, 0.58, 0.66}, "troops" + n);
    // Each march travels a minute longer than the one before.
    script.screen("troops" + n,
                  {{"部队一", 0.3, 0.2}, {"出征", 0.5, 0.9}, {"00:0" + std::to_string(3 + k) + ":00", 0.78, 0.9}});
    script.on_tap("troops" + n, {0.4, 0.86, 0.6, 0.94}, "map" + std::to_string(k + 1));
  }
}

// The screens and moves of a world where one march gathers and `sends` more
// can be sent; the device starts on "home".
inline void describe_mining(testkit::ScreenScript& script, int sends = 2) {
  testkit::SidebarModel m;
  m.wild = {{"行军队列 1/3", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"采集中 01:00:00", 0.3, 0.34}};
  m.install(script);
  describe_mining_map(script, sends);
  script.start("home");
}

}  // namespace e2e
