// What the runner promises a child on Linux and macOS, seen from the child.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/process.h"
#include "testing/temp_dir.h"
#include "testing/fake_tools.h"

using namespace common;

namespace {

TEST(ProcessPosix, StandardInputIsDevNullWhenNoInputIsGiven) {
  auto r = run_process({COMMON_PROCESS_PROBE, "stdin"});
  EXPECT_EQ(r.returncode, 0);
  // A closed descriptor 0 would make the child's first open return 0.
  EXPECT_EQ(r.stdout_bytes, "first_fd=3 stdin_null=1\n");
}

TEST(ProcessPosix, ChildGetsNoDescriptorBeyondItsStandardStreams) {
  // As another library's pipe would be: open, without close-on-exec.
  int leaked[2];
  ASSERT_EQ(::pipe(leaked), 0);
  ProcessOptions with_input;
  with_input.input = std::string("x");
  auto plain = run_process({COMMON_PROCESS_PROBE, "fds"});
  auto fed = run_process({COMMON_PROCESS_PROBE, "fds"}, with_input);
  ::close(leaked[0]);
  ::close(leaked[1]);
  EXPECT_EQ(plain.stdout_bytes, "");
  EXPECT_EQ(fed.stdout_bytes, "");
}

TEST(ProcessPosix, ChildThatClosesItsOutputThenExitsIsNeverWaitedForToTheLimit) {
  // A generous limit that only a missed exit could reach.
  constexpr double LIMIT = 5.0;
  constexpr int THREADS = 4;
  constexpr int RUNS = 750;
  std::atomic<int> limit_reached{0}, failed{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t) {
    workers.emplace_back([&] {
      ProcessOptions opts;
      opts.timeout = LIMIT;
      for (int i = 0; i < RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        try {
          if (run_process({COMMON_PROCESS_PROBE, "close-exit"}, opts).returncode != 0) ++failed;
        } catch (const ProcessTimeout&) {
          ++limit_reached;
          continue;
        }
        if (std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(LIMIT)) ++limit_reached;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(limit_reached.load(), 0);
  EXPECT_EQ(failed.load(), 0);
}

TEST(ProcessPosix, InputAndOutputLargerThanAPipeFlowAtOnce) {
  std::string big(4 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  ProcessOptions fed;
  fed.input = big;
  auto r = run_process({"cat"}, fed);  // writes while it reads: both pipes must be served together
  EXPECT_EQ(r.returncode, 0);
  EXPECT_TRUE(r.stdout_bytes == big) << r.stdout_bytes.size();

  // A child that reads nothing and exits: the refused input is no signal that ends us.
  auto ignored = run_process({"true"}, fed);
  EXPECT_EQ(ignored.returncode, 0);
  EXPECT_EQ(ignored.stdout_bytes, "");
}

TEST(ProcessPosix, ExitedChildWhoseGrandchildHoldsTheOutputEndsAtTheLimit) {
  testkit::TempDir dir;
  auto detach = testkit::write_script(dir / "detach.sh", "sleep 30 &\necho started");
  ProcessOptions quick;
  quick.timeout = 0.3;
  EXPECT_THROW(run_process({detach.string()}, quick), ProcessTimeout);
}

TEST(ProcessPosix, ExitBySignalIsNegative) {
  testkit::TempDir dir;
  auto killed = testkit::write_script(dir / "killed.sh", "kill -9 $$");
  EXPECT_EQ(run_process({killed.string()}).returncode, -9);
}

TEST(ProcessPosix, StartFailuresAreStartErrors) {
  testkit::TempDir dir;
  auto not_exec = dir.write("plain.sh", "#!/bin/sh\necho hi\n");
  EXPECT_THROW(run_process({not_exec.string()}), ProcessStartError);
  ProcessOptions nowhere;
  nowhere.cwd = (dir / "缺失的目录").string();
  EXPECT_THROW(run_process({"true"}, nowhere), ProcessStartError);
  EXPECT_THROW(run_process({dir.path().string()}), ProcessStartError);
}

}  // namespace
