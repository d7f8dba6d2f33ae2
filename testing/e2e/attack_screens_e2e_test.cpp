// An attack on the simulated device's town, read by the real OCR: the shield
// flow confirms the badge, reads the intel list and the attack's target, goes
// to the own town and uses the free charge, and the game shows the shield;
// with no charge left nothing is bought while buying is not allowed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <opencv2/imgcodecs.hpp>

#include "autopilot/attack_pages.h"
#include "autopilot/attack_signs.h"
#include "autopilot/session.h"
#include "device_fixture.h"
#include "titan_muster/ocr_frame.h"
#include "sim_world.h"
#include "testing/attack_screens.h"

namespace {

class AttackScreensE2E : public e2e::DeviceTest {
 protected:
  void describe(testkit::ScreenScript& script) override { e2e::describe_scan(script); }
  int label_px() const override { return 20; }
  void start(int charges) {
    attack = std::make_unique<testkit::AttackScreens>(std::pair<int, int>{512, 388}, charges, false);
    attack->install(*device);
    device->start("home");
    session = scan_session();
  }
  void TearDown() override {
    session.reset();
    DeviceTest::TearDown();
  }
  // The screen shown, as screencap gives it.
  common::OcrLines read(const std::string& screen) const {
    device->start(screen);
    const common::Frame f = device->frame_of(screen);
    // A look at the screens as drawn, on request.
    if (const char* dir = std::getenv("VEXO_SCREEN_SHOTS")) cv::imwrite(std::string(dir) + "/" + screen + ".png", f);
    auto lines = titan_muster::ocr_frame(f);
    if (std::getenv("VEXO_SCREEN_SHOTS"))
      for (const auto& l : lines) std::printf("%s: %s (%.2f, %.2f)\n", screen.c_str(), l.text.c_str(), l.x, l.y);
    return lines;
  }

  simgame::ScopedPictureSet pictures;
  std::unique_ptr<testkit::AttackScreens> attack;
  std::unique_ptr<e2e::ScanSession> session;
};

TEST_F(AttackScreensE2E, EveryPageReadsAsTheShieldFlowExpects) {
  start(2);
  attack->set_attacked(true);
  const common::OcrLines home_lines = read("home");
  const common::Frame home = device->frame_of("home");
  EXPECT_TRUE(autopilot::red_alert_seen(home));
  const auto badge = autopilot::incoming_badge(home, home_lines);
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->seconds, 300);

  const auto threats = autopilot::parse_threats(read("intel"));
  ASSERT_EQ(threats.size(), 1u);
  EXPECT_EQ(threats[0].kind, "出征");
  EXPECT_EQ(threats[0].target, (autopilot::TileCoord{512, 388}));
  EXPECT_EQ(threats[0].arrive, 300);
  const auto target = autopilot::parse_detail_target(read("attack_detail"));
  ASSERT_TRUE(target);
  EXPECT_EQ(target->coord, (autopilot::TileCoord{512, 388}));
  EXPECT_EQ(autopilot::parse_troop_total(read("attack_detail")), 5000);
  const auto popup = autopilot::parse_town_popup(read("town_tile"));
  EXPECT_EQ(popup.coord, (autopilot::TileCoord{512, 388}));
  EXPECT_TRUE(popup.boost);
  const auto rows = autopilot::_shield_rows(read("shield_items"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].charge);
  EXPECT_EQ(rows[0].left, 2);
  EXPECT_EQ(rows[1].hours, "2");

  // Without an attack the home screen shows neither glow nor badge.
  attack->set_attacked(false);
  device->start("home");
  EXPECT_FALSE(autopilot::red_alert_seen(device->frame_of("home")));
  EXPECT_FALSE(autopilot::incoming_badge_candidate(device->frame_of("home")));
}

TEST_F(AttackScreensE2E, AnAttackIsAnsweredByTheFreeChargeAndTheShieldShows) {
  start(2);
  attack->set_attacked(true);
  const auto r = session->auto_shield({});
  EXPECT_TRUE(r.ok) << r.message << "\n" << said();
  EXPECT_EQ(r.message, "自动开罩：已开启充能型防护罩") << said();
  EXPECT_EQ(session->result.shield_result, "shielded");
  EXPECT_EQ(attack->shields_raised(), 1) << said();
  EXPECT_EQ(attack->charges(), 1);
  EXPECT_TRUE(attack->shielded());
  EXPECT_FALSE(autopilot::red_alert_seen(device->frame_of("home")));
  EXPECT_EQ(device->current(), "home") << said();

  // The next run finds nothing to answer and uses nothing.
  const auto again = session->auto_shield({});
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(attack->shields_raised(), 1) << said();
  EXPECT_EQ(attack->charges(), 1);
}

// A task may leave the game on the world map: the game shows the badge there
// too, and the flow answers the attack from it.
TEST_F(AttackScreensE2E, AnAttackIsAnsweredFromTheWorldMapToo) {
  start(2);
  attack->set_attacked(true);
  device->start("map");
  EXPECT_TRUE(autopilot::incoming_badge(device->frame_of("map"), read("map")));
  device->start("map");
  const auto r = session->auto_shield({});
  EXPECT_EQ(r.message, "自动开罩：已开启充能型防护罩") << said();
  EXPECT_EQ(session->result.shield_result, "shielded");
  EXPECT_EQ(attack->shields_raised(), 1) << said();
}

TEST_F(AttackScreensE2E, WithNoChargeLeftNothingIsBoughtUnlessBuyingIsAllowed) {
  start(0);
  attack->set_attacked(true);
  const auto r = session->auto_shield({});
  // Nothing may be bought: the step ends as it should, says why, and leaves the town open.
  EXPECT_TRUE(r.ok) << said();
  EXPECT_EQ(r.message, "自动开罩：没有库存且未允许钻石购买，不开罩（可在设置里勾选「允许钻石购买」）") << said();
  EXPECT_EQ(session->result.shield_result, "no_free");
  EXPECT_EQ(attack->diamonds_spent(), 0);
  EXPECT_EQ(attack->shields_raised(), 0);
  EXPECT_TRUE(attack->attacked());
}

}  // namespace
