// What the controller's outcome gets from a finished session.

#include <gtest/gtest.h>

#include "autopilot/hosting_session.h"
#include "hosting/session_readings.h"
#include "testing/scripted_channel.h"

namespace frontdesk::hosting {
namespace {

TEST(SessionReadings, TheChoresResultsAreCopiedOffTheSession) {
  autopilot::SessionArgs args;
  args.channel = std::make_shared<testkit::ScriptedChannel>(7);
  autopilot::HostingSession s{args};
  s.donation_exhausted = true;
  s.intel_handled = 3;
  s.call_claimed = 2;
  s.gifts_claimed = 5;
  s.gifts_unsafe = true;
  s.journey_countdown = 600;
  s.journey_claimed = true;
  s.arena_pending = true;
  s.arena_fights = 4;
  s.arena_next = 99.0;
  s.shop_pending = true;
  s.feast_claimed = 2;
  s.feast_supplies_claimed = 1;
  s.lab_pending = true;
  s.lab_done = 3;
  s.academy_pending = true;
  s.academy_claimed = 1;
  s._shop_claimed = 2;
  s.options.donate_tech = nlohmann::json{{"name", "农业"}};
  ChoreReadings r;
  read_chore_readings(s, r);
  EXPECT_TRUE(r.donation_exhausted);
  EXPECT_EQ(r.intel_handled, Json(3));
  EXPECT_EQ(r.call_claimed, Json(2));
  EXPECT_EQ(r.gifts_claimed, Json(5));
  EXPECT_TRUE(r.gifts_unsafe);
  EXPECT_EQ(r.journey_countdown, 600.0);
  EXPECT_EQ(r.journey_claimed, Json(true));
  EXPECT_TRUE(r.arena_pending);
  EXPECT_EQ(r.arena_fights, Json(4));
  EXPECT_EQ(r.arena_next, 99.0);
  EXPECT_TRUE(r.shop_pending);
  EXPECT_EQ(r.feast_claimed, Json(2));
  EXPECT_EQ(r.feast_supplies_claimed, 1);
  EXPECT_TRUE(r.lab_pending);
  EXPECT_EQ(r.lab_done, Json(3));
  EXPECT_TRUE(r.academy_pending);
  EXPECT_EQ(r.academy_claimed, Json(1));
  EXPECT_EQ(r._shop_claimed, Json(2));
  ASSERT_TRUE(r.donate_tech);
  EXPECT_EQ(r.donate_tech->value("name", ""), "农业");
}

// The add-on steps speak through the progress callback only.
TEST(SessionReadings, TheAddOnStepsResultsAreTakenFromTheirProgress) {
  ChoreReadings r;
  note_progress_reading({{"bank_next_check", 1234.5}}, r);
  note_progress_reading({{"bullseye_claimed", false}, {"stamina", 80}}, r);
  note_progress_reading({{"logingift_claimed", 0}}, r);
  note_progress_reading({{"autojoin_result", {{"status", "full_idle"}}}}, r);
  EXPECT_EQ(r.bank_next_check, 1234.5);
  EXPECT_EQ(r.bullseye_claimed, Json(false));
  EXPECT_EQ(r.logingift_claimed, Json(0));
  EXPECT_EQ(r.autojoin_result.value("status", ""), "full_idle");

  // Unknown or malformed values leave nothing behind that could read as a result.
  note_progress_reading({{"bank_next_check", "soon"}, {"bullseye_claimed", nullptr}, {"autojoin_result", 3}}, r);
  EXPECT_FALSE(r.bank_next_check);
  EXPECT_FALSE(r.bullseye_claimed);
  EXPECT_TRUE(r.autojoin_result.is_object());
  EXPECT_TRUE(r.autojoin_result.empty());
  note_progress_reading(nlohmann::json::array({1, 2}), r);
  EXPECT_EQ(r.logingift_claimed, Json(0));
}

}  // namespace
}  // namespace frontdesk::hosting
