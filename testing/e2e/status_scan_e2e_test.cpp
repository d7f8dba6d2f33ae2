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
#include "device_fixture.h"

namespace {

using e2e::ScanSession;

class StatusScanE2E : public e2e::DeviceTest {
 protected:
  void describe(testkit::ScreenScript& script) override { e2e::describe_scan(script); }
  int label_px() const override { return 20; }
  void SetUp() override {
    DeviceTest::SetUp();
    if (IsSkipped()) return;
    autopilot::SessionArgs a;
    a.hwnd = HWND;
    channel = link();
    a.channel = channel;
    a.log = [this](const std::string& l) { lines.push_back(l); };
    a.on_profile = [this](const autopilot::ProfileRecord& p) { profile = p; };
    a.on_resources = [this](const std::vector<autopilot::ResourceRecord>& r) { resources = r; };
    a.on_queues = [this](const std::optional<autopilot::QueueItems>& t, const autopilot::QueueItems& w) {
      if (t) town = *t;
      wild = w;
    };
    session = std::make_unique<ScanSession>(std::move(a));
  }
  void TearDown() override {
    session.reset();
    if (channel) channel->close();
    DeviceTest::TearDown();
  }
  bool has(const autopilot::QueueItems& items, const std::string& word) const {
    return std::any_of(items.begin(), items.end(), [&](const autopilot::QueueItem& q) {
      return common::contains(q.name + q.group + q.status, word);
    });
  }

  std::shared_ptr<common::InputChannel> channel;
  std::unique_ptr<ScanSession> session;
  std::optional<autopilot::ProfileRecord> profile;
  std::vector<autopilot::ResourceRecord> resources;
  autopilot::QueueItems town, wild;
};

TEST_F(StatusScanE2E, ThePopupIsClosedAndProfileResourcesAndQueuesAreRead) {
  std::filesystem::create_directories("shots");
  for (const char* name : {"welcome", "home", "profile", "side:town:0"})
    cv::imwrite(std::string("shots/sim_") + name + ".png", device->frame_of(name));
  const common::TaskResult r = session->_scan_account();
  std::string said;
  for (const auto& l : lines) said += l + "\n";
  EXPECT_TRUE(r.ok) << r.message << "\n" << said;
  ASSERT_TRUE(profile) << said;
  EXPECT_EQ(profile->name, "冰雪领主小明");
  EXPECT_EQ(profile->power, "1234.5万");
  EXPECT_EQ(profile->kingdom, "1234");
  EXPECT_FALSE(resources.empty()) << said;
  EXPECT_TRUE(has(town, "兵营")) << said;
  EXPECT_TRUE(has(town, "科技研究")) << said;
  EXPECT_TRUE(has(wild, "行军队列")) << said;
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
