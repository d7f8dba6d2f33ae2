#pragma once
// The queue sidebar as a screen script: the home screen with its triangle and
// town/world toggle, the sidebar's tabs with pages of rows that drags move
// through, the wild tab with its march header, and the world map with its
// march panel. Screens are named "home", "map", "side:wild" and
// "side:<tab>:<page>" ("side:town:0", "side:daily:2").
//
//   testkit::SidebarModel m;
//   m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}}, ...};
//   m.wild = {{"行军队列 1/3", 0.09, 0.25}, ...};
//   m.install(script);
//   script.start("home");

#include <map>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/ocr_line.h"
#include "testing/screen_script.h"

namespace testkit {

class SidebarModel {
 public:
  // Newer layout (town, wild, daily) or the older one (town, wild).
  bool three_tabs = true;
  // List rows of each page of the "town" and "daily" tabs (the tab strip is added).
  std::map<std::string, std::vector<common::OcrLines>> pages;
  // Page a tab shows when it is brought to the front (the newer sidebar keeps
  // the scroll position); 0 when not given.
  std::map<std::string, int> open_page;
  // Tab shown when the sidebar opens ("town", "daily" or "wild").
  std::string open_tab = "town";
  // Rows of the wild tab.
  common::OcrLines wild;
  // Rows of the world map beside its toggle (march panel and the like).
  common::OcrLines map_rows;
  // Extra rows of the home screen.
  common::OcrLines home_extra;
  // The daily tab's hide-completed box is painted ticked.
  bool hide_completed_ticked = false;

  // Adds every screen and move to the script.
  void install(ScreenScript& script) const;

  static std::string page_screen(const std::string& tab, int page);
  static common::OcrLines home_rows();
  // The tab labels of a layout.
  static common::OcrLines tab_strip(bool three_tabs);
  // Where a tap brings a tab to the front.
  static common::FracRegion tab_region(const std::string& tab, bool three_tabs);
  static constexpr common::FracRegion TRIANGLE{0.0, 0.4, 0.06, 0.48};
  static constexpr common::FracRegion CLOSE{0.6, 0.41, 0.68, 0.48};
  static constexpr common::FracRegion TOGGLE{0.8, 0.88, 1.0, 1.0};

 private:
  std::string tab_target(const std::string& tab) const;
};

}  // namespace testkit
