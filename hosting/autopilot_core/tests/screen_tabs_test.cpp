#include <gtest/gtest.h>

#include "autopilot/recognition.h"

namespace autopilot {
namespace {

using common::FracPoint;
using common::OcrLines;

const OcrLines OLD_LAYOUT = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}};
const OcrLines NEW_LAYOUT = {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}, {"日常", 0.517, 0.211}};

struct LayoutCase {
  const char* name;
  OcrLines rows;
  bool three_tabs;
  bool has_tabs;
};

TEST(SidebarLayout, TellsLayoutsAndTabRowApart) {
  const LayoutCase cases[] = {
      {"old layout", OLD_LAYOUT, false, true},
      {"new layout", NEW_LAYOUT, true, true},
      {"new layout, daily only", {{"日常", 0.517, 0.211}}, true, false},
      {"new layout, wild at 0.38", {{"野外", 0.38, 0.211}}, true, false},
      {"bottom bar wild only", {{"野外", 0.5, 0.95}}, false, false},
      {"one tab label", {{"城镇", 0.109, 0.211}}, false, false},
      {"misread town 诚镇", {{"诚镇", 0.168, 0.21}, {"野外", 0.471, 0.211}}, false, true},
      {"misread town 城", {{"城", 0.168, 0.21}, {"野外", 0.471, 0.211}}, false, true},
      {"misread town 填址", {{"填址", 0.168, 0.21}, {"野外", 0.471, 0.211}}, false, true},
      {"long wild text", {{"城镇", 0.168, 0.211}, {"前往野外采集", 0.471, 0.211}}, false, false},
      {"daily with spaces", {{" 日常 ", 0.517, 0.211}, {"城镇", 0.109, 0.211}}, true, true},
      {"tab row bounds", {{"城镇", 0.168, 0.18}, {"野外", 0.471, 0.25}}, false, true},
      {"below tab row", {{"城镇", 0.168, 0.179}, {"野外", 0.471, 0.251}}, false, false},
      {"wild at x 0.6 fails", {{"城镇", 0.168, 0.211}, {"野外", 0.6, 0.211}}, false, false},
      {"town at x 0.35 fails", {{"城镇", 0.35, 0.211}, {"野外", 0.471, 0.211}}, false, false},
      {"marker with spaces", {{"完成 任务后 隐藏", 0.3, 0.7}}, true, false},
      {"marker too far right", {{"完成任务后隐藏", 0.65, 0.7}}, false, false},
      {"marker too low", {{"完成任务后隐藏", 0.3, 0.8}}, false, false},
      {"no rows", {}, false, false},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(is_three_tab_sidebar(c.rows), c.three_tabs) << c.name;
    EXPECT_EQ(has_queue_tabs(c.rows), c.has_tabs) << c.name;
  }
}

struct PosCase {
  const char* name;
  OcrLines rows;
  const char* tab;
  std::optional<bool> three_tabs;
  std::optional<FracPoint> pos;
};

TEST(QueueTabPos, TableInOldLayoutReadPositionInNew) {
  const PosCase cases[] = {
      {"old town", OLD_LAYOUT, "town", {}, BTN_TAB_TOWN},
      {"old wild ignores the row",
       {{"城镇", 0.168, 0.211}, {"野外", 0.47, 0.215}},
       "wild",
       {},
       FracPoint{0.471, 0.211}},
      {"old daily", OLD_LAYOUT, "daily", {}, std::nullopt},
      {"new daily", NEW_LAYOUT, "daily", {}, FracPoint{0.517, 0.211}},
      {"new wild read", {{"城镇", 0.109, 0.211}, {"野外", 0.305, 0.214}}, "wild", {}, FracPoint{0.305, 0.214}},
      {"new daily not read", {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}}, "daily", {}, BTN_TAB_DAILY_SIDE},
      {"new town misread", {{"填址", 0.11, 0.21}, {"日常", 0.517, 0.211}}, "town", {}, FracPoint{0.11, 0.21}},
      {"forced three, no rows, town", {}, "town", true, FracPoint{0.109, 0.211}},
      {"forced three, no rows, wild", {}, "wild", true, FracPoint{0.311, 0.211}},
      {"forced three, no rows, daily", {}, "daily", true, FracPoint{0.517, 0.211}},
      {"forced two on new layout, daily", NEW_LAYOUT, "daily", false, std::nullopt},
      {"forced two on new layout, wild", NEW_LAYOUT, "wild", false, FracPoint{0.471, 0.211}},
      {"no rows, town", {}, "town", {}, FracPoint{0.168, 0.211}},
      {"unknown key old", OLD_LAYOUT, "march", {}, std::nullopt},
      {"unknown key new", NEW_LAYOUT, "Town", {}, std::nullopt},
  };
  for (const PosCase& c : cases) EXPECT_EQ(queue_tab_pos(c.rows, c.tab, c.three_tabs), c.pos) << c.name;
}

}  // namespace
}  // namespace autopilot
