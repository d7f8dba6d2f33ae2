// The child-process runner on Windows: wide command lines, pipes, time-outs
// and handles, against a helper program built alongside.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "common/paths.h"
#include "common/process.h"
#include "support.h"
#include "testing/temp_dir.h"

namespace {

using common::path_utf8;
using common::run_process;
using common::utf8_path;

common::ProcessOptions limit(double seconds) {
  common::ProcessOptions options;
  options.timeout = seconds;
  return options;
}

std::string child() { return path_utf8(wintest::helper("wt_child.exe")); }

TEST(WinProcess, ArgumentsArriveAsGiven) {
  // Each one breaks a naive join: spaces, quotes, backslashes before a quote
  // or at the end, empty, tab, shell characters, Chinese.
  const std::vector<std::string> args = {"plain",    "with space", "say \"hi\"", "",   "末尾\\",         "中文 路径\\",
                                         "a\\\\\"b", "\t",         "x\\y\\",     "\"", "%PATH% & | <>^", "😀 模拟器"};
  std::vector<std::string> argv = {child(), "args"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]\n";
  const auto done = run_process(argv);
  EXPECT_EQ(done.returncode, 0);
  EXPECT_EQ(done.stdout_bytes, expected);
}

TEST(WinProcess, ProgramAndStartFolderUnderChineseNames) {
  testkit::TempDir tmp;
  const auto program = tmp.path() / utf8_path("程序 目录") / utf8_path("子进程.exe");
  const auto start = tmp.path() / utf8_path("起始 文件夹");
  std::filesystem::create_directories(start);
  common::ProcessOptions options;
  options.cwd = path_utf8(start);
  const auto done = run_process({wintest::helper_copy("wt_child.exe", program), "where"}, options);
  ASSERT_EQ(done.returncode, 0) << done.stderr_bytes;
  const auto nl = done.stdout_bytes.find('\n');
  ASSERT_NE(nl, std::string::npos) << done.stdout_bytes;
  const std::string cwd = done.stdout_bytes.substr(0, nl);
  const std::string self = done.stdout_bytes.substr(nl + 1, done.stdout_bytes.size() - nl - 2);
  EXPECT_TRUE(std::filesystem::equivalent(utf8_path(cwd), start)) << cwd;
  EXPECT_TRUE(std::filesystem::equivalent(utf8_path(self), program)) << self;
}

TEST(WinProcess, LargeOutputOnBothStreams) {
  // Far past a pipe's buffer on both streams: a runner that drains one at a
  // time blocks the child for good.
  const std::size_t n = 6u << 20;
  const auto done = run_process({child(), "big", std::to_string(n)}, limit(60));
  EXPECT_EQ(done.returncode, 0);
  EXPECT_EQ(done.stdout_bytes.size(), n);
  EXPECT_EQ(done.stderr_bytes.size(), n);
  EXPECT_EQ(done.stdout_bytes.find_first_not_of('x'), std::string::npos);
}

TEST(WinProcess, InputGoesInAndNoInputIsEmpty) {
  common::ProcessOptions with;
  with.input = std::string("第一行\r\n二\0三", 15);
  EXPECT_EQ(run_process({child(), "stdin"}, with).stdout_bytes, *with.input);
  // No input: the null device, so a reading child ends at once.
  const auto done = run_process({child(), "stdin"}, limit(20));
  EXPECT_EQ(done.stdout_bytes, "");
}

TEST(WinProcess, ExitCodesComeBack) {
  for (int code : {0, 1, 42, 255, 4096, -1}) {
    const auto done = run_process({child(), "exit", std::to_string(code)});
    EXPECT_EQ(done.returncode, code);
  }
}

bool process_running(const std::wstring& exe_name) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL ok = Process32FirstW(snap, &entry); ok && !found; ok = Process32NextW(snap, &entry))
    found = _wcsicmp(entry.szExeFile, exe_name.c_str()) == 0;
  CloseHandle(snap);
  return found;
}

TEST(WinProcess, TimeOutKillsTheChild) {
  testkit::TempDir tmp;
  // A name of its own, so the process list shows whether this child is gone.
  const std::wstring name = L"sleeper" + std::to_wstring(std::random_device{}()) + L".exe";
  const std::string program = wintest::helper_copy("wt_child.exe", tmp.path() / name);
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_THROW(run_process({program, "sleep", "60000"}, limit(1.0)), common::ProcessTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(15));
  EXPECT_FALSE(process_running(name));
}

TEST(WinProcess, StartFailuresAreStartErrors) {
  EXPECT_THROW(run_process({"C:\\no such folder\\missing.exe"}), common::ProcessStartError);
  EXPECT_THROW(run_process({"vexo-no-such-program"}), common::ProcessStartError);
  EXPECT_THROW(run_process({}), common::ProcessStartError);
}

TEST(WinProcess, NameFoundOnPath) {
  const auto done = run_process({"cmd", "/c", "echo found"});
  EXPECT_EQ(done.returncode, 0);
  EXPECT_EQ(done.stdout_bytes, "found\r\n");
}

// Handles this process holds: the system's count where it keeps one, else
// the value a new handle gets, which grows when handles leak (both systems
// reuse freed slots).
std::uintptr_t handles_in_use() {
  DWORD n = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &n) && n > 0) return n;
  HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(probe);
  return reinterpret_cast<std::uintptr_t>(probe) / 4;
}

TEST(WinProcess, NoHandleLeftAfterManyStarts) {
  run_process({child(), "exit", "0"});
  const std::uintptr_t before = handles_in_use();
  for (int i = 0; i < 200; ++i) {
    common::ProcessOptions options;
    if (i % 2) options.input = "x";
    const std::vector<std::string> argv = {child(), i % 2 ? "stdin" : "args", "a b"};
    // Wine's own process creation now and then refuses one start of many
    // ("Internal error"); the start is made again once, and a second refusal
    // fails. A refused start leaves no handle either way.
    common::CompletedProcess done;
    try {
      done = run_process(argv, options);
    } catch (const common::ProcessStartError&) {
      done = run_process(argv, options);
    }
    ASSERT_EQ(done.returncode, 0);
  }
  // Slack for handles the system opens once (thread pools, the event loop).
  EXPECT_LE(handles_in_use(), before + 10);
}

}  // namespace
