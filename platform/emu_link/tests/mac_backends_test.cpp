#include "emu_link/mac_backends.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/paths.h"
#include "emu_test_support.h"
#include "os_bridge/sim_window_server.h"
#include "testing/scoped_env.h"

namespace {

using emu_link::BackgroundUnavailable;
using emu_link::MacGenericAdbBackend;
using emu_link::MacMuMuBackend;
using emu_test::EmuLinkTest;
namespace d = emu_link::detail;
namespace fs = std::filesystem;

using testkit::ScopedEnv;

#if defined(_WIN32)
constexpr const char* PATH_SEPARATOR = ";";
#else
constexpr const char* PATH_SEPARATOR = ":";
#endif

// A path as the platform spells it: Windows takes / and \ alike.
std::optional<std::string> spelt(const std::optional<std::string>& p) {
  if (!p) return std::nullopt;
  return common::path_utf8(common::utf8_path(*p).lexically_normal());
}
std::optional<std::string> spelt(const fs::path& p) { return common::path_utf8(p.lexically_normal()); }

fs::path bundle_adb(const fs::path& app) {
  return app / "Contents" / "MacOS" / "MuMuEmulator.app" / "Contents" / "MacOS" / "tools" / "adb";
}

// A home folder with ~/Applications/MuMuPlayer.app (its mumutool prints the
// instances set) and a search path of two folders without any adb.
class MacTest : public EmuLinkTest {
 protected:
  MacTest()
      : home(tmp / "home"),
        app(home / "Applications" / "MuMuPlayer.app"),
        home_env("HOME", common::path_utf8(home)),
        profile_env("USERPROFILE", common::path_utf8(home)),
        path_env("PATH", common::path_utf8(tmp / "empty") + PATH_SEPARATOR + common::path_utf8(tmp / "bin")) {
    fs::create_directories(tmp / "empty");
    fs::create_directories(tmp / "bin");
    emu_test::install_manager(app / "Contents" / "MacOS" / "mumutool");
  }
  void set_instances(const std::string& json) const {
    emu_test::write_file(app / "Contents" / "MacOS" / "info.out", json);
  }
  fs::path install_bundle_adb(const fs::path& bundle) const {
    return testkit::install_fake_tool("fake_adb", bundle_adb(bundle).parent_path(), "adb");
  }
  fs::path home, app;
  ScopedEnv home_env, profile_env, path_env;  // the home folder as each platform names it
};

TEST_F(MacTest, FindMacAdbTakesTheFirstUsableCandidate) {
  EXPECT_EQ(d::_find_mac_adb(), std::nullopt);

  auto sdk = testkit::install_fake_tool("fake_adb", home / "Library/Android/sdk/platform-tools", "adb");
  EXPECT_EQ(spelt(d::_find_mac_adb()), spelt(sdk));
  auto on_path = testkit::install_fake_tool("fake_adb", tmp / "bin", "adb");
  EXPECT_EQ(spelt(d::_find_mac_adb()), spelt(on_path));
  auto own = install_bundle_adb(app);
  EXPECT_EQ(spelt(d::_find_mac_adb()), spelt(own));
  EXPECT_EQ(spelt(d::_find_mac_adb(app.string())), spelt(own));

  // A copy elsewhere comes first; one that may not run is passed over
  // (Windows has no execute permission: any file may run).
  fs::path copy = tmp / "Copy" / "MuMuPlayer.app";
  emu_test::write_file(bundle_adb(copy), "#!/bin/sh\n");
#if defined(_WIN32)
  EXPECT_EQ(spelt(d::_find_mac_adb(copy.string())), spelt(bundle_adb(copy)));
#else
  EXPECT_EQ(spelt(d::_find_mac_adb(copy.string())), spelt(own));
#endif
  auto copy_adb = install_bundle_adb(copy);
  EXPECT_EQ(spelt(d::_find_mac_adb(copy.string())), spelt(copy_adb));
}

TEST_F(MacTest, ExtractMacMumuAppCutsAtTheFirstMarker) {
  fs::path copy = tmp / "Copy" / "MuMuPlayer.app";
  fs::create_directories(copy);
  std::string inner = "/Contents/MacOS/MuMuEmulator.app/Contents/MacOS/MuMuEmulator";
  EXPECT_EQ(spelt(d::_extract_mac_mumu_app(copy.string() + inner)), spelt(copy));
  EXPECT_EQ(spelt(d::_extract_mac_mumu_app(copy.string() + inner + "/x.app" + inner)), spelt(copy));
  // Without the marker, or with a bundle that is gone: the installed application.
  EXPECT_EQ(spelt(d::_extract_mac_mumu_app("/usr/bin/qemu")), spelt(app));
  EXPECT_EQ(spelt(d::_extract_mac_mumu_app((tmp / "Gone.app").string() + inner)), spelt(app));
  EXPECT_EQ(spelt(d::_extract_mac_mumu_app(std::nullopt)), spelt(app));
}

TEST_F(MacTest, BothBackEndsDeclineOffMacOS) {
  set_instances(R"([{"index": 0, "state": "running", "pid": 5, "adb_port": 16384}])");
  install_bundle_adb(app);
  EXPECT_EQ(MacMuMuBackend().locate(900000000, std::nullopt), nullptr);
  EXPECT_EQ(MacGenericAdbBackend().locate(900000000, std::nullopt), nullptr);
}

TEST_F(MacTest, MuMuProInstanceFromItsVirtualHandle) {
  os_bridge::ScopedSimMac mac;
  set_instances(R"([{"index": 0, "name": "主号", "state": "running", "pid": 11, "adb_port": 16384},
                    {"index": 1, "name": "小号", "state": "stopped", "adb_port": 16416}])");
  auto adb = install_bundle_adb(app);
  auto inst = MacMuMuBackend().locate(900000000, std::nullopt);
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->kind, "mumu_mac");
  EXPECT_EQ(spelt(std::optional(inst->adb)), spelt(adb));
  EXPECT_EQ(inst->serial, "127.0.0.1:16384");
  EXPECT_EQ(inst->index, 0);
  EXPECT_EQ(spelt(std::optional(inst->root)), spelt(app));

  try {
    MacMuMuBackend().locate(900000001, std::nullopt);
    FAIL();
  } catch (const BackgroundUnavailable& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("小号"));
  }
  EXPECT_THROW(MacMuMuBackend().locate(900000007, std::nullopt), BackgroundUnavailable);
  // A window that is no MuMu window is left to the next back-end.
  EXPECT_EQ(MacMuMuBackend().locate(1234, "/Applications/Safari.app/Contents/MacOS/Safari"), nullptr);
}

TEST_F(MacTest, GenericBackEndTakesTheFirstAttachedDevice) {
  os_bridge::ScopedSimMac mac;
  mac->add_process(70, "/opt/android/emulator/qemu-system-aarch64");
  auto emu = mac->add_window(70, "qemu-system-aarch64", "Android Emulator", {0, 0, 400, 800});
  mac->add_process(71, "/Applications/Notes.app/Contents/MacOS/Notes");
  auto notes = mac->add_window(71, "Notes", "Notes", {0, 0, 400, 800});

  EXPECT_EQ(MacGenericAdbBackend().locate(notes, std::nullopt), nullptr);
  EXPECT_THROW(MacGenericAdbBackend().locate(emu, std::nullopt), BackgroundUnavailable);  // no adb at all

  auto adb = testkit::install_fake_tool("fake_adb", tmp / "bin", "adb");
  emu_test::write_file(tmp / "bin" / "devices", "");
  EXPECT_THROW(MacGenericAdbBackend().locate(emu, std::nullopt), BackgroundUnavailable);  // nothing attached
  emu_test::write_file(tmp / "bin" / "devices",
                       "emulator-5554\toffline\nemulator-5556\tdevice\n127.0.0.1:5555\tdevice\n");
  auto inst = MacGenericAdbBackend().locate(emu, std::nullopt);
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->kind, "adb_mac");
  EXPECT_EQ(spelt(std::optional(inst->adb)), spelt(adb));
  EXPECT_EQ(inst->serial, "emulator-5556");
}

TEST(ParseAdbDevices, KeepsOnlyReadyDevices) {
  EXPECT_THAT(emu_link::parse_adb_devices("* daemon started successfully\r\nList of devices attached\r\n"
                                          "emulator-5554\tdevice product:sdk\r\nabc\tunauthorized\r\n\r\n"),
              testing::ElementsAre("emulator-5554"));
  EXPECT_TRUE(emu_link::parse_adb_devices("").empty());
}

}  // namespace
