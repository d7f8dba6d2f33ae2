#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "fixtures.h"
#include "testing/synthetic.h"
#include "titan_runner/cursor_channel.h"
#include "titan_runner/runner_constants.h"
#include "titan_runner/window_queries.h"

namespace titan_runner {
namespace {

using os_bridge::ForegroundPolicy;

// Blue, green and red bands with a label, so channel order and position both show.
common::Frame game_picture(int w, int h) {
  common::Frame f = testkit::blank(w, h, {30, 30, 30});
  testkit::fill(f, {0.0, 0.0, 0.33, 1.0}, {255, 0, 0});
  testkit::fill(f, {0.33, 0.0, 0.66, 1.0}, {0, 255, 0});
  testkit::fill(f, {0.66, 0.0, 1.0, 1.0}, {0, 0, 255});
  testkit::circle(f, {0.2, 0.8}, 0.05, {255, 255, 255});
  testkit::text(f, "出征", {0.5, 0.3}, std::max(12, h / 12), {0, 255, 255});
  return f;
}

bool same(const common::Frame& a, const common::Frame& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class CursorCapture : public ::testing::Test {
 protected:
  titan_test::Desk d;
  std::unique_ptr<CursorChannel> make(common::Hwnd h, RectFn rect_fn = &game_rect) {
    return std::make_unique<CursorChannel>(
        h, d.log(), [](int, int) { return true; }, [](const std::string&) {}, std::move(rect_fn));
  }
};

TEST_F(CursorCapture, FramesOfEverySizeAndOrientationThroughBothPaths) {
  const cv::Size sizes[] = {{1280, 720}, {720, 1280}, {960, 540}, {540, 960}, {901, 507}, {1600, 900}};
  for (cv::Size s : sizes) {
    titan_test::Desk desk;
    auto h = desk.emulator({-s.width / 2, 40, s.width, s.height});  // partly on a monitor left of the primary
    desk.desk->set_monitors({{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}});
    common::Frame picture = game_picture(s.width, s.height);
    desk.screen->set_window_picture(h, picture);
    CursorChannel ch(h, {}, {}, {}, &game_rect);

    auto fast = ch.grab();
    ASSERT_TRUE(fast) << s;
    EXPECT_TRUE(common::is_frame(*fast));
    EXPECT_TRUE(same(*fast, picture)) << s;

    desk.screen->set_fast_fails(true);
    auto slow = ch.grab();
    ASSERT_TRUE(slow) << s;
    EXPECT_TRUE(same(*slow, picture)) << s;
    EXPECT_EQ(desk.screen->fallback_grabs(), 1);
    EXPECT_EQ(desk.screen->fast_opens(), 1);  // the failing object is kept and tried first
  }
}

TEST_F(CursorCapture, FrameTakesTheSizeOfTheRectangleNotOfThePicture) {
  auto h = d.emulator({0, 40, 640, 360});
  d.screen->set_window_picture(h, game_picture(1280, 720));
  auto f = make(h)->grab();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size(), cv::Size(640, 360));
  EXPECT_EQ(f->at<cv::Vec3b>(180, 50), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(f->at<cv::Vec3b>(180, 600), cv::Vec3b(0, 0, 255));
}

TEST_F(CursorCapture, GrabShowsWhateverCoversTheWindowUntilItIsBroughtToTheFront) {
  auto h = d.emulator({200, 100, 960, 540});
  common::Frame picture = game_picture(960, 540);
  d.screen->set_window_picture(h, picture);
  auto cover = d.desk->add_window("记事本", {600, 300, 800, 600});
  d.screen->set_window_picture(cover, testkit::blank(800, 600, {200, 200, 200}));
  d.desk->set_foreground(cover);
  auto ch = make(h);

  auto covered = ch->grab();
  ASSERT_TRUE(covered);
  EXPECT_FALSE(same(*covered, picture));
  EXPECT_NE(d.desk->foreground(), h);

  auto front = ch->grab_foreground();
  ASSERT_TRUE(front);
  EXPECT_TRUE(same(*front, picture));
  EXPECT_EQ(d.desk->foreground(), h);
}

TEST_F(CursorCapture, EveryGrabCapturesAnewIntoItsOwnFrame) {
  auto h = d.emulator({0, 40, 640, 360});
  d.screen->set_window_picture(h, game_picture(640, 360));
  auto ch = make(h);
  auto a = ch->grab();
  d.screen->set_window_picture(h, testkit::blank(640, 360, {1, 2, 3}));
  auto b = ch->grab();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(d.screen->fast_grabs(), 2);
  EXPECT_EQ(d.screen->fast_opens(), 1);
  EXPECT_FALSE(same(*a, *b));
  a->setTo(cv::Scalar(9, 9, 9));
  EXPECT_EQ(b->at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

TEST_F(CursorCapture, NoneWhenBothPathsFailOrThereIsNoRectangle) {
  auto h = d.emulator({0, 40, 640, 360});
  auto ch = make(h);
  ASSERT_TRUE(ch->grab());
  d.screen->set_fast_fails(true);
  d.screen->set_fallback_fails(true);
  EXPECT_FALSE(ch->grab());
  EXPECT_TRUE(ch->has_capture_object());  // kept for the next try

  auto no_rect = make(h, [](common::Hwnd) { return std::optional<common::Rect>(); });
  d.screen->set_fallback_fails(false);
  EXPECT_FALSE(no_rect->grab());
  EXPECT_FALSE(no_rect->grab_foreground());
  EXPECT_EQ(d.desk->foreground(), h);  // activated before finding no rectangle
}

TEST_F(CursorCapture, UnavailableServiceIsRetriedOnEveryGrabAndFallsBack) {
  auto h = d.emulator({0, 40, 640, 360});
  d.screen->set_window_picture(h, game_picture(640, 360));
  d.screen->set_fast_available(false);
  auto ch = make(h);
  EXPECT_TRUE(ch->grab());
  EXPECT_TRUE(ch->grab());
  EXPECT_FALSE(ch->has_capture_object());
  EXPECT_EQ(d.screen->fallback_grabs(), 2);
  d.screen->set_fast_available(true);
  EXPECT_TRUE(ch->grab());
  EXPECT_EQ(d.screen->fast_opens(), 1);
}

TEST_F(CursorCapture, ForegroundGrabOfAnUnreachableWindowCapturesNothing) {
  auto h = d.emulator({0, 40, 640, 360});
  d.desk->set_foreground(d.desk->add_window("记事本", {0, 0, 1200, 800}));
  d.desk->set_foreground_policy(ForegroundPolicy::refuse);
  auto ch = make(h);
  EXPECT_FALSE(ch->grab_foreground());
  EXPECT_EQ(d.screen->fast_opens() + d.screen->fallback_grabs(), 0);
  EXPECT_EQ(d.lines.size(), 1u);
}

TEST_F(CursorCapture, RectangleErrorReachesTheCallerAndReleasesTheLock) {
  auto h = d.emulator({0, 40, 640, 360});
  auto ch = make(h, [](common::Hwnd) -> std::optional<common::Rect> { throw std::runtime_error("no rect"); });
  EXPECT_THROW(ch->grab(), std::runtime_error);
  EXPECT_THROW(ch->grab_foreground(), std::runtime_error);
  std::thread other([] {
    ASSERT_TRUE(INPUT_LOCK.try_lock());
    INPUT_LOCK.unlock();
  });
  other.join();
}

TEST_F(CursorCapture, CloseReleasesTheObjectOnceAndTheNextGrabOpensAnother) {
  auto h = d.emulator({0, 40, 640, 360});
  auto ch = make(h);
  ch->close();  // never captured: nothing to do
  EXPECT_EQ(d.screen->closes(), 0);
  ASSERT_TRUE(ch->grab());
  d.screen->set_close_fails(true);
  ch->close();  // the error is swallowed
  EXPECT_FALSE(ch->has_capture_object());
  ch->close();
  EXPECT_EQ(d.screen->closes(), 1);
  ASSERT_TRUE(ch->grab());
  EXPECT_EQ(d.screen->fast_opens(), 2);
}

}  // namespace
}  // namespace titan_runner
