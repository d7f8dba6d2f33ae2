// One game account with two characters on the simulated device, read by the
// real OCR: the session's role scan finds both and the one logged in, and a
// role switch walks profile, settings, the character list and the login
// confirmation to the other character, checked on its profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "autopilot/session.h"
#include "device_fixture.h"
#include "testing/role_screens.h"

namespace {

class RoleScreensE2E : public e2e::DeviceTest {
 protected:
  void describe(testkit::ScreenScript& script) override { e2e::describe_scan(script); }
  int label_px() const override { return 20; }
  void SetUp() override {
    DeviceTest::SetUp();
    if (IsSkipped()) return;
    roles.install(*device);
    device->start("home");
    session = scan_session();
  }
  void TearDown() override {
    session.reset();
    DeviceTest::TearDown();
  }
  bool entered(const std::string& screen) const {
    const auto h = device->history();
    return std::find(h.begin(), h.end(), screen) != h.end();
  }
  static autopilot::RoleTarget target(const testkit::SimRole& r) {
    autopilot::RoleTarget t;
    t.name = r.name;
    t.kingdom = "1234";
    t.power = r.power;
    t.account = r.account;
    return t;
  }

  testkit::RoleScreens roles{{{"冰雪领主小明", "12345678", "12,345,000"}, {"极地猎手阿强", "87654321", "8,765,400"}}};
  std::unique_ptr<e2e::ScanSession> session;
};

TEST_F(RoleScreensE2E, TheRoleScanFindsBothCharactersAndTheOneLoggedIn) {
  const auto scan = session->scan_roles();
  ASSERT_TRUE(scan.ok) << scan.message << "\n" << said();
  ASSERT_EQ(scan.roles.size(), 2u) << said();
  std::vector<std::string> names;
  for (const auto& r : scan.roles) {
    names.push_back(r.name.value_or(""));
    EXPECT_EQ(r.kingdom.value_or(""), "1234");
    EXPECT_EQ(r.current.value_or(false), r.name == "冰雪领主小明") << r.name.value_or("");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"冰雪领主小明", "极地猎手阿强"}));
  EXPECT_EQ(roles.logins(), 0);
  EXPECT_EQ(device->current(), "home");
}

TEST_F(RoleScreensE2E, ASwitchLogsInTheOtherCharacterAndChecksItsProfile) {
  const common::TaskResult r = session->switch_role(target(roles.roles()[1]));
  ASSERT_TRUE(r.ok) << r.message << "\n" << said();
  EXPECT_EQ(roles.current(), 1u);
  EXPECT_EQ(roles.logins(), 1);
  EXPECT_TRUE(entered("role_manager")) << said();
  EXPECT_TRUE(entered("role_login:1")) << said();
  EXPECT_EQ(device->current(), "home");

  // And back: the profile now names the second character, so the list is read again.
  const common::TaskResult back = session->switch_role(target(roles.roles()[0]));
  ASSERT_TRUE(back.ok) << back.message << "\n" << said();
  EXPECT_EQ(roles.current(), 0u);
  EXPECT_EQ(roles.logins(), 2);
}

TEST_F(RoleScreensE2E, TheCharacterLoggedInIsCheckedOnItsProfileWithoutTheList) {
  const common::TaskResult r = session->switch_role(target(roles.roles()[0]));
  ASSERT_TRUE(r.ok) << r.message << "\n" << said();
  EXPECT_EQ(roles.logins(), 0);
  EXPECT_FALSE(entered("role_manager")) << said();
}

// A task may leave the game on the world map: the character is checked and
// switched from there as from the town (the avatar is on both), so the
// window's roles are not blocked one after the other.
TEST_F(RoleScreensE2E, TheCheckAndTheSwitchWorkFromTheWorldMap) {
  device->start("map");
  const common::TaskResult check = session->switch_role(target(roles.roles()[0]));
  ASSERT_TRUE(check.ok) << check.message << "\n" << said();
  EXPECT_EQ(roles.logins(), 0);

  device->start("map");
  const common::TaskResult r = session->switch_role(target(roles.roles()[1]));
  ASSERT_TRUE(r.ok) << r.message << "\n" << said();
  EXPECT_EQ(roles.current(), 1u);
  EXPECT_EQ(roles.logins(), 1);
}

}  // namespace
