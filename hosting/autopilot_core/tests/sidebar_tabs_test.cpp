// Tab switching, the return to the top, the page scan of one tab and the
// expiry rescan of single pages, each over a scripted sidebar.

#include <gtest/gtest.h>

#include "autopilot/queue_parse.h"
#include "queue_test_print.h"
#include "sidebar_rig.h"

namespace autopilot::test {
namespace {

OcrLines rows_named(const std::vector<std::string>& names, double y0 = 0.3) {
  OcrLines out;
  double y = y0;
  for (const auto& n : names) {
    out.push_back({n, 0.3, y});
    y += 0.08;
  }
  return out;
}

SidebarModel model(bool three = true) {
  SidebarModel m;
  m.three_tabs = three;
  OcrLines first = {{"建筑队列", 0.09, 0.26}};
  for (const auto& l : rows_named({"兵营", "医院"})) first.push_back(l);
  m.pages["town"] = {first, rows_named({"研究所", "仓库"})};
  if (three) m.pages["daily"] = {rows_named({"竞技场", "宠物寻宝"}), rows_named({"生命之树", "晨曦回礼"})};
  m.wild = {{"行军队列1", 0.3, 0.3}, {"空闲", 0.3, 0.32}};
  return m;
}

int clicks(SidebarRig& rig) {
  const auto ev = rig.ch().events();
  return static_cast<int>(
      std::count_if(ev.begin(), ev.end(), [](const InputEvent& e) { return e.kind == InputEvent::Kind::Click; }));
}

TEST(SwitchQueueTabTest, LayoutsAndTabsInFront) {
  {
    SidebarRig rig(model(false), "side:town:0");
    const auto lines = rig.s->ocr();
    EXPECT_FALSE(rig.s->_switch_queue_tab("daily", lines));
    EXPECT_EQ(clicks(rig), 0);
    // The older sidebar's town tab is tapped even when it is in front.
    const auto after = rig.s->_switch_queue_tab("town", lines);
    EXPECT_EQ(clicks(rig), 1);
    ASSERT_TRUE(after);
    EXPECT_EQ(rig.script.current(), "side:town:0");
  }
  {
    SidebarRig rig(model(), "side:wild");
    const auto lines = rig.s->ocr();
    EXPECT_EQ(rig.s->_switch_queue_tab("wild", lines), lines);
    EXPECT_EQ(clicks(rig), 0);
  }
  {
    // The lit tab tells the newer sidebar's tab in front.
    SidebarRig rig(model(), "side:daily:0");
    const auto lines = rig.s->ocr();
    EXPECT_EQ(rig.s->_switch_queue_tab("daily", lines), lines);
    EXPECT_EQ(clicks(rig), 0);
    const auto town = rig.s->_switch_queue_tab("town", lines);
    EXPECT_EQ(clicks(rig), 1);
    EXPECT_EQ(rig.script.current(), "side:town:0");
    ASSERT_TRUE(town);
    EXPECT_EQ(classify(*town), "town_queue");
  }
}

TEST(SwitchQueueTabTest, FailuresGiveNone) {
  SidebarRig rig(model(), "home");
  EXPECT_FALSE(rig.s->_switch_queue_tab("town", OcrLines{}));
  EXPECT_EQ(rig.script.ocr_calls(), 0);
  EXPECT_FALSE(rig.s->_switch_queue_tab("town"));  // the home screen has no tab strip
  EXPECT_EQ(clicks(rig), 0);

  // A wild tap that never shows the wild tab.
  SidebarRig stuck(model(), "side:town:0", [](testkit::ScreenScript& script) {
    script.on_tap("side:town:0", SidebarModel::tab_region("wild", true), "side:town:0");
  });
  EXPECT_FALSE(stuck.s->_switch_queue_tab("wild"));
  EXPECT_EQ(clicks(stuck), 1);

  SidebarRig nograb(model(), "side:town:0");
  nograb.ch().set_frame_source([] { return std::optional<common::Frame>(); });
  EXPECT_FALSE(nograb.s->_switch_queue_tab("town"));
}

TEST(ResetQueueTabTopTest, OnlyNewerListsAwayFromTheirTopAreDragged) {
  {
    SidebarRig rig(model(false), "side:town:1");
    const auto lines = rig.s->ocr();
    EXPECT_EQ(rig.s->_reset_queue_tab_top("town", lines), std::make_pair(lines, false));
    EXPECT_EQ(rig.s->_reset_queue_tab_top("town", std::nullopt), std::make_pair(std::optional<OcrLines>(), false));
    EXPECT_EQ(rig.swipes(), 0);
  }
  {
    SidebarRig rig(model(), "side:town:0");
    const auto lines = rig.s->ocr();
    EXPECT_EQ(rig.s->_reset_queue_tab_top("town", lines), std::make_pair(lines, false));
    EXPECT_EQ(rig.swipes(), 0);
  }
  {
    // Without "建筑队列" the town list is away from its top: dragged back
    // until a drag leaves the rows where they were.
    SidebarModel m = model();
    m.pages["town"].push_back(rows_named({"学院", "工坊"}));
    SidebarRig rig(m, "side:town:2");
    const auto [lines, moved] = rig.s->_reset_queue_tab_top("town", rig.s->ocr());
    EXPECT_TRUE(moved);
    EXPECT_EQ(rig.script.current(), "side:town:0");
    EXPECT_EQ(rig.swipes(), 3);
    ASSERT_TRUE(lines);
    EXPECT_EQ(classify(*lines), "town_queue");
  }
  {
    // One page down: the second drag leaves the rows where they were and ends it.
    SidebarRig rig(model(), "side:town:1");
    const auto [lines, moved] = rig.s->_reset_queue_tab_top("town", rig.s->ocr());
    EXPECT_TRUE(moved);
    EXPECT_EQ(rig.script.current(), "side:town:0");
    EXPECT_EQ(rig.swipes(), 2);
  }
  {
    // A capture that fails after the drag returns the lines from before it.
    SidebarRig rig(model(), "side:town:1");
    const auto before = rig.s->ocr();
    rig.ch().set_frame_source([] { return std::optional<common::Frame>(); });
    EXPECT_EQ(rig.s->_reset_queue_tab_top("town", before), std::make_pair(before, true));
  }
}

const OcrLines THREE_TABS = {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}, {"日常", 0.517, 0.211}};

OcrLines three_tab_page(const OcrLines& rows) {
  OcrLines l = THREE_TABS;
  l.insert(l.end(), rows.begin(), rows.end());
  return l;
}

// Whether the list shown is judged away from its top: a drag follows or
// nothing is sent.
TEST(ResetQueueTabTopTest, TopTestByTheFirstRowAndTheTabsWords) {
  struct Case {
    const char* what;
    std::string tab;
    OcrLines rows;
    bool dragged;
  };
  const Case cases[] = {
      {"status on top above 0.275", "town", {{"01:00:00", 0.3, 0.27}, {"建筑队列", 0.3, 0.35}}, true},
      {"status on top at 0.275", "town", {{"01:00:00", 0.3, 0.275}, {"建筑队列", 0.3, 0.35}}, false},
      {"label on top", "town", {{"建筑队列", 0.3, 0.25}, {"兵营", 0.3, 0.35}}, false},
      {"no 建筑队列", "town", {{"兵营", 0.3, 0.35}}, true},
      {"daily middle of the list", "daily", {{"仓库补给", 0.3, 0.3}, {"灯塔情报", 0.3, 0.5}}, false},
      {"daily low row", "daily", {{"仓库补给", 0.3, 0.3}, {"灯塔情报", 0.3, 0.6}}, true},
      {"daily high row", "daily", {{"仓库补给", 0.3, 0.27}, {"灯塔情报", 0.3, 0.5}}, true},
      {"daily leading entry", "daily", {{"竞技场", 0.3, 0.3}, {"灯塔情报", 0.3, 0.6}}, false},
      {"wild without a status on top", "wild", {{"行军队列1", 0.3, 0.26}}, false},
      {"wild with a status on top", "wild", {{"空闲", 0.3, 0.26}}, true},
  };
  for (const auto& c : cases) {
    SidebarRig rig(SidebarModel{}, "page", [&](testkit::ScreenScript& s) { s.screen("page", three_tab_page(c.rows)); });
    const auto [lines, moved] = rig.s->_reset_queue_tab_top(c.tab, three_tab_page(c.rows));
    EXPECT_EQ(moved, c.dragged) << c.what;
    EXPECT_EQ(rig.swipes() > 0, c.dragged) << c.what;
  }
}

// A drag that leaves all rows but one where they were ends the return to the top.
TEST(ResetQueueTabTopTest, DraggingStopsWhenAllButOneRowStood) {
  const OcrLines start = three_tab_page({{"兵营", 0.3, 0.3}});
  const OcrLines a =
      three_tab_page({{"甲", 0.3, 0.3}, {"乙", 0.3, 0.36}, {"丙", 0.3, 0.42}, {"丁", 0.3, 0.48}, {"戊", 0.3, 0.54}});
  const OcrLines four_stood =
      three_tab_page({{"甲", 0.3, 0.3}, {"乙", 0.3, 0.36}, {"丙", 0.3, 0.42}, {"丁", 0.3, 0.487}, {"己", 0.3, 0.6}});
  const OcrLines three_stood =
      three_tab_page({{"甲", 0.3, 0.3}, {"乙", 0.3, 0.36}, {"丙", 0.3, 0.42}, {"丁", 0.3, 0.488}, {"己", 0.3, 0.6}});
  for (const auto& [second, swipes] : {std::pair{four_stood, 2}, std::pair{three_stood, 3}}) {
    testkit::Screen page;
    page.name = "page";
    page.reads = {a, second};
    SidebarRig rig(SidebarModel{}, "page", [&](testkit::ScreenScript& s) { s.screen(page); });
    const auto [lines, moved] = rig.s->_reset_queue_tab_top("town", start);
    EXPECT_TRUE(moved);
    EXPECT_EQ(rig.swipes(), swipes);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->back().text, "己");
  }
}

TEST(ScanQueueTabTest, PageLimitZeroReadsOnePage) {
  SidebarRig rig(model(), "side:town:0");
  QueueItems dest;
  rig.s->_scan_queue_tab("town", "城镇队列", dest, std::nullopt, 0, true);
  EXPECT_EQ(rig.logs, (std::vector<std::string>{"城镇队列第 1 屏: 新增 2 项 (累计 2)：兵营、医院",
                                                "侧栏达到扫描上限，未确认到底"}));
  EXPECT_EQ(rig.swipes(), 0);
  EXPECT_FALSE(rig.s->_sidebar_hide_completed);
  EXPECT_TRUE(rig.progress.empty());
}

TEST(ScanQueueTabTest, EndsOnARepeatedPageOrAPageWithNothingNew) {
  SidebarRig rig(model(), "side:town:0");
  QueueItems dest;
  rig.s->_scan_queue_tab("town", "城镇队列", dest);
  EXPECT_EQ(rig.swipes(), 2);
  EXPECT_EQ(dest.size(), 4u);
  EXPECT_EQ(dest[2]._page, PageTag::number(1));
  EXPECT_TRUE(rig.logged("侧栏已到达底部，停止继续滑动"));

  // Same entries on a later page but at other heights: nothing new ends it.
  SidebarModel m = model();
  m.pages["town"].push_back(rows_named({"兵营", "医院"}, 0.4));
  m.pages["town"][1] = rows_named({"兵营", "医院"}, 0.5);
  SidebarRig again(m, "side:town:0");
  QueueItems d2;
  again.s->_scan_queue_tab("town", "城镇队列", d2);
  EXPECT_TRUE(again.logged("本屏无新增条目，已到底，停止继续滑动"));
  EXPECT_EQ(again.swipes(), 1);
}

TEST(ScanQueueTabTest, DailyFirstPageReportsTheHideCompletedBox) {
  SidebarRig rig(model(), "side:daily:0");
  QueueItems dest;
  const OcrLines given = {{"完成任务后隐藏", 0.3, 0.7}, {"竞技场", 0.3, 0.3}};
  rig.s->_scan_queue_tab("daily", "日常队列", dest, given, 0, true);
  // No picture captured yet: the label alone counts as ticked.
  EXPECT_TRUE(rig.s->_sidebar_hide_completed);
  EXPECT_EQ(rig.progress_of("sidebar_hide_completed"), nlohmann::json(true));
  EXPECT_EQ(dest.at(0)._page, PageTag::pair("daily", 0));

  SidebarRig plain(model(), "side:daily:0");
  plain.s->_sidebar_hide_completed = true;
  QueueItems d2;
  plain.s->_scan_queue_tab("daily", "日常队列", d2, std::nullopt, 0, true);
  EXPECT_FALSE(plain.s->_sidebar_hide_completed);  // read off the captured picture: not ticked
}

TEST(ScanQueueTabTest, StopsQuietlyOnStopOrFailedCapture) {
  SidebarRig stopped(model(), "side:town:0");
  stopped.s->stop();
  QueueItems dest;
  stopped.s->_scan_queue_tab("town", "城镇队列", dest);
  EXPECT_EQ(stopped.script.grabs_of("side:town:0"), 0);
  EXPECT_TRUE(dest.empty());
  EXPECT_TRUE(stopped.logs.empty());

  // The capture after the first drag fails.
  SidebarModel m = model();
  SidebarRig rig(m, "side:town:0", [](testkit::ScreenScript& script) {
    testkit::Screen dark;
    dark.name = "dark";
    dark.no_frame = true;
    script.screen(dark);
    script.on_swipe("side:town:0", "dark");
  });
  QueueItems d2;
  rig.s->_scan_queue_tab("town", "城镇队列", d2);
  EXPECT_EQ(rig.swipes(), 1);
  EXPECT_EQ(rig.logs.size(), 1u);
}

TEST(RescanPagesTest, PageNumberFormReadsOnlyTheWantedPage) {
  SidebarModel m = model(false);
  m.pages["town"].push_back(rows_named({"学院", "工坊"}));
  SidebarRig rig(m, "side:town:0");
  QueueItems known;
  for (auto [name, page] : std::vector<std::pair<std::string, int>>{{"兵营", 0}, {"学院", 2}, {"工坊", 2}}) {
    QueueItem i;
    i.group = "其他";
    i.name = name;
    i.status = "01:00";
    i._page = PageTag::number(page);
    i._deadline = 9.0;
    known.push_back(i);
  }
  known[1].group = "建筑队列";  // the page read gives no group for it
  const auto result = rig.s->_rescan_pages(known, {PageTag::number(2)});
  ASSERT_TRUE(result);
  EXPECT_EQ(rig.swipes(), 2);
  EXPECT_EQ(rig.script.reads_of("side:town:0"), 0);
  EXPECT_EQ(rig.script.reads_of("side:town:1"), 0);
  EXPECT_TRUE(rig.logged("到期复查：只读取侧栏第 3 屏，更新 2 项"));
  EXPECT_FALSE(result->at(1)._deadline);  // its status changed
  EXPECT_EQ(result->at(1).status, "");
  EXPECT_EQ(result->at(1).group, "建筑队列");
  EXPECT_EQ(result->at(0), known[0]);
  EXPECT_EQ(known[1]._deadline, 9.0);  // the given list is untouched
}

TEST(RescanPagesTest, MismatchesGiveNone) {
  SidebarRig rig(model(), "side:town:0");
  QueueItem one;
  one.name = "兵营";
  one._page = PageTag::pair("town", 0);
  // Page 0 also shows 医院, which the known list lacks.
  EXPECT_FALSE(rig.s->_rescan_pages({one}, {PageTag::pair("town", 0)}, rig.s->ocr()));
  // Tabs other than town and daily are never visited.
  const int before = rig.script.ocr_calls();
  EXPECT_EQ(rig.s->_rescan_pages({one}, {PageTag::pair("wild", 0)}), QueueItems{one});
  EXPECT_EQ(rig.script.ocr_calls(), before);
}

// One pair among the tags makes the pair form: a bare page number names no
// tab and is not read.
TEST(RescanPagesTest, APairAmongTheTagsMakesThePairForm) {
  SidebarRig rig(model(), "side:town:0");
  const auto page = rig.s->ocr();
  ASSERT_TRUE(page);
  QueueItems known = parse_queue(*page);
  ASSERT_FALSE(known.empty());
  for (auto& i : known) i._page = PageTag::pair("town", 0);
  const auto result = rig.s->_rescan_pages(known, {PageTag::pair("town", 0), PageTag::number(5)}, page);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), known.size());
  EXPECT_EQ(rig.swipes(), 0) << "page 5 of no tab is not read";
}

}  // namespace
}  // namespace autopilot::test
