// The start-up work of the program's own start, on the timers' clock: each
// task fires at its delay from the moment the main window shows, the OCR
// engine on a thread of its own. The engine is a scripted one made by a
// factory that notes who made it and how often.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "program_rig.h"
#include "runtime/error_log.h"
#include "testing/scripted_ocr.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "tools/hotkey_targets.h"
#include "tools/target_cards.h"

namespace programtest {
namespace {

// The OCR service's factory for the life of the object: counts the engines it
// makes and the thread that made the first; `make` may hold or fail a making.
// Made after the rig, whose simulated world installs an OCR of its own.
struct EngineFactory {
  std::atomic<int> made{0};
  std::mutex m;
  std::thread::id made_on;
  std::function<void()> make;
  EngineFactory() {
    familiar_reforge::detail::reset_ocr_pool([this](int) -> std::unique_ptr<familiar_reforge::OcrEngine> {
      {
        std::lock_guard g(m);
        if (made.load() == 0) made_on = std::this_thread::get_id();
      }
      ++made;
      if (make) make();
      return std::make_unique<testkit::ScriptedOcrEngine>([](const cv::Mat&) { return common::OcrLines{}; });
    });
  }
  ~EngineFactory() { familiar_reforge::detail::reset_ocr_pool(nullptr); }
  std::thread::id maker() {
    std::lock_guard g(m);
    return made_on;
  }
};

// Moves the timers to `at` ms after the window showed.
void step_to(ProgramRig& r, long long shown, long long at) {
  r.scheduler().advance(static_cast<int>(shown + at - r.scheduler().now()));
  QApplication::processEvents();
}

// 80 ms the keys, 600 ms the window list, 1200 ms the OCR engine, made on a
// thread of its own; nothing makes it before.
TEST(ProgramStart, EachStartUpTaskRunsAtItsDelayAndTheEngineIsMadeAt1200Ms) {
  ProgramRig rig(1, {{"pet_hotkey", "f9"}});
  EngineFactory factory;
  const auto ui = std::this_thread::get_id();
  rig.run([&](ProgramRig& r) {
    ASSERT_TRUE(r.main().main_shown());
    frontdesk::tools::HotkeyTargets* keys = frontdesk::tools::hotkey_targets_of(r.main());
    ASSERT_NE(keys, nullptr);
    const long long shown = r.scheduler().now();
    step_to(r, shown, 79);
    EXPECT_TRUE(keys->hotkey_map().empty());
    step_to(r, shown, 80);
    ASSERT_EQ(keys->hotkey_map().size(), 1u);
    EXPECT_EQ(keys->hotkey_map()[0].first, "f9");
    step_to(r, shown, 250);
    EXPECT_EQ(factory.made.load(), 0) << "the warm-up made the OCR engine";
    step_to(r, shown, 599);
    EXPECT_EQ(r.main().win_menu()->itemText(0).toStdString(), frontdesk::shell::WINDOW_PLACEHOLDER);
    step_to(r, shown, 600);
    EXPECT_NE(r.main().win_menu()->itemText(0).toStdString(), frontdesk::shell::WINDOW_PLACEHOLDER)
        << "no window list at 600 ms";
    step_to(r, shown, 1199);
    EXPECT_EQ(factory.made.load(), 0) << "the OCR engine was made before 1200 ms";
    step_to(r, shown, 1200);
    ASSERT_TRUE(testkit::wait_until([&] { return factory.made.load() == 1; })) << "no OCR engine at 1200 ms";
    EXPECT_NE(factory.maker(), ui) << "the OCR engine was made on the window's thread";
    EXPECT_NE(familiar_reforge::get_ocr(), nullptr);
    EXPECT_EQ(factory.made.load(), 1);
  });
}

// OpenCV's thread count is the engines' before anything runs OpenCV: an
// engine that set it while the window list converted a capture on another
// thread would rebuild OpenCV's pool under that conversion. The engine here
// is a scripted one, which sets no count.
TEST(ProgramStart, OpenCvHasTheEnginesThreadCountBeforeTheWindowShows) {
  ProgramRig rig(1);
  EngineFactory factory;
  rig.run([&](ProgramRig& r) {
    ASSERT_TRUE(r.main().main_shown());
    EXPECT_EQ(factory.made.load(), 0);
    // An OpenCV built without a parallel framework (the Windows stack's) runs
    // on the calling thread alone: one thread, and no pool to rebuild.
    const std::string info = cv::getBuildInformation();
    const auto at = info.find("Parallel framework:");
    ASSERT_NE(at, std::string::npos);
    const auto word = info.find_first_not_of(' ', at + std::string("Parallel framework:").size());
    const bool none = info.compare(word, 4, "none") == 0;
    EXPECT_EQ(cv::getNumThreads(), none ? 1 : familiar_reforge::detail::ocr_pool_plan().threads)
        << info.substr(at, info.find('\n', at) - at);
  });
}

// A use that comes first makes the engine itself, once; the start-up thread
// then finds it made (the program's end waits for that thread).
TEST(ProgramStart, AFirstUseBeforeTheStartUpThreadMakesTheEngineOnce) {
  ProgramRig rig(1);
  EngineFactory factory;
  const auto ui = std::this_thread::get_id();
  rig.run([&](ProgramRig& r) {
    const long long shown = r.scheduler().now();
    step_to(r, shown, 500);
    ASSERT_NE(familiar_reforge::get_ocr(), nullptr);
    EXPECT_EQ(factory.maker(), ui);
    step_to(r, shown, 1200);
  });
  EXPECT_EQ(factory.made.load(), 1);
}

// An engine that cannot be made is left to the features that need it (they
// tell the user with its error); the start-up thread says nothing of it and
// the program goes on.
TEST(ProgramStart, AnEngineThatCannotBeMadeIsLeftToItsUsers) {
  testkit::TempDir logs;
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(logs.path() / "error.log"));
  ProgramRig rig(1);
  EngineFactory factory;
  factory.make = [] { throw std::runtime_error("模型文件缺失"); };
  rig.run([&](ProgramRig& r) {
    const long long shown = r.scheduler().now();
    step_to(r, shown, 1200);
    ASSERT_TRUE(testkit::wait_until([&] { return factory.made.load() == 1; })) << "no OCR engine at 1200 ms";
    EXPECT_EQ(familiar_reforge::get_ocr(), nullptr);
    EXPECT_EQ(familiar_reforge::ocr_error().value_or(""), "runtime_error: 模型文件缺失");
    EXPECT_EQ(factory.made.load(), 1);
    step_to(r, shown, 2000);
    EXPECT_TRUE(r.main().isVisible());
  });
  frontdesk::install_error_log(nullptr);
  const std::string recorded = testkit::read_file(logs.path() / "error.log");
  EXPECT_EQ(recorded.find("familiar_reforge"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("模型文件缺失"), std::string::npos) << recorded;
}

// Quitting while the start-up thread still makes the engine waits for it: the
// program's end never frees what that thread still uses.
TEST(ProgramStart, AQuitWhileTheEngineIsStillMadeWaitsForIt) {
  ProgramRig rig(1);
  EngineFactory factory;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  factory.make = [&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    finished = true;
  };
  rig.run([&](ProgramRig& r) {
    r.scheduler().advance(1200);
    ASSERT_TRUE(testkit::wait_until([&] { return started.load(); }));
  });
  EXPECT_TRUE(finished.load()) << "the program ended while its engine was still being made";
}

}  // namespace
}  // namespace programtest
