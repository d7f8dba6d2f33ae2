// The main window's class tables: what the function page, the sidebar and
// the page head are built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refine/refine_run.h"
#include "shell/main_window.h"

namespace {

using namespace frontdesk::shell;

struct Tile {
  std::string title, subtitle, glyph, action, color;
  bool operator==(const Tile&) const = default;
};

template <class Table>
std::vector<Tile> tiles(const Table& table) {
  std::vector<Tile> out;
  for (const FeatureTile& t : table)
    out.push_back({std::string(t.title), std::string(t.subtitle), std::string(t.glyph), std::string(t.action),
                   std::string(t.color)});
  return out;
}

TEST(MainWindowTables, TheTilesInTheirOrderWithTheirActionsAndColours) {
  const std::vector<Tile> shortcut = {
      {"加速配置", "堡垒 / 王城 / 燃霜 / 高迁", "\uE7C1", "_open_acceleration_config", "COLOR_FORTRESS"},
      {"打熊配置", "快捷键派队打熊", "\uE945", "_open_bear_config", "COLOR_BEAR"},
      {"装备配置", "一键穿脱装备", "\uE8B1", "_open_equip_config", "COLOR_EQUIP"},
  };
  const std::vector<Tile> standalone = {
      {"自动化", "托管 / 挖矿 / 巨兽", "\uE821", "_open_hosting_window", "COLOR_HOSTING"},
      {"宠物洗炼", "独立选窗洗炼", "\uE895", "_open_pet_window", "COLOR_PET"},
  };
  EXPECT_EQ(tiles(SHORTCUT_FEATURES), shortcut);
  EXPECT_EQ(tiles(STANDALONE_FEATURES), standalone);
}

TEST(MainWindowTables, EveryPageHasAnEmptySubtitleAndTheRefineRunStopsOnTheFifthLostGrab) {
  std::vector<std::string> pages;
  for (const auto& [page, sub] : PAGE_SUBS) {
    pages.emplace_back(page);
    EXPECT_EQ(sub, "") << page;
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"快捷配置", "日志", "设置"}));
  EXPECT_EQ(frontdesk::refine::PET_GRAB_RETRY, 5);
}

}  // namespace
