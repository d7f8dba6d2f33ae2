// Chores of the hosting session run on the simulated game through the real
// channel and the real OCR, each to its outcome, in the shades of the
// windows the development program opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../e2e/scan_world.h"
#include "../tools/chore_run.h"
#include "autopilot/recognition.h"
#include "borough_route/router_link.h"
#include "emu_link/module_state.h"
#include "legion_chores/legion_mixin.h"
#include "testing/fake_clock.h"
#include "testing/game/picture_set.h"
#include "testing/game/sim_game.h"
#include "testing/temp_dir.h"

namespace {

class GameChores : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::ocr_unavailable()) GTEST_FAIL() << *why;
    emu_link::detail::reset_module_state();
  }
  void TearDown() override { emu_link::detail::reset_module_state(); }
};

struct Case {
  const char* task;
  int shade;
  std::string result;
  // Game state set before the chore runs.
  std::vector<std::pair<std::string, double>> state = {};
};

TEST_F(GameChores, EachReachesItsOutcomeInEveryWindowsShade) {
  const Case cases[] = {
      {"achest", 0, "联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"},
      {"achest", 1, "联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"},
      {"achest", 3, "联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"},
      {"achest", 7, "联盟宝箱：已领取 战利品宝箱、盟友赠礼、大宝箱"},
      // A finished idle run: its helmet shows 20/20 over the town.
      {"snow", 0, "雪原游历：挂机已结束并领取奖励", {{"snow_started", 1}}},
      {"snow", 5, "雪原游历：挂机已结束并领取奖励", {{"snow_started", 1}}},
      // The day's dispatches spent: the sidebar lists the hunt while a chest
      // waits, and no more once it is claimed.
      {"pet", 0, "宠物藏宝点已全部完成，本轮派遣0次，今日剩余0次", {{"pet_left", 0}, {"pet_spot_until:0", 1}}},
      {"pet", 0, "侧栏已没有宠物寻宝入口（次数用完且宝箱已领完），无需处理", {{"pet_left", 0}}},
  };
  for (const Case& c : cases) {
    testkit::TempDir tmp;
    testkit::ScopedFakeClock clock;
    simgame::ScopedPictureSet set;
    testkit::SimulatedDevice device(tmp.path() / "emu");
    simgame::SimGame game({.shade = c.shade});
    game.install(device);
    for (const auto& [key, value] : c.state) game.set_value(key, value);
    device.start("home");
    std::string log;
    const simgame::ChoreRun run =
        simgame::run_chore(device, tmp.path(), c.task, [&](const std::string& l) { log += l + "\n"; });
    ASSERT_TRUE(run.found) << c.task;
    EXPECT_TRUE(run.result.ok) << c.task << " shade " << c.shade << "\n" << log;
    EXPECT_EQ(run.result.message, c.result) << c.task << " shade " << c.shade << "\n" << log;
    emu_link::detail::reset_module_state();
  }
}

// The account scan took the day's first reward; the donations done, their
// activity waits on the task page and the daily claim takes it.
// One device on the town of the game, its picture set loaded.
struct Town {
  testkit::TempDir tmp;
  testkit::ScopedFakeClock clock;
  simgame::ScopedPictureSet set;
  testkit::SimulatedDevice device{tmp.path() / "emu"};
  simgame::SimGame game;
  Town() { game.install(device); }
};

TEST_F(GameChores, TheDonationsLeaveADailyRewardForTheClaimThatFollowsThem) {
  Town t;
  auto& [tmp, clock, set, device, game] = t;
  game.set_value("daily_reward", 0);
  device.start("home");
  std::string log;
  const auto keep = [&](const std::string& l) { log += l + "\n"; };
  const simgame::ChoreRun donate = simgame::run_chore(device, tmp.path(), "donate", keep);
  ASSERT_TRUE(donate.found);
  ASSERT_TRUE(donate.result.ok) << log;
  EXPECT_EQ(game.claimed("donate"), 25) << log;
  emu_link::detail::reset_module_state();
  const simgame::ChoreRun daily = simgame::run_chore(device, tmp.path(), "daily", keep);
  ASSERT_TRUE(daily.found);
  EXPECT_TRUE(daily.result.ok) << log;
  EXPECT_EQ(daily.result.message, "每日任务奖励已一键领取，未扫描任务列表") << log;
  EXPECT_EQ(game.claimed("daily"), 1) << log;
}

// The free recruits are the daily tab's first entry: the entry search,
// which looks at the daily tab first, finds them without turning back.
TEST_F(GameChores, TheFreeRecruitsOpenFromTheDailyTabsFirstScreen) {
  Town t;
  auto& [tmp, clock, set, device, game] = t;
  device.start("home");
  std::string log;
  const simgame::ChoreRun run =
      simgame::run_chore(device, tmp.path(), "recruit", [&](const std::string& l) { log += l + "\n"; });
  ASSERT_TRUE(run.found);
  EXPECT_TRUE(run.result.ok) << log;
  EXPECT_EQ(run.result.message.rfind("免费招募完成，共 2 次；不使用钥匙或钻石", 0), 0u) << run.result.message;
  EXPECT_EQ(log.find("侧边栏往下未找到目标"), std::string::npos) << log;
  EXPECT_EQ(game.claimed("recruit"), 2);
}

// The feast over the warehouse, its two cans and the supply chest showing,
// with its pictures taken out of the set one at a time and both together:
// a missing picture finds nothing, the run claims what the other finds, no
// line names a picture, and only a result that would say no can is there
// names the pictures it could not look with.
TEST_F(GameChores, TheFeastWithAPictureMissingClaimsWhatItCanStillSee) {
  struct Case {
    std::vector<std::string> gone;
    std::string result;
    int cans;
    int chests;
  } cases[] = {
      {{}, "丰盛的招待：已领取 2 次（先领了仓库补给 1 次）", 2, 1},
      {{"supply_chest.png"}, "丰盛的招待：已领取 2 次", 2, 0},
      {{"supply_can.png"},
       "丰盛的招待：缺少图片 supply_can.png，未确认有无罐头，稍后重试（先领了仓库补给 1 次）",
       0,
       1},
      {{"supply_can.png", "supply_chest.png"},
       "丰盛的招待：缺少图片 supply_can.png、supply_chest.png，未确认有无罐头，稍后重试",
       0,
       0},
  };
  // As the program's start installs it.
  borough_route::install_town_router();
  for (const Case& c : cases) {
    testkit::TempDir tmp;
    testkit::ScopedFakeClock clock;
    const auto dir = tmp.path() / "set";
    std::filesystem::copy(simgame::picture_set_dir(), dir, std::filesystem::copy_options::recursive);
    std::string gone;
    for (const std::string& g : c.gone) {
      ASSERT_TRUE(std::filesystem::remove(dir / g));
      gone += g + " ";
    }
    simgame::ScopedPictureSet set(dir);
    testkit::SimulatedDevice device(tmp.path() / "emu");
    simgame::SimGame game;
    game.install(device);
    game.set_value("feast_cans", 2);
    device.start("home");
    std::string log;
    const simgame::ChoreRun run =
        simgame::run_chore(device, tmp.path(), "feast", [&](const std::string& l) { log += l + "\n"; });
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.result.message, c.result) << gone << "\n" << log;
    EXPECT_EQ(run.result.ok, c.cans > 0) << gone;
    EXPECT_EQ(game.claimed("feast"), c.cans) << gone << "\n" << log;
    EXPECT_EQ(game.claimed("supply"), c.chests) << gone << "\n" << log;
    EXPECT_EQ(("\n" + log).find("\n缺少图片"), std::string::npos) << log;
    // The route is walked and its line written, whatever is missing.
    EXPECT_NE(log.find("建筑导航"), std::string::npos) << log;
    emu_link::detail::reset_module_state();
  }
}

// The helmet's tap point as the chore reads it (above the counter text,
// towards the icon), anywhere within the input's jitter, opens the run's end.
TEST_F(GameChores, TheHelmetOpensTheIdleRunsEndWhereTheChoreTapsIt) {
  testkit::ScopedFakeClock clock;
  testkit::TempDir tmp;
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  game.set_value("snow_started", 1);
  device.start("home");
  const auto helmet = legion_chores::LegionChoresMixin::_snow_helmet(
      autopilot::_as_rows(autopilot::ocr_frame(device.frame_of("home"), false)));
  ASSERT_TRUE(helmet);
  EXPECT_EQ(helmet->done, 20);
  EXPECT_EQ(helmet->total, 20);
  // The input moves a tap by up to 0.003 of the picture each way.
  for (const double dx : {-0.004, 0.004})
    for (const double dy : {-0.004, 0.004}) {
      device.start("home");
      const common::FracPoint p{helmet->pos.x + dx, helmet->pos.y + dy};
      device.touch("DOWN", p);
      device.touch("UP", p);
      EXPECT_EQ(device.current(), "snow:end") << p.x << "," << p.y;
    }
}

}  // namespace
