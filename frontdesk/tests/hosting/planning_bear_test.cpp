#include <gtest/gtest.h>

#include "books_fixture.h"

namespace frontdesk::hosting::test {
namespace {

// Two roles sharing one window and a third account with a window of its own.
struct BearTest : BooksTest {
  AccountEntry a = role_of(30, "MuMu-3", "812:甲", "甲");
  AccountEntry b = role_of(30, "MuMu-3", "812:乙", "乙");
  HostingController::BooksRoot::BearEvent event;
  double start = 0;

  void SetUp() override {
    c._hosting_accounts = {a, b};
    c._activate_account(a);
    c._activate_account(b);
    c.enabled = {"bear"};
    start = testkit::local_at(2025, 3, 10, 20);
    c.books_root.bear_event = [this](double now) {
      HostingController::BooksRoot::BearEvent e;
      e.slot = "2025-03-10";
      e.start = start;
      e.end = start + 1800;
      if (now >= start - 600 && now < start - 20) e.kind = "prep";
      if (now >= start - 20 && now < e.end) e.kind = "hunt";
      return e;
    };
  }
  void online(const AccountEntry& who, double verified) {
    c._window_role[who.hwnd] = c._ckey(who);
    c._verified_at[who.hwnd] = verified;
  }
  // What the session thread records when a bear session ends done.
  void done(const AccountEntry& who) {
    auto ctx = c.stored_context(who);
    ctx->_bear_done_slot = c._bear_slot_running;
    ctx->_bear_prep_slot = c._bear_slot_running;
  }
};

TEST_F(BearTest, OutsideTheEventOrWithTheSwitchOffNothingHappens) {
  at(19, 0);
  EXPECT_FALSE(c._schedule_bear(c._hosting_accounts, now()));
  at(19, 55);
  c.enabled = {};
  EXPECT_FALSE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_FALSE(c._schedule_bear({}, now()));
  EXPECT_TRUE(c.starts.empty());
}

TEST_F(BearTest, TheRotationServesTheOnlineRoleThenSwitchesToTheNext) {
  at(20, 1);
  online(a, now() - 60);
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts, std::vector<std::string>{"bear"});
  EXPECT_EQ(c._hosting_account, a);
  done(a);
  clock->advance(300);
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts.back(), "switch_role");
  EXPECT_EQ(c._hosting_account, b);
  EXPECT_TRUE(c.logged("打熊低保：打熊中，马上切到「乙」"));
  online(b, now());
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts.back(), "bear");
  done(b);
  EXPECT_FALSE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts.size(), 3u);
}

TEST_F(BearTest, AnUnconfirmedOrUnknownOnlineRoleIsVerifiedFirst) {
  at(20, 1);
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts, std::vector<std::string>{"verify"});
  online(a, now() - 1800);
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts.back(), "verify");
}

TEST_F(BearTest, ARefusedStartWaitsAMinuteUnderThePeriodsMode) {
  at(19, 55);
  online(a, now());
  c.start_ok = false;
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts.back(), "bear_prep");
  EXPECT_EQ(c.stored_context(a)->_retry_at["bear_prep"], now() + 60);
  EXPECT_EQ(c.planning._bear_state(a, "prep", "2025-03-10", now()), "wait");
  // b is offline and a waits: the switch goes ahead, and is refused too.
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts.back(), "switch_role");
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.ctx().host_msg, "打熊低保 · 等待重试");
}

TEST_F(BearTest, ThePreparationHoldsNormalTasksInItsLastFiveMinutes) {
  online(a, testkit::local_at(2025, 3, 10, 19, 50));
  c.stored_context(a)->_bear_prep_slot = "2025-03-10";
  c.stored_context(b)->_bear_prep_slot = "2025-03-10";
  clock->set_now(start - 20 - 301);
  EXPECT_FALSE(c._schedule_bear(c._hosting_accounts, now()));
  clock->set_now(start - 20 - 300);
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.ctx().host_msg, "等待打熊 · 20:00 开始");
  EXPECT_TRUE(c.starts.empty());
}

// The first pass, which serves accounts that need no switch, wins over the
// switch of the second whatever the list order: an account with a window of
// its own listed after an offline role is launched first.
TEST_F(BearTest, AnAccountNeedingNoSwitchGoesBeforeAnOfflineRoleListedEarlier) {
  at(20, 1);
  const AccountEntry own = window(40, "MuMu-4", "独占");
  c.host(own);
  c._hosting_accounts = {b, own, a};
  online(a, now() - 60);
  // b is offline (a is online in its window), a's window is busy with a.
  c.stored_context(a)->_bear_done_slot = "2025-03-10";
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts, std::vector<std::string>{"bear"});
  EXPECT_EQ(c._hosting_account, own);
}

// An online role that is not a hosted account never holds a switch back.
TEST_F(BearTest, AnOnlineRoleThatIsNoHostedAccountDoesNotBlockTheSwitch) {
  at(20, 1);
  c._window_role[30] = "999";
  EXPECT_TRUE(c._schedule_bear(c._hosting_accounts, now()));
  EXPECT_EQ(c.starts, std::vector<std::string>{"switch_role"});
  EXPECT_EQ(c._hosting_account, a);
  EXPECT_TRUE(c.logged("打熊低保：打熊中，马上切到「甲」"));
}

TEST_F(BearTest, PausedAndBlockedAccountsAreOff) {
  at(20, 1);
  c.pause._toggle_engine_pause(display_title(a));
  EXPECT_EQ(c.planning._bear_state(a, "hunt", "2025-03-10", now()), "off");
  c.stored_context(b)->_account_blocked = true;
  EXPECT_EQ(c.planning._bear_state(b, "hunt", "2025-03-10", now()), "off");
  EXPECT_FALSE(c._schedule_bear(c._hosting_accounts, now()));
}

}  // namespace
}  // namespace frontdesk::hosting::test
