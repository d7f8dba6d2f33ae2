#include "testing/sidebar_model.h"

#include <opencv2/imgproc.hpp>

#include "testing/synthetic.h"

namespace testkit {
namespace {

const std::map<std::string, common::FracRegion> BRIGHT_REGIONS = {
    {"town", {0.04, 0.196, 0.18, 0.226}},
    {"wild", {0.24, 0.196, 0.38, 0.226}},
    {"daily", {0.45, 0.196, 0.59, 0.226}},
};

// The tab strip with the active tab lit, as the newer sidebar draws it.
Painter tab_painter(const std::string& active, bool three_tabs, bool daily, bool ticked_box) {
  return [=](common::Frame& f) {
    if (three_tabs) {
      for (const auto& [tab, region] : BRIGHT_REGIONS) {
        fill(f, region, tab == active ? cv::Scalar(250, 250, 250) : cv::Scalar(40, 40, 40));
      }
    }
    if (daily) fill(f, {0.52, 0.67, 0.61, 0.73}, ticked_box ? cv::Scalar(40, 200, 40) : cv::Scalar(90, 90, 90));
  };
}

common::OcrLines joined(common::OcrLines a, const common::OcrLines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

std::string SidebarModel::page_screen(const std::string& tab, int page) {
  return "side:" + tab + ":" + std::to_string(page);
}

common::OcrLines SidebarModel::home_rows() { return {{"英雄", 0.3, 0.95}, {"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}}; }

common::OcrLines SidebarModel::tab_strip(bool three_tabs) {
  if (three_tabs) return {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}, {"日常", 0.517, 0.211}};
  return {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}};
}

common::FracRegion SidebarModel::tab_region(const std::string& tab, bool three_tabs) {
  if (three_tabs) {
    if (tab == "town") return {0.0, 0.19, 0.21, 0.235};
    if (tab == "wild") return {0.21, 0.19, 0.41, 0.235};
    return {0.41, 0.19, 0.63, 0.235};
  }
  if (tab == "town") return {0.0, 0.19, 0.32, 0.235};
  return {0.32, 0.19, 0.65, 0.235};
}

std::string SidebarModel::tab_target(const std::string& tab) const {
  if (tab == "wild") return "side:wild";
  auto it = open_page.find(tab);
  return page_screen(tab, it == open_page.end() ? 0 : it->second);
}

void SidebarModel::install(ScreenScript& script) const {
  const common::OcrLines strip = tab_strip(three_tabs);
  std::vector<std::string> tabs = {"town"};
  if (three_tabs) tabs.push_back("daily");
  std::vector<std::string> sidebar_screens = {"side:wild"};

  for (const auto& tab : tabs) {
    auto it = pages.find(tab);
    const std::vector<common::OcrLines> tab_pages = it == pages.end() ? std::vector<common::OcrLines>{{}} : it->second;
    for (size_t k = 0; k < tab_pages.size(); ++k) {
      common::OcrLines lines = joined(strip, tab_pages[k]);
      if (tab == "daily") lines.push_back({"完成任务后隐藏", 0.3, 0.7});
      const std::string name = page_screen(tab, static_cast<int>(k));
      script.screen(name, lines, tab_painter(tab, three_tabs, tab == "daily", hide_completed_ticked));
      sidebar_screens.push_back(name);
      if (k + 1 < tab_pages.size()) script.on_swipe(name, page_screen(tab, static_cast<int>(k + 1)), true);
      if (k > 0) script.on_swipe(name, page_screen(tab, static_cast<int>(k - 1)), false);
    }
  }
  script.screen("side:wild", joined(strip, wild), tab_painter("wild", three_tabs, false, false));
  script.screen("home", joined(home_rows(), home_extra));
  script.screen("map", joined({{"英雄", 0.3, 0.95}, {"联盟", 0.5, 0.95}, {"城镇", 0.9, 0.95}}, map_rows));

  for (const auto& from : sidebar_screens) {
    for (const std::string tab : {"town", "wild", "daily"}) {
      if (tab == "daily" && !three_tabs) continue;
      script.on_tap(from, tab_region(tab, three_tabs), tab_target(tab));
    }
    script.on_tap(from, CLOSE, "home");
    script.on_key(from, "esc", "home");
  }
  script.on_tap("home", TRIANGLE, tab_target(open_tab));
  script.on_tap("home", TOGGLE, "map");
  script.on_tap("map", TOGGLE, "home");
}

}  // namespace testkit
