#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "bounty_chores/bounty_mixin.h"
#include "chores_rig.h"

namespace bounty_chores {
namespace {

using autopilot::test::ChoreRig;
using common::OcrLines;

struct BountySession : BountyChoresMixin {
  explicit BountySession(const autopilot::SessionArgs& a) : SessionCore(a), BountyChoresMixin(a) {}
};

struct BountyRig : ChoreRig {
  BountySession* b = nullptr;
  BountyRig() {
    autopilot::SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& m) { logs.push_back(m); };
    auto fresh = std::make_unique<BountySession>(a);
    b = fresh.get();
    s = std::move(fresh);
  }
  bool logged_start(const std::string& prefix) const {
    for (const auto& m : logs)
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

const OcrLines SHOP = {{"储值中心", 0.5, 0.04}, {"免费", 0.5, 0.5}};

TEST(GiftSettle, AStillPageSettlesOnOneReading) {
  BountyRig rig;
  rig.script.screen("shop", SHOP);
  rig.script.start("shop");
  const auto rows = rig.b->_gift_settle("shop");
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, SHOP);
  EXPECT_EQ(rig.script.ocr_calls(), 1);
}

TEST(GiftSettle, AMovingPageNeedsTwoReadingsInARow) {
  BountyRig rig;
  rig.script.screen("shop", SHOP);
  rig.script.screen("shop2", SHOP);
  rig.script.start("shop");
  // The picture changes between the reading and the still-check.
  rig.script.after("shop", 0.55, "shop2");
  const auto rows = rig.b->_gift_settle("shop");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rig.script.ocr_calls(), 2);
}

TEST(GiftSettle, ARewardLayerIsTappedAwayThenThePageSettles) {
  BountyRig rig;
  rig.script.screen("reward", {{"恭喜 获得", 0.5, 0.3}});
  rig.script.on_tap("reward", ChoreRig::near({0.5, 0.9}), "shop");
  rig.script.screen("shop", SHOP);
  rig.script.start("reward");
  EXPECT_TRUE(rig.b->_gift_settle("shop"));
  EXPECT_EQ(rig.taps_near({0.5, 0.9}), 1);
}

TEST(GiftSettle, AnUnconfirmedPageIsLoggedAndTapsStop) {
  BountyRig rig;
  rig.script.screen("reward", {{"获得奖励", 0.5, 0.3}});
  rig.script.start("reward");
  EXPECT_FALSE(rig.b->_gift_settle("shop"));
  EXPECT_EQ(rig.taps_near({0.5, 0.9}), 12);
  EXPECT_TRUE(rig.logged("每日礼包：未确认返回shop页面，停止点击；画面文字：获得奖励"));
  EXPECT_TRUE(rig.s->result._error_snapshot);

  BountyRig other;
  other.script.screen("shop", SHOP);
  other.script.start("shop");
  EXPECT_FALSE(other.b->_gift_settle("nowhere"));
  EXPECT_TRUE(other.logged_start("每日礼包：未确认返回nowhere页面，停止点击；画面文字："));
}

TEST(GiftSettle, AStopEndsTheWaitSilently) {
  BountyRig rig;
  rig.script.screen("shop", SHOP);
  rig.script.start("shop");
  rig.s->stop();
  EXPECT_FALSE(rig.b->_gift_settle("shop"));
  EXPECT_TRUE(rig.logs.empty());
}

}  // namespace
}  // namespace bounty_chores
