#include <gtest/gtest.h>

#include "guild_rig.h"

namespace guild_chores::test {
namespace {

using S = autopilot::SessionCore;

const common::OcrLine TITLE{"联盟宝箱", 0.3, 0.05};
const FracPoint LOOT_LABEL{0.3, 0.27};
const FracPoint GIFT_LABEL{0.7, 0.27};
const FracPoint CLAIM{0.6, 0.9};
const FracPoint BIG_CLAIM{0.5, 0.7};

OcrLines chest_page(bool claim, OcrLines extra = {}) {
  OcrLines l = {TITLE, {"战利品宝箱", LOOT_LABEL.x, LOOT_LABEL.y}, {"盟友赠礼", GIFT_LABEL.x, GIFT_LABEL.y}};
  if (claim) l.push_back({"一键领取", CLAIM.x, CLAIM.y});
  l.insert(l.end(), extra.begin(), extra.end());
  return l;
}

// The chest page through its two tabs: "loot" -> "loot_done" -> "gift" ->
// "gift_done", then the big chest ("big", its claim, "big_reward").
struct ChestFlow {
  GuildRig rig;
  // `loot_to`: where the loot tab's claim leads.
  explicit ChestFlow(bool loot = true, bool gift = true, bool big = true, const std::string& loot_to = "loot_done",
                     const std::string& big_to = "big") {
    rig.home_by_esc({"alliance", "loot", "loot_done", "gift", "gift_done", "big", "big_reward"});
    rig.script.screen("alliance", alliance_rows());
    rig.script.on_tap("home", ChoreRig::near(BTN_ALLIANCE), "alliance");
    rig.script.on_tap("alliance", ChoreRig::near({0.73, 0.55}), "loot");
    rig.script.screen("loot", chest_page(loot));
    rig.script.screen("loot_done", chest_page(false));
    rig.script.screen("gift", chest_page(gift));
    rig.script.screen("gift_done", chest_page(false, {{"3", 0.6, 0.1}}));
    rig.script.on_tap("loot", ChoreRig::near(CLAIM), loot_to);
    rig.script.on_tap("loot", ChoreRig::near(GIFT_LABEL), "gift");
    rig.script.on_tap("loot_done", ChoreRig::near(GIFT_LABEL), "gift");
    rig.script.on_tap("gift", ChoreRig::near(CLAIM), "gift_done");
    rig.script.on_tap("gift", ChoreRig::near(S::CHEST_BIG), big_to);
    rig.script.on_tap("gift_done", ChoreRig::near(S::CHEST_BIG), big_to);
    rig.script.screen("big", big ? OcrLines{{"大宝箱", 0.5, 0.3}, {"开启", BIG_CLAIM.x, BIG_CLAIM.y}}
                                 : OcrLines{{"大宝箱", 0.5, 0.3}, {"进度 20/100", 0.5, 0.6}});
    rig.script.on_tap("big", ChoreRig::near(BIG_CLAIM), "big_reward");
    rig.script.on_tap("big", ChoreRig::near(S::CHEST_BLANK), "gift_done");
    rig.script.screen("big_reward", {{"恭喜获得", 0.5, 0.3}, {"木材 x100", 0.5, 0.5}});
    rig.script.on_tap("big_reward", ChoreRig::near(S::CHEST_BLANK), "gift_done");
    rig.script.start("home");
  }
};

TEST(AllianceChests, BothTabsAndTheBigChestAreClaimedInOrder) {
  ChestFlow f;
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"}));
  EXPECT_EQ(f.rig.taps_near(CLAIM), 2);
  // Labels found in the tab band are tapped at their text, not the fixed points.
  EXPECT_EQ(f.rig.taps_near(LOOT_LABEL), 1);
  EXPECT_EQ(f.rig.taps_near(S::CHEST_TAB_LOOT), 0);
  EXPECT_TRUE(f.rig.logged("联盟宝箱：战利品宝箱 一键领取"));
  EXPECT_TRUE(f.rig.logged("联盟宝箱：点顶部大宝箱(角标 3)"));
  EXPECT_EQ(f.rig.script.current(), "home");
  // The page was back at the first check after the big chest: the one back
  // key is the way home.
  EXPECT_EQ(f.rig.keys("esc"), 1);
}

TEST(AllianceChests, NothingToClaimStillTapsTheBigChestAndTheBlank) {
  ChestFlow f(false, false, false);
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：没有可领取的"}));
  EXPECT_EQ(f.rig.taps_near(S::CHEST_BIG), 1);
  EXPECT_EQ(f.rig.taps_near(S::CHEST_BLANK), 1);
  EXPECT_EQ(f.rig.taps_near(CLAIM), 0);
}

TEST(AllianceChests, OnlyTheGiftTab) {
  ChestFlow f(false, true, false);
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：已领取 盟友赠礼"}));
}

TEST(AllianceChests, LayerClosedByTheBackKeyLetsTheNextTabRun) {
  ChestFlow f(true, true, true, "layer");
  f.rig.script.screen("layer", {{"恭喜获得", 0.5, 0.3}});
  f.rig.script.on_key("layer", "esc", "loot_done");
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"}));
}

// A layer that the back key does not close is not looked at again: the next
// tab's label is not read on it, so its fixed point is tapped.
TEST(AllianceChests, LayerThatStaysOpenGetsOneBackKeyAndTheChoreGoesOn) {
  ChestFlow f(true, true, true, "layer");
  f.rig.script.screen("layer", {{"恭喜获得", 0.5, 0.3}, {"木材 x100", 0.5, 0.5}});
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：已领取 战利品宝箱"}));
  EXPECT_EQ(f.rig.taps_near(S::CHEST_TAB_GIFT), 1);
  EXPECT_EQ(f.rig.taps_near(S::CHEST_BIG), 1);
}

TEST(AllianceChests, InterruptedTabNamesItsLabelOnly) {
  ChestFlow f;
  testkit::Screen gift;
  gift.name = "gift";
  gift.lines = chest_page(true);
  gift.no_frame = true;
  f.rig.script.screen(gift);
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{false, "联盟宝箱：盟友赠礼 领取中断"}));
  EXPECT_EQ(f.rig.taps_near(S::CHEST_BIG), 0);
}

TEST(AllianceChests, StopWhileTheFirstClaimSettlesInterruptsTheTab) {
  ChestFlow f;
  f.rig.script.on_enter([&f](const std::string& name) {
    if (name == "loot_done") f.rig.s->stop();
  });
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{false, "联盟宝箱：战利品宝箱 领取中断"}));
  EXPECT_EQ(f.rig.taps_near(GIFT_LABEL), 0);
}

// What the big chest left open gets three back keys at most; the chore goes
// home and reports its claims whether or not the page came back.
TEST(AllianceChests, ThreeBackKeysAtMostCloseWhatTheBigChestOpened) {
  for (const int layers : {1, 3, 5}) {
    ChestFlow f(true, true, true, "loot_done", "stuck");
    std::string from = "stuck";
    f.rig.script.screen(from, {{"恭喜获得", 0.5, 0.3}});
    for (int i = 1; i < layers; ++i) {
      const std::string next = "layer" + std::to_string(i);
      f.rig.script.screen(next, {{"恭喜获得", 0.5, 0.3}});
      f.rig.script.on_key(from, "esc", next);
      from = next;
    }
    f.rig.script.on_key(from, "esc", "gift_done");
    int keys_before_home = -1;
    f.rig.script.on_enter([&](const std::string& n) {
      if (n == "home" && keys_before_home < 0) keys_before_home = f.rig.keys("esc");
    });
    EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：已领取 战利品宝箱、盟友赠礼"})) << layers;
    // The closing step's keys, then what the way home needs from there.
    EXPECT_EQ(keys_before_home, layers == 1 ? 1 + 1 : layers == 3 ? 3 + 1 : 3 + 3) << layers;
  }
}

// A layer that no key closes: the closing step gives up after its three back
// keys, the way home after its own six, and the claims are still reported.
TEST(AllianceChests, ALayerNoKeyClosesGetsThreeBackKeysBeforeTheWayHome) {
  ChestFlow f(true, true, true, "loot_done", "stuck");
  f.rig.script.screen("stuck", {{"恭喜获得", 0.5, 0.3}});
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：已领取 战利品宝箱、盟友赠礼"}));
  EXPECT_EQ(f.rig.keys("esc"), 3 + 6);
  EXPECT_EQ(f.rig.script.current(), "stuck");
}

TEST(AllianceChests, TheBigChestOpensByAnyOfItsThreeWords) {
  for (const char* word : {"领取", "开启", "打开"}) {
    ChestFlow f;
    f.rig.script.screen("big", {{"大宝箱", 0.5, 0.3}, {word, BIG_CLAIM.x, BIG_CLAIM.y}});
    EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"}))
        << word;
    EXPECT_EQ(f.rig.taps_near(BIG_CLAIM), 1) << word;
  }
}

TEST(AllianceChests, ChestPageThatDoesNotOpen) {
  ChestFlow f;
  f.rig.script.screen("loot", {{"成员", 0.3, 0.05}});
  EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{false, "联盟宝箱：没进入宝箱页"}));
}

}  // namespace
}  // namespace guild_chores::test

namespace guild_chores::test {
namespace {

// The big chest is claimed wherever its claim word shows, whatever lies
// beside it: its rewards may list diamonds, a caption may say "解锁".
TEST(AllianceChests, TheBigChestsClaimWordIsTappedWhateverLiesBesideIt) {
  for (const std::string beside : {"钻石 x100", "购买", "￥6", "解锁", "100钻石"}) {
    ChestFlow f;
    f.rig.script.screen("big", {{"大宝箱", 0.5, 0.3}, {"开启", BIG_CLAIM.x, BIG_CLAIM.y}, {beside, 0.6, 0.72}});
    EXPECT_EQ(f.rig.g->claim_alliance_chests(), (TaskResult{true, "联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"}))
        << beside;
    EXPECT_EQ(f.rig.taps_near(BIG_CLAIM), 1) << beside;
    EXPECT_EQ(f.rig.taps_near(S::CHEST_BLANK), 1) << beside;
  }
}

// A badge that reads 0, or none, is logged as not read; the big chest is
// tapped all the same.
TEST(AllianceChests, ABadgeOfNoughtOrNoneIsNotRead) {
  for (const bool nought : {true, false}) {
    ChestFlow f;
    f.rig.script.screen("gift_done", chest_page(false, nought ? OcrLines{{"0", 0.6, 0.1}} : OcrLines{}));
    EXPECT_TRUE(f.rig.g->claim_alliance_chests().ok);
    EXPECT_TRUE(f.rig.logged("联盟宝箱：点顶部大宝箱(角标 未读到)")) << nought;
    EXPECT_EQ(f.rig.taps_near(S::CHEST_BIG), 1) << nought;
  }
}

}  // namespace
}  // namespace guild_chores::test
