#include <gtest/gtest.h>

#include <stdexcept>

#include "common/trace.h"
#include "shell/shutdown.h"

using namespace frontdesk::shell;

namespace {

struct Worker : ActiveWork {
  bool running;
  int stops = 0;
  explicit Worker(bool r) : running(r) {}
  bool active() const override { return running; }
  void stop() override { ++stops; }
};

struct Hosting : ToolWindowControl {
  bool alive = true;
  bool throw_exists = false;
  bool enabled = false;
  std::size_t engines = 0;
  int stops = 0;
  bool exists() const override {
    if (throw_exists) throw std::runtime_error("cannot tell");
    return alive;
  }
  bool host_enabled() const override { return enabled; }
  std::size_t live_engines() const override { return engines; }
  void stop() override { ++stops; }
  void on_close() override {}
};

struct Recorder {
  std::vector<std::string> calls;
  StopHooks hooks() {
    StopHooks h;
    h.stop_active = [this] { calls.push_back("active"); };
    h.stop_familiar_reforge = [this] { calls.push_back("pet"); };
    h.stop_titan_muster = [this] { calls.push_back("beast"); };
    h.log = [this](const std::string& s) { calls.push_back("log:" + s); };
    return h;
  }
};

TEST(StopAll, NothingRunningLogsNothing) {
  WorkState s;
  Recorder r;
  EXPECT_FALSE(stop_all_running_tasks(s, r.hooks(), "msg"));
  EXPECT_TRUE(r.calls.empty());
}

TEST(StopAll, EachKindAskedOnceThenOneLine) {
  WorkState s;
  s.pet_active = true;
  s.titan_runners = {std::make_shared<Worker>(false), std::make_shared<Worker>(true)};
  auto mining = std::make_shared<Worker>(false);
  s.mining_active = true;
  s.mining_worker = mining;
  Recorder r;
  EXPECT_TRUE(stop_all_running_tasks(s, r.hooks(), "准备退出，已自动停止运行中的功能"));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"pet", "beast", "log:准备退出，已自动停止运行中的功能"}));
  EXPECT_FALSE(s.mining_active);
  EXPECT_EQ(mining->stops, 1);
}

TEST(StopAll, MiningFlagWithoutWorkerCountsAsStopped) {
  WorkState s;
  s.mining_active = true;
  Recorder r;
  EXPECT_TRUE(stop_all_running_tasks(s, r.hooks()));
  EXPECT_FALSE(s.mining_active);
}

// Outside the close a failing stop ends the pass: the caller (the update
// dialog) hears of it and the later kinds are not asked.
TEST(StopAll, AFailingStopEndsThePassAndReachesTheCaller) {
  WorkState s;
  s.is_monitoring = true;
  s.pet_active = true;
  auto hosting = std::make_shared<Hosting>();
  hosting->engines = 2;
  s.hosting_window = hosting;
  Recorder r;
  StopHooks h = r.hooks();
  h.stop_familiar_reforge = [] { throw std::runtime_error("hook gone"); };
  EXPECT_THROW(stop_all_running_tasks(s, h, "x"), std::runtime_error);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"active"}));
  EXPECT_EQ(hosting->stops, 0);
}

// While the program closes, one failing stop skips none of the others.
TEST(StopAll, WhileClosingOneFailingStopDoesNotSkipTheOthers) {
  common::reset_trace_limits();
  std::vector<std::string> trace;
  common::set_trace_sink([&](const std::string& line) { trace.push_back(line); });
  WorkState s;
  s.is_monitoring = true;
  s.pet_active = true;
  s.beast_active = true;
  auto hosting = std::make_shared<Hosting>();
  hosting->engines = 2;
  s.hosting_window = hosting;
  Recorder r;
  StopHooks h = r.hooks();
  h.stop_active = [&] { throw std::runtime_error("hook gone"); };
  close_all_work(s, h);
  common::set_trace_sink({});
  EXPECT_EQ(r.calls, (std::vector<std::string>{"pet", "beast"}));
  EXPECT_EQ(hosting->stops, 1);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NE(trace[0].find("hook gone"), std::string::npos);
}

// The stop before an update leaves a stopped tool's run to end on its own
// thread; only the close cuts it short and waits for it.
TEST(StopAll, OnlyTheCloseWaitsForTheHotkeyTools) {
  for (const bool closing : {false, true}) {
    WorkState s;
    s.active_target = "甲";
    Recorder r;
    StopHooks h = r.hooks();
    h.stop_active_at_once = [&] { r.calls.push_back("active at once"); };
    if (closing)
      close_all_work(s, h);
    else
      EXPECT_TRUE(stop_all_running_tasks(s, h, "准备应用更新，已自动停止运行中的功能"));
    const std::vector<std::string> want =
        closing ? std::vector<std::string>{"active"}
                : std::vector<std::string>{"active at once", "log:准备应用更新，已自动停止运行中的功能"};
    EXPECT_EQ(r.calls, want) << (closing ? "closing" : "before an update");
  }
}

// The tools' flags are read as they stand when the stop runs, not as a
// timer last copied them.
TEST(StopAll, TheHotkeyToolsFlagsAreReadAtTheStop) {
  struct Case {
    const char* what;
    bool copied_monitoring;
    bool monitoring_now, bear_now;
    bool stopped;
  };
  const Case cases[] = {
      {"started since the last copy", false, true, false, true},
      {"ended since the last copy", true, false, false, false},
      {"a bear squad run", false, false, true, true},
  };
  for (const Case& c : cases) {
    WorkState s;
    s.is_monitoring = c.copied_monitoring;
    Recorder r;
    StopHooks h = r.hooks();
    h.read_tool_flags = [&c](WorkState& w) {
      w.is_monitoring = c.monitoring_now;
      w.bear_active = c.bear_now;
    };
    EXPECT_EQ(stop_all_running_tasks(s, h, "x"), c.stopped) << c.what;
    const std::vector<std::string> want =
        c.stopped ? std::vector<std::string>{"active", "log:x"} : std::vector<std::string>{};
    EXPECT_EQ(r.calls, want) << c.what;
  }
}

TEST(StopAll, HostingWindowRules) {
  struct Case {
    bool alive, throw_exists, enabled;
    std::size_t engines;
    int stops;
  };
  const Case cases[] = {
      {true, false, false, 0, 0},  // open but idle: untouched
      {false, false, true, 1, 0},  // destroyed earlier
      {true, true, true, 0, 1},    // cannot tell: counts as existing
      {true, false, false, 3, 1},  // live engines only
  };
  for (const auto& c : cases) {
    WorkState s;
    auto h = std::make_shared<Hosting>();
    h->alive = c.alive;
    h->throw_exists = c.throw_exists;
    h->enabled = c.enabled;
    h->engines = c.engines;
    s.hosting_window = h;
    Recorder r;
    EXPECT_EQ(stop_all_running_tasks(s, r.hooks()), c.stops > 0);
    EXPECT_EQ(h->stops, c.stops);
  }
}

}  // namespace
