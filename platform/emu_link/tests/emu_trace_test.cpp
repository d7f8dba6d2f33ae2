#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_fixture.h"
#include "common/trace.h"

namespace {

using emu_test::ChannelTest;
using emu_test::FakeNemu;
using testing::AllOf;
using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

// Failures that end in no value or false leave a developer line naming the
// place, the device and the call; the user's log stays as it was.
class TraceTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    common::reset_trace_limits();
    common::set_trace_sink([this](const std::string& line) { traces.push_back(line); });
    nemu = std::make_unique<FakeNemu>(FAKE_NEMU_LIB);
    nemu->set_size(1080, 1920);
  }
  void TearDown() override {
    common::set_trace_sink({});
    common::reset_trace_limits();
    ChannelTest::TearDown();
  }
  std::unique_ptr<FakeNemu> nemu;
  std::vector<std::string> traces;
};

TEST_F(TraceTest, CaptureWithNoPictureAnywhere) {
  nemu->fail_connect(true);
  device->set_offline(true);
  auto ch = open(instance(FAKE_NEMU_LIB));
  logs.clear();
  EXPECT_FALSE(ch->grab_raw());
  EXPECT_THAT(traces, Contains(AllOf(StartsWith("frame_grabs.cpp:"), HasSubstr("native capture gave no frame"),
                                     HasSubstr("device 127.0.0.1:16384 (mumu "), HasSubstr(", capture"))));
  EXPECT_THAT(traces, Contains(AllOf(StartsWith("frame_grabs.cpp:"), HasSubstr("screencap gave no frame"),
                                     HasSubstr("device 127.0.0.1:16384"))));
  // The user hears of it as before, in Chinese and without the developer's words.
  EXPECT_EQ(logs.front(), "后台高速截图不可用，已切换备用截图模式");
  for (const auto& line : logs) EXPECT_THAT(line, testing::Not(HasSubstr("gave no frame")));

  // Unknown device size: the tap is not sent, and says why.
  traces.clear();
  EXPECT_FALSE(ch->click_fast({0.5, 0.5}));
  EXPECT_THAT(traces, Contains(AllOf(StartsWith("emu_channel.cpp:"), HasSubstr("device size unknown"),
                                     HasSubstr("device_xy"))));
}

TEST_F(TraceTest, UnreadableScreencapBytes) {
  auto ch = open(instance(std::nullopt, "ldplayer"));
  device->can("screencap", "garbage that is no picture");
  device->can("screencap -p", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'));
  EXPECT_FALSE(ch->grab_raw());
  EXPECT_THAT(traces, Contains(AllOf(StartsWith("screencap.cpp:"), HasSubstr("unreadable raw screencap"),
                                     HasSubstr("(ldplayer "), HasSubstr("26 bytes"))));
  EXPECT_THAT(traces, Contains(AllOf(StartsWith("screencap.cpp:"), HasSubstr("undecodable screencap PNG"),
                                     HasSubstr("48 bytes"))));
  EXPECT_TRUE(logs.empty());
}

TEST_F(TraceTest, NativeInputThatFailedAfterThePress) {
  auto ch = open(instance(FAKE_NEMU_LIB));
  ASSERT_TRUE(ch->grab_raw());
  nemu->fail(FakeNemu::TOUCH_UP, 0, 2);  // the lift and the second lift
  EXPECT_TRUE(ch->click_fast({0.5, 0.5})) << "the shell taps after it";
  EXPECT_THAT(traces, Contains(AllOf(StartsWith("taps.cpp:"), HasSubstr("native tap not completed after the press"),
                                     HasSubstr(", tap"))));
  EXPECT_THAT(traces, Contains(AllOf(StartsWith("native_transport.cpp:"), HasSubstr("native finger left down"))));

  traces.clear();
  nemu->fail(FakeNemu::TOUCH_UP, 0, 1);
  EXPECT_TRUE(ch->swipe({0.2, 0.5}, {0.8, 0.5})) << "the shell swipes after it";
  EXPECT_THAT(traces, Contains(AllOf(StartsWith("swipes.cpp:"), HasSubstr("not lifted after its moves"))));
  EXPECT_TRUE(logs.empty());
}

}  // namespace
