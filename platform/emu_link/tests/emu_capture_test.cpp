#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_fixture.h"

namespace {

using emu_link::EmuLink;
using emu_test::ChannelTest;
using emu_test::FakeNemu;
using emu_test::Probe;
namespace d = emu_link::detail;

double max_diff(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return 1e9;
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  double mx = 0;
  cv::minMaxLoc(diff.reshape(1), nullptr, &mx);
  return mx;
}

// What the native path must give: resize of the bottom-up picture, then upright.
cv::Mat expected_native(int w, int h, cv::Size dst) {
  cv::Mat up = emu_test::fake_nemu_picture(w, h), bottom_up, out;
  cv::flip(up, bottom_up, 0);
  if (dst == cv::Size(w, h)) return up;
  int interp = dst.width <= w && dst.height <= h ? cv::INTER_AREA : cv::INTER_LINEAR;
  cv::resize(bottom_up, out, dst, 0, 0, interp);
  cv::flip(out, out, 0);
  return out;
}

class NativeCaptureTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    nemu = std::make_unique<FakeNemu>(FAKE_NEMU_LIB);
  }
  std::unique_ptr<FakeNemu> nemu;
};

TEST_F(NativeCaptureTest, GrabScalesToTheGameAreaForSeveralSizesAndBothOrientations) {
  struct Case {
    cv::Size display;
    common::Rect area;
    cv::Size want;
  } cases[] = {
      {{1080, 1920}, {0, 0, 720, 1280}, {720, 1280}},  // area shrink
      {{720, 1280}, {0, 0, 720, 1280}, {720, 1280}},   // same size: no resize
      {{540, 960}, {0, 0, 720, 1280}, {720, 1280}},    // bilinear enlargement
      {{1920, 1080}, {0, 0, 1280, 720}, {1280, 720}},  // landscape
      {{1280, 720}, {0, 0, 1000, 563}, {1000, 563}},   // odd ratio
  };
  for (const auto& c : cases) {
    d::reset_module_state();
    nemu->set_size(c.display.width, c.display.height);
    auto ch = open(instance(FAKE_NEMU_LIB), c.area);
    auto f = ch->grab();
    ASSERT_TRUE(f) << c.display;
    EXPECT_EQ(f->size(), c.want);
    EXPECT_LE(max_diff(*f, expected_native(c.display.width, c.display.height, c.want)), 1.0) << c.display;
    EXPECT_EQ(Probe::device_size(*ch), std::make_pair(c.display.width, c.display.height));
    EXPECT_TRUE(logs.empty());
  }
}

// Library calls of the capture kind: a size query and a capture per picture.
int CAPTURE_CALLS = 0;
void count_captures(int kind, int, int) {
  if (kind == FakeNemu::CAPTURE) ++CAPTURE_CALLS;
}

// One grab: its size, its pixels (the display resized to that size) and
// that it took one picture.
void expect_one_picture(EmuLink& ch, cv::Size display, cv::Size want) {
  CAPTURE_CALLS = 0;
  auto f = ch.grab();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size(), want);
  EXPECT_LE(max_diff(*f, expected_native(display.width, display.height, want)), 1.0);
  EXPECT_EQ(CAPTURE_CALLS, 2);
}

TEST_F(NativeCaptureTest, StaleAreaOfTheOtherOrientationDoesNotStretchThePicture) {
  nemu->set_size(1080, 1920);
  nemu->set_hook(count_captures);
  // The first picture of the channel: its display is not known before it.
  auto ch = open(instance(FAKE_NEMU_LIB), common::Rect{0, 0, 1280, 720});
  expect_one_picture(*ch, {1080, 1920}, {540, 960});

  // Known display, the window turned and the device not.
  set_area(1001, common::Rect{0, 0, 720, 1280});
  ASSERT_EQ(ch->grab()->size(), cv::Size(720, 1280));
  set_area(1001, common::Rect{0, 0, 1280, 720});
  expect_one_picture(*ch, {1080, 1920}, {540, 960});
  // A square area counts as landscape against the portrait display.
  set_area(1001, common::Rect{0, 0, 800, 800});
  expect_one_picture(*ch, {1080, 1920}, {540, 960});

  // The device turned and the window not: the landscape default.
  nemu->set_size(1920, 1080);
  set_area(1001, common::Rect{0, 0, 720, 1280});
  expect_one_picture(*ch, {1920, 1080}, {960, 540});
  nemu->set_hook(nullptr);
}

// Area and display of one orientation: the area's size, from one picture,
// also right after both turned.
TEST_F(NativeCaptureTest, AnAreaOfTheDisplaysOrientationIsTakenAsMeasured) {
  nemu->set_size(1080, 1920);
  auto ch = open(instance(FAKE_NEMU_LIB), common::Rect{0, 0, 720, 1280});
  ASSERT_EQ(ch->grab()->size(), cv::Size(720, 1280));
  nemu->set_size(1920, 1080);
  set_area(1001, common::Rect{0, 0, 1280, 720});
  nemu->set_hook(count_captures);
  expect_one_picture(*ch, {1920, 1080}, {1280, 720});
  nemu->set_hook(nullptr);
  EXPECT_EQ(Probe::device_size(*ch), std::make_pair(1920, 1080));
  // A square area counts as landscape, as the frame test has it.
  set_area(1001, common::Rect{0, 0, 800, 800});
  EXPECT_EQ(ch->grab()->size(), cv::Size(800, 800));
}

TEST_F(NativeCaptureTest, RawIsDeviceSizeUprightAndFastIsAreaDownscaled) {
  nemu->set_size(1080, 1920);
  auto ch = open(instance(FAKE_NEMU_LIB));
  auto raw = ch->grab_raw();
  ASSERT_TRUE(raw);
  EXPECT_EQ(max_diff(*raw, emu_test::fake_nemu_picture(1080, 1920)), 0.0);  // top row = last buffer row
  auto fast = ch->grab_fast();
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->size(), cv::Size(540, 960));
  EXPECT_LE(max_diff(*fast, expected_native(1080, 1920, {540, 960})), 1.0);
  EXPECT_EQ(ch->grab_fast(0)->size(), cv::Size(1080, 1920));
  EXPECT_EQ(ch->grab_fast(1080)->size(), cv::Size(1080, 1920));
  EXPECT_EQ(ch->grab_fast(std::nullopt)->size(), cv::Size(1080, 1920));
  EXPECT_EQ(ch->grab_fast(333)->size(), cv::Size(333, 592));  // 591.999... rounds to 592
  EXPECT_EQ(Probe::grab_ipc(*ch, std::nullopt, std::make_pair(0, 700))->size(), cv::Size(1080, 1920));
  EXPECT_EQ(Probe::grab_ipc(*ch, 333, std::make_pair(-1, 700))->size(), cv::Size(1080, 1920));
}

TEST_F(NativeCaptureTest, FramesShareNoMemoryWithTheBuffer) {
  nemu->set_size(64, 48);
  auto ch = open(instance(FAKE_NEMU_LIB), common::Rect{0, 0, 64, 48});
  auto a = ch->grab_raw();
  auto copy = a->clone();
  nemu->set_size(64, 48);
  ch->grab_raw();
  EXPECT_EQ(max_diff(*a, copy), 0.0);
}

// One connection per instance: made at the first native call and reused by
// every later one, from any channel of the instance; a failed connect is
// tried again at the next call; another instance of the same install has
// its own.
TEST_F(NativeCaptureTest, OneConnectionPerInstanceAndAFailedConnectIsTriedAgain) {
  nemu->set_size(64, 48);
  const auto inst = instance(FAKE_NEMU_LIB);
  auto a = open(inst, common::Rect{0, 0, 64, 48}, 1001);
  auto b = open(inst, common::Rect{0, 0, 64, 48}, 1002);
  nemu->fail_connect(true);
  EXPECT_FALSE(Probe::grab_ipc(*a));
  EXPECT_EQ(nemu->connects(), 1);
  EXPECT_FALSE(Probe::grab_ipc(*a));
  EXPECT_EQ(nemu->connects(), 2) << "a failed connect was remembered";
  nemu->fail_connect(false);
  EXPECT_TRUE(Probe::grab_ipc(*a));
  EXPECT_TRUE(Probe::grab_ipc(*b));
  EXPECT_TRUE(Probe::grab_ipc(*a));
  EXPECT_EQ(nemu->connects(), 3) << "the instance's one handle was not reused";
  auto other = open(instance(FAKE_NEMU_LIB, "mumu", 1), common::Rect{0, 0, 64, 48}, 1003);
  EXPECT_TRUE(Probe::grab_ipc(*other));
  EXPECT_EQ(nemu->connects(), 4) << "the second instance shares the first's handle";
  EXPECT_TRUE(Probe::grab_ipc(*b));
  EXPECT_EQ(nemu->connects(), 4);
  EXPECT_EQ(nemu->disconnects(), 0);
}

TEST_F(NativeCaptureTest, FailedCaptureReconnectsOnceThenFallsBack) {
  nemu->set_size(64, 48);
  auto ch = open(instance(FAKE_NEMU_LIB), common::Rect{0, 0, 64, 48});
  nemu->fail(FakeNemu::CAPTURE, 0, 1);
  EXPECT_TRUE(Probe::grab_ipc(*ch));
  EXPECT_EQ(nemu->disconnects(), 1);

  nemu->fail(FakeNemu::CAPTURE, 0, 4);
  auto before = Probe::device_size(*ch);
  nemu->set_size(32, 24);
  EXPECT_FALSE(Probe::grab_ipc(*ch));
  EXPECT_EQ(Probe::device_size(*ch), before);

  nemu->set_size(0, 0);
  EXPECT_FALSE(Probe::grab_ipc(*ch));

  // The display changes between captures: a new buffer, the device size follows.
  nemu->set_size(40, 30);
  ASSERT_TRUE(Probe::grab_ipc(*ch));
  EXPECT_EQ(Probe::device_size(*ch), std::make_pair(40, 30));
}

// The display shrinks between the size query and the capture: the picture
// comes at the size the capture reported, from the same connection.
TEST_F(NativeCaptureTest, ACaptureThatReportsASmallerDisplayGivesThatPicture) {
  nemu->set_size(64, 48);
  auto ch = open(instance(FAKE_NEMU_LIB), common::Rect{0, 0, 64, 48});
  ASSERT_TRUE(Probe::grab_ipc(*ch));
  static const FakeNemu* fake = nullptr;
  fake = nemu.get();
  nemu->set_hook([](int kind, int buf_size, int) {
    if (kind == FakeNemu::CAPTURE && buf_size > 0) fake->set_size(32, 24);
  });
  auto frame = Probe::grab_ipc(*ch);
  nemu->set_hook(nullptr);
  ASSERT_TRUE(frame);
  EXPECT_EQ(Probe::device_size(*ch), std::make_pair(32, 24));
  EXPECT_EQ(max_diff(*frame, emu_test::fake_nemu_picture(32, 24)), 0.0);
  EXPECT_EQ(nemu->disconnects(), 0);
}

// The display grows between the size query and the capture, and the library
// reports the larger picture though it filled only the buffer it was given:
// that attempt fails, and the one over a fresh connection reads the new size.
TEST_F(NativeCaptureTest, ACaptureThatReportsALargerPictureThanItsBufferIsTriedAgain) {
  nemu->set_size(64, 48);
  auto ch = open(instance(FAKE_NEMU_LIB), common::Rect{0, 0, 64, 48});
  ASSERT_TRUE(Probe::grab_ipc(*ch));
  ASSERT_EQ(nemu->disconnects(), 0);
  static const FakeNemu* fake = nullptr;
  fake = nemu.get();
  nemu->fill_what_fits(true);
  nemu->set_hook([](int kind, int buf_size, int) {
    if (kind == FakeNemu::CAPTURE && buf_size > 0) fake->set_size(80, 60);
  });
  auto frame = Probe::grab_ipc(*ch);
  nemu->set_hook(nullptr);
  ASSERT_TRUE(frame);
  EXPECT_EQ(nemu->disconnects(), 1) << "the attempt that reported the larger picture failed";
  EXPECT_EQ(Probe::device_size(*ch), std::make_pair(80, 60));
  EXPECT_EQ(max_diff(*frame, emu_test::fake_nemu_picture(80, 60)), 0.0);
  // The same size as the buffer, just inside it: the picture at once.
  ASSERT_TRUE(Probe::grab_ipc(*ch));
  EXPECT_EQ(nemu->disconnects(), 1);
}

TEST_F(NativeCaptureTest, NoConnectionMeansScreencapWithOneNoticeForMuMu) {
  nemu->fail_connect(true);
  device->screen_raw(cv::Mat(960, 540, CV_8UC3, cv::Scalar(1, 2, 3)));
  auto ch = open(instance(FAKE_NEMU_LIB));
  EXPECT_EQ(Probe::grab_ipc(*ch), std::nullopt);
  for (int i = 0; i < 2; ++i) {
    auto f = ch->grab_raw();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), cv::Size(540, 960));
  }
  EXPECT_EQ(logs, std::vector<std::string>{"后台高速截图不可用，已切换备用截图模式"});
  EXPECT_EQ(Probe::device_size(*ch), std::make_pair(540, 960));

  auto ld = open(instance(std::nullopt, "ldplayer"), common::Rect{0, 0, 540, 960}, 3003);
  logs.clear();
  EXPECT_TRUE(ld->grab_raw());
  EXPECT_TRUE(Probe::ipc_warned(*ld));
  EXPECT_TRUE(logs.empty());
}

TEST(SliceFallback, EveryStepthPixelUprightInBgr) {
  const int w = 1080, h = 1920;
  cv::Mat up = emu_test::fake_nemu_picture(w, h), bottom_up, rgba;
  cv::flip(up, bottom_up, 0);
  cv::cvtColor(bottom_up, rgba, cv::COLOR_BGR2RGBA);
  auto f = d::slice_rgba_bottom_up(rgba.data, w, h, std::max(1, w / 540));
  ASSERT_EQ(f.size(), cv::Size(540, 960));
  EXPECT_EQ(f.at<cv::Vec3b>(0, 0), up.at<cv::Vec3b>(0, 0));
  EXPECT_EQ(f.at<cv::Vec3b>(10, 7), up.at<cv::Vec3b>(20, 14));
  EXPECT_EQ(d::slice_rgba_bottom_up(rgba.data, 5, 3, 2).size(), cv::Size(3, 2));
}

// ---- screencap ----

TEST(RawScreencap, HeaderFormsAndBadInput) {
  cv::Mat px(2, 3, CV_8UC3, cv::Scalar(30, 20, 10));  // stored as RGBA 10, 20, 30
  const std::string b12 = emu_test::raw_screencap(px), b16 = emu_test::raw_screencap(px, true);
  auto f12 = d::parse_raw_screencap(b12);
  ASSERT_TRUE(f12);
  EXPECT_EQ(f12->size(), cv::Size(3, 2));
  EXPECT_EQ(f12->at<cv::Vec3b>(1, 2), cv::Vec3b(30, 20, 10));
  auto f16 = d::parse_raw_screencap(b16);
  ASSERT_TRUE(f16);
  EXPECT_EQ(f16->at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
  EXPECT_TRUE(d::parse_raw_screencap(b12 + "xy"));  // trailing bytes ignored

  std::string zero_w = b12;
  zero_w[0] = 0;
  std::string huge = b12;
  huge.replace(0, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8));  // garbled header
  // 2^31 × 2^31 × 4 bytes is 2^64: a wrapped count would claim none are needed.
  std::string wraps = b12;
  wraps.replace(0, 8, std::string("\x00\x00\x00\x80\x00\x00\x00\x80", 8));
  for (const std::optional<std::string>& bad : std::initializer_list<std::optional<std::string>>{
           std::nullopt, std::string(15, '\0'), zero_w, b12.substr(0, b12.size() - 1), huge, wraps,
           emu_test::png_bytes(px)})
    EXPECT_FALSE(d::parse_raw_screencap(bad));
  // A long strip is read as any frame whose bytes are all there.
  cv::Mat strip(1, 1500000, CV_8UC3, cv::Scalar(1, 2, 3));
  auto long_one = d::parse_raw_screencap(emu_test::raw_screencap(strip));
  ASSERT_TRUE(long_one);
  EXPECT_EQ(long_one->size(), cv::Size(1500000, 1));
}

TEST(PngScreencap, DecodesScreensAndRefusesPicturesLargerThanAnyScreen) {
  cv::Mat px(2, 3, CV_8UC3, cv::Scalar(30, 20, 10));
  auto f = d::parse_png_screencap(emu_test::png_bytes(px));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->at<cv::Vec3b>(1, 2), cv::Vec3b(30, 20, 10));
  // A few kilobytes that would unpack to a hundred megabytes of frame.
  cv::Mat flat(6000, 6000, CV_8UC1, cv::Scalar(0));
  std::vector<unsigned char> small;
  cv::imencode(".png", flat, small);
  ASSERT_LT(small.size(), 1u << 20);
  EXPECT_FALSE(d::parse_png_screencap(std::string(small.begin(), small.end())));
  for (const std::optional<std::string>& bad : std::initializer_list<std::optional<std::string>>{
           std::nullopt, std::string("\x89PNG\r\n\x1a\n", 8), emu_test::raw_screencap(px), std::string(40, 'x')})
    EXPECT_FALSE(d::parse_png_screencap(bad));
}

TEST_F(ChannelTest, RawFirstThenPngAndNothingOnGarbage) {
  cv::Mat picture(40, 30, CV_8UC3, cv::Scalar(5, 100, 200));
  auto ch = open(instance(std::nullopt, "ldplayer"), common::Rect{0, 0, 30, 40});
  // Raw one byte short: the PNG form is asked for.
  device->can("screencap", emu_test::raw_screencap(picture).substr(0, 12 + 30 * 40 * 4 - 1));
  device->screen_png(picture);
  device->clear_logs();
  auto f = Probe::grab_adb(*ch);
  ASSERT_TRUE(f);
  EXPECT_EQ(max_diff(*f, picture), 0.0);
  EXPECT_EQ(device->adb_calls().back(), "-s 127.0.0.1:16384 exec-out screencap -p");

  // The raw command itself prints a PNG: decoded at once, no -p command.
  device->can("screencap", emu_test::png_bytes(picture));
  device->clear_logs();
  EXPECT_TRUE(Probe::grab_adb(*ch));
  EXPECT_EQ(device->adb_calls().size(), 1u);

  device->can("screencap", "short");
  device->can("screencap -p", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(15, 'x'));  // 23 bytes
  EXPECT_FALSE(Probe::grab_adb(*ch));
  device->can("screencap -p", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(400, 'x'));  // corrupt PNG
  EXPECT_FALSE(Probe::grab_adb(*ch));
  EXPECT_FALSE(ch->grab());
  EXPECT_FALSE(ch->grab_fast());
}

TEST_F(ChannelTest, DeviceGoingAwayMidGrabGivesNoFrameAndReconnects) {
  cv::Mat picture(40, 30, CV_8UC3, cv::Scalar(5, 100, 200));
  device->screen_raw(picture);
  auto ch = open(instance(std::nullopt, "ldplayer"), common::Rect{0, 0, 30, 40});
  auto first = ch->grab();
  ASSERT_TRUE(first);
  device->set_offline(true);
  device->clear_logs();
  EXPECT_FALSE(ch->grab());
  EXPECT_FALSE(ch->grab_raw());
  auto calls = device->adb_calls();
  EXPECT_GE(std::count(calls.begin(), calls.end(), "connect 127.0.0.1:16384"), 1);
  EXPECT_THAT(logs, testing::Contains(testing::StartsWith("ADB 命令失败：exec-out screencap，error: device offline")));
  device->set_offline(false);
  EXPECT_TRUE(ch->grab());
}

TEST_F(ChannelTest, MacGrabRetriesRawQuietlyAndForgetsTheConnectionWhenSilent) {
  cv::Mat picture(40, 30, CV_8UC3, cv::Scalar(1, 1, 1));
  auto ch = open(instance(std::nullopt, "adb_mac"), common::Rect{0, 0, 30, 40});
  device->can("screencap", "", 1, "boom");
  device->clear_logs();
  logs.clear();
  EXPECT_FALSE(Probe::grab_adb(*ch));
  auto calls = device->adb_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "-s 127.0.0.1:16384 exec-out screencap"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "-s 127.0.0.1:16384 exec-out screencap -p"), 0);
  EXPECT_EQ(logs.size(), 1u);  // only the second try logs
  EXPECT_FALSE(d::_adb_connected.contains("127.0.0.1:16384"));

  // A screencap that runs and prints nothing is as silent as one that fails.
  d::_adb_connected.insert("127.0.0.1:16384");
  device->can("screencap", "");
  device->clear_logs();
  EXPECT_FALSE(Probe::grab_adb(*ch));
  calls = device->adb_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "-s 127.0.0.1:16384 exec-out screencap"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "-s 127.0.0.1:16384 exec-out screencap -p"), 0);
  EXPECT_FALSE(d::_adb_connected.contains("127.0.0.1:16384"));
}

TEST_F(ChannelTest, ScreencapGrabFollowsTheOrientationOfTheDevice) {
  struct Case {
    std::string kind;
    cv::Size display;
    common::Rect area;
    cv::Size want;
    int interp;
  } cases[] = {
      {"ldplayer", {1080, 1920}, {0, 0, 1280, 720}, {540, 960}, cv::INTER_AREA},
      {"ldplayer", {1920, 1080}, {0, 0, 720, 1280}, {960, 540}, cv::INTER_AREA},
      {"ldplayer", {1080, 1920}, {0, 0, 1080, 1920}, {1080, 1920}, -1},
      {"ldplayer", {1080, 1920}, {0, 0, 1200, 2000}, {1200, 2000}, cv::INTER_LINEAR},
      {"mumu_mac", {1080, 2400}, {0, 0, 700, 700}, {540, 1200}, cv::INTER_AREA},
      {"mumu_mac", {2400, 1080}, {0, 0, 700, 700}, {960, 432}, cv::INTER_AREA},
  };
  common::Hwnd h = 4000;
  for (const auto& c : cases) {
    cv::Mat picture(c.display, CV_8UC3);
    cv::randu(picture, 0, 255);
    device->screen_raw(picture);
    auto ch = open(instance(std::nullopt, c.kind), c.area, ++h);
    auto f = ch->grab();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), c.want) << c.kind << c.display;
    cv::Mat want = picture;
    if (c.interp >= 0) cv::resize(picture, want, c.want, 0, 0, c.interp);
    EXPECT_EQ(max_diff(*f, want), 0.0);
    EXPECT_EQ(Probe::device_size(*ch), std::make_pair(c.display.width, c.display.height));
  }
}

TEST_F(ChannelTest, ScreencapGrabAfterTheDeviceTurnedUsesTheWindowsNewSize) {
  device->screen_raw(cv::Mat(1280, 720, CV_8UC3, cv::Scalar(3, 3, 3)));
  auto ch = open(instance(std::nullopt, "ldplayer"), common::Rect{0, 0, 720, 1280});
  ASSERT_EQ(ch->grab()->size(), cv::Size(720, 1280));
  device->screen_raw(cv::Mat(720, 1280, CV_8UC3, cv::Scalar(3, 3, 3)));
  set_area(1001, common::Rect{0, 0, 1280, 720});
  auto f = ch->grab();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size(), cv::Size(1280, 720));
}

TEST_F(ChannelTest, GrabFastOnScreencapAndFailedGrabsKeepTheLastFrame) {
  cv::Mat big(1920, 1080, CV_8UC3, cv::Scalar(7, 7, 7));
  device->screen_raw(big);
  auto ch = open(instance(std::nullopt, "ldplayer"));
  EXPECT_EQ(ch->grab_fast()->size(), cv::Size(540, 960));
  EXPECT_EQ(ch->grab_fast(0)->size(), cv::Size(1080, 1920));
  device->screen_raw(cv::Mat(800, 480, CV_8UC3, cv::Scalar(7, 7, 7)));
  EXPECT_EQ(ch->grab_fast()->size(), cv::Size(480, 800));
  EXPECT_EQ(ch->grab_foreground()->size(), cv::Size(540, 960));
}

}  // namespace
