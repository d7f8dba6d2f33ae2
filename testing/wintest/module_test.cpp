// The module-folder lookup and the fatal-fault filter on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include "../../vision/matcher/src/module_file.h"
#include "common/paths.h"
#include "common/process.h"
#include "matcher/assets.h"
#include "support.h"
#include "testing/temp_dir.h"

namespace {

void here() {}

TEST(WinModule, FileHoldingAnAddress) {
  const auto own = matcher::detail::module_file(reinterpret_cast<const void*>(&here));
  ASSERT_TRUE(own.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*own, wintest::own_program()));
  // An address inside a system library names that library, not the program.
  const auto system = matcher::detail::module_file(
      reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount")));
  ASSERT_TRUE(system.has_value());
  EXPECT_EQ(_wcsicmp(system->filename().c_str(), L"kernel32.dll"), 0) << system->wstring();
}

TEST(WinModule, AssetsBesideTheProgram) {
  EXPECT_EQ(matcher::assets_dir(), std::filesystem::canonical(wintest::own_program()).parent_path() / "assets");
}

TEST(WinFaultFilter, WritesItsLineOnAStructuredException) {
  testkit::TempDir tmp;
  const auto folder = tmp.path() / common::utf8_path("日志");
  std::filesystem::create_directories(folder);
  const auto log = folder / "error.log";
  const auto done =
      common::run_process({common::path_utf8(wintest::helper("wt_child.exe")), "fault", common::path_utf8(log)});
  EXPECT_EQ(static_cast<unsigned>(done.returncode), 0xC0000005u);
  const std::string text = testkit::read_file(log);
  EXPECT_NE(text.find("Fatal fault: exception 0xC0000005 at "), std::string::npos) << text;
  EXPECT_NE(text.find("minidump of all threads: error.dmp"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(folder / "error.dmp"));
}

TEST(WinFaultFilter, WritesItsLineOnAnAbort) {
  testkit::TempDir tmp;
  const auto log = tmp.path() / "error.log";
  const auto done =
      common::run_process({common::path_utf8(wintest::helper("wt_child.exe")), "abort", common::path_utf8(log)});
  EXPECT_EQ(done.returncode, 3);
  const std::string text = testkit::read_file(log);
  EXPECT_NE(text.find("Fatal fault: abort; minidump of all threads: error.dmp"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "error.dmp"));
}

}  // namespace
