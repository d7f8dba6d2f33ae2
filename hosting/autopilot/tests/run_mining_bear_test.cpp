// The mining mode over a fake gathering worker and the bear modes over a fake
// bear hunt runner.

#include <gtest/gtest.h>

#include <algorithm>

#include "run_rig.h"

namespace autopilot::test {
namespace {

class FakeWorker : public MiningWorker {
 public:
  std::function<void(FakeWorker&, bool)> on_step;
  std::vector<bool> allowed;
  void step(bool allow_launch) override {
    allowed.push_back(allow_launch);
    if (on_step) on_step(*this, allow_launch);
  }
};

struct MiningRig : RunRig {
  std::shared_ptr<FakeWorker> worker = std::make_shared<FakeWorker>();
  int allowed_calls = 0;
  int reserve_calls = 0;
  explicit MiningRig(const common::OcrLines& wild) : RunRig("mining") {
    testkit::SidebarModel m;
    m.pages["town"] = {{{"建筑队列", 0.09, 0.26}}};
    m.wild = wild;
    m.install(script);
    script.start("home");
    s->mining_worker = worker;
    s->mining_allowed = [this] {
      ++allowed_calls;
      return true;
    };
    s->mining_reserve = [this] {
      ++reserve_calls;
      return 1;
    };
    worker->on_step = [](FakeWorker& w, bool) { w.stats.state = "采集中"; };
  }
  std::vector<nlohmann::json> deadlines() const {
    std::vector<nlohmann::json> out;
    for (const auto& p : progress)
      if (p.contains("mining_deadline")) out.push_back(p["mining_deadline"]);
    return out;
  }
};

common::OcrLines wild_with(std::initializer_list<std::pair<const char*, const char*>> rows) {
  common::OcrLines out{{"行军队列 2/3", 0.09, 0.25}};
  double y = 0.3;
  for (const auto& [name, status] : rows) {
    out.push_back({name, 0.3, y});
    out.push_back({status, 0.3, y + 0.02});
    y += 0.1;
  }
  return out;
}

TEST(MiningMode, ExpectedFreeTimeFromTheWildQueues) {
  struct Case {
    common::OcrLines wild;
    std::optional<double> after;  // seconds from now; none: no value sent
  };
  const Case cases[] = {
      {wild_with({{"行军队列1", "空闲"}}), std::nullopt},
      {wild_with({{"采集 铁矿", "00:10:00"}}), 645.0},
      {wild_with({{"返回 铁矿", "00:02:00"}}), 120.0},
      {wild_with({{"前往 铁矿", "00:05:00"}, {"采集 铁矿", "00:10:00"}}), 645.0},
      {wild_with({{"前往 铁矿", "00:05:00"}, {"前往 木材", "00:03:20"}}), 200.0},
  };
  for (const Case& c : cases) {
    MiningRig rig(c.wild);
    const double now = rig.clock->now();
    rig.worker->on_step = [&](FakeWorker& w, bool) {
      // What the worker was handed before its round.
      EXPECT_EQ(w.channel, rig.s->ch);
      EXPECT_EQ(w.reserve_slots, 1);
      EXPECT_TRUE(w.alive_fn());
      EXPECT_TRUE(w.launch_allowed);
      EXPECT_FALSE(w.wild_items.empty());
      w.stats.state = "采集中";
    };
    rig.s->run();
    const auto d = rig.deadlines();
    ASSERT_FALSE(d.empty());
    if (c.after) {
      ASSERT_TRUE(d.front().is_number());
      EXPECT_DOUBLE_EQ(d.front().get<double>(), rig.worker->wild_scanned_at + *c.after);
      EXPECT_GE(rig.worker->wild_scanned_at, now);
    } else {
      EXPECT_TRUE(d.front().is_null());
    }
    EXPECT_EQ(rig.reserve_calls, 1);
    EXPECT_EQ(rig.allowed_calls, 1);
    EXPECT_EQ(rig.worker->allowed, std::vector<bool>{true});
  }
}

TEST(MiningMode, DeadlineAndSummaryAfterTheRound) {
  struct Case {
    std::function<void(FakeWorker&, double now)> step;
    std::optional<double> deadline_after;  // last deadline sent, seconds from now; none: null
    const char* final_state;
    const char* text;
  };
  const Case cases[] = {
      {[](FakeWorker& w, double now) {
         w.live_next_free_at = now + 90;
         w.stats.state = "采集中";
       },
       90.0, "done", "本轮未确认新派队伍 · 采集中"},
      {[](FakeWorker& w, double now) {
         w.live_next_free_at = now - 5;  // already past: the queue reading stands
         w.stats.state = "采集中";
       },
       645.0, "done", "本轮未确认新派队伍 · 采集中"},
      {[](FakeWorker& w, double now) {
         w.stats.launched += 2;
         w.stats.finish_at = std::vector<double>{now + 500, now - 10, now + 300};
         w.stats.state = "采集中";
       },
       300.0, "done", "本轮已确认派出 2 队 · 采集中"},
      {[](FakeWorker& w, double now) {
         w.stats.launched += 1;
         w.stats.finish_at = std::vector<double>{now - 10};
         w.stats.state = "采集中";
       },
       std::nullopt, "done", "本轮已确认派出 1 队 · 采集中"},
      {[](FakeWorker& w, double) {
         w.queue_full = true;
         w.stats.state = "队列已满";
       },
       645.0, "done", "本轮无需补队 · 队列已满"},
      {[](FakeWorker& w, double) {
         w.queue_full = true;
         w.queue_unreadable = true;
         w.stats.state = "读不到队列";
       },
       645.0, "waiting", "本轮未确认新派队伍 · 读不到队列"},
  };
  for (const Case& c : cases) {
    MiningRig rig(wild_with({{"采集 铁矿", "00:10:00"}}));
    double now = 0.0;
    rig.worker->on_step = [&](FakeWorker& w, bool) {
      now = rig.clock->now();
      c.step(w, now);
    };
    rig.s->run();
    EXPECT_EQ(rig.final_state(), (Report{c.final_state, c.text})) << c.text;
    const auto d = rig.deadlines();
    ASSERT_FALSE(d.empty());
    if (c.deadline_after) {
      ASSERT_TRUE(d.back().is_number()) << c.text;
      // Times the round reports are taken as they are; the expected free
      // time counts from the queue reading.
      const double base = *c.deadline_after == 645.0 ? rig.worker->wild_scanned_at : now;
      EXPECT_DOUBLE_EQ(d.back().get<double>(), base + *c.deadline_after) << c.text;
    } else {
      EXPECT_TRUE(d.back().is_null()) << c.text;
    }
    const auto logs = rig.logs();
    EXPECT_NE(std::find(logs.begin(), logs.end(), std::string("托管采矿：") + c.text), logs.end());
    if (std::string(c.final_state) == "waiting") {
      ASSERT_TRUE(rig.s->result.deferred_until);
      EXPECT_DOUBLE_EQ(*rig.s->result.deferred_until, rig.clock->now() + 30.0);
    }
  }
}

TEST(MiningMode, AnExpectedTimeThatPassedDuringTheRoundIsCleared) {
  MiningRig rig(wild_with({{"采集 铁矿", "00:10:00"}}));
  rig.worker->on_step = [&](FakeWorker& w, bool) {
    rig.clock->advance(700.0);
    w.stats.state = "采集中";
  };
  rig.s->run();
  const auto d = rig.deadlines();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_TRUE(d.front().is_number());
  EXPECT_TRUE(d.back().is_null());
}

// The worker's login elsewhere is the round's error; a stop during the
// round leaves its line and no final state, a stop on the way home after it
// leaves the error.
TEST(MiningMode, LoginElsewhereSeenByTheWorker) {
  const std::string kicked = "采矿：账号在其他设备登录，已被强制下线";
  enum class Stop { none, in_round, on_the_way_home };
  for (Stop stop : {Stop::none, Stop::in_round, Stop::on_the_way_home}) {
    SCOPED_TRACE(static_cast<int>(stop));
    MiningRig rig(wild_with({{"采集 铁矿", "00:10:00"}}));
    rig.worker->on_step = [&](FakeWorker& w, bool) {
      w.kicked_offline = true;
      if (stop == Stop::in_round) rig.s->stop();
    };
    const LogFn said = rig.s->log;
    rig.s->log = [&, said](const std::string& line) {
      said(line);
      if (stop == Stop::on_the_way_home && line == kicked) rig.s->stop();
    };
    rig.s->run();
    EXPECT_TRUE(rig.s->result.kicked_offline);
    if (stop == Stop::in_round) {
      EXPECT_EQ(rig.finals(), 0);
    } else {
      EXPECT_EQ(rig.final_state(), (Report{"error", kicked}));
      EXPECT_EQ(rig.finals(), 1);
    }
    const auto logs = rig.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), kicked), 1);
  }
}

TEST(MiningMode, NoHomeScreenBeforeTheRound) {
  for (bool kicked : {false, true}) {
    MiningRig rig({});
    rig.script.screen("maintenance", {{"服务器维护中", 0.5, 0.5}});
    rig.script.start("maintenance");
    rig.s->result.kicked_offline = kicked;
    rig.s->run();
    EXPECT_EQ(rig.final_state(), (Report{"error", kicked ? "账号在其他设备登录，已被强制下线" : "采矿前未确认主界面"}));
    EXPECT_TRUE(rig.worker->allowed.empty());
    EXPECT_EQ(rig.reserve_calls, 1);
    EXPECT_EQ(rig.worker->channel, rig.s->ch);
  }
}

TEST(MiningMode, NoHomeScreenAfterTheRound) {
  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    MiningRig rig(wild_with({{"采集 铁矿", "00:10:00"}}));
    rig.script.screen("maintenance", {{"服务器维护中", 0.5, 0.5}});
    rig.worker->on_step = [&](FakeWorker& w, bool) {
      w.stats.state = "采集中";
      w.queue_unreadable = true;
      rig.script.go("maintenance");
      w.channel->click({0.5, 0.5});
      if (stopped) rig.s->stop();
    };
    rig.s->run();
    // Unreadable queues defer only once the way home succeeded; a way home
    // the stop cut short is no error.
    if (stopped) {
      EXPECT_EQ(rig.finals(), 0);
    } else {
      EXPECT_EQ(rig.final_state(), (Report{"error", "采矿后未确认主界面"}));
    }
    EXPECT_FALSE(rig.s->result.deferred_until);
    const auto logs = rig.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "托管采矿：本轮未确认新派队伍 · 采集中"), 1);
  }
}

TEST(MiningMode, NoReserveFromTheControllerKeepsNoSlotFree) {
  MiningRig rig(wild_with({{"采集 铁矿", "00:10:00"}}));
  rig.s->mining_reserve = nullptr;
  rig.worker->reserve_slots = 2;  // left from an earlier round
  std::optional<int> handed;
  rig.worker->on_step = [&](FakeWorker& w, bool) {
    handed = w.reserve_slots;
    w.stats.state = "采集中";
  };
  rig.s->run();
  EXPECT_EQ(handed, 0);
  EXPECT_EQ(rig.final_state(), (Report{"done", "本轮未确认新派队伍 · 采集中"}));
}

TEST(MiningMode, ARoundWithoutAStateIsAFailure) {
  MiningRig rig(wild_with({{"采集 铁矿", "00:10:00"}}));
  rig.worker->on_step = [](FakeWorker&, bool) {};
  rig.s->run();
  EXPECT_EQ(rig.final_state(), (Report{"error", "出错: 采矿：工作器没有给出状态"}));
}

class FakeRunner : public BearRunner {
 public:
  explicit FakeRunner(nlohmann::json cfg) : cfg(std::move(cfg)) {}
  nlohmann::json cfg;
  bool free = true;
  common::TaskResult run() override { return {false, "没打开联盟集结页"}; }
  common::TaskResult prepare() override { return {free, free ? "打熊准备：已确认空闲队列" : "打熊准备：已停止"}; }
};

struct ScopedBearFactory {
  explicit ScopedBearFactory(BearRunnerFactory f) { set_bear_runner_factory(std::move(f)); }
  ~ScopedBearFactory() { set_bear_runner_factory({}); }
};

TEST(BearModes, RunnerPerRunAndItsResult) {
  bool free = true;
  std::vector<HostingSession*> sessions;
  ScopedBearFactory factory([&](HostingSession& s, const nlohmann::json& cfg) {
    sessions.push_back(&s);
    auto r = std::make_shared<FakeRunner>(cfg);
    r->free = free;
    return r;
  });
  RunRig rig("bear");
  rig.s->run();
  EXPECT_EQ(rig.states(), (std::vector<Report>{{"running", "打熊低保 · 盯集结页…"}, {"error", "没打开联盟集结页"}}));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0], rig.s.get());
  auto first = rig.s->ursa_raider;
  ASSERT_TRUE(first);
  EXPECT_EQ(std::static_pointer_cast<FakeRunner>(first)->cfg, nlohmann::json::object());

  free = false;
  rig.s->options.bear_cfg = nlohmann::json{{"end", "21:30"}};
  rig.reports.clear();
  rig.s->run(Mode::bear_prep);
  EXPECT_EQ(rig.states(),
            (std::vector<Report>{{"running", "打熊低保 · 开场前确认空闲队列…"}, {"error", "打熊准备：已停止"}}));
  EXPECT_NE(rig.s->ursa_raider, first);
  EXPECT_EQ(std::static_pointer_cast<FakeRunner>(rig.s->ursa_raider)->cfg["end"], "21:30");
  EXPECT_EQ(rig.logs(), std::vector<std::string>{"打熊准备：已停止"});
}

TEST(BearModes, NoRunnerLibraryFailsBeforeAnyReport) {
  RunRig rig("bear_prep");
  rig.s->run();
  EXPECT_EQ(rig.states(), (std::vector<Report>{{"error", "出错: 打熊模块未接入"}}));
  EXPECT_EQ(rig.channel->closes, 1);
}

}  // namespace
}  // namespace autopilot::test
