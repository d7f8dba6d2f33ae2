#pragma once
// Fakes shared by the tests: environment variables, a MuMu application with a
// fake mumutool, and a fake ps.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testing/scoped_env.h"

#include "testing/fake_tools.h"
#include "testing/temp_dir.h"

namespace osb_test {

using testkit::ScopedEnv;

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline int count_lines(const std::filesystem::path& p) {
  std::ifstream in(p);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// The home folder the macOS branches read: HOME, and USERPROFILE, which a
// Windows build reads first.
class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home)
      : home_("HOME", home.string()), profile_("USERPROFILE", home.string()) {}

 private:
  ScopedEnv home_;
  ScopedEnv profile_;
};

// The fake manager (a program on every platform, answering from files beside
// it) as the tool `name` in `dir`. Wine starts NAME.exe for a program named
// without an extension, so where programs have one there is that copy too.
inline std::filesystem::path install_tool(const std::filesystem::path& dir, const std::string& name) {
  if (!testkit::fake_tool_suffix().empty())
    testkit::install_fake_tool("fake_manager", dir, name + testkit::fake_tool_suffix());
  return testkit::install_fake_tool("fake_manager", dir, name);
}

// ~/Applications/MuMuPlayer.app with a mumutool (the fake manager, a program
// on every platform) that prints info.json for "info" and logs every call,
// exiting from a "window" command with the status set.
class FakeMuMu {
 public:
  FakeMuMu() : home_env_(home_.path()) {
    app_ = home_.path() / "Applications" / "MuMuPlayer.app";
    tool_dir_ = app_ / "Contents" / "MacOS";
    install_tool(tool_dir_, "mumutool");
    set_info("[]");
  }
  // Joined as the macOS code joins it, the home as HOME holds it.
  std::string app() const { return home_.path().string() + "/Applications/MuMuPlayer.app"; }
  const std::filesystem::path& home() const { return home_.path(); }
  void set_info(const std::string& json) { write_text(tool_dir_ / "info.out", json); }
  void set_status(int status) { write_text(tool_dir_ / "window.exit", std::to_string(status)); }
  void set_sleep(double seconds) {
    for (const char* command : {"info", "window"})
      write_text(tool_dir_ / (std::string(command) + ".sleep"), std::to_string(seconds));
  }
  int calls() const { return count_lines(tool_dir_ / "calls.log"); }
  std::string last_call() const {
    std::ifstream in(tool_dir_ / "calls.log");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
  }
  // An instance bundle with its setting/vm.json; with forward slashes, which
  // go into the tool's JSON as they are on every platform.
  std::string bundle(const std::string& name, const std::string& vm_json) const {
    auto b = home_.path() / "vms" / (name + ".mad");
    write_text(b / "setting" / "vm.json", vm_json);
    return b.generic_string();
  }

 private:
  testkit::TempDir home_;
  ScopedHome home_env_;
  std::filesystem::path app_;
  std::filesystem::path tool_dir_;
};

// A ps (the fake manager) that prints the axo text for "-axo" and the comm
// text of a pid for "-p <pid> -o comm=", exiting 1 from every "-p" call.
class FakePs {
 public:
  FakePs() {
    path_ = install_tool(dir_.path(), "ps").string();
    write_text(dir_.path() / "-p.exit", "1");
  }
  const std::string& path() const { return path_; }
  void set_axo(const std::string& text) { write_text(dir_.path() / "-axo.out", text); }
  void set_comm(int pid, const std::string& text) {
    write_text(dir_.path() / ("-p_" + std::to_string(pid) + "_-o_comm_.out"), text);
  }
  void set_sleep(double seconds) {
    for (const char* option : {"-axo", "-p"})
      write_text(dir_.path() / (std::string(option) + ".sleep"), std::to_string(seconds));
  }
  int calls() const { return count_lines(dir_.path() / "calls.log"); }

 private:
  testkit::TempDir dir_;
  std::string path_;
};

}  // namespace osb_test
