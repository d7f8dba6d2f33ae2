#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "borough_rig.h"
#include "common/text.h"
#include "picture_shelf.h"

namespace borough_chores::test {
namespace {

using M = BoroughChoresMixin;
using testkit::SidebarModel;

const FracPoint CAN{0.45, 0.35};

// The warehouse supply: the sidebar entry moves the view onto the warehouse
// (the home screen), its centre opens the claim layer, a blank tap closes it.
struct SupplyFlow {
  autopilot::test::PictureShelf pictures{M::SUPPLY_CAN_PICTURE};
  BoroughRig rig;
  int cans = 0;
  explicit SupplyFlow(const std::string& status = "可领取", const std::string& reward = "恭喜获得") {
    rig.home_by_esc({"side", "ware", "reward", "can_reward"});
    rig.sidebar({{"仓库补给", 0.3, 0.4}, {status, 0.3, 0.42}});
    rig.on_entry("side", 0.4, "ware");
    rig.script.screen("ware", autopilot::test::home_rows());
    rig.script.on_tap("ware", ChoreRig::near(M::TOWN_CENTER), "reward");
    rig.script.screen("reward", {{reward, 0.5, 0.3}});
    rig.script.on_tap("reward", ChoreRig::near(M::SUPPLY_BLANK), "home");
    rig.script.on_tap("home", ChoreRig::near(CAN), "can_reward");
    rig.script.screen("can_reward", {{"恭喜获得", 0.5, 0.3}});
    rig.script.on_tap("can_reward", ChoreRig::near(M::SUPPLY_BLANK), "home");
    rig.script.on_enter([this](const std::string& n) {
      if (n == "can_reward") --cans;
    });
    rig.b->can_at = [this]() -> std::optional<FracPoint> {
      if (rig.script.current() == "home" && cans > 0) return CAN;
      return std::nullopt;
    };
    rig.script.start("home");
  }
};

TEST(ClaimSupply, ClaimsAndSkipsTheRescanWithoutCans) {
  SupplyFlow f;
  EXPECT_EQ(f.rig.b->claim_supply(), (TaskResult{true, "仓库补给已领取，领取弹层无罐头，跳过复扫"}));
  EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 1);
  EXPECT_EQ(f.rig.script.current(), "home");
}

// Without the can's picture the run makes the same steps and writes the same
// lines as with it on a warehouse without cans (the quick look, or the rescan
// when the layer named a can), and only its word changes: it names the
// picture no can could be looked for with.
TEST(ClaimSupply, WithoutTheCanPictureTheStepsRunAndOnlyTheResultChanges) {
  const TaskResult unchecked{false, "仓库补给已领取，缺少图片 supply_can.png，未确认有无罐头，稍后重试"};
  struct Case {
    const char* reward;
    TaskResult shipped;
  } cases[] = {
      {"恭喜获得", {true, "仓库补给已领取，领取弹层无罐头，跳过复扫"}},
      {"获得体力罐头", {true, "仓库补给已领取，复扫额外领取罐头 0 次"}},
  };
  for (const Case& c : cases) {
    struct Seen {
      std::vector<std::string> screens;
      std::size_t taps;
      int home_grabs;
      std::vector<std::string> logs;
    };
    auto run = [&](bool shipped, const TaskResult& want) {
      SupplyFlow f("可领取", c.reward);
      if (!shipped) std::filesystem::remove(f.pictures.dir / std::string(M::SUPPLY_CAN_PICTURE));
      int looks = 0;
      f.rig.b->can_at = [&]() -> std::optional<FracPoint> {
        ++looks;
        return std::nullopt;
      };
      EXPECT_EQ(f.rig.b->claim_supply(), want) << c.reward;
      if (!shipped) {
        EXPECT_EQ(looks, 0) << c.reward;
      }
      EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 1) << c.reward;
      return Seen{f.rig.script.history(), f.rig.ch().clicks().size(), f.rig.script.grabs_of("home"), f.rig.logs};
    };
    const Seen with = run(true, c.shipped);
    const Seen without = run(false, unchecked);
    EXPECT_EQ(without.screens, with.screens) << c.reward;
    EXPECT_EQ(without.taps, with.taps) << c.reward;
    EXPECT_EQ(without.home_grabs, with.home_grabs) << c.reward;
    EXPECT_EQ(without.logs, with.logs) << c.reward;
  }
}

TEST(ClaimSupply, ACanSeenInTheLayerIsClaimedOncePerSighting) {
  SupplyFlow f("可领取", "获得体力罐头");
  f.cans = 1;
  EXPECT_EQ(f.rig.b->claim_supply(), (TaskResult{true, "仓库补给已领取，复扫额外领取罐头 1 次"}));
  EXPECT_EQ(f.rig.taps_near(CAN), 1);
  EXPECT_TRUE(f.rig.logged("仓库补给：发现可领体力补给，继续领取"));
}

// The rescan has eight passes: a can claimed in each, or two misses to end.
TEST(ClaimSupply, TheRescanEndsAfterEightPasses) {
  for (const int cans : {6, 7}) {
    SupplyFlow f("可领取", "获得体力罐头");
    f.cans = cans;
    const TaskResult want = cans == 6 ? TaskResult{true, "仓库补给已领取，复扫额外领取罐头 6 次"}
                                      : TaskResult{false, "补给复扫未确认图标消失，已达到本轮重试上限"};
    EXPECT_EQ(f.rig.b->claim_supply(), want) << cans;
    EXPECT_EQ(f.rig.taps_near(CAN), cans) << cans;
  }
}

// A layer that named a can skips the quick look: the rescan decides, by two
// misses in a row.
TEST(ClaimSupply, ACanNamedByTheLayerIsLookedForByTheRescan) {
  SupplyFlow f("可领取", "获得体力罐头");
  EXPECT_EQ(f.rig.b->claim_supply(), (TaskResult{true, "仓库补给已领取，复扫额外领取罐头 0 次"}));
  EXPECT_EQ(f.rig.taps_near(CAN), 0);
}

TEST(ClaimSupply, AnEntryNotTappedIsDoneForTodayOnlyWhenTheSidebarWasRead) {
  {
    // Seen but not claimable.
    SupplyFlow f("02:00:00");
    EXPECT_EQ(f.rig.b->claim_supply(), (TaskResult{false, "未定位侧边栏可领取仓库补给"}));
  }
  {
    // The sidebar was read and has no entry: finished today.
    BoroughRig rig;
    rig.home_by_esc({"side"});
    rig.sidebar({{"兵营", 0.3, 0.4}, {"空闲", 0.3, 0.42}});
    rig.script.start("home");
    EXPECT_EQ(rig.b->claim_supply(), (TaskResult{true, "侧栏已没有仓库补给入口（今日次数已领完），无需处理"}));
  }
  {
    // The sidebar never opens: nothing was read, so nothing is finished.
    BoroughRig rig;
    rig.home_by_esc({});
    rig.script.start("home");
    EXPECT_EQ(rig.b->claim_supply(), (TaskResult{false, "未定位侧边栏可领取仓库补给"}));
    EXPECT_EQ(rig.taps_near(M::TOWN_CENTER), 0);
  }
}

TEST(ClaimSupply, AFailedCentreTapStops) {
  SupplyFlow f;
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->fail_click = [](FracPoint p) { return std::abs(p.x - 0.5) < 0.01 && std::abs(p.y - 0.43) < 0.01; };
  f.rig.use(flaky);
  EXPECT_EQ(f.rig.b->claim_supply(), (TaskResult{false, "仓库建筑中央点击失败或已停止"}));
}

TEST(SupplyLayer, FeastTitleButtonsAndCanWord) {
  struct Case {
    OcrLines lines;
    bool feast;
    bool can;
    std::size_t buttons;
  } cases[] = {
      {{{"丰盛的 招待", 0.5, 0.6}, {"领 取", 0.5, 0.75}}, true, false, 1},
      {{{"丰盛的招待", 0.5, 0.7}, {"领取", 0.3, 0.75}, {"领取", 0.5, 0.82}}, false, false, 0},
      {{{"体力 罐头", 0.9, 0.05}, {"领取奖励", 0.5, 0.75}}, false, true, 0},
      // The can word is read as it stands: a space inside it hides it.
      {{{"罐 头", 0.5, 0.5}, {"领取", 0.71, 0.7}}, false, false, 1},
  };
  for (const auto& c : cases) {
    const auto layer = M::_supply_layer(autopilot::_as_rows(c.lines));
    EXPECT_EQ(layer.feast, c.feast) << c.lines[0].text;
    EXPECT_EQ(layer.can_word, c.can) << c.lines[0].text;
    EXPECT_EQ(layer.buttons.size(), c.buttons) << c.lines[0].text;
  }
}

TEST(DismissSupplyPopup, TheFeastPopupIsClaimedOnceAtTheOneButtonOrTheDefault) {
  struct Case {
    OcrLines buttons;
    FracPoint at;
  } cases[] = {
      {{{"领取", 0.45, 0.75}}, {0.45, 0.75}},
      {{{"领取", 0.4, 0.75}, {"领 取", 0.6, 0.75}}, M::FEAST_CLAIM_DEFAULT},
      {{}, M::FEAST_CLAIM_DEFAULT},
  };
  for (const auto& c : cases) {
    BoroughRig rig;
    rig.home_by_esc({});
    OcrLines feast = {{"丰盛的 招待", 0.5, 0.6}};
    feast.insert(feast.end(), c.buttons.begin(), c.buttons.end());
    rig.script.screen("feast", feast);
    rig.script.on_tap("feast", ChoreRig::near(c.at), "home");
    rig.script.start("feast");
    rig.b->_supply_can_seen = false;
    EXPECT_TRUE(rig.b->_dismiss_supply_popup());
    EXPECT_TRUE(rig.b->_supply_can_seen);
    EXPECT_EQ(rig.taps_near(c.at), 1);
    EXPECT_TRUE(rig.logged("罐头补给：已确认丰盛的招待，点击领取"));
  }
}

TEST(DismissSupplyPopup, AFeastPopupThatStaysIsNotClaimedAgain) {
  BoroughRig rig;
  rig.home_by_esc({});
  rig.script.screen("feast", {{"丰盛的招待", 0.5, 0.6}, {"领取", 0.45, 0.75}});
  rig.script.start("feast");
  EXPECT_FALSE(rig.b->_dismiss_supply_popup());
  EXPECT_EQ(rig.taps_near({0.45, 0.75}), 1);
  EXPECT_TRUE(rig.logged("罐头领取后未确认返回主界面，保留当前页面等待检查"));
}

TEST(DismissSupplyPopup, AHomeUnderARewardLayerIsTappedAndAClearOneLeavesTheFlagDown) {
  BoroughRig rig;
  rig.home_by_esc({});
  OcrLines covered = autopilot::test::home_rows();
  covered.push_back({"获得奖励", 0.5, 0.3});
  rig.script.screen("covered", covered);
  rig.script.on_tap("covered", ChoreRig::near(M::SUPPLY_BLANK), "home");
  rig.script.start("covered");
  rig.b->_supply_can_seen = true;
  EXPECT_TRUE(rig.b->_dismiss_supply_popup());
  EXPECT_EQ(rig.taps_near(M::SUPPLY_BLANK), 1);
  EXPECT_FALSE(rig.b->_supply_can_seen);
}

TEST(DismissSupplyPopup, ALayerThatStaysIsTappedTenTimesThenLeftForTheWayHome) {
  BoroughRig rig;
  rig.home_by_esc({"layer"});
  rig.script.screen("layer", {{"获得奖励", 0.5, 0.3}});
  rig.script.start("layer");
  EXPECT_TRUE(rig.b->_dismiss_supply_popup());
  EXPECT_EQ(rig.taps_near(M::SUPPLY_BLANK), 10);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(DismissSupplyPopup, TwoCleanHomeReadsInARowConfirmTheHomeScreen) {
  BoroughRig rig;
  rig.home_by_esc({});
  rig.script.start("home");
  EXPECT_TRUE(rig.b->_dismiss_supply_popup());
  EXPECT_EQ(rig.script.reads_of("home"), 2);
  EXPECT_TRUE(rig.ch().clicks().empty());
}

// The life tree over the sidebar model: its entry on the town tab moves the
// view onto the tree; the leaf opens the reward layer.
struct TreeFlow {
  BoroughRig rig;
  SidebarModel m;
  // With `covered`, the sidebar's queue panel still lies over the tree after
  // the entry tap, until the back key.
  explicit TreeFlow(const std::string& status = "已满", bool sidebar = true, bool covered = false) {
    m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"空闲", 0.3, 0.32}}};
    m.pages["daily"] = {{{"生命之树", 0.3, 0.3}, {status, 0.3, 0.32}, {"竞技场", 0.3, 0.4}, {"可挑战", 0.3, 0.42}}};
    m.wild = {{"行军队列 0/3", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"空闲", 0.3, 0.32}};
    auto& script = rig.script;
    rig.on_entry(SidebarModel::page_screen("daily", 0), 0.3, covered ? "tree_covered" : "tree");
    script.screen("tree_covered", SidebarModel::tab_strip(true));
    script.on_key("tree_covered", "esc", "tree");
    script.screen("tree", SidebarModel::home_rows());
    script.on_tap("tree", ChoreRig::near(M::TOWN_CENTER), "tree_reward");
    script.screen("tree_reward", {{"恭喜获得", 0.5, 0.3}});
    script.on_tap("tree_reward", ChoreRig::near(M::SUPPLY_BLANK), "tree");
    script.on_key("tree", "esc", "home");
    if (sidebar) {
      m.install(script);
    } else {
      script.screen("home", SidebarModel::home_rows());
    }
    script.start("home");
  }
  // After the collection the entry reads `status`.
  void collected_to(const std::string& status) {
    rig.script.on_enter([this, status](const std::string& n) {
      if (n != "tree_reward") return;
      OcrLines page = SidebarModel::tab_strip(true);
      const OcrLines rows = {{"生命之树", 0.3, 0.3}, {status, 0.3, 0.32}, {"竞技场", 0.3, 0.4}, {"可挑战", 0.3, 0.42}};
      page.insert(page.end(), rows.begin(), rows.end());
      rig.script.screen(SidebarModel::page_screen("daily", 0), page);
    });
  }
};

TEST(ClaimLifeTree, CollectsAndConfirmsByTheSidebar) {
  TreeFlow f;
  f.collected_to("01:00:00");
  EXPECT_EQ(f.rig.b->claim_life_tree(), (TaskResult{true, "生命之树：已收集，侧栏不再显示已满"}));
  EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 1);
  EXPECT_GE(f.rig.queue_reports, 1);
}

// The sidebar read after the collection reaches the controller twice, from
// the reading and from the chore; a reading that never got the sidebar open
// reported nothing, and its empty lists are not reported by the chore either.
TEST(ClaimLifeTree, TheSidebarReadIsReportedAgainUnlessTheReadingStoppedEarly) {
  for (const bool opens : {true, false}) {
    TreeFlow f;
    f.collected_to("01:00:00");
    if (!opens) {
      f.rig.script.on_enter([&f](const std::string& n) {
        if (n == "tree_reward") f.rig.script.screen(SidebarModel::page_screen("town", 0), SidebarModel::home_rows());
      });
    }
    const TaskResult want = opens ? TaskResult{true, "生命之树：已收集，侧栏不再显示已满"}
                                  : TaskResult{false, "生命之树点击后侧栏未扫描到该条目，未确认收集"};
    EXPECT_EQ(f.rig.b->claim_life_tree(), want) << opens;
    EXPECT_EQ(f.rig.queue_reports, opens ? 2 : 0) << opens;
    if (opens) {
      ASSERT_TRUE(f.rig.reported_town);
      EXPECT_TRUE(
          std::any_of(f.rig.reported_town->begin(), f.rig.reported_town->end(),
                      [](const autopilot::QueueItem& i) { return common::contains(i.group + i.name, "生命之树"); }));
    }
  }
}

// An entry gone after the collection from a sidebar that hides finished
// tasks is a collection, but only while the town list (the town and daily
// tabs) read something.
TEST(ClaimLifeTree, AnEntryGoneFromASidebarThatHidesFinishedTasksNeedsATownList) {
  for (const bool town_rows : {true, false}) {
    TreeFlow f;
    if (!town_rows) f.m.pages["town"] = {{{"建筑队列", 0.09, 0.26}}};
    f.m.hide_completed_ticked = true;
    f.m.install(f.rig.script);
    f.rig.script.start("home");
    f.rig.script.on_enter([&f, town_rows](const std::string& n) {
      if (n != "tree_reward") return;
      f.m.pages["daily"] = {town_rows ? OcrLines{{"竞技场", 0.3, 0.4}, {"可挑战", 0.3, 0.42}} : OcrLines{}};
      f.m.install(f.rig.script);
    });
    const TaskResult want = town_rows ? TaskResult{true, "生命之树：已收集（侧栏已勾选「完成任务后隐藏」，条目已收起）"}
                                      : TaskResult{false, "生命之树点击后侧栏未扫描到该条目，未确认收集"};
    EXPECT_EQ(f.rig.b->claim_life_tree(), want) << town_rows;
    EXPECT_TRUE(f.rig.b->_sidebar_hide_completed) << town_rows;
    EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 1) << town_rows;
  }
}

TEST(ClaimLifeTree, AStillFullOrEmptyStatusIsNoCollectionAndTheLeafIsNotTappedAgain) {
  {
    TreeFlow f;
    EXPECT_EQ(f.rig.b->claim_life_tree(), (TaskResult{false, "生命之树仍显示已满，可能存在遮挡，未确认收集"}));
    EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 1);
    EXPECT_GE(f.rig.queue_reports, 1);
  }
}

TEST(ClaimLifeTree, ASidebarThatFailsToOpenIsAFailureEvenWithHideCompleted) {
  TreeFlow f("已满", false);
  f.rig.b->_sidebar_hide_completed = true;
  EXPECT_EQ(f.rig.b->claim_life_tree(), (TaskResult{false, "侧栏未确认生命之树已满，跳过收集"}));
  EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 0);
}

TEST(ClaimLifeTree, NoEntryInAReadSidebarThatHidesFinishedTasksIsASkip) {
  TreeFlow f;
  f.m.pages["daily"] = {{{"竞技场", 0.3, 0.3}, {"可挑战", 0.3, 0.32}}};
  f.m.hide_completed_ticked = true;
  f.m.install(f.rig.script);
  f.rig.script.start("home");
  f.rig.b->_sidebar_hide_completed = true;
  EXPECT_EQ(f.rig.b->claim_life_tree(),
            (TaskResult{true, "生命之树：侧栏勾选「完成任务后隐藏」且当前无满额条目，视为已收集并跳过"}));
  EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 0);
}

TEST(ClaimLifeTree, AnEntryNotReadyLogsItsLastState) {
  TreeFlow f("02:00:00");
  EXPECT_EQ(f.rig.b->claim_life_tree(), (TaskResult{false, "侧栏未确认生命之树已满，跳过收集"}));
  EXPECT_TRUE(f.rig.logged_start("生命之树侧栏最后状态："));

  EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 0);
}

// Six looks for the plain town screen, a pause after each that shows
// something else.
TEST(ClaimLifeTree, TheTownViewIsLookedForSixTimes) {
  for (const int loading : {5, 6}) {
    TreeFlow f;
    f.collected_to("01:00:00");
    testkit::Screen tree;
    tree.name = "tree";
    tree.reads.assign(static_cast<std::size_t>(loading), OcrLines{{"加载中", 0.5, 0.5}});
    tree.reads.push_back(SidebarModel::home_rows());
    f.rig.script.screen(tree);
    const TaskResult want = loading == 5 ? TaskResult{true, "生命之树：已收集，侧栏不再显示已满"}
                                         : TaskResult{false, "未确认生命之树所在主界面，未点击中央"};
    EXPECT_EQ(f.rig.b->claim_life_tree(), want) << loading;
    EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), loading == 5 ? 1 : 0) << loading;
  }
}

TEST(ClaimLifeTree, TheQueuePanelOverTheTreeIsClosedByTheBackKey) {
  TreeFlow f("已满", true, true);
  f.collected_to("01:00:00");
  EXPECT_EQ(f.rig.b->claim_life_tree(), (TaskResult{true, "生命之树：已收集，侧栏不再显示已满"}));
  const auto seen = f.rig.script.history();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "tree_covered"), seen.end());
  EXPECT_EQ(f.rig.ch().keys().front(), "esc");
  EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 1);
}

TEST(ClaimLifeTree, TheTownViewIsNeverFoundWithoutText) {
  TreeFlow f;
  f.rig.script.screen("tree", {});
  EXPECT_EQ(f.rig.b->claim_life_tree(), (TaskResult{false, "未确认生命之树所在主界面，未点击中央"}));
  EXPECT_EQ(f.rig.taps_near(M::TOWN_CENTER), 0);
}

}  // namespace
}  // namespace borough_chores::test
