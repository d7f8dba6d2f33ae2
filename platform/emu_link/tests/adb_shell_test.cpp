#include "emu_link/adb_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "emu_test_support.h"
#include "testing/wait.h"

namespace {

using emu_link::AdbShellSession;
using emu_link::ShellResult;
using emu_test::EmuLinkTest;
using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point t0) { return std::chrono::duration<double>(steady::now() - t0).count(); }

bool process_gone(int pid) { return ::kill(pid, 0) != 0; }
// Gone, or ended and not yet reaped by its parent.
bool process_dead(int pid) {
  if (process_gone(pid)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto end = line.rfind(')');
  return end == std::string::npos || line.compare(end, 3, ") Z") == 0;
}

class AdbShellTest : public EmuLinkTest {
 protected:
  void SetUp() override {
    EmuLinkTest::SetUp();
    adb = testkit::install_fake_tool("fake_adb", tmp.path() / "tools", "adb").string();
  }
  std::string adb;
};

TEST(ShellMarker, IsFreshAndWellFormed) {
  std::string a = emu_link::make_shell_marker(), b = emu_link::make_shell_marker();
  EXPECT_EQ(a.size(), 26u);
  EXPECT_THAT(a, testing::MatchesRegex("__VEXO_DONE_[0-9a-f]{12}__"));
  EXPECT_NE(a, b);
}

struct ShellCase {
  const char* command;
  std::string output;
  int status;
};

TEST(LineSplitter, LinesKeepTheirLineFeedHoweverTheOutputIsRead) {
  struct Case {
    std::string stream;
    std::vector<std::string> lines;  // the last one without a line feed once the output ends
  };
  const std::string long_line(100000, 'x');
  const Case cases[] = {
      {"out\nnext", {"out\n", "next"}},
      {"a\n\nb\n", {"a\n", "\n", "b\n"}},
      {"", {}},
      {long_line + "\nab", {long_line + "\n", "ab"}},  // a long line stays whole
      {long_line, {long_line}},
  };
  for (const auto& c : cases) {
    for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{65536}}) {
      emu_link::detail::LineSplitter splitter;
      std::vector<std::string> lines;
      for (std::size_t i = 0; i < c.stream.size(); i += cut) splitter.feed(c.stream.substr(i, cut), lines);
      if (auto last = splitter.finish()) lines.push_back(*last);
      EXPECT_EQ(lines, c.lines) << c.stream.substr(0, 20) << " cut " << cut;
    }
  }
}

TEST(ShellStatus, WhatDoesNotReadAsANumberIsZero) {
  const std::pair<std::string_view, int> cases[] = {
      {"0\n", 0},  {"1\r\n", 1},     {" 127 \n", 127}, {"-1\n", -1},         {"", 0},
      {"1x\n", 0}, {"\x1b[0m\n", 0}, {"+\n", 0},       {"12\xc3\xa9\n", 12},
  };
  for (const auto& [rest, status] : cases) EXPECT_EQ(emu_link::detail::parse_status(rest), status) << rest;
}

// The channel repeats every command whose status is not 0: a status too long
// for an int is still not 0.
TEST(ShellStatus, ALongStatusKeepsItsSignAtTheEndOfTheRange) {
  constexpr int top = std::numeric_limits<int>::max();
  constexpr int bottom = std::numeric_limits<int>::min();
  const std::pair<std::string_view, int> cases[] = {
      {"1234567890\n", 1234567890},          {"2147483647\n", top},          {"2147483648\n", top},
      {"99999999999999999999999999\n", top}, {"-2147483648\n", bottom},      {"-99999999999999999999999999\n", bottom},
      {"000000000000000000001\n", 1},        {"000000000000000000000\n", 0}, {"99999999999999999999x\n", 0},
  };
  for (const auto& [rest, status] : cases) EXPECT_EQ(emu_link::detail::parse_status(rest), status) << rest;
}

TEST_F(AdbShellTest, ReturnsOutputAndStatusOfEachCommand) {
  const ShellCase cases[] = {
      {"echo hello", "hello\n", 0},
      {"printf abc", "abc", 0},  // no final line feed: the marker follows on the same line
      {"true", "", 0},
      {"(echo oops >&2; exit 3)", "oops\n", 3},  // standard error is part of the output
      {"echo a\necho b\nfalse", "a\nb\n", 1},    // several lines run in turn, the last one's status
      {"printf 'x\\r\\ny\\001z\\n'", std::string("x\r\ny\001z\n"), 0},  // bytes come back undecoded
      {"echo $FAKE_ADB_SERIAL", "emulator-5554\n", 0},
  };
  AdbShellSession session(adb, "emulator-5554");
  std::optional<int> pid;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ShellResult r = session.run(c.command, 5);
    ASSERT_TRUE(r.output.has_value());
    EXPECT_EQ(*r.output, c.output);
    EXPECT_EQ(r.status, c.status);
    // One child serves every command: it is still there after each, and it
    // is the first one.
    ASSERT_TRUE(session.child_pid().has_value());
    if (!pid) pid = session.child_pid();
    EXPECT_EQ(session.child_pid(), pid);
  }
}

TEST_F(AdbShellTest, ShortTimeoutsStillGetHalfASecond) {
  AdbShellSession session(adb, "s");
  ASSERT_EQ(session.run("true").status, 0);  // the child's start-up is not what is measured
  for (double timeout : {0.0, 0.1}) {
    ShellResult r = session.run("sleep 0.3; echo done", timeout);
    ASSERT_TRUE(r.output.has_value()) << timeout;
    EXPECT_EQ(*r.output, "done\n");
  }
}

// A command waits as long as its caller says, a day or more included; only a
// time-out the clock cannot hold (an endless one) is bounded, far past any.
TEST(ShellWait, TheTimeOutAsGivenAndAnEndlessOneWithinTheClock) {
  using emu_link::detail::shell_wait_seconds;
  EXPECT_EQ(shell_wait_seconds(0.0), 0.5);
  EXPECT_EQ(shell_wait_seconds(0.1), 0.5);
  EXPECT_EQ(shell_wait_seconds(std::nan("")), 0.5);
  EXPECT_EQ(shell_wait_seconds(10.0), 10.0);
  EXPECT_EQ(shell_wait_seconds(2 * 86400.0), 2 * 86400.0);
  EXPECT_EQ(shell_wait_seconds(365 * 86400.0), 365 * 86400.0);
  for (double endless : {std::numeric_limits<double>::infinity(), 1e300, 1e12}) {
    const double s = shell_wait_seconds(endless);
    EXPECT_GE(s, 365 * 86400.0 * 30) << endless;
    const auto now = steady::now();
    const auto deadline = now + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(s));
    EXPECT_GT(deadline, now) << endless;  // no overflow past the clock's end
  }
}

TEST_F(AdbShellTest, AnEndlessTimeoutWaitsForTheMarker) {
  AdbShellSession session(adb, "s");
  ShellResult r = session.run("sleep 0.3; echo done", std::numeric_limits<double>::infinity());
  ASSERT_TRUE(r.output.has_value());
  EXPECT_EQ(*r.output, "done\n");
}

TEST_F(AdbShellTest, CommandPastItsTimeoutKillsTheChildAndTheNextStartsAnew) {
  AdbShellSession session(adb, "s");
  ASSERT_EQ(session.run("true").status, 0);
  int first = *session.child_pid();
  auto t0 = steady::now();
  ShellResult r = session.run("sleep 60", 1.0);
  double took = seconds_since(t0);
  EXPECT_FALSE(r.output.has_value());
  EXPECT_EQ(r.status, -1);
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 60.0) << "the command ran to its end";
  EXPECT_TRUE(process_gone(first));
  EXPECT_FALSE(session.child_pid().has_value());

  ShellResult next = session.run("echo again");
  ASSERT_TRUE(next.output.has_value());
  EXPECT_EQ(*next.output, "again\n");
  EXPECT_NE(*session.child_pid(), first);
}

TEST_F(AdbShellTest, ChildKilledBetweenCommandsIsRestartedBeforeTheWrite) {
  AdbShellSession session(adb, "s");
  ASSERT_EQ(session.run("true").status, 0);
  int first = *session.child_pid();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(testkit::wait_until([&] { return process_dead(first); }));
  ShellResult r = session.run("echo fine");
  ASSERT_TRUE(r.output.has_value());
  EXPECT_EQ(*r.output, "fine\n");
  EXPECT_NE(*session.child_pid(), first);
}

TEST_F(AdbShellTest, ShellDyingMidCommandFailsAtOnce) {
  AdbShellSession session(adb, "s");
  auto t0 = steady::now();
  ShellResult r = session.run("echo partial; kill -9 $$", 60.0);
  EXPECT_FALSE(r.output.has_value());
  EXPECT_EQ(r.status, -1);
  EXPECT_LT(seconds_since(t0), 60.0) << "it waited for the time-out";
}

// A job left behind keeps the output open, so no end mark comes: the child's
// exit is seen within one quarter-second slice of the wait.
TEST_F(AdbShellTest, AChildThatDiesSilentlyIsNoticedWithinASlice) {
  AdbShellSession session(adb, "s");
  auto t0 = steady::now();
  ShellResult r = session.run("(sleep 3) & kill -9 $$", 60.0);
  EXPECT_FALSE(r.output.has_value());
  EXPECT_EQ(r.status, -1);
  EXPECT_LT(seconds_since(t0), 1.2);
}

TEST_F(AdbShellTest, OutputPrintedAfterTheMarkerOpensTheNextCommandsOutput) {
  AdbShellSession session(adb, "s");
  ShellResult first = session.run("(sleep 0.2; echo late) &");
  ASSERT_TRUE(first.output.has_value());
  EXPECT_EQ(*first.output, "");
  ShellResult second = session.run("sleep 0.6; echo now");
  ASSERT_TRUE(second.output.has_value());
  EXPECT_EQ(*second.output, "late\nnow\n");
}

// Lines that arrive together with the marker's line, after it, are the next
// command's: here the shell's echo prints the marker's line and one more in one write.
TEST_F(AdbShellTest, LinesReadTogetherWithTheMarkerAfterItAreTheNextCommands) {
  AdbShellSession session(adb, "s");
  ShellResult first = session.run("echo() { printf '%s\\nafter\\n' \"$*\"; }");
  ASSERT_TRUE(first.output.has_value());
  EXPECT_EQ(*first.output, "");
  EXPECT_EQ(first.status, 0);
  ShellResult second = session.run("unset -f echo; echo now");
  ASSERT_TRUE(second.output.has_value());
  EXPECT_EQ(*second.output, "after\nnow\n");
}

// Each child has a reader of its own that takes its output as it comes, also
// while no command runs, so a job the shell left behind is never stuck on a
// full pipe.
TEST_F(AdbShellTest, TheChildsOutputIsReadWhileNoCommandRuns) {
  AdbShellSession session(adb, "s");
  const std::string done = (tmp.path() / "done").string();
  const std::string go = (tmp.path() / "go").string();
  // The job writes only once the command's marker is in: its output never
  // falls among the marker's line.
  ShellResult first =
      session.run("(while [ ! -e '" + go +
                  "' ]; do sleep 0.01; done; head -c 1000000 /dev/zero | tr '\\0' a; echo; touch '" + done + "') &");
  ASSERT_TRUE(first.output.has_value());
  std::ofstream(go).put('\n');
  EXPECT_TRUE(testkit::wait_until([&] { return std::filesystem::exists(done); }));
  ShellResult next = session.run("echo now");
  ASSERT_TRUE(next.output.has_value());
  EXPECT_EQ(*next.output, std::string(1000000, 'a') + "\nnow\n");
}

TEST_F(AdbShellTest, UnreadableStatusAfterTheMarkerIsTheOutputWithStatusZero) {
  AdbShellSession session(adb, "s");
  ASSERT_EQ(session.run("true").status, 0);
  const int pid = *session.child_pid();
  // The shell's own echo now garbles what follows the marker; the command has
  // run all the same, so a caller must not be told to send it again.
  ShellResult r = session.run("printf tap; echo() { printf '%sxyz\\n' \"$1\"; }");
  ASSERT_TRUE(r.output.has_value());
  EXPECT_EQ(*r.output, "tap");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(session.child_pid(), pid);
  ShellResult next = session.run("printf again");
  ASSERT_TRUE(next.output.has_value());
  EXPECT_EQ(*next.output, "again");
  EXPECT_EQ(next.status, 0);
}

// The command goes to the shell as it is, followed by the marker's line: a
// text of several lines runs line by line and the last one gives the status.
TEST_F(AdbShellTest, TheCommandLineThenTheMarkerLine) {
  EXPECT_EQ(emu_link::detail::shell_payload("input tap 1 2", "__VEXO_DONE_0123456789ab__"),
            "input tap 1 2\necho __VEXO_DONE_0123456789ab__$?\n");
  AdbShellSession session(adb, "s");
  ShellResult r = session.run("echo one\nfalse", 5);
  ASSERT_TRUE(r.output.has_value());
  EXPECT_EQ(*r.output, "one\n");
  EXPECT_EQ(r.status, 1);
  r = session.run("false\necho two", 5);
  ASSERT_TRUE(r.output.has_value());
  EXPECT_EQ(*r.output, "two\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(AdbShellTest, MarkerSplitOverManyReadsIsStillFound) {
  emu_test::write_file(tmp.path() / "tools" / "trickle", "5");
  AdbShellSession session(adb, "s");
  for (const ShellCase& c : {ShellCase{"echo hello", "hello\n", 0}, ShellCase{"printf abc; false", "abc", 1},
                             ShellCase{"printf '%030d\\n' 7", std::string(29, '0') + "7\n", 0}}) {
    SCOPED_TRACE(c.command);
    ShellResult r = session.run(c.command, 10);
    ASSERT_TRUE(r.output.has_value());
    EXPECT_EQ(*r.output, c.output);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST_F(AdbShellTest, ManyShortLinesComeBackWhole) {
  AdbShellSession session(adb, "s");
  ShellResult r = session.run("yes 2>/dev/null | head -c 16000000");
  ASSERT_TRUE(r.output.has_value());
  ASSERT_EQ(r.output->size(), 16000000u);
  EXPECT_EQ(r.output->find_first_not_of("y\n"), std::string::npos);
  EXPECT_EQ(r.output->substr(0, 4), "y\ny\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(AdbShellTest, ALongLineWithoutALineFeedComesBackWhole) {
  AdbShellSession session(adb, "s");
  ShellResult r = session.run("head -c 3000000 /dev/zero | tr '\\0' a");
  ASSERT_TRUE(r.output.has_value());
  EXPECT_EQ(*r.output, std::string(3000000, 'a'));
  EXPECT_EQ(r.status, 0);
}

TEST_F(AdbShellTest, MissingOrOfflineDeviceGivesTheFailurePair) {
  {
    AdbShellSession missing((tmp.path() / "no_such_adb").string(), "s");
    ShellResult r = missing.run("true", 1);
    EXPECT_FALSE(r.output.has_value());
    EXPECT_EQ(r.status, -1);
    // It tries again on the next command, still failing.
    EXPECT_EQ(missing.run("true", 1).status, -1);
  }
  {
    auto not_exec = tmp.write("plain/adb", "#!/bin/sh\necho hi\n");
    AdbShellSession session(not_exec.string(), "s");
    EXPECT_EQ(session.run("true", 1).status, -1);
  }
  {
    emu_test::write_file(tmp.path() / "tools" / "offline", "");
    AdbShellSession session(adb, "s");
    auto t0 = steady::now();
    ShellResult r = session.run("true", 60);
    EXPECT_FALSE(r.output.has_value());
    EXPECT_EQ(r.status, -1);
    EXPECT_LT(seconds_since(t0), 60.0) << "it waited for the time-out";
  }
}

TEST_F(AdbShellTest, CloseEndsTheChildAndEveryLaterRun) {
  AdbShellSession session(adb, "s");
  ASSERT_EQ(session.run("true").status, 0);
  int pid = *session.child_pid();
  session.close();
  EXPECT_TRUE(testkit::wait_until([&] { return process_gone(pid); }));
  ShellResult r = session.run("echo x");
  EXPECT_FALSE(r.output.has_value());
  EXPECT_FALSE(session.child_pid().has_value());
  session.close();
  EXPECT_EQ(session.run("echo x").status, -1);
}

TEST_F(AdbShellTest, ConcurrentCommandsOnOneSessionTakeTurns) {
  AdbShellSession session(adb, "s");
  std::vector<std::thread> threads;
  std::vector<ShellResult> results(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { results[i] = session.run("sleep 0.05; echo t" + std::to_string(i), 5); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(results[i].output.has_value());
    EXPECT_EQ(*results[i].output, "t" + std::to_string(i) + "\n");
  }
}

TEST_F(AdbShellTest, DropLetsTheCommandInProgressFinish) {
  namespace d = emu_link::detail;
  auto session = d::_get_adb_shell(adb, "s");
  ASSERT_EQ(session->run("true").status, 0);
  ShellResult in_progress;
  const std::string started = (tmp.path() / "started").string();
  std::thread worker([&] { in_progress = session->run("touch '" + started + "'; sleep 1; echo finished", 60); });
  EXPECT_TRUE(testkit::wait_until([&] { return std::filesystem::exists(started); }));
  d::_drop_adb_shell(adb, "s");  // waits for the command, then closes
  worker.join();
  ASSERT_TRUE(in_progress.output.has_value());
  EXPECT_EQ(*in_progress.output, "finished\n");
  EXPECT_EQ(session->run("true").status, -1);
  // The pair gets a fresh session.
  EXPECT_NE(d::_get_adb_shell(adb, "s"), session);
}

TEST_F(AdbShellTest, CacheHoldsOneSessionPerAdbAndSerial) {
  namespace d = emu_link::detail;
  auto a = d::_get_adb_shell(adb, "s1");
  EXPECT_EQ(d::_get_adb_shell(adb, "s1"), a);
  auto other_adb = d::_get_adb_shell(adb + "2", "s1");
  EXPECT_NE(other_adb, a);
  EXPECT_NE(d::_get_adb_shell(adb, "s2"), a);
  EXPECT_FALSE(a->child_pid().has_value());  // creating starts nothing

  d::_drop_adb_shell(adb, "nothing-here");  // no session: no effect
  ASSERT_EQ(a->run("true").status, 0);
  d::_drop_adb_shell(adb, "s1");
  EXPECT_EQ(a->run("true").status, -1);  // the dropped session is closed
  auto fresh = d::_get_adb_shell(adb, "s1");
  EXPECT_NE(fresh, a);
  EXPECT_EQ(fresh->run("true").status, 0);
}

}  // namespace
