// A hosting task that enters a town building, end to end: the program's own
// services install the town navigator, the program's session asks it for the
// crystal lab, and the route in the assets folder is walked on the simulated
// device through the real background channel and read by the real OCR.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "autopilot/town_router.h"
#include "borough_route/detail/assets.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "hosting/hosting_controller.h"
#include "hosting/session_link.h"
#include "runtime/folders.h"
#include "hosted_account.h"
#include "scan_world.h"
#include "testing/fake_clock.h"
#include "testing/scoped_env.h"
#include "testing/sidebar_model.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"

namespace {

using frontdesk::hosting::HostingController;

constexpr common::Hwnd HWND = 4747;
constexpr const char* LAB = "炼晶实验室";

class TownRouteE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::ocr_unavailable()) GTEST_FAIL() << *why;
    frontdesk::set_program_folder(tmp.path());
    emu_link::detail::reset_module_state();
    // Nothing is installed until the program's services install it.
    before_ = autopilot::set_town_router_maker({});
    borough_route::detail::set_assets_dir(tmp.path() / "assets");
    std::filesystem::create_directories(tmp.path() / "assets");
    std::ofstream(tmp.path() / "assets" / "town_buildings.json")
        << R"({"version": 1, "buildings": {"炼晶实验室": {"anchor": "盾兵", "tap": [0.5, 0.6], "verify": ["炼晶实验室"]}}})";

    testkit::ScreenScript script;
    testkit::SidebarModel m;
    m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"盾兵", 0.3, 0.3}, {"空闲", 0.3, 0.34}}};
    m.wild = {{"行军队列 1/3", 0.09, 0.25}};
    m.install(script);
    // The entry's button closes the sidebar with the camera on the anchor;
    // the building sits at the route's tap.
    script.on_tap("side:town:0", {0.52, 0.28, 0.62, 0.36}, "home");
    script.on_tap("home", {0.45, 0.55, 0.55, 0.65}, "lab");
    script.screen("lab", {{LAB, 0.5, 0.08}, {"今日剩余", 0.5, 0.8}, {"x0", 0.51, 0.855}, {"提炼", 0.5, 0.92}});
    script.on_key("lab", "esc", "home");
    device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    device->load(script, 20);
    device->start("home");
    e2e::attach_device(*device, tmp.path(), HWND);

    c.services = frontdesk::hosting::program_services();
    auto& s = c.services;
    s.is_window_valid = [](long long hwnd) { return hwnd == HWND; };
    s.open_channel = [](long long hwnd, autopilot::LogFn log) -> std::shared_ptr<common::InputChannel> {
      return std::make_shared<emu_link::EmuLink>(static_cast<common::Hwnd>(hwnd), std::move(log), [](common::Hwnd) {
        return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
      });
    };
    e2e::host_one_account(c, HWND);
  }
  void TearDown() override {
    c.stop_and_join(10);
    device.reset();
    emu_link::detail::reset_module_state();
    autopilot::set_town_router_maker(before_);
    borough_route::detail::set_assets_dir(std::nullopt);
    frontdesk::set_program_folder(std::nullopt);
  }
  std::string trail() {
    std::string out;
    for (const auto& l : c.log_lines()) out += l + "\n";
    return out;
  }
  int lines_with(const std::string& part) {
    const auto lines = c.log_lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  bool lab_seen() const {
    const auto h = device->history();
    return std::find(h.begin(), h.end(), "lab") != h.end();
  }
  void run_lab() {
    c.kernel().state().enabled = true;
    c.kernel().state().switches["lab"] = true;
    ASSERT_EQ(c.start_session(autopilot::Mode::lab, true), std::optional<bool>(true)) << trail();
    ASSERT_TRUE(c.join_session(300)) << trail();
  }

  testkit::TempDir tmp;
  testkit::ScopedEnv home{"LOCALAPPDATA", tmp.path().string()};
  testkit::ScopedFakeClock clock;
  std::unique_ptr<testkit::SimulatedDevice> device;
  HostingController c;
  autopilot::TownRouterMaker before_;
};

// The lab task opens the anchor from the sidebar, taps the building where the
// route puts it (no reference picture: at the calibrated point), sees the
// lab's title there, reads today's count and is done for the day.
TEST_F(TownRouteE2E, TheLabTaskWalksTheRecordedRouteIntoTheLab) {
  run_lab();
  EXPECT_TRUE(lab_seen()) << trail();
  EXPECT_EQ(lines_with("侧边栏：盾兵"), 1) << trail();
  EXPECT_EQ(lines_with("建筑导航：画面对位失败，按标定位置直接点击"), 1) << trail();
  EXPECT_EQ(lines_with("炼晶实验室：今日剩余 0 次"), 1) << trail();
  EXPECT_EQ(lines_with("城镇导航未安装"), 0) << trail();
  EXPECT_EQ(c.kernel().active().host_state, autopilot::RunState::done) << trail();
  EXPECT_TRUE(c.kernel().active().completed_in("lab")) << trail();
  // A confirmed entry is learned for the building.
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "KelmOCR_Torvik" / "town_learned.json")) << trail();
  EXPECT_EQ(c.host_session(), nullptr);
}

// A program whose services install no navigator: the entry fails to the run,
// which ends in error and says why in one line (the page's error status
// repeats it); the town is not touched.
TEST_F(TownRouteE2E, WithoutTheNavigatorTheLabTaskSaysSoInOneLine) {
  autopilot::set_town_router_maker({});
  run_lab();
  EXPECT_FALSE(lab_seen()) << trail();
  const std::string said = "出错: " + std::string(autopilot::NO_TOWN_ROUTER);
  const std::vector<std::string> lines = c.log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << trail();
  EXPECT_EQ(lines_with("侧边栏："), 0) << trail();
  EXPECT_EQ(c.kernel().active().host_state, autopilot::RunState::error) << trail();
  EXPECT_EQ(c.kernel().active().host_msg, said) << trail();
  EXPECT_FALSE(c.kernel().active().completed_in("lab")) << trail();
}

}  // namespace
