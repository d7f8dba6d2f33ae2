#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "bounty_chores/bounty_mixin.h"
#include "bounty_rig.h"
#include "humanize/human_channel.h"

namespace bounty_chores {
namespace {

using autopilot::test::ChoreRig;
using common::OcrLines;

using test::BountyRig;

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

// The script's channel that goes to a chosen screen before chosen captures
// (counted from 1, the OCR's captures included), as a page still sliding in
// would.
struct MovingChannel : common::InputChannel {
  MovingChannel(testkit::ScreenScript& s, std::map<int, std::string> at)
      : common::InputChannel(1002, {}), script(s), schedule(std::move(at)) {}
  MovingChannel(testkit::ScreenScript& s, std::string next) : MovingChannel(s, {{2, std::move(next)}}) {}
  testkit::ScreenScript& script;
  std::map<int, std::string> schedule;
  int grabs = 0;
  std::optional<common::Rect> rect() override { return script.channel()->rect(); }
  std::optional<common::Frame> grab() override {
    if (const auto it = schedule.find(++grabs); it != schedule.end()) script.go(it->second);
    return script.channel()->grab();
  }
  bool click(FracPoint p) override { return script.channel()->click(p); }
  bool key(const std::string& k) override { return script.channel()->key(k); }
  bool swipe(FracPoint a, FracPoint b, double d, int st) override { return script.channel()->swipe(a, b, d, st); }
  bool swipe_path(const std::vector<FracPoint>& p, double d) override { return script.channel()->swipe_path(p, d); }
  void close() override { script.channel()->close(); }
};

TEST(GiftSettle, AMovingPageNeedsTwoReadingsInARow) {
  BountyRig rig;
  rig.script.screen("shop", SHOP);
  rig.script.screen("shop2", SHOP);
  rig.script.start("shop");
  auto moving = std::make_shared<MovingChannel>(rig.script, "shop2");
  rig.s->ch = std::make_shared<humanize::HumanChannel>(moving, [&rig](double sec) { return rig.s->_wait(sec); });
  const auto rows = rig.b->_gift_settle("shop");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rig.script.ocr_calls(), 2);
}

// Confirmation, miss, confirmation: the miss starts the count again, so the
// third reading alone does not settle the page; the poll after it checks the
// picture, and here it has moved, so a fourth reading settles it.
TEST(GiftSettle, AMissBetweenTwoConfirmationsStartsTheCountAgain) {
  BountyRig rig;
  const OcrLines later = {{"储值中心", 0.5, 0.04}, {"免费", 0.5, 0.5}, {"已领取", 0.5, 0.6}};
  rig.script.screen("shop", SHOP, [](common::Frame& f) { f.setTo(cv::Scalar(60, 60, 60)); });
  rig.script.screen("miss", {{"加载中", 0.5, 0.5}}, [](common::Frame& f) { f.setTo(cv::Scalar(120, 120, 120)); });
  rig.script.screen("shop2", SHOP, [](common::Frame& f) { f.setTo(cv::Scalar(180, 180, 180)); });
  rig.script.screen("shop3", later, [](common::Frame& f) { f.setTo(cv::Scalar(240, 240, 240)); });
  rig.script.start("shop");
  // Captures: 1 reading (confirmed), 2 still-check, 3 reading (missed),
  // 4 reading (confirmed), 5 still-check, 6 reading.
  auto moving =
      std::make_shared<MovingChannel>(rig.script, std::map<int, std::string>{{2, "miss"}, {4, "shop2"}, {5, "shop3"}});
  rig.s->ch = std::make_shared<humanize::HumanChannel>(moving, [&rig](double sec) { return rig.s->_wait(sec); });
  const auto rows = rig.b->_gift_settle("shop");
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, later);
  EXPECT_EQ(rig.script.ocr_calls(), 4);
  EXPECT_EQ(moving->grabs, 6);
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

// A session popup over the page is closed by its own button; the count of
// confirmations starts again after it.
TEST(GiftSettle, APopupOverThePageIsClosedThenThePageSettles) {
  BountyRig rig;
  rig.script.screen("welcome", {{"欢迎回来", 0.5, 0.3}, {"离线收益", 0.5, 0.4}, {"确定", 0.5, 0.8}});
  rig.script.on_tap("welcome", ChoreRig::near({0.5, 0.8}, 0.02), "liked");
  rig.script.screen("liked", {{"您很受欢迎", 0.5, 0.4}, {"太棒啦", 0.5, 0.64}});
  rig.script.on_tap("liked", ChoreRig::near({0.5, 0.64}, 0.02), "shop");
  rig.script.screen("shop", SHOP);
  rig.script.start("welcome");
  const auto rows = rig.b->_gift_settle("shop");
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, SHOP);
  EXPECT_EQ(rig.taps_near({0.5, 0.8}, 0.02), 1);
  EXPECT_EQ(rig.taps_near({0.5, 0.64}, 0.02), 1);
  EXPECT_EQ(rig.taps_near({0.5, 0.9}), 0);
}

// The still-check asks for the very picture that was read: a page that shows
// a little lighter 0.3 s after its reading is read again.
TEST(GiftSettle, APictureThatChangedALittleIsReadAgain) {
  BountyRig rig;
  rig.script.screen("shop", SHOP, [](common::Frame& f) { f.setTo(cv::Scalar(60, 60, 60)); });
  rig.script.screen("shop2", SHOP, [](common::Frame& f) { f.setTo(cv::Scalar(64, 64, 64)); });
  rig.script.start("shop");
  auto moving = std::make_shared<MovingChannel>(rig.script, "shop2");
  rig.s->ch = std::make_shared<humanize::HumanChannel>(moving, [&rig](double sec) { return rig.s->_wait(sec); });
  ASSERT_TRUE(rig.b->_gift_settle("shop"));
  EXPECT_EQ(rig.script.ocr_calls(), 2);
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
