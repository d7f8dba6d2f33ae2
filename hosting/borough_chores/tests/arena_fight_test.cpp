#include <gtest/gtest.h>

#include "arena_rig.h"
#include "common/clock.h"

namespace borough_chores::test {
namespace {

const autopilot::ArenaOpponent WEAKEST{900000.0, opp_y(1), "90.0万"};
const OcrLines PAUSE = {{"暂停", 0.5, 0.3}, {"退出", 0.30, 0.55}, {"继续", 0.65, 0.55}};

// A list with one fight on opponent 1, its dismissal back to "list:0".
struct FightRig : ArenaRig {
  explicit FightRig(const std::string& esc_to = "") {
    list("1", arena_list(1, POWERS));
    fight("1", 1, "list:0", WON, esc_to);
    list("0", arena_list(0, POWERS));
    script.start("list:1");
  }
};

TEST(ArenaFight, PlaysThroughTheSquadAndTheResult) {
  FightRig rig;
  EXPECT_EQ(rig.b->_arena_fight(WEAKEST), "胜利");
  EXPECT_EQ(rig.script.current(), "list:0");
  EXPECT_EQ(rig.taps_near(autopilot::ARENA_AUTO_TEAM), 1);
  EXPECT_EQ(rig.taps_near(autopilot::ARENA_BATTLE), 1);
  EXPECT_EQ(rig.ch().keys(), (std::vector<std::string>{"esc"}));
  EXPECT_TRUE(rig.logged("竞技场：胜利，点任意位置退出"));
}

// The battle animation takes the back key only after its first seconds.
TEST(ArenaFight, TheBackKeyWaitsForTheSkipDelay) {
  FightRig rig;
  double battle_at = -1;
  double result_at = -1;
  rig.script.on_enter([&](const std::string& n) {
    if (n == "battle:1") battle_at = common::monotonic();
    if (n == "result:1") result_at = common::monotonic();
  });
  EXPECT_EQ(rig.b->_arena_fight(WEAKEST), "胜利");
  ASSERT_GE(battle_at, 0);
  // The pause is humanised by up to a fifth either way.
  EXPECT_GE(result_at - battle_at, 0.8 * 4.0);
}

TEST(ArenaFight, AResultAtTheFirstPollNeedsNoBackKey) {
  ArenaRig rig;
  rig.list("1", arena_list(1, POWERS));
  rig.list("0", arena_list(0, POWERS));
  rig.script.screen("team:1", SQUAD);
  rig.script.screen("lost", {{"失败", 0.5, 0.3}, {"排名", 0.3, 0.5}, {"对战", 0.6, 0.5}});
  rig.script.on_tap("list:1", ChoreRig::near(fight_button(1)), "team:1");
  rig.script.on_tap("team:1", ChoreRig::near(autopilot::ARENA_BATTLE), "lost");
  rig.script.on_tap("lost", ChoreRig::near(autopilot::ARENA_RESULT_DISMISS), "list:0");
  rig.script.start("list:1");
  EXPECT_EQ(rig.b->_arena_fight(WEAKEST), "失败");
  EXPECT_TRUE(rig.ch().keys().empty());
}

TEST(ArenaFight, ThePauseDialogIsLeftByItsExitButton) {
  struct Case {
    OcrLines pause;
    FracPoint exit_at;
  } cases[] = {
      {PAUSE, {0.30, 0.48}},
      {{{"暂停", 0.5, 0.3}, {"退出", 0.7, 0.8}, {"继续", 0.65, 0.55}}, autopilot::ARENA_PAUSE_EXIT},
  };
  for (const auto& c : cases) {
    // The battle answers the back key with its pause dialog.
    FightRig rig("pause");
    rig.script.screen("pause", c.pause);
    rig.script.on_tap("pause", ChoreRig::near(c.exit_at), "result:1");
    EXPECT_EQ(rig.b->_arena_fight(WEAKEST), "胜利");
    EXPECT_EQ(rig.taps_near(c.exit_at), 1);
  }
}

TEST(ArenaFight, TheListBackAfterTheBackKeyIsAFightWithoutOutcome) {
  FightRig rig("list:0");
  EXPECT_EQ(rig.b->_arena_fight(WEAKEST), "");
  EXPECT_FALSE(rig.logged_start("竞技场：战斗结束"));
  EXPECT_EQ(rig.taps_near(autopilot::ARENA_RESULT_DISMISS), 0);
}

TEST(ArenaFight, ScreensThatDoNotFollowEndTheFightWithAPicture) {
  {
    // The opponent tap leads nowhere.
    ArenaRig rig;
    rig.list("1", arena_list(1, POWERS));
    rig.script.start("list:1");
    EXPECT_EQ(rig.b->_arena_fight(WEAKEST), std::nullopt);
    EXPECT_TRUE(rig.logged_start("竞技场：点对手后没进小队设置，现场截图已保存："));
  }
  {
    // The squad page stays after the battle tap.
    ArenaRig rig;
    rig.list("1", arena_list(1, POWERS));
    rig.script.screen("team:1", SQUAD);
    rig.script.on_tap("list:1", ChoreRig::near(fight_button(1)), "team:1");
    rig.script.start("list:1");
    EXPECT_EQ(rig.b->_arena_fight(WEAKEST), std::nullopt);
    EXPECT_TRUE(rig.logged_start("竞技场：点战斗后没进战斗，现场截图已保存："));
  }
  {
    // The battle never shows a result.
    FightRig rig("battle:1");
    EXPECT_EQ(rig.b->_arena_fight(WEAKEST), std::nullopt);
    EXPECT_EQ(rig.ch().keys().size(), 3u);
    EXPECT_TRUE(rig.logged_start("竞技场：退出战斗后没看到胜负界面，现场截图已保存："));
  }
}

// After the battle tap the squad page is read twenty times at most.
TEST(ArenaFight, TheSquadPageIsWatchedTwentyTimesAfterTheBattleTap) {
  ArenaRig rig;
  rig.list("1", arena_list(1, POWERS));
  rig.script.screen("team:1", SQUAD);
  rig.script.on_tap("list:1", ChoreRig::near(fight_button(1)), "team:1");
  rig.script.start("list:1");
  EXPECT_EQ(rig.b->_arena_fight(WEAKEST), std::nullopt);
  // The wait that found the page, then twenty polls.
  EXPECT_EQ(rig.script.reads_of("team:1"), 1 + 20);
}

// A result screen that comes back after a blank spell is tapped once more.
TEST(ArenaFight, AResultSeenAgainAfterItsWaitGetsASecondTap) {
  for (const bool again : {false, true}) {
    ArenaRig rig;
    rig.list("1", arena_list(1, POWERS));
    rig.fight("1", 1, "fade");
    rig.list("0", arena_list(0, POWERS));
    rig.script.start("list:1");
    // Exact pauses: after the settle the 4 s wait polls eleven times, 0.35 s
    // apart; the twelfth read is the one fresh look after it.
    autopilot::SessionCore::UrgentScope exact(*rig.b);
    testkit::Screen fade;
    fade.name = "fade";
    fade.reads.assign(11, OcrLines{{"加载中", 0.5, 0.5}});
    fade.reads.push_back(again ? WON : OcrLines{{"加载中", 0.5, 0.5}});
    rig.script.screen(fade);
    rig.script.on_tap("fade", ChoreRig::near(autopilot::ARENA_RESULT_DISMISS), "list:0");
    EXPECT_EQ(rig.b->_arena_fight(WEAKEST), "胜利") << again;
    EXPECT_EQ(rig.taps_near(autopilot::ARENA_RESULT_DISMISS), again ? 2 : 1) << again;
    EXPECT_EQ(rig.script.reads_of("fade"), 12) << again;
  }
}

TEST(ArenaOutcome, WinBeforeLossBeforeNothing) {
  struct Case {
    OcrLines lines;
    std::string outcome;
  } cases[] = {
      {{{"胜利", 0.5, 0.3}, {"失败方", 0.5, 0.5}}, "胜利"},
      {{{"挑战失败", 0.5, 0.3}}, "失败"},
      {{{"胜", 0.5, 0.3}, {"利", 0.6, 0.3}}, "胜利"},  // joined without separators
      {{{"点击任意位置退出", 0.5, 0.9}}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(M::_arena_outcome(c.lines), c.outcome);
}

TEST(ArenaWait, ReturnsTheWantedPageOrTheLastRead) {
  ArenaRig rig;
  rig.list("1", arena_list(1, POWERS));
  rig.script.start("list:1");
  const auto got = rig.b->_arena_wait({"list"});
  EXPECT_EQ(got.page, "list");
  ASSERT_TRUE(got.lines);
  const int reads = rig.script.reads_of("list:1");
  const auto missed = rig.b->_arena_wait({"team"}, 2.0);
  EXPECT_EQ(missed.page, "list");
  EXPECT_GE(rig.script.reads_of("list:1") - reads, 2);
  rig.s->stop();
  const int before = rig.script.ocr_calls();
  const auto stopped = rig.b->_arena_wait({"list"});
  EXPECT_FALSE(stopped.page);
  EXPECT_FALSE(stopped.lines);
  EXPECT_EQ(rig.script.ocr_calls(), before);
}

TEST(ArenaRecoverList, EmptyReadsNeverPressAKey) {
  ArenaRig rig;
  rig.script.screen("loading", {});
  rig.script.start("loading");
  EXPECT_EQ(rig.b->_arena_recover_list(), std::nullopt);
  EXPECT_TRUE(rig.ch().keys().empty());
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(ArenaRecoverList, TheThirdUnknownPictureInARowGetsTheBackKey) {
  ArenaRig rig;
  rig.list("1", arena_list(1, POWERS));
  rig.script.screen("other", {{"活动中心", 0.5, 0.1}});
  rig.script.on_key("other", "esc", "list:1");
  rig.script.start("other");
  EXPECT_TRUE(rig.b->_arena_recover_list());
  EXPECT_EQ(rig.ch().keys(), (std::vector<std::string>{"esc"}));
  EXPECT_TRUE(rig.logged("竞技场：画面未识别，按 ESC 退一层"));
}

TEST(ArenaRecoverList, EachKnownPageGetsItsOwnStep) {
  struct Case {
    OcrLines lines;
    std::optional<FracPoint> tap;  // none: the back key
  } cases[] = {
      {WON, autopilot::ARENA_RESULT_DISMISS},
      {{{"万国竞技场", 0.5, 0.05}, {"挑战 3", 0.5, 0.93}}, FracPoint{0.5, 0.93}},
      {{{"万国竞技场", 0.5, 0.05}, {"挑战", 0.5, 0.70}}, autopilot::ARENA_CHALLENGE_BTN},
      {SQUAD, std::nullopt},
      {PAUSE, std::nullopt},
  };
  for (const auto& c : cases) {
    ArenaRig rig;
    rig.list("1", arena_list(1, POWERS));
    rig.script.screen("page", c.lines);
    if (c.tap)
      rig.script.on_tap("page", ChoreRig::near(*c.tap, 0.005), "list:1");
    else
      rig.script.on_key("page", "esc", "list:1");
    rig.script.start("page");
    EXPECT_TRUE(rig.b->_arena_recover_list()) << c.lines[0].text;
    EXPECT_EQ(rig.script.current(), "list:1");
  }
}

TEST(ArenaRecoverList, EightPassesAtMost) {
  ArenaRig rig;
  rig.list("1", arena_list(1, POWERS));
  rig.script.screen("page", SQUAD);
  rig.script.start("page");
  EXPECT_EQ(rig.b->_arena_recover_list(), std::nullopt);
  EXPECT_EQ(rig.ch().keys().size(), 8u);
}

// A buy prompt is a picture the arena reader does not know: it is never
// tapped, and the third sight of it in a row gets the back key.
TEST(ArenaRecoverList, ABuyPromptIsNeverTappedAndGetsTheBackKeyAtTheThirdSight) {
  ArenaRig rig;
  rig.list("1", arena_list(1, POWERS));
  rig.script.screen("buy", {{"购买挑战次数", 0.5, 0.4}, {"购买", 0.5, 0.6}});
  rig.script.on_key("buy", "esc", "list:1");
  rig.script.start("buy");
  const double t0 = common::monotonic();
  EXPECT_TRUE(rig.b->_arena_recover_list());
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_EQ(rig.ch().keys(), (std::vector<std::string>{"esc"}));
  // An unknown picture like any other: the back key only after three passes.
  EXPECT_TRUE(rig.logged("竞技场：画面未识别，按 ESC 退一层"));
  EXPECT_GE(rig.ch().events().front().time - t0, 3 * 2.0);
}

}  // namespace
}  // namespace borough_chores::test
