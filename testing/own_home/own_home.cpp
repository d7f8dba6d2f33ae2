// Linked into every test program: before any test runs, the process gets a
// home (and on Windows a per-user data folder) of its own under the temporary
// folder, so no test, nor a program a test starts, writes into the user's
// real one. It goes with the process. Qt's platform, unless one is given, is
// the offscreen one ctest gives every test, so a run by hand with nothing set
// needs no display and shows no window.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "common/paths.h"
#include "testing/scoped_env.h"

namespace {

class OwnHome {
 public:
  OwnHome() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100 && root_.empty(); ++i) {
      auto p = base / ("vexo-home-" + std::to_string(rd()) + std::to_string(i));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) root_ = p;
    }
    // Without a folder of its own the test would write into the real one.
    if (root_.empty()) std::abort();
    const std::string home = common::path_utf8(root_);
#ifdef _WIN32
    testkit::set_env("USERPROFILE", home);
    testkit::set_env("LOCALAPPDATA", common::path_utf8(root_ / "AppData" / "Local"));
    testkit::set_env("HOME", home);
#else
    testkit::set_env("HOME", home);
    // Set, it comes before the home folder.
    if (testkit::get_env("LOCALAPPDATA")) testkit::set_env("LOCALAPPDATA", home);
#endif
    if (!testkit::get_env("QT_QPA_PLATFORM")) testkit::set_env("QT_QPA_PLATFORM", "offscreen");
  }
  ~OwnHome() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  OwnHome(const OwnHome&) = delete;
  OwnHome& operator=(const OwnHome&) = delete;

 private:
  std::filesystem::path root_;
};

const OwnHome own_home;

}  // namespace
