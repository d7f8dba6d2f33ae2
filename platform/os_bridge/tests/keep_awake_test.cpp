#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "os_bridge/detail/mac_state.h"
#include "common/process.h"
#include "fixtures.h"
#include "os_bridge/keep_awake.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "testing/fake_tools.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using namespace os_bridge;

namespace {

bool alive(long long pid) { return kill(static_cast<pid_t>(pid), 0) == 0; }

// A caffeinate that logs its arguments and stays until terminated.
class FakeCaffeinate {
 public:
  explicit FakeCaffeinate(SimWindowServer& mac, bool ignore_term = false) {
    // The trap goes first: the line tells the test that the signal is ignored.
    std::string body = ignore_term ? "trap '' TERM\n" : "";
    body += "echo \"$@\" >> '" + (dir_ / "calls.log").string() + "'\n";
    body += "exec sleep 30\n";
    path_ = testkit::write_script(dir_ / "caffeinate", body).string();
    mac.events().set_caffeinate_program(path_);
  }
  std::string log() const {
    std::ifstream in(dir_ / "calls.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits (really) until the started children have written their lines.
  int wait_calls(int n) const {
    testkit::wait_until([&] { return osb_test::count_lines(dir_ / "calls.log") >= n; });
    return osb_test::count_lines(dir_ / "calls.log");
  }

 private:
  testkit::TempDir dir_;
  std::string path_;
};

}  // namespace

TEST(KeepAwake, WindowsSetsAndClearsTheExecutionState) {
  ScopedSimDesktop desk;
  release_system_awake();  // without an earlier keep
  keep_system_awake();
  EXPECT_EQ(desk->execution_state(), 0x80000003u);
  keep_system_awake();
  release_system_awake();
  EXPECT_EQ(desk->execution_state(), 0x80000000u);
  EXPECT_EQ(desk->execution_state_calls(),
            (std::vector<wt::DWORD>{0x80000000u, 0x80000003u, 0x80000003u, 0x80000000u}));
  desk->set_refuse_execution_state(true);
  EXPECT_NO_THROW(keep_system_awake());
}

TEST(KeepAwake, OtherPlatformsDoNothing) {
  ScopedSimPlatform other(SimPlatform::other);
  keep_system_awake();
  release_system_awake();
  EXPECT_FALSE(detail::caffeinate_pid());
}

TEST(KeepAwake, MacKeepsOneCaffeinateChildAndReplacesADeadOne) {
  ScopedSimMac mac;
  FakeCaffeinate tool(*mac);
  release_system_awake();  // nothing held: nothing happens
  EXPECT_FALSE(detail::caffeinate_pid());

  keep_system_awake();
  auto first = detail::caffeinate_pid();
  ASSERT_TRUE(first);
  keep_system_awake();
  EXPECT_EQ(detail::caffeinate_pid(), first);
  ASSERT_EQ(tool.wait_calls(1), 1);
  EXPECT_EQ(tool.log(), "-di -w " + std::to_string(SimWindowServer::OWN_PID) + "\n");

  // Killed from outside: the next keep notices and starts another.
  kill(static_cast<pid_t>(*first), SIGKILL);
  ASSERT_TRUE(testkit::wait_until([&] {
    int st = 0;
    return !alive(*first) || waitpid(static_cast<pid_t>(*first), &st, WNOHANG) != 0;
  }));
  keep_system_awake();
  auto second = detail::caffeinate_pid();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);

  release_system_awake();
  EXPECT_FALSE(detail::caffeinate_pid());
  EXPECT_FALSE(alive(*second));
  keep_system_awake();  // after a release a keep starts a new child
  auto third = detail::caffeinate_pid();
  ASSERT_TRUE(third);
  release_system_awake();
}

TEST(KeepAwake, MacStartsItsChildUnderTheSharedStartLock) {
  ScopedSimMac mac;
  FakeCaffeinate tool(*mac);
  std::atomic<bool> kept{false};
  std::thread keeper;
  {
    std::lock_guard<std::mutex> held(common::process_start_mutex());
    keeper = std::thread([&] {
      keep_system_awake();
      kept = true;
    });
    // Real time: a start that ignored the lock would be done well within it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(kept.load());
  }
  keeper.join();
  EXPECT_TRUE(kept.load());
  EXPECT_TRUE(detail::caffeinate_pid());
  release_system_awake();
}

TEST(KeepAwake, MacWithoutTheToolTriesAgainAtTheNextKeep) {
  ScopedSimMac mac;
  testkit::TempDir dir;
  mac->events().set_caffeinate_program((dir / "missing").string());
  EXPECT_NO_THROW(keep_system_awake());
  EXPECT_FALSE(detail::caffeinate_pid());
  FakeCaffeinate tool(*mac);
  keep_system_awake();
  EXPECT_TRUE(detail::caffeinate_pid());
  release_system_awake();
}

TEST(KeepAwake, MacReleaseGivesUpOnAChildThatIgnoresTheRequest) {
  ScopedSimMac mac;
  FakeCaffeinate tool(*mac, /*ignore_term=*/true);
  keep_system_awake();
  auto pid = detail::caffeinate_pid();
  ASSERT_TRUE(pid);
  ASSERT_EQ(tool.wait_calls(1), 1);  // the trap is set before the line is written
  auto t0 = std::chrono::steady_clock::now();
  release_system_awake();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 2.0);
  EXPECT_FALSE(detail::caffeinate_pid());
  EXPECT_TRUE(alive(*pid));
  kill(static_cast<pid_t>(*pid), SIGKILL);
  int st = 0;
  waitpid(static_cast<pid_t>(*pid), &st, 0);
}
