// One account status scan from the session through the real channel to the
// simulated device and back, read by our OCR engine: the screens are those of
// the scripted flow tests, drawn as real text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <opencv2/imgcodecs.hpp>

#include "autopilot/session.h"
#include "common/text.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/emu_channel.h"
#include "emu_link/instances.h"
#include "emu_link/module_state.h"
#include "familiar_reforge/ocr.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/sidebar_model.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"
#include "scan_world.h"

namespace {

constexpr common::Hwnd HWND = 4343;
using e2e::ScanSession;

class StatusScanE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::ocr_unavailable()) GTEST_SKIP() << *why;
    emu_link::detail::reset_module_state();
    device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    {
      // The script installs scripted OCR for its life: only its description is kept.
      testkit::ScreenScript script;
      e2e::describe_scan(script);
      device->load(script, 20);
    }
    e2e::attach_device(*device, tmp.path(), HWND);
    link = std::make_shared<emu_link::EmuLink>(
        HWND, [this](const std::string& line) { logs.push_back(line); },
        [](common::Hwnd) {
          return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
        });
    autopilot::SessionArgs a;
    a.hwnd = HWND;
    a.channel = link;
    a.log = [this](const std::string& l) { logs.push_back(l); };
    a.on_profile = [this](const autopilot::ProfileRecord& p) { profile = p; };
    a.on_resources = [this](const std::vector<autopilot::ResourceRecord>& r) { resources = r; };
    a.on_queues = [this](const std::optional<autopilot::QueueItems>& t, const autopilot::QueueItems& w,
                         const autopilot::QueueCoverage&) {
      if (t) town = *t;
      wild = w;
    };
    session = std::make_unique<ScanSession>(std::move(a));
  }
  void TearDown() override {
    session.reset();
    if (link) link->close();
    link.reset();
    device.reset();
    emu_link::detail::reset_module_state();
  }
  bool has(const autopilot::QueueItems& items, const std::string& word) const {
    return std::any_of(items.begin(), items.end(), [&](const autopilot::QueueItem& q) {
      return common::contains(q.name + q.group + q.status, word);
    });
  }

  testkit::TempDir tmp;
  testkit::ScopedFakeClock clock;
  std::unique_ptr<testkit::SimulatedDevice> device;
  std::shared_ptr<emu_link::EmuLink> link;
  std::unique_ptr<ScanSession> session;
  std::vector<std::string> logs;
  std::optional<autopilot::ProfileRecord> profile;
  std::vector<autopilot::ResourceRecord> resources;
  autopilot::QueueItems town, wild;
};

TEST_F(StatusScanE2E, ThePopupIsClosedAndProfileResourcesAndQueuesAreRead) {
  std::filesystem::create_directories("shots");
  for (const char* name : {"welcome", "home", "profile", "side:town:0"})
    cv::imwrite(std::string("shots/sim_") + name + ".png", device->frame_of(name));
  const common::TaskResult r = session->_scan_account();
  std::string trail;
  for (const auto& l : logs) trail += l + "\n";
  EXPECT_TRUE(r.ok) << r.message << "\n" << trail;
  ASSERT_TRUE(profile) << trail;
  EXPECT_EQ(profile->name, "冰雪领主小明");
  EXPECT_EQ(profile->power, "1234.5万");
  EXPECT_EQ(profile->kingdom, "1234");
  EXPECT_FALSE(resources.empty()) << trail;
  EXPECT_TRUE(has(town, "兵营")) << trail;
  EXPECT_TRUE(has(town, "科技研究")) << trail;
  EXPECT_TRUE(has(wild, "行军队列")) << trail;
  EXPECT_EQ(device->current(), "home");
  const auto seen = device->history();
  EXPECT_EQ(seen.front(), "welcome");
}

}  // namespace

namespace {

TEST_F(StatusScanE2E, ADeviceThatStopsAnsweringMidScanEndsTheScanWithAnError) {
  device->fail_screencap_after(6);
  const common::TaskResult r = session->_scan_account();
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.message.empty());
  EXPECT_EQ(r.message.rfind("部分步骤未完成", 0), 0u) << r.message;
  EXPECT_GT(device->screencaps(), 6);
}

}  // namespace
