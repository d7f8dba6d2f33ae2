#include "mining/mining_worker.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/text.h"
#include "mining_world.h"

namespace mining::test {
namespace {

struct Rig {
  testkit::ScopedFakeClock clock;
  MiningWorld world{&*clock};
  std::vector<std::string> logs;
  std::shared_ptr<MiningWorker> worker;

  explicit Rig(Json params = Json::object()) {
    Json p = overlay(DEFAULTS(), Json{{"resources", Json::array({"肉"})}, {"level", 3}});
    worker = make(overlay(p, params));
  }
  std::shared_ptr<MiningWorker> make(const Json& params) {
    MiningRoot root{[this](const std::string& l) { logs.push_back(l); }, {}};
    return std::make_shared<MiningWorker>(WindowRecord{"模拟器-1", 540, 960, 1001}, params, root, nullptr, "",
                                          world.human());
  }
  bool logged(std::string_view part) const {
    for (const auto& l : logs)
      if (common::contains(l, part)) return true;
    return false;
  }
};

// The queue text is the march queues in use and in all; the state says how
// many gather, and "队列已满" only when no queue is free.
TEST(MiningWorker, FillsTheQueuesUpToTheTarget) {
  struct Case {
    const char* what;
    int capacity, already, other, target, reserve;
    int sent;
    const char *queue, *state;
  };
  const Case cases[] = {
      {"every free queue", 3, 0, 0, 0, 0, 3, "3/3", "已派出 3 队 · 采集中 3 队 · 行军 3/3"},
      {"target of two", 4, 0, 0, 2, 0, 2, "2/4", "已派出 2 队 · 采集中 2 队 · 行军 2/4"},
      {"one already gathering", 3, 1, 0, 0, 0, 2, "3/3", "已派出 2 队 · 采集中 3 队 · 行军 3/3"},
      {"a reserved slot", 3, 0, 0, 0, 1, 2, "2/3", "已派出 2 队 · 采集中 2 队 · 行军 2/3"},
      {"a rally in one queue", 3, 0, 1, 0, 0, 2, "3/3", "已派出 2 队 · 采集中 2 队 · 行军 3/3"},
      {"target already met", 3, 2, 0, 2, 0, 0, "2/3", "采集中 2 队 · 行军 2/3 · 采矿队列已达上限"},
      {"more gathering than the target", 5, 3, 0, 2, 0, 0, "3/5", "采集中 3 队 · 行军 3/5 · 采矿队列已达上限"},
      {"the free queue reserved", 3, 1, 1, 0, 1, 0, "2/3", "采集中 1 队 · 行军 2/3 · 采矿队列已达上限"},
      {"every queue out", 2, 2, 0, 0, 0, 0, "2/2", "采集中 2 队 · 行军 2/2 · 队列已满"},
      {"every queue out, one a rally", 2, 1, 1, 0, 0, 0, "2/2", "采集中 1 队 · 行军 2/2 · 队列已满"},
  };
  for (const Case& c : cases) {
    Rig rig(Json{{"target_queues", c.target}});
    rig.world.capacity = c.capacity;
    rig.world.marches.assign(c.already, "肉");
    rig.world.other_marches = c.other;
    rig.world.rebuild();
    rig.worker->reserve_slots = c.reserve;
    rig.worker->step(true);
    const WorkerView v = rig.worker->view();
    EXPECT_EQ(v.stats.launched, c.sent) << c.what;
    EXPECT_EQ(static_cast<int>(rig.world.marches.size()), c.already + c.sent) << c.what;
    EXPECT_EQ(v.stats.finish_at.size(), rig.world.marches.size()) << c.what;
    EXPECT_TRUE(rig.worker->queue_full) << c.what;
    EXPECT_FALSE(rig.worker->queue_unreadable) << c.what;
    EXPECT_EQ(v.stats.queue, c.queue) << c.what;
    EXPECT_EQ(v.stats.state, c.state) << c.what;
  }
}

TEST(MiningWorker, FinishTimesComeFromTheCountdowns) {
  Rig rig;
  rig.world.capacity = 2;
  rig.world.rebuild();
  const double t0 = common::now();
  rig.worker->step(true);
  const auto f = rig.worker->view().stats.finish_at;
  ASSERT_EQ(f.size(), 2u);
  // "01:00:00" and "02:00:00", read after the marches left.
  EXPECT_NEAR(f[0] - t0, 3600, 120);
  EXPECT_NEAR(f[1] - t0, 7200, 120);
  ASSERT_TRUE(rig.worker->live_next_free_at);
  EXPECT_DOUBLE_EQ(*rig.worker->live_next_free_at, f[0]);
}

TEST(MiningWorker, NoLaunchWhenNotAllowed) {
  Rig rig;
  rig.worker->step(false);
  EXPECT_TRUE(rig.world.marches.empty());
  EXPECT_TRUE(rig.world.searches.empty());
  Rig denied;
  denied.worker->launch_allowed = [] { return false; };
  denied.worker->step(true);
  EXPECT_TRUE(denied.world.marches.empty());
  EXPECT_TRUE(common::contains(denied.worker->view().stats.state, "暂不派队"));
}

TEST(MiningWorker, ATapIsNoMarchUntilTheQueueShowsIt) {
  Rig rig;
  rig.world.capacity = 3;
  rig.world.march_refused = true;
  rig.world.rebuild();
  rig.worker->step(true);
  EXPECT_EQ(rig.worker->view().stats.launched, 0);
  EXPECT_EQ(rig.world.searches.size(), 1u);  // no second try in the same round
  EXPECT_TRUE(rig.logged("没有看到新的采集队"));
  EXPECT_FALSE(rig.worker->queue_full);
}

TEST(MiningWorker, TheTilePopupAndTheMarchButtonAreReadFromTheirBoxesAlone) {
  Rig rig;
  rig.world.capacity = 2;
  rig.world.rebuild();
  rig.worker->step(true);
  EXPECT_EQ(rig.worker->view().stats.launched, 2);
  EXPECT_GT(rig.world.script.reads_of("tile"), 0);
  EXPECT_EQ(rig.world.script.region_reads_of("tile"), rig.world.script.reads_of("tile"));
  // The formation page's wait needs its march button only.
  EXPECT_GT(rig.world.script.reads_of("troops"), 0);
  EXPECT_EQ(rig.world.script.region_reads_of("troops"), rig.world.script.reads_of("troops"));
}

// The hosting bookkeeping looks for a new march's arrival by this text.
TEST(MiningWorker, TheLastMarchSentLeavesTheTravelTimeItsFormationShowed) {
  struct Case {
    const char* what;
    std::vector<std::string> shown;
    bool refused;
    std::string left;
  };
  const Case cases[] = {
      {"the last of two marches", {"00:05:00", "01:07:30"}, false, "01:07:30"},
      {"the last formation showed none", {"00:05:00", ""}, false, ""},
      {"a march the queue never showed", {"00:05:00", "00:05:00"}, true, ""},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.world.capacity = 2;
    rig.world.march_times = c.shown;
    rig.world.march_refused = c.refused;
    rig.world.rebuild();
    rig.worker->step(true);
    EXPECT_EQ(rig.worker->view().stats.march_time, c.left) << c.what;
  }
}

TEST(MiningWorker, ResourcesTakeTurnsAndTheAllianceMineComesFirst) {
  Rig rig(Json{{"resources", Json::array({"铁", "木", "肉"})}, {"level", 3}});
  rig.world.capacity = 4;
  rig.world.rebuild();
  rig.worker->step(true);
  // Kept in the table's order: 肉, 木, 铁.
  EXPECT_EQ(rig.world.marches, (std::vector<std::string>{"肉", "木", "铁", "肉"}));

  Rig ally(Json{{"resources", Json::array({"煤"})}, {"alliance_mine", true}, {"level", 3}});
  ally.world.capacity = 3;
  ally.world.rebuild();
  ally.worker->step(true);
  EXPECT_EQ(ally.world.marches, (std::vector<std::string>{"联盟矿", "煤", "煤"}));
}

TEST(MiningWorker, TheLevelIsSetBeforeTheSearch) {
  Rig rig(Json{{"level", 6}});
  rig.world.capacity = 1;
  rig.world.level = 2;
  rig.world.rebuild();
  rig.worker->step(true);
  EXPECT_EQ(rig.world.searches, (std::vector<std::string>{"肉6"}));
  EXPECT_EQ(rig.world.marches.size(), 1u);
}

TEST(MiningWorker, EmptySearchTriesTheFallbackLevelsInOrder) {
  Rig rig(Json{{"level", 6}, {"empty_policy", "尝试备用等级"}, {"fallback_levels", Json::array({5, 4})}});
  rig.world.capacity = 1;
  rig.world.level = 6;
  rig.world.empty = {{"肉", 6}, {"肉", 5}};
  rig.world.rebuild();
  rig.worker->step(true);
  EXPECT_EQ(rig.world.searches, (std::vector<std::string>{"肉6", "肉5", "肉4"}));
  EXPECT_EQ(rig.world.marches.size(), 1u);
  EXPECT_TRUE(rig.logged("尝试备用等级"));
  EXPECT_FALSE(rig.worker->view().stats.all_exhausted);
}

TEST(MiningWorker, EverythingSearchedEmptyWaitsForTheFullHour) {
  Rig rig(Json{{"resources", Json::array({"肉", "木"})},
               {"level", 3},
               {"empty_policy", "等待整点刷新"},
               {"fallback_levels", Json::array({2})}});
  rig.world.empty = {{"肉", 3}, {"木", 3}};
  rig.world.rebuild();
  const double t0 = common::now();
  rig.worker->step(true);
  // The policy waits: no fallback level is searched.
  EXPECT_EQ(rig.world.searches, (std::vector<std::string>{"肉3", "木3"}));
  WorkerView v = rig.worker->view();
  EXPECT_TRUE(v.stats.all_exhausted);
  EXPECT_TRUE(common::contains(v.stats.state, "等待整点刷新"));
  ASSERT_TRUE(v.next_check);
  std::tm tm = common::local_tm(*v.next_check);
  EXPECT_EQ(tm.tm_min, 0);
  EXPECT_EQ(tm.tm_sec, 0);
  EXPECT_GT(*v.next_check, t0);
  EXPECT_LE(*v.next_check, t0 + 3600 + 60);
  // Within the hour nothing is searched again; after it, the search is back.
  rig.worker->step(true);
  EXPECT_EQ(rig.world.searches.size(), 2u);
  rig.world.empty.clear();
  rig.clock->set_now(*v.next_check + 1);
  rig.worker->step(true);
  EXPECT_EQ(rig.world.marches.size(), 3u);
  EXPECT_FALSE(rig.worker->view().stats.all_exhausted);
}

TEST(MiningWorker, SpeedUpSpendsDiamondsOnlyWhenAllowedAndPriced) {
  struct Case {
    const char* what;
    int items;
    bool buy, price;
    int used, spent;
  };
  const Case cases[] = {
      {"an owned item is used", 2, false, true, 1, 0},
      {"no item and buying off", 0, false, true, 0, 0},
      {"no item, buying on, price read", 0, true, true, 0, 200},
      {"no item, buying on, price unread", 0, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    Rig rig(Json{{"boost", "8小时"}, {"buy_boost", c.buy}});
    rig.world.capacity = 2;
    rig.world.boost_items = c.items;
    rig.world.price_shown = c.price;
    rig.world.rebuild();
    rig.worker->step(true);
    EXPECT_EQ(rig.world.boost_used, c.used) << c.what;
    EXPECT_EQ(rig.world.diamonds_spent, c.spent) << c.what;
    // The marches go out either way, and the panel is looked at once a round.
    EXPECT_EQ(rig.world.marches.size(), 2u) << c.what;
    EXPECT_EQ(rig.world.script.grabs_of("boost") > 0, true) << c.what;
  }
}

TEST(MiningWorker, MuskSkillIsUsedBeforeTheNextMarch) {
  Rig rig(Json{{"musk", true}});
  rig.world.capacity = 2;
  rig.world.rebuild();
  EXPECT_TRUE(rig.worker->musk_pending);
  const double t0 = common::now();
  rig.worker->step(true);
  ASSERT_FALSE(rig.world.order.empty());
  EXPECT_EQ(rig.world.order.front(), "musk");
  EXPECT_EQ(rig.world.musk_used, 1);
  WorkerView v = rig.worker->view();
  EXPECT_FALSE(v.musk_pending);
  EXPECT_GT(v.musk_deadline, t0 + MUSK_COOLDOWN - 60);
  // The cooldown holds it for the next rounds.
  rig.world.marches.clear();
  rig.world.rebuild();
  rig.worker->step(true);
  EXPECT_EQ(rig.world.musk_used, 1);
  Rig off;
  off.world.rebuild();
  off.worker->step(true);
  EXPECT_EQ(off.world.musk_used, 0);
}

TEST(MiningWorker, AnAttackStopsTheLaunches) {
  Rig rig;
  rig.world.capacity = 3;
  rig.world.attack_after_march = true;
  rig.world.rebuild();
  rig.worker->step(true);
  EXPECT_EQ(rig.world.marches.size(), 1u);
  WorkerView v = rig.worker->view();
  EXPECT_EQ(v.stats.avoided, 1);
  EXPECT_TRUE(common::contains(v.stats.state, "敌袭"));
  // Under attack at the start of a round nothing is searched.
  const auto searched = rig.world.searches.size();
  rig.worker->step(true);
  EXPECT_EQ(rig.world.searches.size(), searched);
  EXPECT_EQ(rig.worker->view().stats.avoided, 2);
}

TEST(MiningWorker, NoInputAfterStop) {
  for (const char* at : {"troops", "search", "tile"}) {
    Rig rig;
    rig.world.capacity = 3;
    rig.world.rebuild();
    std::size_t events_at_stop = 0;
    rig.world.on_screen = [&](const std::string& name) {
      if (name == at && events_at_stop == 0) {
        rig.worker->stop();
        events_at_stop = rig.world.script.channel()->events().size();
      }
    };
    rig.worker->step(true);
    EXPECT_GT(events_at_stop, 0u) << at;
    EXPECT_EQ(rig.world.script.channel()->events().size(), events_at_stop) << at;
    EXPECT_TRUE(rig.world.marches.empty()) << at;
    EXPECT_EQ(rig.worker->view().stats.state, "已停止") << at;
  }
  Rig dead;
  dead.worker->alive_fn = [] { return false; };
  dead.worker->step(true);
  EXPECT_TRUE(dead.world.script.channel()->events().empty());
}

TEST(MiningWorker, OpensTheWorldMapFromTown) {
  Rig rig;
  rig.world.capacity = 1;
  rig.world.rebuild();
  rig.world.script.screen("town", {{"野外", 0.9, 0.95}, {"城镇中心", 0.5, 0.5}});
  rig.world.script.on_tap("town", {0.85, 0.9, 0.95, 1.0}, "map");
  rig.world.script.go("town");
  rig.worker->step(true);
  EXPECT_EQ(rig.world.marches.size(), 1u);
}

TEST(MiningGroup, ServesWorkersInTurnAndStops) {
  testkit::ScopedFakeClock clock;
  MiningWorld a(&*clock);
  std::vector<std::string> logs;
  std::mutex log_mutex;
  std::atomic<int> finished{0};
  MiningRoot root{[&](const std::string& l) {
                    std::lock_guard g(log_mutex);
                    logs.push_back(l);
                  },
                  [&] { ++finished; }};
  Json p = overlay(DEFAULTS(), Json{{"resources", Json::array({"肉"})}, {"level", 3}, {"interval", 30.0}});
  auto w1 = std::make_shared<MiningWorker>(WindowRecord{"甲", 540, 960, 11}, p, root, nullptr, "", a.human());
  MiningGroup group({w1}, root);
  EXPECT_TRUE(group.active());
  int rounds = 0;
  a.on_screen = [&](const std::string& name) {
    if (name == "march" && ++rounds == 1) {
      EXPECT_EQ(group.current_worker(), w1);
    }
  };
  std::thread t([&] { group.run(); });
  while (a.marches.size() < 3) std::this_thread::yield();
  group.stop();  // returns at once
  t.join();
  EXPECT_FALSE(group.active());
  EXPECT_EQ(finished.load(), 1);
  EXPECT_EQ(group.current_worker(), nullptr);
  auto [views, current] = group.snapshot();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].hwnd, 11);
  EXPECT_FALSE(current);
  group.stop();  // after the end as well
}

TEST(MiningGroup, EndsByItselfWhenNoWindowCanBeSeen) {
  testkit::ScopedFakeClock clock;
  MiningWorld a(&*clock);
  a.script.screen(testkit::Screen{"gone", {}, {}, {}, {}, false, true});
  a.script.go("gone");
  std::atomic<int> finished{0};
  MiningRoot root{{}, [&] { ++finished; }};
  auto w = std::make_shared<MiningWorker>(WindowRecord{"甲", 540, 960, 11}, DEFAULTS(), root, nullptr, "", a.human());
  MiningGroup group({w}, root);
  group.run();
  EXPECT_FALSE(group.active());
  EXPECT_EQ(finished.load(), 1);
}

}  // namespace
}  // namespace mining::test
