#include <gtest/gtest.h>

#include "titan_muster/finders.h"
#include "titan_muster/screens.h"

namespace {

using common::OcrLines;
namespace tm = titan_muster;

TEST(FindTextTest, RegionBoundsOrderAndPredicateCalls) {
  const OcrLines lines = {{"b", 0.5, 0.9}, {"a", 0.2, 0.1}, {"edge", 1.0, 0.5}};
  int calls = 0;
  auto p = tm::find_text(lines, [&](const std::string&) { return ++calls, true; }, {0.0, 0.0, 1.0, 1.0});
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->y, 0.9);  // list order, not screen order
  calls = 0;
  EXPECT_FALSE(tm::find_text(lines, [&](const std::string&) { return ++calls, true; }, {0.0, 0.0, 0.1, 0.1}));
  EXPECT_EQ(calls, 0);  // never asked about a line outside
  EXPECT_TRUE(tm::_has(lines, "edge", {0.5, 0.5, 1.0, 0.5}));
  EXPECT_FALSE(tm::_has(OcrLines{}, "a"));
  EXPECT_TRUE(tm::_has_queue_tabs({{"城镇队列", 0.2, 0.2}, {"野外", 0.4, 0.26}}));
  EXPECT_FALSE(tm::_has_queue_tabs({{"城镇", 0.2, 0.2}, {"野外", 0.4, 0.27}}));
}

TEST(WarningsTest, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::optional<std::string> stamina;
    std::optional<std::string> queue;
  };
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt, std::nullopt},
      {"stamina with a blank", {{"体力 不足", 0.5, 0.5}}, "体力 不足", std::nullopt},
      {"stamina with a tab", {{"体力\t不足", 0.5, 0.5}}, std::nullopt, std::nullopt},
      {"queue word in a line", {{"提示:队列已满!", 0.5, 0.5}}, std::nullopt, "提示:队列已满!"},
      {"split notice", {{"行军队", 0.5, 0.5}, {"列已满", 0.5, 0.55}}, std::nullopt, "行军队列已满"},
      {"upgrade offer, table order",
       {{"行军队列", 0.5, 0.4}, {"额外队列 研究科技", 0.5, 0.5}},
       std::nullopt,
       "研究科技"},
      {"offer without the anchor", {{"前往购买", 0.5, 0.5}}, std::nullopt, std::nullopt},
      {"ideographic space", {{"队列\u3000已满", 0.5, 0.5}}, std::nullopt, "队列\u3000已满"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tm::find_stamina_warning(c.lines), c.stamina) << c.what;
    EXPECT_EQ(tm::find_queue_full_warning(c.lines), c.queue) << c.what;
  }
}

TEST(ClassifyTest, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"empty", {}, tm::SCR_UNKNOWN},
      {"same target over march", {{"目标相同", 0.5, 0.4}, {"全部撤回", 0.1, 0.95}}, tm::SCR_SAME_TARGET},
      {"other team without send", {{"其他队伍", 0.5, 0.4}}, tm::SCR_UNKNOWN},
      {"other team and send", {{"其他队伍", 0.5, 0.4}, {"发兵", 0.5, 0.6}}, tm::SCR_SAME_TARGET},
      {"march by target and march-out", {{"目标", 0.5, 0.1}, {"出征", 0.76, 0.95}}, tm::SCR_MARCH},
      {"march-out too high", {{"目标", 0.5, 0.1}, {"出征", 0.76, 0.84}}, tm::SCR_UNKNOWN},
      {"minutes alone", {{"5分钟", 0.5, 0.5}}, tm::SCR_UNKNOWN},
      {"dialog over popup", {{"5分钟", 0.5, 0.5}, {"发起集结", 0.5, 0.65}, {"推荐实力", 0.5, 0.3}}, tm::SCR_DIALOG},
      {"popup over search", {{"推荐实力", 0.5, 0.3}, {"搜索", 0.5, 0.95}, {"4级", 0.5, 0.8}}, tm::SCR_POPUP},
      {"search at band edge", {{"搜索", 0.5, 0.88}, {"4级", 0.5, 0.8}}, tm::SCR_SEARCH},
      {"search above band", {{"搜索", 0.5, 0.87}, {"4级", 0.5, 0.8}}, tm::SCR_UNKNOWN},
      {"search without targets", {{"搜索", 0.5, 0.9}}, tm::SCR_UNKNOWN},
      {"exit over town", {{"确定退出游戏吗", 0.5, 0.4}, {"野外", 0.9, 0.95}}, tm::SCR_UNKNOWN},
      {"sidebar over town", {{"城镇", 0.2, 0.2}, {"野外", 0.4, 0.2}, {"野外", 0.9, 0.95}}, tm::SCR_SIDEBAR},
      {"both toggles", {{"城镇", 0.9, 0.9}, {"野外", 0.8, 0.95}}, tm::SCR_UNKNOWN},
      {"map", {{"城镇", 0.9, 0.95}}, tm::SCR_MAP},
      {"town", {{"野外", 0.9, 0.95}}, tm::SCR_TOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(tm::classify(c.lines), c.want) << c.what;
  for (auto kind : {tm::SCR_UNKNOWN, tm::SCR_TOWN, tm::SCR_SIDEBAR, tm::SCR_MAP, tm::SCR_SEARCH, tm::SCR_POPUP,
                    tm::SCR_DIALOG, tm::SCR_MARCH, tm::SCR_SAME_TARGET})
    EXPECT_TRUE(tm::SCR_NAMES().count(std::string(kind))) << kind;
  EXPECT_EQ(tm::screen_name(tm::SCR_MAP), "野外地图");
}

TEST(ExitConfirmTest, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    bool want;
  };
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"above band", {{"退出游戏", 0.5, 0.19}}, false},
      {"band edge", {{"退出游戏", 0.5, 0.2}}, true},
      {"hint phrase only", {{"退出游戏后将保留进度", 0.5, 0.4}}, false},
      {"split over lines", {{"是否要退出", 0.5, 0.4}, {"游戏", 0.5, 0.45}}, true},
      {"spaces", {{"退出 \u3000游戏", 0.5, 0.4}}, true},
      {"auto-join dialog", {{"自动加入", 0.5, 0.1}, {"加入队列", 0.5, 0.3}, {"退出游戏", 0.5, 0.4}}, false},
      {"title at strict edge", {{"自动加入", 0.5, 0.07}, {"加入队列", 0.5, 0.3}, {"确定退出", 0.5, 0.4}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(tm::_is_exit_confirm(c.lines), c.want) << c.what;
}

}  // namespace
