// What the hosting core holds once it is built: the deferral with its default
// wait, the session composed from the five chore mixins, the session's fixed
// tap points and times, and the badge confirmation's default attempts.

#include <gtest/gtest.h>

#include <type_traits>

#include "autopilot/hosting_deferred.h"
#include "autopilot/hosting_session.h"
#include "autopilot/shield_options.h"

namespace autopilot {
namespace {

TEST(HostingCoreSetUp, ADeferralCarriesItsMessageAndWaitsThirtySecondsUnlessTold) {
  const HostingDeferred plain("宠物寻宝：队列已满");
  EXPECT_STREQ(plain.what(), "宠物寻宝：队列已满");
  EXPECT_DOUBLE_EQ(plain.delay, 30.0);
  EXPECT_DOUBLE_EQ(HostingDeferred("稍后", 5).delay, 5.0);
  static_assert(std::is_base_of_v<std::exception, HostingDeferred>);
}

TEST(HostingCoreSetUp, TheSessionIsComposedFromTheFiveChoreMixins) {
  static_assert(std::is_base_of_v<scout_chores::HostingIntelMixin, HostingSession>);
  static_assert(std::is_base_of_v<guild_chores::HostingAllianceMixin, HostingSession>);
  static_assert(std::is_base_of_v<borough_chores::BoroughChoresMixin, HostingSession>);
  static_assert(std::is_base_of_v<bounty_chores::BountyChoresMixin, HostingSession>);
  static_assert(std::is_base_of_v<legion_chores::LegionChoresMixin, HostingSession>);
  EXPECT_EQ(SessionCore::BTN_WELCOME_OK, (common::FracPoint{0.505, 0.795}));
  EXPECT_EQ(SessionCore::BTN_LIKED_OK, (common::FracPoint{0.5, 0.642}));
  EXPECT_DOUBLE_EQ(SessionCore::HOME_FRESH_SEC, 3.0);
  EXPECT_DOUBLE_EQ(SessionCore::APP_LAUNCH_TIMEOUT, 150.0);
  EXPECT_EQ(SHIELD_CONFIRM_FRAMES, 8);
}

}  // namespace
}  // namespace autopilot
