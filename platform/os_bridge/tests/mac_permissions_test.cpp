#include <gtest/gtest.h>

#include <fstream>

#include "fixtures.h"
#include "os_bridge/mac_permissions.h"
#include "os_bridge/sim_window_server.h"
#include "testing/fake_tools.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using namespace os_bridge;

namespace {

using Perms = std::map<std::string, bool>;

// An opener that logs its argument and ends.
class FakeOpen {
 public:
  explicit FakeOpen(SimWindowServer& mac) {
    // The fake manager logs its arguments to calls.log beside it.
    mac.events().set_open_program(osb_test::install_tool(dir_.path(), "open").string());
  }
  std::string wait_log(int lines = 1) const {
    testkit::wait_until([&] { return osb_test::count_lines(dir_ / "calls.log") >= lines; });
    std::ifstream in(dir_ / "calls.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  testkit::TempDir dir_;
};

}  // namespace

TEST(MacPermissions, OffMacEverythingCountsAsGranted) {
  ScopedSimPlatform windows(SimPlatform::windows);
  EXPECT_EQ(check_macos_permissions(),
            (Perms{{"accessibility", true}, {"screen_recording", true}, {"input_monitoring", true}}));
  EXPECT_TRUE(_ax_is_process_trusted());
  EXPECT_FALSE(_has_global_listen_permission(nullptr));
  EXPECT_FALSE(open_macos_privacy_settings("accessibility"));
}

TEST(MacPermissions, EachQueryAnswersForItsOwnKey) {
  ScopedSimMac mac;
  auto& ev = mac->events();
  EXPECT_EQ(check_macos_permissions(),
            (Perms{{"accessibility", false}, {"screen_recording", false}, {"input_monitoring", false}}));
  ev.set_screen_capture(true);
  ev.set_listen_access(true);
  ev.set_accessibility(true);
  EXPECT_EQ(check_macos_permissions(),
            (Perms{{"accessibility", true}, {"screen_recording", true}, {"input_monitoring", true}}));
  // An older system without the screen query; a failing one leaves only its key false.
  ev.set_missing("CGPreflightScreenCaptureAccess");
  EXPECT_EQ(check_macos_permissions()["screen_recording"], false);
  EXPECT_EQ(check_macos_permissions()["input_monitoring"], true);
  ev.set_missing("CGPreflightScreenCaptureAccess", false);
  ev.fail_call("CGPreflightScreenCaptureAccess");
  auto p = check_macos_permissions();
  EXPECT_FALSE(p["screen_recording"]);
  EXPECT_TRUE(p["input_monitoring"]);

  // No Quartz: only Accessibility can still answer, from ApplicationServices.
  mac->set_quartz_available(false);
  EXPECT_EQ(check_macos_permissions(),
            (Perms{{"accessibility", true}, {"screen_recording", false}, {"input_monitoring", false}}));
}

TEST(MacPermissions, AccessibilityTriesQuartzThenApplicationServicesThenTheFramework) {
  ScopedSimMac mac;
  auto& ev = mac->events();
  ev.set_accessibility(true);
  Quartz* q = _quartz();

  ev.set_missing("AXIsProcessTrusted", false);
  EXPECT_TRUE(_ax_is_process_trusted(q));
  EXPECT_EQ(ev.count("AXIsProcessTrusted"), 1);
  EXPECT_EQ(ev.count("ApplicationServices.AXIsProcessTrusted"), 0);

  ev.fail_call("AXIsProcessTrusted");  // a failing call goes on to the next source
  EXPECT_TRUE(_ax_is_process_trusted(q));
  EXPECT_EQ(ev.count("ApplicationServices.AXIsProcessTrusted"), 1);

  ev.set_missing("AXIsProcessTrusted");
  ev.set_application_services(true, /*has_ax=*/false);
  EXPECT_TRUE(_ax_is_process_trusted(q));
  EXPECT_EQ(ev.ax_framework_loads(), 1);
  EXPECT_EQ(ev.count("load:/System/Library/Frameworks/ApplicationServices.framework/ApplicationServices"), 1);
  EXPECT_TRUE(_ax_is_process_trusted(nullptr));
  EXPECT_EQ(ev.ax_framework_loads(), 1);  // kept once loaded
}

TEST(MacPermissions, AFailedFrameworkLoadIsFalseAndRetriedNextTime) {
  ScopedSimMac mac;
  auto& ev = mac->events();
  ev.set_accessibility(true);
  ev.set_application_services(false);
  ev.set_ax_framework_loadable(false);
  EXPECT_FALSE(_ax_is_process_trusted(nullptr));
  EXPECT_FALSE(_ax_is_process_trusted(nullptr));
  EXPECT_EQ(ev.ax_framework_loads(), 2);
  ev.set_ax_framework_loadable(true);
  EXPECT_TRUE(_ax_is_process_trusted(nullptr));
  EXPECT_EQ(ev.ax_framework_loads(), 3);
}

TEST(MacPermissions, GlobalListeningNeedsInputMonitoringOrAccessibility) {
  ScopedSimMac mac;
  auto& ev = mac->events();
  Quartz* q = _quartz();
  EXPECT_FALSE(_has_global_listen_permission(nullptr));
  EXPECT_FALSE(_has_global_listen_permission(q));
  ev.set_listen_access(true);
  EXPECT_TRUE(_has_global_listen_permission(q));
  ev.set_listen_access(false);
  ev.set_accessibility(true);
  EXPECT_TRUE(_has_global_listen_permission(q));
  EXPECT_FALSE(_has_global_listen_permission(nullptr));
}

TEST(MacPermissions, OpeningASettingsPageRequestsFirstWhereThereIsARequest) {
  ScopedSimMac mac;
  auto& ev = mac->events();
  {
    FakeOpen open(*mac);
    EXPECT_TRUE(open_macos_privacy_settings("  input_monitoring "));
    EXPECT_EQ(open.wait_log(), "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent\n");
    EXPECT_EQ(ev.count("CGRequestListenEventAccess"), 1);
  }
  {
    FakeOpen open(*mac);
    EXPECT_TRUE(open_macos_privacy_settings("accessibility"));
    EXPECT_EQ(open.wait_log(), "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility\n");
    EXPECT_EQ(ev.count("CGRequestListenEventAccess"), 1);
    EXPECT_EQ(ev.count("CGRequestScreenCaptureAccess"), 0);
  }
  {
    FakeOpen open(*mac);
    ev.fail_call("CGRequestScreenCaptureAccess");  // ignored
    EXPECT_TRUE(open_macos_privacy_settings("screen_recording"));
    EXPECT_EQ(open.wait_log(), "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture\n");
  }
  for (const std::optional<std::string>& bad :
       {std::optional<std::string>("Accessibility"), std::optional<std::string>(""),
        std::optional<std::string>(std::nullopt)})
    EXPECT_FALSE(open_macos_privacy_settings(bad));
  testkit::TempDir dir;
  ev.set_open_program((dir / "missing").string());
  EXPECT_FALSE(open_macos_privacy_settings("accessibility"));
}
