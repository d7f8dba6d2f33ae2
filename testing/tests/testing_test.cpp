#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "testing/fake_clock.h"
#include "testing/scripted_channel.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using namespace testkit;

TEST(ScriptedChannel, FramesAreConsumedAndTheLastStays) {
  ScriptedChannel ch;
  EXPECT_FALSE(ch.grab());
  ch.push_frame(blank(4, 4, Color(1, 1, 1)));
  ch.push_frame(blank(4, 4, Color(2, 2, 2)));
  EXPECT_EQ(ch.grab()->at<cv::Vec3b>(0, 0)[0], 1);
  EXPECT_EQ(ch.grab()->at<cv::Vec3b>(0, 0)[0], 2);
  EXPECT_EQ(ch.grab()->at<cv::Vec3b>(0, 0)[0], 2);
  EXPECT_EQ(ch.grabs(), 4);
  // A grabbed frame is a copy: changing it does not change the next one.
  auto f = ch.grab();
  f->setTo(cv::Scalar(9, 9, 9));
  EXPECT_EQ(ch.grab()->at<cv::Vec3b>(0, 0)[0], 2);
}

TEST(ScriptedChannel, RecordsInputsWithTimesAndBeforeFrames) {
  ScopedFakeClock fake;
  std::vector<std::string> log;
  ScriptedChannel ch(77, [&](const std::string& l) { log.push_back(l); });
  ch.push_frame(blank(8, 8, Color(5, 5, 5)));
  EXPECT_EQ(ch.last_input(), 0.0);
  EXPECT_FALSE(ch.before_input());

  EXPECT_TRUE(ch.click({0.5, 0.5}));
  common::sleep(1.0);
  EXPECT_TRUE(ch.key("esc"));
  EXPECT_TRUE(ch.swipe({0.1, 0.2}, {0.3, 0.4}, 0.8, 6));
  EXPECT_TRUE(ch.swipe_path({{0, 0}, {0.5, 0.5}, {1, 1}}));
  ch.set_fail_inputs(true);
  EXPECT_FALSE(ch.click({0.2, 0.2}));

  auto ev = ch.events();
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].kind, InputEvent::Kind::Click);
  EXPECT_DOUBLE_EQ(ev[1].time - ev[0].time, 1.0);
  EXPECT_EQ(ev[2].steps, 6);
  EXPECT_EQ(ev[3].path.size(), 3u);
  EXPECT_EQ(ch.keys(), std::vector<std::string>{"esc"});
  EXPECT_EQ(ch.clicks().size(), 2u);
  EXPECT_DOUBLE_EQ(ch.last_input(), ev[4].time);
  ASSERT_TRUE(ch.before_input());
  EXPECT_EQ(ch.before_input()->at<cv::Vec3b>(0, 0)[0], 5);
  EXPECT_EQ(ch.hwnd(), 77);
  ch.log("行");
  EXPECT_EQ(log, std::vector<std::string>{"行"});
  ch.close();
  EXPECT_TRUE(ch.closed());
}

TEST(ScriptedChannel, InputHookDrivesTheFrameSource) {
  ScriptedChannel ch;
  int screen = 0;
  ch.set_frame_source([&] { return std::optional<common::Frame>(blank(2, 2, Color(screen, 0, 0))); });
  ch.set_on_input([&](const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Key) screen = 100;
  });
  EXPECT_EQ(ch.grab()->at<cv::Vec3b>(0, 0)[0], 0);
  ch.key("esc");
  EXPECT_EQ(ch.grab()->at<cv::Vec3b>(0, 0)[0], 100);
}

TEST(Synthetic, ShapesLandWhereTheRatiosSay) {
  auto f = blank(540, 960, Color(0, 0, 0));
  fill(f, {0.5, 0.5, 1.0, 1.0}, Color(0, 0, 255));
  EXPECT_EQ(f.at<cv::Vec3b>(700, 400), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(f.at<cv::Vec3b>(100, 100), cv::Vec3b(0, 0, 0));
  circle(f, {0.2, 0.2}, 0.05, Color(0, 255, 0));
  EXPECT_EQ(f.at<cv::Vec3b>(192, 108), cv::Vec3b(0, 255, 0));
  gradient(f, {0.0, 0.9, 0.1, 1.0}, Color(0, 0, 0), Color(200, 200, 200));
  EXPECT_LT(f.at<cv::Vec3b>(900, 1)[0], f.at<cv::Vec3b>(900, 50)[0]);
}

TEST(Synthetic, ChineseTextIsDrawnAroundItsAnchor) {
  ASSERT_TRUE(have_cjk_font());
  auto f = blank(540, 960, Color(0, 0, 0));
  text(f, "领取奖励", {0.5, 0.5}, 32, Color(255, 255, 255));
  cv::Mat gray, mask;
  cv::cvtColor(f, gray, cv::COLOR_BGR2GRAY);
  cv::Rect box = cv::boundingRect(gray > 128);
  EXPECT_GT(box.area(), 0);
  EXPECT_NEAR(box.x + box.width / 2.0, 270, 8);
  EXPECT_NEAR(box.y + box.height / 2.0, 480, 8);
  EXPECT_GT(text_size("领取奖励", 32).width, text_size("领取", 32).width);
}

TEST(TempDir, WritesAndRemoves) {
  std::filesystem::path kept;
  {
    TempDir d;
    kept = d.path();
    auto p = d.write("a/b/文件.txt", "内容");
    EXPECT_EQ(read_file(p), "内容");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// A thread that waits on a condition in a loop, with waits that move no
// time, leaves the clock to the others: its time-out comes when they move it.
TEST(FakeClock, WaitsThatMoveNoTimeEndWhenOthersMoveTimePastTheirTimeOut) {
  ScopedFakeClock fake;
  fake->set_waits_move_time(false, 30.0);
  std::mutex m;
  std::condition_variable cv;
  bool flag = false;
  const double start = common::monotonic();
  std::atomic<double> woke_at{0};
  std::thread waiter([&] {
    std::unique_lock lock(m);
    EXPECT_FALSE(common::clock().wait_until_true(
        cv, lock, [&] { return flag; }, 1.0));
    woke_at = common::monotonic();
  });
  // Up to its time-out, a moment of real time before each step: a wait
  // that ended early or moved the clock itself shows.
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_DOUBLE_EQ(common::monotonic(), start + 0.25 * i) << "the wait moved the clock";
    EXPECT_EQ(woke_at.load(), 0.0) << "it ended before its time-out";
    common::sleep(0.25);
  }
  // Its time-out reached: it ends with no more time moved.
  EXPECT_TRUE(wait_until([&] { return woke_at != 0; }));
  waiter.join();
  EXPECT_DOUBLE_EQ(woke_at.load(), start + 1.0);

  // A condition met and told ends the wait with no time moved.
  std::thread told([&] {
    std::unique_lock lock(m);
    EXPECT_TRUE(common::clock().wait_until_true(
        cv, lock, [&] { return flag; }, 60.0));
  });
  const double before = common::monotonic();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard lock(m);
    flag = true;
  }
  cv.notify_all();
  told.join();
  EXPECT_DOUBLE_EQ(common::monotonic(), before);
}

TEST(FakeClock, AWaitNobodyMovesTimeForMovesItItselfAfterTheStall) {
  ScopedFakeClock fake;
  fake->set_waits_move_time(false, 0.05);
  std::mutex m;
  std::condition_variable cv;
  const double start = common::monotonic();
  std::unique_lock lock(m);
  EXPECT_FALSE(common::clock().wait_until_true(
      cv, lock, [] { return false; }, 3.0));
  EXPECT_DOUBLE_EQ(common::monotonic(), start + 3.0);
}
