#include "side_chores/session_tap.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct FakeChannel {
  bool deliver = true;
  std::vector<common::FracPoint> taps;
  bool click(common::FracPoint p) {
    taps.push_back(p);
    return deliver;
  }
};

struct FakeSession {
  bool running = true;
  bool settles = true;
  std::vector<double> settle_waits;
  std::shared_ptr<FakeChannel> ch = std::make_shared<FakeChannel>();
  bool alive() const { return running; }
  bool settle(double max_wait) {
    settle_waits.push_back(max_wait);
    return settles;
  }
};

TEST(SessionTap, TapsOnceThenSettles) {
  FakeSession s;
  EXPECT_TRUE(side_chores::tap(s, common::FracPoint{0.57, 0.4}));
  ASSERT_EQ(s.ch->taps.size(), 1u);
  EXPECT_EQ(s.settle_waits, std::vector<double>{1.4});
}

TEST(SessionTap, EachFailingConditionGivesFalse) {
  FakeSession none;
  EXPECT_FALSE(side_chores::tap(none, std::nullopt));
  EXPECT_TRUE(none.ch->taps.empty());

  FakeSession stopped;
  stopped.running = false;
  EXPECT_FALSE(side_chores::tap(stopped, common::FracPoint{0.5, 0.5}));
  EXPECT_TRUE(stopped.ch->taps.empty());

  FakeSession refused;
  refused.ch->deliver = false;
  EXPECT_FALSE(side_chores::tap(refused, common::FracPoint{0.5, 0.5}));
  EXPECT_TRUE(refused.settle_waits.empty());

  FakeSession unsettled;
  unsettled.settles = false;
  EXPECT_FALSE(side_chores::tap(unsettled, common::FracPoint{0.5, 0.5}));
  EXPECT_EQ(unsettled.ch->taps.size(), 1u);
}

}  // namespace
