#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_fixture.h"

namespace {

using emu_link::AppRecord;
using emu_test::ChannelTest;
using emu_test::DESK_CMD;
using emu_test::Probe;
using testing::ElementsAre;

class AppsTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    device->screen_raw(cv::Mat(960, 540, CV_8UC3, cv::Scalar(0, 0, 0)));
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& l : device->device_log())
      if (!l.starts_with("screencap")) out.push_back(l);
    return out;
  }
};

TEST_F(AppsTest, ListsEverySpaceWithLabelsGamesFirst) {
  device->can("pm list users",
              "Users:\n\tUserInfo{0:Owner:c13} running\n\tUserInfo{10:Clone:10}\n"
              "\tUserInfo{11:Clone2:10}\n\tUserInfo{12:Empty:10}\n");
  device->can("pm list packages -3 --user 0", "package:com.example.notes\npackage:com.gof.global\npackage:com.zz\n");
  device->can("pm list packages -3 --user 10", "");  // no user-installed app: no clone number
  device->can("pm list packages -3 --user 11", "package:com.gof.global\npackage:com.nolabel\n");
  device->can("pm list packages -3 --user 12", "", 1);
  device->can(DESK_CMD, "便签|@@|#Intent;component=com.example.notes/.Main;end\n");
  emu_test::FakeMuMu mumu(tmp.path() / "MuMu");
  emu_test::write_file(mumu.tools / "control.out", R"({"apps":[{"package":"com.zz","app_name":"Zed"}]})");
  auto ch = open(instance(std::nullopt, "mumu", 3, mumu.manager.string()));
  auto apps = ch->list_apps();
  ASSERT_TRUE(apps);
  EXPECT_THAT(*apps, ElementsAre(AppRecord{"com.gof.global", "Whiteout Survival", true},
                                 AppRecord{"com.gof.global:u11", "#1 Whiteout Survival（分身）", true},
                                 AppRecord{"com.zz", "Zed", false}, AppRecord{"com.example.notes", "便签", false},
                                 AppRecord{"com.nolabel:u11", "#1 com.nolabel（分身）", false}));
  EXPECT_THAT(emu_test::read_lines(mumu.tools / "calls.log"), testing::Contains("control -v 3 app info -i"));
}

TEST_F(AppsTest, DesktopLabelOfACloneReplacesItsWholeLabelButNotTheGameMark) {
  device->can("pm list users", "UserInfo{0:o:0} UserInfo{10:c:0}");
  device->can("pm list packages -3 --user 0", "package:com.gof.global\npackage:com.b\n");
  device->can("pm list packages -3 --user 10", "package:com.gof.global\n");
  device->can(DESK_CMD, "二号|@@|package://com.gof.global/10\n冬日笔记|@@|#Intent;component=com.b/.M;end\n");
  auto ch = open(instance(std::nullopt, "ldplayer", 0, "/no/manager"));
  auto apps = ch->list_apps();
  ASSERT_TRUE(apps);
  EXPECT_THAT(*apps, ElementsAre(AppRecord{"com.gof.global", "Whiteout Survival", true},
                                 AppRecord{"com.gof.global:u10", "二号", true}, AppRecord{"com.b", "冬日笔记", false}));
}

TEST_F(AppsTest, MainSpaceFailureGivesNoListAndOnlyUserZeroWhenUsersUnknown) {
  device->can("pm list users", "", 1);
  device->can("pm list packages -3 --user 0", "", 1);
  auto ch = open(instance(std::nullopt, "ldplayer"));
  EXPECT_EQ(Probe::users(*ch), std::vector<long long>{0});
  EXPECT_EQ(ch->list_apps(), std::nullopt);
  EXPECT_TRUE(ch->desktop_labels().empty());
}

TEST_F(AppsTest, ForegroundPackageFromTheDumps) {
  device->can("dumpsys window",
              "  mFocusedApp=AppWindowToken{ u0 com.b/.M}\n"
              "  mCurrentFocus=Window{3 u10 com.gof.global/com.x.Unity}\n");
  device->can("dumpsys activity activities", "  mResumedActivity: ActivityRecord{5 u0 com.r/.Main t9}\n");
  auto ch = open(instance(std::nullopt, "ldplayer"));
  EXPECT_EQ(ch->foreground_package(), "com.gof.global:u10");
  device->set_offline(true);
  EXPECT_EQ(ch->foreground_package(), std::nullopt);
}

TEST_F(AppsTest, LaunchInTheMainSpaceByMonkey) {
  auto ch = open(instance(std::nullopt, "ldplayer"));
  const std::string monkey = "monkey -p com.gof.global -c android.intent.category.LAUNCHER 1";
  struct Case {
    std::string out;
    bool ok;
  } cases[] = {{"Events injected: 1\n", true},
               {"** No activities found to run, monkey aborted.\n", false},
               {"monkey ABORTED\n", false}};
  for (const auto& c : cases) {
    device->can(monkey, c.out);
    EXPECT_EQ(ch->launch_app("com.gof.global"), c.ok) << c.out;
  }
  EXPECT_TRUE(ch->before_input());
  EXPECT_GT(ch->last_input(), 0.0);
}

TEST_F(AppsTest, LaunchACloneResolvesItsComponentAndQuotesIt) {
  auto ch = open(instance(std::nullopt, "ldplayer"));
  const std::string resolve =
      "cmd package resolve-activity --brief --user 10 -c android.intent.category.LAUNCHER com.g";
  device->can(resolve, "priority=0 preferredOrder=0\ncom.g/.First\ncom.g/.A$b;c'd\n");
  device->can("am start --user 10 -n com.g/.A$b;c'd", "Starting: Intent { cmp=com.g/.A }\nerror text in lower case\n");
  device->clear_logs();
  EXPECT_TRUE(ch->launch_app("com.g:u10"));
  EXPECT_THAT(commands(), ElementsAre("am start-user 10", resolve, "am start --user 10 -n com.g/.A$b;c'd"));

  device->can("am start --user 10 -n com.g/.A$b;c'd", "Error: Activity not started\n");
  EXPECT_FALSE(ch->launch_app("com.g:u10"));

  device->can(resolve, "No activity found\n");
  device->clear_logs();
  EXPECT_FALSE(ch->launch_app("com.g:u10"));
  EXPECT_EQ(commands().size(), 2u);  // no start
}

TEST_F(AppsTest, BadIdsSendNothingAndStopNamesTheUser) {
  auto ch = open(instance(std::nullopt, "ldplayer"));
  device->clear_logs();
  EXPECT_THROW(ch->launch_app("com.g:u"), std::invalid_argument);
  EXPECT_TRUE(ch->before_input());  // the hook ran before the id was refused
  EXPECT_THROW(ch->stop_app("com.g;reboot"), std::invalid_argument);
  EXPECT_TRUE(commands().empty());
  // Names from settings.json or a device list: letters and digits of any
  // script, dots and underscores, nothing else.
  for (const std::string bad : {"com.g-x", "com.g x", "com.g:u10;x", "com.g:u١٠x"}) {
    EXPECT_THROW(ch->launch_app(bad), std::invalid_argument) << bad;
    EXPECT_THROW(ch->stop_app(bad), std::invalid_argument) << bad;
  }
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(ch->stop_app("com.g"));
  EXPECT_TRUE(ch->stop_app("com.g:u10"));
  EXPECT_TRUE(ch->stop_app("com.gof.全球"));
  EXPECT_THAT(commands(), ElementsAre("am force-stop --user 0 com.g", "am force-stop --user 10 com.g",
                                      "am force-stop --user 0 com.gof.全球"));
  device->set_offline(true);
  EXPECT_FALSE(ch->stop_app("com.g"));
}

}  // namespace
