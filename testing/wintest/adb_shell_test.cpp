// The persistent adb shell's Windows start (wide arguments, merged output
// pipe) against a fake adb program built alongside.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/paths.h"
#include "emu_link/adb_shell.h"
#include "support.h"
#include "testing/temp_dir.h"

namespace {

class WinAdbShell : public ::testing::Test {
 protected:
  // The fake under a Chinese folder with a space, as MuMu installs it.
  WinAdbShell()
      : adb_(wintest::helper_copy("wt_fake_adb.exe", tmp_.path() / common::utf8_path("模拟器 12") / "adb.exe")) {}

  testkit::TempDir tmp_;
  std::string adb_;
};

TEST_F(WinAdbShell, CommandsShareOneChild) {
  emu_link::AdbShellSession shell(adb_, "127.0.0.1:16384");
  const auto first = shell.run("echo 你好 it's");
  EXPECT_EQ(first.output, "你好 it's\n");
  EXPECT_EQ(first.status, 0);
  const auto pid = shell.child_pid();
  ASSERT_TRUE(pid.has_value());
  const auto args = shell.run("args");
  EXPECT_EQ(args.output, "[-s][127.0.0.1:16384][shell]\n");
  const auto failed = shell.run("status 3");
  EXPECT_EQ(failed.output, "");
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(shell.child_pid(), pid);
}

TEST_F(WinAdbShell, LargeOutputEndsAtTheMarker) {
  emu_link::AdbShellSession shell(adb_, "emulator-5554");
  const auto big = shell.run("big 3000000", 30);
  ASSERT_TRUE(big.output.has_value());
  EXPECT_EQ(big.output->size(), 3000000u);
  EXPECT_EQ(big.output->find_first_not_of('y'), std::string::npos);
  EXPECT_EQ(shell.run("echo after").output, "after\n");
}

// What the child prints while no command runs is read as it comes: the child
// never stalls on a full pipe, and it opens the next command's output.
TEST_F(WinAdbShell, OutputWhileNoCommandRunsOpensTheNextCommandsOutput) {
  emu_link::AdbShellSession shell(adb_, "emulator-5554");
  const auto first = shell.run("later 10000");
  EXPECT_EQ(first.output, "");
  EXPECT_EQ(first.status, 0);
  const auto done = tmp_.path() / common::utf8_path("模拟器 12") / "later_done";
  for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i) Sleep(20);
  EXPECT_TRUE(std::filesystem::exists(done));
  const auto next = shell.run("echo now", 30);
  ASSERT_TRUE(next.output.has_value());
  std::string lines;
  for (int i = 0; i < 10000; ++i) lines += std::string(99, 'z') + "\n";
  EXPECT_EQ(*next.output, lines + "now\n");
  EXPECT_EQ(next.status, 0);
}

TEST_F(WinAdbShell, HungCommandTimesOutAndTheNextStartsAfresh) {
  emu_link::AdbShellSession shell(adb_, "emulator-5554");
  ASSERT_EQ(shell.run("echo up").status, 0);
  const auto hung_pid = shell.child_pid();
  const auto begun = std::chrono::steady_clock::now();
  const auto hung = shell.run("hang", 1.0);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
  EXPECT_EQ(hung.output, std::nullopt);
  EXPECT_EQ(hung.status, -1);
  // The hung child is gone: its process handle is signalled.
  ASSERT_TRUE(hung_pid.has_value());
  HANDLE old = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(*hung_pid));
  if (old) {
    EXPECT_EQ(WaitForSingleObject(old, 5000), WAIT_OBJECT_0);
    CloseHandle(old);
  }
  const auto next = shell.run("echo again");
  EXPECT_EQ(next.output, "again\n");
  EXPECT_NE(shell.child_pid(), hung_pid);
}

TEST_F(WinAdbShell, MissingProgramFailsEveryCommand) {
  emu_link::AdbShellSession shell(common::path_utf8(tmp_.path() / "nope" / "adb.exe"), "emulator-5554");
  EXPECT_EQ(shell.run("echo x").status, -1);
  shell.close();
  EXPECT_EQ(shell.run("echo x").output, std::nullopt);
}

}  // namespace
