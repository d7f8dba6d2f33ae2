#include <gtest/gtest.h>

#include "side_chores/steps.h"
#include "side_rig.h"

namespace side_chores::test {
namespace {

const FracPoint BOX_BUTTON{0.25, 0.67};
const FracPoint DIALOG_STORE{0.74, 0.7};
const FracPoint MAX_CONTROL{0.866, 0.592};

OcrLines bank_tab(OcrLines box) {
  return with(with(event_page_rows("银行", {"银行", "正中靶心"}), {{"每日5%", 0.25, 0.56}}), box);
}
OcrLines dialog(const std::string& current, const std::string& maximum) {
  return {{"存储周期1天", 0.45, 0.28},  {"5.0%", 0.8, 0.41},
          {"最高存储数量", 0.25, 0.52}, {"存储", DIALOG_STORE.x, DIALOG_STORE.y},
          {current, 0.75, 0.59},        {maximum, 0.75, 0.52}};
}

// Home with the entry, the bank tab in `first` state and the deposit that
// follows it: store, maximum, store again, new countdown.
struct BankFlow {
  SideRig rig;
  explicit BankFlow(const std::string& first = "ready", const std::string& countdown = "23:59:40",
                    const std::string& maximum = "5,000") {
    rig.home_by_esc({"ready", "matured", "dialog", "full", "storing", "storing_old", "locked", "reward"});
    rig.script.screen("home", home_with_entry());
    rig.script.screen("ready", bank_tab({{"存储", BOX_BUTTON.x, BOX_BUTTON.y}, {"存储周期：1天", 0.25, 0.45}}),
                      paint_at({{BOX_BUTTON, BLUE}}));
    rig.script.screen("matured", bank_tab({{"取出钻石", BOX_BUTTON.x, BOX_BUTTON.y}, {"已完成", 0.25, 0.46}}),
                      paint_at({{BOX_BUTTON, GREEN}}));
    rig.script.screen("dialog", dialog("0", maximum), paint_at({{DIALOG_STORE, BLUE}}));
    rig.script.screen("full", dialog(maximum, maximum), paint_at({{DIALOG_STORE, BLUE}}));
    rig.script.screen("storing", bank_tab({{"存储中", BOX_BUTTON.x, BOX_BUTTON.y}, {countdown, 0.25, 0.46}}));
    rig.script.screen("locked", bank_tab({{"解锁", BOX_BUTTON.x, BOX_BUTTON.y}}));
    rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}, {"钻石", 0.5, 0.5}});
    rig.script.on_tap("home", VALUE_EVENT_TAP, first);
    rig.script.on_tap("matured", ChoreRig::near(BOX_BUTTON), "reward");
    rig.script.on_tap("reward", ChoreRig::near({0.5, 0.9}), "ready");
    rig.script.on_tap("ready", ChoreRig::near(BOX_BUTTON), "dialog");
    rig.script.on_tap("dialog", ChoreRig::near(MAX_CONTROL), "full");
    rig.script.on_tap("full", ChoreRig::near(DIALOG_STORE), "storing");
    rig.script.start("home");
  }
};

TEST(BankDeposit, StoresTheMaximumAndConfirmsTheNewCountdown) {
  BankFlow f;
  const double before = common::now();
  const auto run = bank_deposit(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "银行：首个 5% 宝箱已拉满存储，确认 24 小时倒计时"}));
  ASSERT_TRUE(run.tally.next_check);
  EXPECT_GE(*run.tally.next_check, before + 23 * 3600 + 59 * 60 + 40 + 30);
  EXPECT_EQ(f.rig.script.current(), "home");
  EXPECT_EQ(f.rig.taps_near(DIALOG_STORE), 1);
}

TEST(BankDeposit, AShorterTermSetsTheLeastNewCountdownAndIsNamed) {
  // 23 hours: the new countdown must reach 23 x 3600 - 600 s = 22:50:00.
  for (const auto& [countdown, ok] :
       std::vector<std::pair<std::string, bool>>{{"22:50:00", true}, {"22:49:59", false}}) {
    BankFlow f("ready", countdown);
    f.rig.script.screen("ready", bank_tab({{"存储", BOX_BUTTON.x, BOX_BUTTON.y}, {"存储周期：23小时30分", 0.25, 0.45}}),
                        paint_at({{BOX_BUTTON, BLUE}}));
    const auto run = bank_deposit(*f.rig.s);
    if (ok) {
      EXPECT_EQ(run, (common::TaskResult{true, "银行：首个 5% 宝箱已拉满存储，确认 23 小时倒计时"}));
    } else {
      EXPECT_EQ(run, (common::TaskResult{false, "银行：点击存储后未确认倒计时，不重复提交"}));
    }
    EXPECT_EQ(f.rig.taps_near(DIALOG_STORE), 1) << countdown;
  }
}

TEST(BankDeposit, MaturedBoxIsWithdrawnFirstThroughItsRewardPage) {
  BankFlow f("matured");
  const auto r = bank_deposit(*f.rig.s);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "银行：已取出到期钻石并续存，首个 5% 宝箱已拉满存储，确认 24 小时倒计时");
  EXPECT_TRUE(f.rig.logged("银行：已取出到期钻石，确认首个 5% 宝箱恢复可存储"));
  EXPECT_EQ(f.rig.taps_near({0.5, 0.9}), 1);
}

TEST(BankDeposit, StoringOrLockedBoxIsLeftAlone) {
  BankFlow storing("storing", "01:00:00");
  double shown = -1.0;
  storing.rig.script.on_enter([&shown](const std::string& n) {
    if (n == "storing" && shown < 0) shown = common::now();
  });
  const auto run = bank_deposit(*storing.rig.s);
  const double after = common::now();
  EXPECT_EQ(run, (common::TaskResult{true, "银行：首个宝箱存储中，跳过"}));
  // The countdown read while the box showed, and 30 s more: the run after
  // it takes less than that margin, so it cannot stand in for it.
  ASSERT_GE(shown, 0.0);
  ASSERT_LT(after - shown, 30.0);
  ASSERT_TRUE(run.tally.next_check);
  EXPECT_GE(*run.tally.next_check, shown + 3600 + 30);
  EXPECT_LE(*run.tally.next_check, after + 3600 + 30);
  EXPECT_EQ(storing.rig.taps_near(BOX_BUTTON, 0.1), 0);

  // Unlocking a box costs diamonds: never tapped.
  BankFlow locked("locked");
  const auto left = bank_deposit(*locked.rig.s);
  EXPECT_EQ(left, (common::TaskResult{true, "银行：首个宝箱未解锁，跳过"}));
  EXPECT_FALSE(left.tally.next_check);
  EXPECT_EQ(locked.rig.taps_near(BOX_BUTTON, 0.1), 0);
}

// No event entry: the day is done once home again.
TEST(BankDeposit, MissingEntryIsADoneDayOnceHome) {
  BankFlow f;
  f.rig.script.screen("home", home_with_entry(false));
  const auto run = bank_deposit(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{true, "银行：未确认活动入口或页面"}));
  EXPECT_FALSE(run.tally.next_check);
  EXPECT_TRUE(f.rig.logged("超值活动：主界面未找到「超值活动」入口（目标：银行）"));
}

// An entry whose tap opens no value-event page is a failure, home or not.
TEST(BankDeposit, AnEntryThatOpensNoEventPageFailsEvenOnceHome) {
  BankFlow f("elsewhere");
  f.rig.script.screen("elsewhere", {{"加载中", 0.5, 0.5}});
  f.rig.script.on_key("elsewhere", "esc", "home");
  const auto run = bank_deposit(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{false, "银行：未确认活动入口或页面"}));
  EXPECT_FALSE(run.tally.next_check);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(BankDeposit, StopBeforeTheEntryTapEndsOnTheEntryFailure) {
  BankFlow f;
  f.rig.s->stop();
  EXPECT_EQ(bank_deposit(*f.rig.s), (common::TaskResult{false, "银行：未确认活动入口或页面"}));
  EXPECT_TRUE(f.rig.ch().clicks().empty());
}

TEST(BankDeposit, NothingIsStoredUntilTheAmountReadsFull) {
  // The maximum control did not fill the amount, or not quite.
  for (const std::string current : {"0", "4,999", "4999"}) {
    BankFlow f;
    f.rig.script.screen("full", dialog(current, "5,000"), paint_at({{DIALOG_STORE, BLUE}}));
    EXPECT_EQ(bank_deposit(*f.rig.s), (common::TaskResult{false, "银行：未确认已拉满，或存储点击未完成"})) << current;
    EXPECT_EQ(f.rig.taps_near(DIALOG_STORE), 0) << current;
    // Five reads, 0.4 s apart, before giving up, and the way home's.
    EXPECT_EQ(f.rig.script.reads_of("full"), 5 + 1) << current;
  }
}

TEST(BankDeposit, SmallMaximumIsNeverTakenAsFull) {
  BankFlow f("ready", "23:59:40", "99");
  EXPECT_EQ(bank_deposit(*f.rig.s), (common::TaskResult{false, "银行：未确认已拉满，或存储点击未完成"}));
  EXPECT_EQ(f.rig.taps_near(DIALOG_STORE), 0);
  EXPECT_TRUE(f.rig.s->result._error_snapshot);
}

TEST(BankDeposit, OldCountdownIsNotTheNewOneAndStoreIsNotTappedTwice) {
  BankFlow f("ready", "05:00:00");
  const auto run = bank_deposit(*f.rig.s);
  EXPECT_EQ(run, (common::TaskResult{false, "银行：点击存储后未确认倒计时，不重复提交"}));
  EXPECT_EQ(f.rig.taps_near(DIALOG_STORE), 1);
  EXPECT_FALSE(run.tally.next_check);
}

TEST(BankDeposit, UnlitStoreButtonIsNotTapped) {
  BankFlow f;
  f.rig.script.screen("ready", bank_tab({{"存储", BOX_BUTTON.x, BOX_BUTTON.y}, {"存储周期：1天", 0.25, 0.45}}));
  EXPECT_EQ(bank_deposit(*f.rig.s), (common::TaskResult{false, "银行：未确认首个 5% 蓝色存储按钮，未操作"}));
  EXPECT_EQ(f.rig.taps_near(BOX_BUTTON), 0);
}

TEST(BankDeposit, StopMidStepEndsWithoutASecondTap) {
  BankFlow f;
  f.rig.script.on_enter([&](const std::string& screen) {
    if (screen == "dialog") f.rig.s->stop();
  });
  const auto r = bank_deposit(*f.rig.s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(f.rig.taps_near(MAX_CONTROL), 0);
  EXPECT_EQ(f.rig.taps_near(DIALOG_STORE), 0);
}

}  // namespace
}  // namespace side_chores::test
