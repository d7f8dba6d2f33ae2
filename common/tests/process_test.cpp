#include "common/process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/paths.h"

#include "testing/fake_tools.h"
#include "testing/temp_dir.h"

using namespace common;

TEST(Process, CapturesOutputAndExitStatus) {
  auto tool = testkit::fake_tool("fake_echo_tool").string();
  auto r = run_process({tool, "第一行", "--err=坏", "--exit=3"});
  EXPECT_EQ(r.returncode, 3);
  EXPECT_EQ(r.stdout_bytes, "第一行\n");
  EXPECT_EQ(r.stderr_bytes, "坏\n");

  ProcessOptions with_input;
  with_input.input = std::string("输入\n");
  EXPECT_EQ(run_process({tool, "--stdin"}, with_input).stdout_bytes, "输入\n");
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  // On Windows the command line is built wide and quoted by the runner.
  const std::vector<std::string> args = {
      "D:\\模拟器\\MuMu Player 12\\shell",
      "雷电模拟器 9",
      "带 \"引号\" 的",
      "末尾反斜杠\\",
      "😀",
      "a\tb",
      "-s",
      "127.0.0.1:16384",
      "",
  };
  std::vector<std::string> argv = {testkit::fake_tool("fake_echo_tool").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string want;
  for (const auto& a : args) want += a + "\n";
  EXPECT_EQ(run_process(argv).stdout_bytes, want);
}

TEST(Process, MissingProgramAndTimeOut) {
  testkit::TempDir dir;
  EXPECT_THROW(run_process({(dir / "missing").string()}), ProcessStartError);
  EXPECT_THROW(run_process({"no-such-program-anywhere"}), ProcessStartError);
  EXPECT_THROW(run_process({}), ProcessStartError);

  ProcessOptions quick;
  quick.timeout = 0.3;
  EXPECT_THROW(run_process({testkit::fake_tool("fake_echo_tool").string(), "--sleep=20"}, quick), ProcessTimeout);

  // A program whose child keeps the pipe open still ends at the limit.
  EXPECT_THROW(run_process({testkit::fake_tool("fake_echo_tool").string(), "start", "--child-sleep=30"}, quick),
               ProcessTimeout);
}

TEST(Process, StartsInTheGivenFolder) {
  testkit::TempDir dir;
  const std::filesystem::path folder = dir / "文件夹 一";
  std::filesystem::create_directories(folder);
  ProcessOptions in_dir;
  in_dir.cwd = common::path_utf8(folder);
  const std::string out = run_process({testkit::fake_tool("fake_echo_tool").string(), "--pwd"}, in_dir).stdout_bytes;
  ASSERT_TRUE(out.ends_with("\n")) << out;
  EXPECT_TRUE(std::filesystem::equivalent(common::utf8_path(out.substr(0, out.size() - 1)), folder)) << out;
}
