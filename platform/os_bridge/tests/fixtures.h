#pragma once
// Fakes shared by the tests: environment variables, a MuMu application with a
// scripted mumutool, and a scripted ps.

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

// ~/Applications/MuMuPlayer.app with a mumutool that prints info.json for
// "info all" and logs "window" commands, exiting with the status in status.txt.
class FakeMuMu {
 public:
  FakeMuMu() : home_env_("HOME", home_.path().string()) {
    app_ = home_.path() / "Applications" / "MuMuPlayer.app";
    auto dir = files_.path();
    testkit::write_script(app_ / "Contents" / "MacOS" / "mumutool",
                          "d='" + dir.string() +
                              "'\n"
                              "echo \"$@\" >> \"$d/calls.log\"\n"
                              "[ -f \"$d/sleep.txt\" ] && sleep \"$(cat \"$d/sleep.txt\")\"\n"
                              "if [ \"$1\" = info ]; then cat \"$d/info.json\" 2>/dev/null; exit 0; fi\n"
                              "exit \"$(cat \"$d/status.txt\" 2>/dev/null || echo 0)\"");
    set_info("[]");
  }
  std::string app() const { return app_.string(); }
  const std::filesystem::path& home() const { return home_.path(); }
  void set_info(const std::string& json) { write_text(files_.path() / "info.json", json); }
  void set_status(int status) { write_text(files_.path() / "status.txt", std::to_string(status)); }
  void set_sleep(double seconds) { write_text(files_.path() / "sleep.txt", std::to_string(seconds)); }
  int calls() const { return count_lines(files_.path() / "calls.log"); }
  std::string last_call() const {
    std::ifstream in(files_.path() / "calls.log");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
  }
  // An instance bundle with its setting/vm.json.
  std::string bundle(const std::string& name, const std::string& vm_json) const {
    auto b = home_.path() / "vms" / (name + ".mad");
    write_text(b / "setting" / "vm.json", vm_json);
    return b.string();
  }

 private:
  testkit::TempDir home_;
  testkit::TempDir files_;
  ScopedEnv home_env_;
  std::filesystem::path app_;
};

// A ps that prints axo.txt for "-axo" and comm_<pid>.txt for "-p <pid>".
class FakePs {
 public:
  FakePs() {
    auto d = dir_.path().string();
    path_ = testkit::write_script(dir_.path() / "ps",
                                  "d='" + d +
                                      "'\n"
                                      "echo \"$@\" >> \"$d/calls.log\"\n"
                                      "[ -f \"$d/sleep.txt\" ] && sleep \"$(cat \"$d/sleep.txt\")\"\n"
                                      "if [ \"$1\" = -axo ]; then cat \"$d/axo.txt\" 2>/dev/null; exit 0; fi\n"
                                      "cat \"$d/comm_$2.txt\" 2>/dev/null; exit 1")
                .string();
  }
  const std::string& path() const { return path_; }
  void set_axo(const std::string& text) { write_text(dir_.path() / "axo.txt", text); }
  void set_comm(int pid, const std::string& text) {
    write_text(dir_.path() / ("comm_" + std::to_string(pid) + ".txt"), text);
  }
  void set_sleep(double seconds) { write_text(dir_.path() / "sleep.txt", std::to_string(seconds)); }
  int calls() const { return count_lines(dir_.path() / "calls.log"); }

 private:
  testkit::TempDir dir_;
  std::string path_;
};

}  // namespace osb_test
