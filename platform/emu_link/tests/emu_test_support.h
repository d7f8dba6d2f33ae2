#pragma once
// Fake emulator installs for the discovery tests: a MuMu 12 layout whose
// manager prints canned JSON, an LDPlayer layout whose console prints GBK
// bytes, both with the fake adb beside them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "emu_link/instances.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/module_state.h"
#include "testing/fake_tools.h"
#include "testing/temp_dir.h"

namespace emu_test {

namespace fs = std::filesystem;

// A manager or console (tests/fakes/fake_manager.cpp): appends its arguments
// to calls.log, waits <key>.sleep seconds, prints <key>.out and <key>.err and
// exits with <key>.exit (0 when missing); the key is the whole call made a
// file name, else its sub-command.
inline fs::path install_manager(const fs::path& path) {
  return testkit::install_fake_tool("fake_manager", path.parent_path(), path.filename().string());
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline int count_lines(const fs::path& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// root/nx_main/{MuMuManager.exe, adb.exe, sdk/external_renderer_ipc.dll}
struct FakeMuMu {
  explicit FakeMuMu(const fs::path& root_, const char* sub = "nx_main", bool with_adb = true, bool with_dll = true)
      : root(root_), tools(root_ / sub) {
    manager = install_manager(tools / "MuMuManager.exe");
    if (with_adb) adb = testkit::install_fake_tool("fake_adb", tools, "adb.exe");
    if (with_dll) write_file(tools / "sdk" / "external_renderer_ipc.dll", "not a library");
  }
  void set_info(const std::string& json) const { write_file(tools / "info.out", json); }
  void set_setting(const std::string& json, int exit_code = 0) const {
    write_file(tools / "setting.out", json);
    write_file(tools / "setting.exit", std::to_string(exit_code));
  }
  void hang(const std::string& sub) const { write_file(tools / (sub + ".sleep"), "30"); }
  int calls() const { return count_lines(tools / "calls.log"); }

  fs::path root, tools, manager, adb;
};

// root/{ldconsole.exe, adb.exe}
struct FakeLd {
  explicit FakeLd(const fs::path& root_, bool with_adb = true) : root(root_) {
    console = install_manager(root / "ldconsole.exe");
    if (with_adb) adb = testkit::install_fake_tool("fake_adb", root, "adb.exe");
  }
  void set_list(const std::string& gbk_bytes) const { write_file(root / "list2.out", gbk_bytes); }
  int calls() const { return count_lines(root / "calls.log"); }

  fs::path root, console, adb;
};

// Every test starts from the module state of load and leaves it so.
class EmuLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu_link::detail::reset_module_state();
    emu_link::detail::set_tool_timeout_scale(1.0);
  }
  void TearDown() override {
    emu_link::detail::reset_module_state();
    emu_link::detail::set_tool_timeout_scale(1.0);
  }
  testkit::TempDir tmp;
};

}  // namespace emu_test
