// The scan dialog's program services: every device and text-recognition use
// goes through the controller's own services, as the page hands them on.
#include <gtest/gtest.h>

#include "emu_link/instances.h"
#include "hosting/hosting_controller.h"
#include "hosting_dialogs/account_scan_dialog.h"
#include "tests/hosting/scan_fakes.h"

namespace frontdesk::hosting {
namespace {

using fdtest::FakeChannel;

struct Services : ::testing::Test {
  BuiltController built = HostingController::build();
  std::shared_ptr<HostingController>& c = built.controller;
  const ControllerParts& cp = built.parts;
  std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
  std::vector<long long> opened;
  ScanDialogServices s = controller_scan_services(DialogParts::of(built).services, nullptr, {});

  void SetUp() override {
    c->services.open_channel = [this](long long hwnd, autopilot::LogFn) -> std::shared_ptr<common::InputChannel> {
      opened.push_back(hwnd);
      return channel;
    };
  }
};

TEST_F(Services, TheChannelAndTheAppListAreTheControllersOwn) {
  EXPECT_EQ(s.channel_factory(7, {}).get(), channel.get());
  EXPECT_EQ(opened, (std::vector<long long>{7}));
  std::vector<long long> listed;
  c->services.list_apps = [&listed](long long hwnd) -> std::optional<std::vector<ScanApp>> {
    listed.push_back(hwnd);
    if (hwnd == 9) return std::nullopt;
    return std::vector<ScanApp>{{"com.gof.china", "无尽冬日", true}};
  };
  EXPECT_EQ(s.list_apps(8), (std::vector<ScanApp>{{"com.gof.china", "无尽冬日", true}}));
  EXPECT_EQ(s.list_apps(9), std::nullopt);
  EXPECT_EQ(listed, (std::vector<long long>{8, 9}));
  // The listing opens no channel of its own.
  EXPECT_EQ(opened, (std::vector<long long>{7}));
  // The background channel's refusal reaches the dialog, which names it.
  c->services.list_apps = [](long long) -> std::optional<std::vector<ScanApp>> {
    throw emu_link::BackgroundUnavailable("保活未开启");
  };
  EXPECT_THROW(s.list_apps(9), emu_link::BackgroundUnavailable);
  c->services.open_channel = nullptr;
  c->services.list_apps = nullptr;
  EXPECT_THROW(s.channel_factory(7, {}), std::runtime_error);
  EXPECT_THROW(s.list_apps(7), std::runtime_error);
}

TEST_F(Services, TheTextRecognitionIsTheControllersAndItsReasonIsKept) {
  struct Case {
    std::function<bool()> ready;
    std::function<std::optional<std::string>()> error;
    bool want;
    std::string reason;
  };
  const Case cases[] = {
      {[] { return true; }, nullptr, true, ""},
      {[] { return false; }, [] { return std::optional<std::string>("检测模型缺失"); }, false, "检测模型缺失"},
      {[] { return false; }, [] { return std::optional<std::string>(); }, false, ""},
      {nullptr, nullptr, false, ""},
  };
  for (const Case& k : cases) {
    c->services.ocr_ready = k.ready;
    c->services.ocr_error = k.error;
    std::string reason;
    EXPECT_EQ(s.ocr_ready(reason), k.want) << k.reason;
    EXPECT_EQ(reason, k.reason);
  }
  // A controller gone answers not ready, without touching it.
  c.reset();
  std::string reason;
  EXPECT_FALSE(s.ocr_ready(reason));
}

// The parts a dialog is given keep the controller whole while the dialog
// lives, and nothing of it once the last one goes.
TEST(DialogPartsTest, EachPartKeepsItsControllerForItsOwnLife) {
  BuiltController built_c = HostingController::build();
  auto& c = built_c.controller;
  const ControllerParts& cp = built_c.parts;
  cp.roster.max_windows_fn = [] { return 3; };
  const std::weak_ptr<HostingController> seen = c;
  DialogParts parts = DialogParts::of(built_c);
  EXPECT_EQ(parts.roster.get(), &cp.roster);
  EXPECT_EQ(parts.scan.get(), &cp.scan);
  EXPECT_EQ(parts.exceptions.get(), &cp.exceptions);
  EXPECT_EQ(parts.identities.get(), &cp.identities);
  EXPECT_EQ(parts.services.get(), &c->services);
  c.reset();
  ASSERT_FALSE(seen.expired());
  EXPECT_EQ(parts.roster->window_limit(), 3);
  EXPECT_TRUE(parts.table_entries().empty());
  // The services are lent without keeping the controller.
  const ScanDialogServices s = controller_scan_services(parts.services, nullptr, {});
  std::shared_ptr<AppScan> scan = parts.scan;
  parts = {};
  ASSERT_FALSE(seen.expired());
  EXPECT_THROW(s.list_apps(7), std::runtime_error);  // no app list wired
  scan.reset();
  EXPECT_TRUE(seen.expired());
  EXPECT_THROW(s.list_apps(7), std::runtime_error);
}

}  // namespace
}  // namespace frontdesk::hosting
