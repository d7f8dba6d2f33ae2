// The atomic writer, UTF-8 paths and the environment on Windows: MoveFileExW,
// wide file names and the process's wide environment block.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/atomic_file.h"
#include "common/env.h"
#include "common/paths.h"
#include "common/system_error.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using common::path_utf8;
using common::utf8_path;

// Every name in the folder, so a left-over temporary file shows.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(path_utf8(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WinAtomicFile, ReplacesUnderAChineseFolder) {
  testkit::TempDir tmp;
  const fs::path folder = tmp.path() / utf8_path("存档 文件夹");
  fs::create_directories(folder);
  const fs::path file = folder / utf8_path("设置.json");
  common::write_file_atomic(file, "old");
  common::write_file_atomic(file, std::string("新\0的", 7));
  EXPECT_EQ(testkit::read_file(file), std::string("新\0的", 7));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"设置.json"});
  // The name on disk is the wide one, not its ANSI code page spelling.
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW((folder / L"设置.json").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  EXPECT_STREQ(found.cFileName, L"设置.json");
}

TEST(WinAtomicFile, FailedWriteKeepsTheOldFile) {
  testkit::TempDir tmp;
  // A name at the 255-unit limit: the file exists, its temporary file beside
  // it cannot be made.
  const fs::path file = tmp.path() / (std::string(251, 'a') + ".txt");
  std::ofstream(file, std::ios::binary) << "old";
  ASSERT_EQ(testkit::read_file(file), "old");
  EXPECT_THROW(common::write_file_atomic(file, "new"), fs::filesystem_error);
  EXPECT_FALSE(common::try_write_file_atomic(file, "new"));
  EXPECT_EQ(testkit::read_file(file), "old");
  EXPECT_EQ(names_in(tmp.path()).size(), 1u);
}

TEST(WinAtomicFile, FileHeldOpenGivesAClearError) {
  testkit::TempDir tmp;
  const fs::path file = tmp.path() / utf8_path("占用.dat");
  common::write_file_atomic(file, "old");
  // Another program holding the file with no sharing: the replace must fail
  // with the system's reason, never report success.
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    common::write_file_atomic(file, "new");
    ADD_FAILURE() << "replaced a file held open without sharing";
  } catch (const fs::filesystem_error& e) {
    EXPECT_TRUE(e.code().value() == ERROR_SHARING_VIOLATION || e.code().value() == ERROR_ACCESS_DENIED)
        << e.code().value();
    EXPECT_NE(std::string(e.what()).find("cannot replace"), std::string::npos) << e.what();
    EXPECT_EQ(e.path2(), fs::absolute(file));
    // The reason in UTF-8, the system's wide text: the library's own is in the
    // ANSI code page and keeps the system's line break.
    const std::string what = e.what();
    EXPECT_NE(what.find(common::error_message(std::error_code(e.code().value(), std::system_category()))),
              std::string::npos)
        << what;
    EXPECT_EQ(what.find('\r'), std::string::npos) << what;
  }
  CloseHandle(held);
  EXPECT_EQ(testkit::read_file(file), "old");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"占用.dat"});
}

TEST(WinPaths, Utf8RoundTripsThroughWideNames) {
  const std::vector<std::pair<std::string, std::wstring>> cases = {
      {"C:\\模拟器\\MuMu Player 12\\adb.exe", L"C:\\模拟器\\MuMu Player 12\\adb.exe"},
      {"D:\\游戏\\😀.png", L"D:\\游戏\\\U0001F600.png"},
      {"plain\\ascii.txt", L"plain\\ascii.txt"},
  };
  for (const auto& [utf8, wide] : cases) {
    EXPECT_EQ(utf8_path(utf8).wstring(), wide) << utf8;
    EXPECT_EQ(path_utf8(fs::path(wide)), utf8);
    EXPECT_EQ(path_utf8(utf8_path(utf8)), utf8);
  }
  testkit::TempDir tmp;
  const std::string name = path_utf8(tmp.path()) + "\\用户 数据.txt";
  std::ofstream(utf8_path(name)) << "x";
  EXPECT_NE(GetFileAttributesW((tmp.path() / L"用户 数据.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WinEnv, NonAsciiValuesReadWide) {
  // Past the first 64-unit buffer too, so the grow path runs.
  const std::vector<std::string> values = {"张三 😀", std::string(3000, 'a') + "长"};
  for (const auto& value : values) {
    testkit::ScopedEnv env("VEXO_WINTEST_VALUE", value);
    EXPECT_EQ(common::env_utf8("VEXO_WINTEST_VALUE"), value);
  }
  EXPECT_EQ(common::env_utf8("VEXO_WINTEST_VALUE"), std::nullopt);
  {
    testkit::ScopedEnv env("LOCALAPPDATA", "C:\\用户\\李四\\AppData\\Local");
    EXPECT_EQ(common::user_base_dir().wstring(), L"C:\\用户\\李四\\AppData\\Local");
  }
  EXPECT_NE(common::env_utf8("LOCALAPPDATA"), std::nullopt);
}

TEST(WinEnv, ScopedEnvRestoresWhatWasThere) {
  SetEnvironmentVariableW(L"VEXO_WINTEST_KEEP", L"原值");
  {
    testkit::ScopedEnv set("VEXO_WINTEST_KEEP", "新值");
    EXPECT_EQ(common::env_utf8("VEXO_WINTEST_KEEP"), "新值");
    testkit::ScopedEnv unset("VEXO_WINTEST_KEEP", std::nullopt);
    EXPECT_EQ(common::env_utf8("VEXO_WINTEST_KEEP"), std::nullopt);
  }
  EXPECT_EQ(common::env_utf8("VEXO_WINTEST_KEEP"), "原值");
  SetEnvironmentVariableW(L"VEXO_WINTEST_KEEP", nullptr);
}

}  // namespace
