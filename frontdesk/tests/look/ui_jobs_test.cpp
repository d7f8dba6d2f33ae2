#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <stdexcept>
#include <thread>

#include "look/ui_jobs.h"
#include "tests/look/manual_scheduler.h"
#include "tests/runtime/sandbox.h"

using frontdesk::look::UiJobQueue;

namespace {

TEST(UiJobQueue, PassesTakeAtMostOneHundredJobs) {
  fdtest::ManualScheduler sched;
  UiJobQueue queue(sched);
  queue.start();
  int ran = 0;
  for (int i = 0; i < 250; ++i) queue.post([&] { ++ran; });
  sched.advance(50);
  EXPECT_EQ(ran, 100);
  EXPECT_EQ(sched.pending_delays(), std::vector<long long>{12});
  sched.advance(12);
  EXPECT_EQ(ran, 200);
  sched.advance(12);
  EXPECT_EQ(ran, 250);
  // The pass after that finds none and waits 50 ms.
  sched.advance(12);
  EXPECT_EQ(sched.pending_delays(), std::vector<long long>{50});
}

TEST(UiJobQueue, AThrowingJobIsLoggedWithItsNameAndThePassGoesOn) {
  frontdesk::test::Sandbox box;
  fdtest::ManualScheduler sched;
  UiJobQueue queue(sched);
  queue.start();
  std::vector<int> ran;
  auto post_five = [&] {
    for (int i = 1; i <= 5; ++i)
      queue.post(
          [&ran, i] {
            if (i == 3) throw std::runtime_error("boom");
            ran.push_back(i);
          },
          "job " + std::to_string(i));
  };
  post_five();
  EXPECT_EQ(queue.drain(), 5);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 4, 5}));
  ASSERT_EQ(box.error_records(), 1);
  EXPECT_NE(box.error_text().find("界面任务 job 3"), std::string::npos);
  EXPECT_NE(box.error_text().find("boom"), std::string::npos);
  // The same job failing again a moment later is a second entry.
  post_five();
  queue.drain();
  EXPECT_EQ(box.error_records(), 2);
}

TEST(UiJobQueue, SafeAfterFromAWorkerStartsItsTimerOnTheUiThread) {
  fdtest::ManualScheduler sched;
  UiJobQueue queue(sched);
  queue.start();
  std::vector<std::string> ran;
  std::thread worker([&] {
    queue.safe_after(1000, [&] { ran.push_back("late"); });
    queue.safe_after(0, [&] { ran.push_back("now"); });
    queue.safe_after(-5, [&] { ran.push_back("negative"); });
  });
  worker.join();
  EXPECT_EQ(queue.pending(), 3u);
  sched.advance(50);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "negative"}));
  sched.advance(999);
  EXPECT_EQ(ran.size(), 2u);
  sched.advance(1);
  EXPECT_EQ(ran.back(), "late");
}

TEST(UiJobQueue, StoppedQueueRunsNothingMore) {
  fdtest::ManualScheduler sched;
  UiJobQueue queue(sched);
  queue.start();
  int ran = 0;
  queue.post([&] { ++ran; });
  queue.stop();
  queue.safe_after(10, [&] { ++ran; });
  sched.advance(1000);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(sched.pending(), 0u);
}

// A detached worker keeps the queue's address after the window went away:
// its late post is dropped, never written into freed memory.
TEST(UiJobQueue, APostThroughAQueueThatIsGoneIsDropped) {
  fdtest::ManualScheduler sched;
  int ran = 0;
  auto queue = std::make_unique<UiJobQueue>(sched);
  queue->start();
  UiJobQueue* kept = queue.get();
  EXPECT_TRUE(frontdesk::look::post_if_alive(
      kept, [&] { ++ran; }, "live"));
  sched.advance(100);
  EXPECT_EQ(ran, 1);
  queue.reset();
  std::thread worker([&] {
    EXPECT_FALSE(frontdesk::look::post_if_alive(
        kept, [&] { ++ran; }, "late"));
  });
  worker.join();
  EXPECT_FALSE(frontdesk::look::post_if_alive(nullptr, [&] { ++ran; }));
  sched.advance(100);
  EXPECT_EQ(ran, 1);
}

TEST(UiJobQueue, WidgetJobsRunOnlyWhileTheWidgetLives) {
  fdtest::qt_app();
  fdtest::ManualScheduler sched;
  UiJobQueue queue(sched);
  queue.start();
  auto alive = std::make_unique<QWidget>();
  auto gone = std::make_unique<QWidget>();
  std::vector<std::string> ran;
  std::thread worker([&] {
    queue.post_widget_ui(alive.get(), [&] { ran.push_back("alive"); });
    queue.post_widget_ui(gone.get(), [&] { ran.push_back("gone"); });
    // A windowless controller has no widget: its job is dropped.
    queue.post_widget_ui(nullptr, [&] { ran.push_back("controller"); });
  });
  worker.join();
  EXPECT_EQ(queue.pending(), 2u);
  gone.reset();
  sched.advance(50);
  EXPECT_EQ(ran, (std::vector<std::string>{"alive"}));
}

TEST(UiJobQueue, WidgetJobOnTheUiThreadRunsAfterTheCall) {
  fdtest::qt_app();
  fdtest::ManualScheduler sched;
  UiJobQueue queue(sched);
  queue.start();
  QWidget w;
  int ran = 0;
  queue.post_widget_ui(&w, [&] { ++ran; });
  queue.post_widget_ui(nullptr, [&] { ran += 10; });
  EXPECT_EQ(ran, 0);
  sched.advance(0);
  EXPECT_EQ(ran, 1);
  sched.advance(100);
  EXPECT_EQ(ran, 1);
}

}  // namespace
