#include <gtest/gtest.h>

#include "fake_controller.h"
#include "testing/fake_clock.h"

namespace rota_engine {
namespace {

using testing::local_at;

double noon() {
  testkit::ScopedTimeZone z{"Asia/Shanghai"};
  return local_at(2026, 3, 10, 12);
}

class Recovery : public ::testing::Test {
 protected:
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{noon()};
  testing::FakeController ctl;
  AccountEntry a = testing::account("A", 100);
  AccountContext& c = ctl.activate(a);
};

struct ReserveCase {
  Json queues;  // null: the option is missing
  int want;
};

class ReserveTable : public Recovery, public ::testing::WithParamInterface<ReserveCase> {};

TEST_P(ReserveTable, QueueOptionClampedToOneToSix) {
  if (!GetParam().queues.is_null()) ctl.options["autojoin_queues"] = GetParam().queues;
  EXPECT_EQ(ctl._autojoin_reserve(), GetParam().want) << GetParam().queues.dump();
}

INSTANTIATE_TEST_SUITE_P(Options, ReserveTable,
                         ::testing::Values(ReserveCase{nullptr, 1}, ReserveCase{0, 1}, ReserveCase{"", 1},
                                           ReserveCase{9, 6}, ReserveCase{"3", 3}, ReserveCase{"三", 1},
                                           ReserveCase{2.9, 2}, ReserveCase{-4, 1}, ReserveCase{6, 6}));

TEST_F(Recovery, ReserveEndsWithTheDaysQuota) {
  ctl.options["autojoin_queues"] = 3;
  c.completed["autojoin"] = ctl._call_day(std::nullopt);
  EXPECT_EQ(ctl._autojoin_reserve(), 0);
  // At 00:01 the call day is still yesterday's, so yesterday's completion holds.
  clock->set_now(local_at(2026, 3, 11, 0, 1));
  EXPECT_EQ(ctl._autojoin_reserve(), 0);
  clock->set_now(local_at(2026, 3, 11, 0, 2));
  EXPECT_EQ(ctl._autojoin_reserve(), 3);
  ctl.disabled.insert("autojoin");
  EXPECT_EQ(ctl._autojoin_reserve(), 0);
  EXPECT_FALSE(ctl._mining_blocked_by_autojoin());
}

TEST_F(Recovery, ReserveOfAnotherAccountReadsItsOwnContext) {
  const auto b = testing::account("B", 200);
  ctl.ctx("B").completed["autojoin"] = ctl._call_day(std::nullopt);
  EXPECT_EQ(ctl._autojoin_reserve(&b), 0);
  EXPECT_EQ(ctl._autojoin_reserve(&a), 1);
  EXPECT_EQ(ctl._autojoin_reserve(), 1);
}

struct MiningCase {
  int reserve;
  Json march_queue;  // null: no reading
  bool blocked;
};

class MiningTable : public Recovery, public ::testing::WithParamInterface<MiningCase> {};

TEST_P(MiningTable, MiningHeldWhileReservedQueuesFillTheCapacity) {
  ctl.options["autojoin_queues"] = GetParam().reserve;
  if (!GetParam().march_queue.is_null()) c.host_daily_progress["march_queue"] = GetParam().march_queue;
  EXPECT_EQ(ctl._mining_blocked_by_autojoin(), GetParam().blocked)
      << GetParam().reserve << " " << GetParam().march_queue.dump();
}

INSTANTIATE_TEST_SUITE_P(Capacity, MiningTable,
                         ::testing::Values(MiningCase{2, Json::array({1, 2}), true},
                                           MiningCase{2, Json::array({1, 3}), false}, MiningCase{2, nullptr, false},
                                           MiningCase{6, Json::array({0, 5}), true}, MiningCase{6, nullptr, true},
                                           MiningCase{3, Json::array({0, 0}), false},
                                           MiningCase{3, Json::array({0, "x"}), false}));

struct BlockCase {
  Json minutes;
  std::vector<long long> delays;  // consecutive blocks, each after a recovery
};

class BlockTable : public Recovery, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTable, DelayDoublesToTheCap) {
  ctl.recover_minutes = GetParam().minutes;
  for (long long want : GetParam().delays) {
    ctl._block_transient();
    EXPECT_TRUE(c._account_blocked);
    EXPECT_EQ(c._recovery_delay, want) << GetParam().minutes.dump();
    EXPECT_EQ(c._recover_at, clock->now() + static_cast<double>(want));
    ctl._recover_account();
    clock->advance(10);
  }
}

INSTANTIATE_TEST_SUITE_P(Minutes, BlockTable,
                         ::testing::Values(BlockCase{nullptr, {1800, 3600, 3600}}, BlockCase{0, {1800}},
                                           BlockCase{"x", {1800}}, BlockCase{30, {1800, 3600, 3600}},
                                           BlockCase{5, {300, 600, 1200, 2400, 3600, 3600}}, BlockCase{1, {300}},
                                           BlockCase{120, {7200, 14400, 14400}}, BlockCase{500, {7200}},
                                           BlockCase{"10", {600, 1200, 2400, 3600, 3600}}));

TEST_F(Recovery, ABlockDoesNotGrowWhileItLasts) {
  ctl._block_transient();
  const double at = c._recover_at;
  clock->advance(60);
  ctl._block_transient();
  EXPECT_EQ(c._recovery_delay, 1800);
  EXPECT_EQ(c._recover_at, at);
}

TEST_F(Recovery, ExplicitBaseDelayHasAFloorOfAMinute) {
  ctl._block_transient(10);
  EXPECT_EQ(c._recovery_delay, 60);
  for (long long want : {120, 240, 480, 960, 1920, 3600}) {
    ctl._recover_account();
    ctl._block_transient(10);
    EXPECT_EQ(c._recovery_delay, want);
  }
}

TEST_F(Recovery, RecoveryStartsAfreshFromAScan) {
  ctl._block_transient();
  c._needs_scan = false;
  c._scan_failures = 2;
  c._switch_failures = 3;
  c._pending_tasks = {"intel"};
  c._retry_at = {{"all", 1}, {"sidebar", 2}, {"verify", 3}, {"switch", 4}, {"intel", 5}};
  ctl._verified_at[100] = 1;
  ctl._verified_at[200] = 2;
  ctl._home_hint[100] = Json::object();
  ctl._recover_account();
  EXPECT_FALSE(c._account_blocked);
  EXPECT_EQ(c._recover_at, 0);
  EXPECT_TRUE(c._needs_scan);
  EXPECT_EQ(c._scan_failures, 0);
  EXPECT_EQ(c._switch_failures, 0);
  EXPECT_TRUE(c._pending_tasks.empty());
  EXPECT_EQ(c._retry_at, (RetryTimes{{"intel", 5}}));
  EXPECT_EQ(ctl._verified_at, (std::map<long long, double>{{200, 2}}));
  EXPECT_TRUE(ctl._home_hint.empty());
  EXPECT_EQ(c._recovery_delay, 1800);  // the back-off goes on
  EXPECT_EQ(ctl.logs, std::vector<std::string>{"故障恢复：重新核对账号并扫描，不沿用旧画面"});
}

}  // namespace
}  // namespace rota_engine
