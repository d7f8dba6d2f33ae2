// The sidebar reading over a scripted sidebar: tabs, pages moved by drags,
// the wild tab and the world map, all on the fake clock.

#include <gtest/gtest.h>

#include <algorithm>

#include "autopilot/queue_parse.h"
#include "queue_test_print.h"
#include "sidebar_rig.h"

namespace autopilot::test {
namespace {

OcrLines town_page0() {
  return {
      {"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"01:00:00", 0.3, 0.32}, {"医院", 0.3, 0.4}, {"空闲", 0.3, 0.42}};
}
OcrLines town_page1() { return {{"研究所", 0.3, 0.3}, {"02:00:00", 0.3, 0.32}, {"仓库", 0.3, 0.4}}; }
OcrLines daily_page0() { return {{"竞技场", 0.3, 0.3}, {"可挑战", 0.3, 0.32}, {"宠物寻宝", 0.3, 0.4}}; }
OcrLines daily_page1() {
  return {{"生命之树", 0.3, 0.3},
          {"已满", 0.3, 0.32},
          {"联盟捐献", 0.3, 0.4},
          {"可捐献 15/20", 0.3, 0.42},
          {"晨曦回礼", 0.3, 0.6}};
}
OcrLines wild_rows() {
  return {{"行军队列 1/3", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"采集中 01:00:00", 0.3, 0.32},
          {"行军队列2", 0.3, 0.4},      {"空闲", 0.3, 0.42},     {"行军队列3", 0.3, 0.5},
          {"空闲", 0.3, 0.52}};
}

SidebarModel three_tab_model() {
  SidebarModel m;
  m.pages["town"] = {town_page0(), town_page1()};
  m.pages["daily"] = {daily_page0(), daily_page1()};
  m.open_page["daily"] = 1;  // left scrolled down last time
  m.wild = wild_rows();
  m.hide_completed_ticked = true;
  return m;
}

std::vector<std::string> names(const QueueItems& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}

const QueueItem* find(const QueueItems& items, const std::string& name) {
  for (const auto& i : items) {
    if (i.name == name) return &i;
  }
  return nullptr;
}

TEST(ReadQueuesFlow, ThreeTabSidebarReadsTownDailyAndWild) {
  SidebarRig rig(three_tab_model());
  rig.s->mode = Mode::all;
  const auto [town, wild] = rig.s->read_queues();

  EXPECT_EQ(names(town), (std::vector<std::string>{"兵营", "医院", "研究所", "仓库", "竞技场", "宠物寻宝", "生命之树",
                                                   "联盟捐献", "晨曦回礼"}));
  EXPECT_EQ(find(town, "研究所")->_page, PageTag::pair("town", 1));
  EXPECT_EQ(find(town, "兵营")->status, "01:00:00");
  EXPECT_EQ(find(town, "生命之树")->_page, PageTag::pair("daily", 1));
  EXPECT_EQ(find(town, "生命之树")->_tab, "daily");
  EXPECT_EQ(wild.size(), 3u);
  ASSERT_EQ(rig.got.calls, 1);
  ASSERT_TRUE(rig.got.town);
  EXPECT_EQ(*rig.got.town, town);
  EXPECT_TRUE(rig.logged("城镇队列第 2 屏: 新增 2 项 (累计 4)：研究所、仓库"));
  EXPECT_TRUE(rig.logged("侧栏已到达底部，停止继续滑动"));
  EXPECT_TRUE(rig.logged("野外队列: 3 项（占用 1 / 空闲 2）"));
  // The daily list opened scrolled down and was dragged back first.
  EXPECT_EQ(rig.script.grabs_of("side:daily:1") > 0, true);
  EXPECT_TRUE(rig.s->_sidebar_hide_completed);
  EXPECT_EQ(rig.progress_of("sidebar_hide_completed"), nlohmann::json(true));
  // Sidebar pair published, no world-map visit.
  EXPECT_EQ(rig.progress_of("march_queue"), nlohmann::json::array({1, 3}));
  EXPECT_EQ(rig.s->options.known_march_capacity, 3);
  EXPECT_EQ(rig.script.grabs_of("map"), 0);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(ReadQueuesFlow, PageLimitMarksTheTownListIncomplete) {
  SidebarModel m = three_tab_model();
  std::vector<OcrLines> many;
  for (int k = 0; k < 7; ++k) {
    OcrLines p = {{"建筑队列", 0.09, 0.26}};
    for (int j = 0; j < 2; ++j) {
      p.push_back(
          {"建筑" + std::string(1, static_cast<char>('A' + k)) + std::to_string(j) + "号楼", 0.3, 0.3 + 0.1 * j});
    }
    many.push_back(p);
  }
  m.pages["town"] = many;
  SidebarRig rig(m);
  const auto [town, wild] = rig.s->read_queues();
  EXPECT_TRUE(rig.logged("侧栏达到扫描上限，未确认到底"));
  // The town tab gives its first five pages; the list handed on is what was read.
  ASSERT_EQ(rig.got.calls, 1);
  ASSERT_TRUE(rig.got.town);
  EXPECT_EQ(*rig.got.town, town);
  EXPECT_TRUE(find(town, "建筑E1号楼"));
  EXPECT_FALSE(find(town, "建筑F0号楼"));
  EXPECT_TRUE(find(town, "竞技场"));
}

TEST(ReadQueuesFlow, LostDailyTabIsLeftOutAndTheReadingGoesOn) {
  // The daily tab tap lands on a picture that cannot be captured.
  SidebarRig rig(three_tab_model(), "home", [](testkit::ScreenScript& script) {
    testkit::Screen lost;
    lost.name = "lost";
    lost.no_frame = true;
    script.screen(lost);
    for (const std::string from : {"side:town:0", "side:town:1"}) {
      script.on_tap(from, SidebarModel::tab_region("daily", true), "lost");
    }
    script.on_tap("lost", SidebarModel::tab_region("wild", true), "side:wild");
  });
  const auto [town, wild] = rig.s->read_queues();
  ASSERT_EQ(rig.got.calls, 1);
  ASSERT_TRUE(rig.got.town);
  EXPECT_EQ(*rig.got.town, town);
  EXPECT_TRUE(find(town, "兵营"));
  EXPECT_FALSE(find(town, "竞技场"));
  EXPECT_EQ(wild.size(), 3u);
}

// The sidebar opens on its wild tab and the town tab cannot be brought to
// the front (its tap lands on a picture that cannot be captured): the daily
// tab is switched to from the lines of the sidebar as it first opened, and
// read.
TEST(ReadQueuesFlow, ATownTabThatCannotBeSwitchedToLeavesTheDailyTabToTheFirstLines) {
  SidebarModel m = three_tab_model();
  m.open_tab = "wild";
  SidebarRig rig(m, "home", [](testkit::ScreenScript& script) {
    testkit::Screen lost;
    lost.name = "lost";
    lost.no_frame = true;
    script.screen(lost);
    script.on_tap("side:wild", SidebarModel::tab_region("town", true), "lost");
    script.on_tap("lost", SidebarModel::tab_region("daily", true), "side:daily:1");
  });
  const auto [town, wild] = rig.s->read_queues();
  ASSERT_EQ(rig.got.calls, 1);
  EXPECT_FALSE(find(town, "兵营"));
  EXPECT_EQ(names(town), (std::vector<std::string>{"竞技场", "宠物寻宝", "生命之树", "联盟捐献", "晨曦回礼"}));
  EXPECT_EQ(rig.taps_in(SidebarModel::tab_region("daily", true)), 1);
  EXPECT_EQ(wild.size(), 3u);
}

TEST(ReadQueuesFlow, WildTapThatLeftAnotherTabInFrontIsRepeatedOnce) {
  // The first wild tap shows a stale daily page; from there the tab works.
  SidebarRig rig(three_tab_model(), "home", [](testkit::ScreenScript& script) {
    testkit::Screen stale;
    stale.name = "stale";
    stale.lines = SidebarModel::tab_strip(true);
    for (const auto& l : daily_page0()) stale.lines.push_back(l);
    stale.lines.push_back({"完成任务后隐藏", 0.3, 0.7});
    script.screen(stale);
    script.on_tap("side:daily:1", SidebarModel::tab_region("wild", true), "stale");
    script.on_tap("stale", SidebarModel::tab_region("wild", true), "side:wild");
  });
  const auto [town, wild] = rig.s->read_queues();
  EXPECT_TRUE(rig.logged("野外队列：仍在其他侧栏页签，重新点击「野外」页签"));
  EXPECT_EQ(wild.size(), 3u);
  EXPECT_EQ(rig.got.calls, 1);
}

TEST(ReadQueuesFlow, SidebarClosedByTheWildTapIsOpenedAgain) {
  SidebarRig rig(three_tab_model(), "home", [](testkit::ScreenScript& script) {
    script.on_tap("side:daily:1", SidebarModel::tab_region("wild", true), "home");
  });
  const auto [town, wild] = rig.s->read_queues();
  EXPECT_TRUE(rig.logged("野外队列：侧栏已收起，重新展开并切换「野外」页签"));
  EXPECT_EQ(wild.size(), 3u);
  EXPECT_EQ(rig.got.calls, 1);
}

TEST(ReadQueuesFlow, UnconfirmedWildTabIsNeverReportedEmpty) {
  SidebarRig rig(three_tab_model(), "home", [](testkit::ScreenScript& script) {
    script.screen("popup", {{"神秘商人", 0.5, 0.4}});
    script.on_tap("side:daily:1", SidebarModel::tab_region("wild", true), "popup");
  });
  try {
    rig.s->read_queues();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.rfind("野外队列未确认，不能记为0项；返回主界面=False；画面文字：", 0), 0u) << msg;
    EXPECT_NE(msg.find("神秘商人"), std::string::npos);
  }
  EXPECT_EQ(rig.got.calls, 0);
}

TEST(ReadQueuesFlow, HomeNotConfirmedAfterPublishingIsAnError) {
  SidebarRig rig(three_tab_model(), "home", [](testkit::ScreenScript& script) {
    script.screen("stuck", {{"活动公告", 0.5, 0.4}});
    script.on_tap("side:wild", SidebarModel::CLOSE, "stuck");
  });
  try {
    rig.s->read_queues();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "队列扫描后未能确认返回主界面");
  }
  EXPECT_EQ(rig.got.calls, 1);
  // Neither the badges nor the march count were read.
  EXPECT_TRUE(rig.progress_of("march_queue") == std::nullopt);
  EXPECT_TRUE(rig.progress_of("daily_badge") == std::nullopt);
}

// A stop ends the reading at its next pause with two empty lists; where no
// pause comes first, the step's own outcome stands: the wild tab's entry tap,
// which the stopped session refuses, is a tap not carried out.
TEST(ReadQueuesFlow, StopInTheMiddleEndsAtTheNextPause) {
  struct Case {
    const char* stop_on;  // the screen whose entry stops the session
    int published;
    const char* error;    // what read_queues raises, "" for none
    bool rescan = false;  // an expiry rescan of the daily tab's second page
  };
  const char* wild_refused = "野外队列页签点击未执行：请检查模拟器前台激活、窗口可见性及权限级别";
  const Case cases[] = {
      {"side:town:0", 0, ""},                       // the sidebar has just opened
      {"side:town:1", 0, wild_refused},             // after the first drag of the town list
      {"side:daily:1", 0, wild_refused},            // the daily tab was tapped
      {"side:daily:1", 0, wild_refused, true},      // the same during the expiry rescan
      {"side:wild", 0, ""},                         // the wild tab shows during the pause after its tap
      {"home", 1, "队列扫描后未能确认返回主界面"},  // the sidebar closed: published, then the way home is cut short
  };
  for (const auto& c : cases) {
    SidebarRig rig(three_tab_model());
    if (c.rescan) {
      QueueItem held;
      held.name = "生命之树";
      held._page = PageTag::pair("daily", 1);
      rig.s->options.known_town = QueueItems{held};
      rig.s->options.recheck_pages = std::set<PageTag>{PageTag::pair("daily", 1)};
    }
    rig.script.on_enter([&](const std::string& name) {
      if (name == c.stop_on) rig.s->stop();
    });
    std::pair<QueueItems, QueueItems> got;
    std::string error;
    try {
      got = rig.s->read_queues();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.stop_on;
    EXPECT_EQ(rig.got.calls, c.published) << c.stop_on;
    if (!c.published) {
      EXPECT_TRUE(got.first.empty()) << c.stop_on;
      EXPECT_TRUE(got.second.empty()) << c.stop_on;
    }
    EXPECT_EQ(rig.logged("到期复查未能对上已知条目，改为整栏重扫"), c.rescan) << c.stop_on;
    EXPECT_FALSE(rig.progress_of("march_queue").has_value()) << c.stop_on;
  }
  {
    // The wild tap lands on a popup and the stop comes during the wait for
    // the wild tab: the recovery makes no pause, so the last confirmation
    // refuses the unconfirmed wild tab.
    SidebarRig rig(three_tab_model(), "home", [](testkit::ScreenScript& script) {
      script.screen("popup", {{"神秘商人", 0.5, 0.4}});
      script.screen("popup_later", {{"神秘商人", 0.5, 0.4}});
      script.on_tap("side:daily:1", SidebarModel::tab_region("wild", true), "popup");
      script.after("popup", 1.5, "popup_later");
    });
    rig.script.on_enter([&](const std::string& name) {
      if (name == "popup_later") rig.s->stop();
    });
    try {
      rig.s->read_queues();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("野外队列未确认，不能记为0项；返回主界面=", 0), 0u) << e.what();
    }
    EXPECT_EQ(rig.got.calls, 0);
  }
  // Stopped before it begins: nothing is touched.
  SidebarRig rig(three_tab_model());
  rig.s->stop();
  EXPECT_NO_THROW(rig.s->read_queues());
  EXPECT_TRUE(rig.ch().events().empty());
  EXPECT_EQ(rig.got.calls, 0);
}

// Refuses one tap, as the humanised tap does when a stop comes during its pause.
class StopOnTap : public testkit::ScriptedChannel {
 public:
  int refuse_at = 0;
  std::function<void()> stop;
  bool click(common::FracPoint p) override {
    if (++taps_ == refuse_at) {
      stop();
      return false;
    }
    return ScriptedChannel::click(p);
  }

 private:
  int taps_ = 0;
};

TEST(ReadQueuesFlow, AnEntryTapRefusedByAStopIsATapNotCarriedOut) {
  // The triangle is the first tap, the wild tab the third (after the daily tab).
  const std::string why = "点击未执行：请检查模拟器前台激活、窗口可见性及权限级别";
  for (const auto& [refuse_at, label] : {std::pair<int, std::string>{1, "队列入口"}, {3, "野外队列页签"}}) {
    auto channel = std::make_shared<StopOnTap>();
    SessionRig rig(channel);
    three_tab_model().install(rig.script);
    rig.script.start("home");
    channel->refuse_at = refuse_at;
    channel->stop = [&] { rig.s->stop(); };
    int published = 0;
    rig.s->on_queues = [&](const std::optional<QueueItems>&, const QueueItems&) { ++published; };
    std::string error;
    try {
      rig.s->read_queues();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, label + why) << refuse_at;
    EXPECT_EQ(published, 0) << refuse_at;
  }
}

TEST(ReadQueuesFlow, SidebarThatNeverOpensGivesEmptyListsAfterThreeTaps) {
  // A home screen that ignores the triangle.
  SessionRig plain;
  plain.script.screen("home", SidebarModel::home_rows());
  plain.script.start("home");
  int calls = 0;
  plain.s->on_queues = [&](const std::optional<QueueItems>&, const QueueItems&) { ++calls; };
  const auto [town, wild] = plain.s->read_queues();
  EXPECT_TRUE(town.empty());
  EXPECT_TRUE(wild.empty());
  EXPECT_EQ(calls, 0);
  int triangle = 0;
  for (const auto& e : plain.ch().events()) {
    if (e.kind == InputEvent::Kind::Click && e.point.x < 0.06 && std::abs(e.point.y - 0.44) < 0.03) ++triangle;
  }
  EXPECT_EQ(triangle, 3);
  EXPECT_EQ(std::count(plain.logs.begin(), plain.logs.end(), "队列侧栏未打开，仍在主界面，重新点击左侧三角"), 2);
}

TEST(ReadQueuesFlow, WithoutTownScanTheWildTabAloneIsRead) {
  SidebarRig rig(three_tab_model());
  const auto [town, wild] = rig.s->read_queues(false);
  EXPECT_TRUE(town.empty());
  EXPECT_EQ(wild.size(), 3u);
  ASSERT_EQ(rig.got.calls, 1);
  EXPECT_FALSE(rig.got.town.has_value());
  EXPECT_EQ(rig.swipes(), 0);
  EXPECT_EQ(rig.script.grabs_of("side:daily:1"), 0);
}

TEST(ReadQueuesFlow, OlderSidebarOpenedOnWildTapsTownFirstAndTagsPageNumbers) {
  SidebarModel m;
  m.three_tabs = false;
  m.open_tab = "wild";
  m.pages["town"] = {town_page0(), town_page1()};
  m.wild = wild_rows();
  SidebarRig rig(m);
  const auto [town, wild] = rig.s->read_queues();
  EXPECT_EQ(rig.taps_in(SidebarModel::tab_region("town", false)), 1);
  ASSERT_TRUE(find(town, "仓库"));
  EXPECT_EQ(find(town, "仓库")->_page, PageTag::number(1));
  EXPECT_FALSE(find(town, "仓库")->_page->is_pair());
}

TEST(ReadQueuesFlow, ExpiryRescanRereadsOnlyTheNotedPage) {
  SidebarModel m = three_tab_model();
  SidebarRig first(m);
  const auto [known, unused] = first.s->read_queues();

  SidebarModel changed = m;
  changed.pages["daily"][1][1].text = "01:00:00";  // the life tree was collected
  SidebarRig rig(changed);
  QueueItems held = known;
  for (auto& i : held) i._deadline = 42.0;
  rig.s->mode = Mode::sidebar;
  rig.s->options.known_town = held;
  rig.s->options.recheck_pages = std::set<PageTag>{PageTag::pair("daily", 1)};
  const auto [town, wild] = rig.s->read_queues();
  EXPECT_TRUE(rig.logged("到期复查：只读取日常第 2 屏，更新 3 项"));
  EXPECT_EQ(rig.script.grabs_of("side:town:1"), 0);
  ASSERT_EQ(town.size(), known.size());
  EXPECT_EQ(find(town, "生命之树")->status, "01:00:00");
  EXPECT_FALSE(find(town, "生命之树")->_deadline.has_value());
  EXPECT_EQ(find(town, "兵营")->_deadline, 42.0);
  EXPECT_EQ(find(town, "晨曦回礼")->_deadline, 42.0);
}

TEST(ReadQueuesFlow, ExpiryRescanMismatchFallsBackToTheFullScan) {
  SidebarModel m = three_tab_model();
  m.pages["daily"][1].push_back({"地心探险", 0.3, 0.5});
  SidebarRig rig(m);
  QueueItem only;
  only.group = "其他";
  only.name = "生命之树";
  only._page = PageTag::pair("daily", 1);
  rig.s->options.known_town = QueueItems{only};
  rig.s->options.recheck_pages = std::set<PageTag>{PageTag::pair("daily", 1)};
  const auto [town, wild] = rig.s->read_queues();
  EXPECT_TRUE(rig.logged("到期复查未能对上已知条目，改为整栏重扫"));
  EXPECT_TRUE(find(town, "兵营"));
  EXPECT_TRUE(find(town, "地心探险"));
}

TEST(ReadQueuesFlow, AllIdleWithoutPairVisitsTheWorldMap) {
  SidebarModel m = three_tab_model();
  m.wild = {{"行军队列1", 0.3, 0.3}, {"空闲", 0.3, 0.32},     {"行军队列2", 0.3, 0.4},
            {"空闲", 0.3, 0.42},     {"行军队列3", 0.3, 0.5}, {"空闲", 0.3, 0.52}};
  m.map_rows = {{"雪原", 0.5, 0.5}};  // no march panel: nothing is out
  SidebarRig rig(m);
  rig.s->mode = Mode::all;
  rig.s->read_queues(false);
  EXPECT_GT(rig.script.grabs_of("map"), 0);
  EXPECT_EQ(rig.progress_of("march_queue"), nlohmann::json::array({0, 3}));
  EXPECT_EQ(rig.s->options.known_march_capacity, 3);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(ReadQueuesFlow, SidebarModeWithNothingReadPublishesNone) {
  SidebarModel m = three_tab_model();
  m.wild = {{"行军队列1", 0.3, 0.3}, {"采集中 01:00:00", 0.3, 0.32}};
  m.map_rows = {{"雪原", 0.5, 0.5}};
  SidebarRig rig(m);
  rig.s->mode = Mode::sidebar;
  rig.s->read_queues(false);
  EXPECT_EQ(rig.progress_of("march_queue"), nlohmann::json(nullptr));
  EXPECT_FALSE(rig.s->options.known_march_capacity.has_value());

  SidebarRig other(m);
  other.s->mode = Mode::intel;
  other.s->read_queues(false);
  EXPECT_FALSE(other.progress_of("march_queue").has_value());
  EXPECT_EQ(other.script.grabs_of("map"), 0);
}

TEST(PublishMarchQueueTest, OnlyValidPairsCount) {
  SessionRig rig;
  std::vector<nlohmann::json> got;
  rig.s->on_progress = [&](const nlohmann::json& p) { got.push_back(p["march_queue"]); };
  rig.s->_publish_march_queue(MarchCount{2, 5});
  rig.s->_publish_march_queue(nlohmann::json::array({2.7, 5.0}));
  for (const auto& bad : {nlohmann::json::array({0, 0}), nlohmann::json::array({3, 2}), nlohmann::json::array({1, 11}),
                          nlohmann::json::array({-1, 3}), nlohmann::json::array({1, 2, 3}), nlohmann::json(nullptr)}) {
    rig.s->_publish_march_queue(bad);
  }
  rig.s->_publish_march_queue(std::optional<MarchCount>());
  EXPECT_EQ(got, (std::vector<nlohmann::json>{nlohmann::json::array({2, 5}), nlohmann::json::array({2, 5})}));
  EXPECT_EQ(rig.s->options.known_march_capacity, 5);
}

TEST(WorldMarchCountFlow, StoppedOrTownViewGivesNothing) {
  SidebarRig rig(three_tab_model());
  rig.s->stop();
  EXPECT_EQ(rig.s->_read_world_march_count(), std::nullopt);
  EXPECT_TRUE(rig.ch().events().empty());

  SidebarRig town(three_tab_model());
  town.s->options.known_march_capacity = 4;
  town.s->_publish_world_march_count();
  EXPECT_TRUE(town.progress.empty());
  EXPECT_TRUE(town.ch().events().empty());

  SidebarModel m = three_tab_model();
  m.map_rows = {{"行军 2/4", 0.1, 0.18}};
  SidebarRig map(m, "map");
  map.s->_publish_world_march_count();
  EXPECT_EQ(map.progress_of("march_queue"), nlohmann::json::array({2, 4}));
}

}  // namespace
}  // namespace autopilot::test
