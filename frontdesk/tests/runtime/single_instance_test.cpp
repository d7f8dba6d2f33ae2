// One running copy per user: a second start makes the first come to the
// front and ends; a name left behind by a copy that died is taken over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QMainWindow>

#include "runtime/single_instance.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"
#include "testing/wait.h"

namespace frontdesk {
namespace {

std::string unique_key(const char* what) {
  return std::string("VexoTest-") + what + "-" + std::to_string(QCoreApplication::applicationPid());
}

// Runs `second` on a thread of its own while this thread serves the first
// copy's events, as two processes would; its answer, or none on time-out.
std::optional<bool> second_start(const std::string& key) {
  std::atomic<int> result{-1};
  std::thread t([&] {
    SingleInstance second(key);
    result = second.claim({}) ? 1 : 0;
  });
  testkit::wait_until([&] { return result >= 0; }, testkit::WAIT_BOUND,
                      [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  t.join();
  if (result < 0) return std::nullopt;
  return result == 1;
}

TEST(SingleInstance, OnlyTheWholeRequestRaisesTheWindow) {
  const std::pair<std::string, RequestRead> chunks[] = {
      {"vexo-raise\n", RequestRead::raise},
      {"vexo-", RequestRead::more},
      {"", RequestRead::more},
      {"vexo-raise\n\n", RequestRead::refuse},
      {"GET / HTTP", RequestRead::refuse},
      {std::string(100, 'v'), RequestRead::refuse},
  };
  for (const auto& [text, want] : chunks) {
    std::string got;
    EXPECT_EQ(read_request(got, text), want) << text;
  }
  // In pieces, as a socket may deliver it.
  std::string got;
  EXPECT_EQ(read_request(got, "vexo"), RequestRead::more);
  EXPECT_EQ(read_request(got, "-raise"), RequestRead::more);
  EXPECT_EQ(read_request(got, "\n"), RequestRead::raise);
  EXPECT_FALSE(is_raise_request("vexo-raise"));
}

TEST(SingleInstance, ASecondStartBringsTheFirstToTheFrontAndEnds) {
  fdtest::qt_app();
  const std::string key = unique_key("second");
  QMainWindow window;
  window.showMinimized();
  int raised = 0;
  SingleInstance first(key);
  ASSERT_TRUE(first.claim([&] {
    ++raised;
    bring_main_windows_to_front();
  }));
  EXPECT_TRUE(first.listening());
  EXPECT_EQ(second_start(key), false);
  QCoreApplication::processEvents();
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  // A stranger's bytes raise nothing and leave the copy listening.
  std::atomic<bool> done{false};
  std::thread stranger([&] {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(key));
    if (socket.waitForConnected(2000)) {
      socket.write("GET / HTTP/1.0\r\n\r\n");
      socket.waitForBytesWritten(2000);
      socket.waitForDisconnected(2000);
    }
    done = true;
  });
  EXPECT_TRUE(testkit::wait_until([&] { return done.load(); }, testkit::WAIT_BOUND,
                                  [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }));
  stranger.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(first.listening());
  EXPECT_EQ(second_start(key), false);
  EXPECT_EQ(raised, 2);
}

// The first copy's window thread busy for longer than the answer may take
// (a slow start under load): the second start still ends, and the first
// comes to the front once it reads the request.
TEST(SingleInstance, ASecondStartEndsAlsoWhenTheFirstIsTooBusyToAnswer) {
  fdtest::qt_app();
  const std::string key = unique_key("busy");
  int raised = 0;
  SingleInstance first(key);
  ASSERT_TRUE(first.claim([&] { ++raised; }));
  std::atomic<int> result{-1};
  std::thread t([&] {
    SingleInstance second(key);
    result = second.claim({}) ? 1 : 0;
  });
  // No event is served meanwhile, as in a window thread that is busy.
  t.join();
  EXPECT_EQ(result, 0) << "a second copy started beside a busy first one";
  EXPECT_TRUE(testkit::wait_until([&] { return raised > 0; }, testkit::WAIT_BOUND,
                                  [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }));
  EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, ANameLeftByACopyThatDiedIsTakenOver) {
  fdtest::qt_app();
  const std::string key = unique_key("stale");
  // What a crashed copy leaves: the socket's name taken, nobody answering.
  const QString stale = QDir::tempPath() + "/" + QString::fromStdString(key);
  { std::ofstream(stale.toStdString()) << "left"; }
  SingleInstance copy(key);
  EXPECT_TRUE(copy.claim({}));
  EXPECT_TRUE(copy.listening());
}

TEST(SingleInstance, EachUserHasAKeyOfTheirOwn) {
  testkit::TempDir dir;
  std::string a, b;
  {
    testkit::ScopedEnv env("LOCALAPPDATA", (dir / "a").string());
    a = instance_key();
    EXPECT_EQ(instance_key(), a);
  }
  {
    testkit::ScopedEnv env("LOCALAPPDATA", (dir / "b").string());
    b = instance_key();
  }
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("VexoAssistant-", 0), 0u);
}

}  // namespace
}  // namespace frontdesk
