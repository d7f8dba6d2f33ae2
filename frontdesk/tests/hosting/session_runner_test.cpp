// The session thread on its own: the outcome order, a throwing outcome, the
// time-limited join and the stop.
#include "hosting/session_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace frontdesk::hosting {
namespace {

// A session whose run blocks until the test opens its gate or stops it.
class GateSession : public HostedSession {
 public:
  explicit GateSession(autopilot::Mode mode) : HostedSession(mode) {}
  void run(autopilot::Mode) override {
    std::unique_lock lock(m);
    cv.wait(lock, [this] { return open || stopped; });
  }
  void stop() override {
    std::lock_guard lock(m);
    stopped = true;
    cv.notify_all();
  }
  bool cancelled() const override { return stopped; }
  void let_go() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::atomic<bool> stopped{false};
};

struct Trail {
  std::mutex m;
  std::vector<std::string> steps;
  void add(std::string s) {
    std::lock_guard lock(m);
    steps.push_back(std::move(s));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(m);
    return steps;
  }
};

struct Rig {
  Trail trail;
  std::shared_ptr<GateSession> current;
  bool throw_in_frame = false;
  bool throw_in_apply = false;
  SessionRunner::Sink sink() {
    SessionRunner::Sink k;
    k.current = [this] { return std::static_pointer_cast<HostedSession>(current); };
    k.frame = [this](SessionRunner::RunFrame& f) {
      if (throw_in_frame) throw std::runtime_error("no slot");
      f.title = "窗口A";
      trail.add("frame " + std::string(autopilot::mode_name(f.mode)));
    };
    k.apply = [this](HostedSession& s, const SessionRunner::RunFrame& f) {
      s.run(f.mode);
      if (throw_in_apply) throw std::runtime_error("bad outcome");
      trail.add("apply " + f.title);
    };
    k.failed = [this](const SessionRunner::RunFrame& f, std::exception_ptr) {
      trail.add("failed " + std::string(autopilot::mode_name(f.mode)));
    };
    k.release = [this](const std::shared_ptr<HostedSession>&, const SessionRunner::RunFrame& f) {
      trail.add("release " + f.title);
    };
    k.record = [this](const std::string& doing, std::exception_ptr) { trail.add("record " + doing); };
    return k;
  }
};

TEST(SessionRunner, AJoinWaitsOnlyItsLimitAndTheOutcomeComesBeforeTheRelease) {
  Rig rig;
  SessionRunner runner(rig.sink());
  EXPECT_TRUE(runner.join_session(0)) << "no thread: nothing to wait for";
  rig.current = std::make_shared<GateSession>(autopilot::Mode::lab);
  runner.launch(rig.current);
  EXPECT_TRUE(runner.session_thread_alive());
  EXPECT_FALSE(runner.join_session(0)) << "a running session outlives a zero limit";
  rig.current->let_go();
  EXPECT_TRUE(runner.join_session(30));
  EXPECT_FALSE(runner.session_thread_alive());
  EXPECT_EQ(rig.trail.taken(), (std::vector<std::string>{"frame lab", "apply 窗口A", "release 窗口A"}));
}

TEST(SessionRunner, ThrowingStepsAreRecordedAndTheSessionIsStillReleased) {
  struct Case {
    bool in_frame;
    bool in_apply;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {true, false, {"record 会话开始", "apply 未选窗口", "release 未选窗口"}},
      {false, true, {"frame daily", "failed daily", "release 窗口A"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.throw_in_frame = c.in_frame;
    rig.throw_in_apply = c.in_apply;
    SessionRunner runner(rig.sink());
    rig.current = std::make_shared<GateSession>(autopilot::Mode::daily);
    rig.current->let_go();
    runner.launch(rig.current);
    ASSERT_TRUE(runner.join_session(30));
    EXPECT_EQ(rig.trail.taken(), c.steps);
  }
}

TEST(SessionRunner, StopAndJoinStopsTheRunningSessionAndANewLaunchFollowsTheOld) {
  Rig rig;
  SessionRunner runner(rig.sink());
  auto first = std::make_shared<GateSession>(autopilot::Mode::intel);
  rig.current = first;
  runner.launch(first);
  EXPECT_TRUE(runner.stop_and_join(30));
  EXPECT_TRUE(first->stopped);
  auto second = std::make_shared<GateSession>(autopilot::Mode::call);
  rig.current = second;
  runner.launch(second);
  second->let_go();
  EXPECT_TRUE(runner.join_session(30));
  EXPECT_EQ(rig.trail.taken().size(), 6u);
  // Closing stops a session that still runs and waits for it.
  auto third = std::make_shared<GateSession>(autopilot::Mode::shop);
  rig.current = third;
  runner.launch(third);
  runner.join_for_close();
  EXPECT_TRUE(third->stopped);
  EXPECT_FALSE(runner.session_thread_alive());
}

}  // namespace
}  // namespace frontdesk::hosting
