#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "books_fixture.h"
#include "testing/scripted_channel.h"
#include "testing/wait.h"

namespace frontdesk::hosting::test {
namespace {

// Waits until the guard's thread made `done` hold.
template <class F>
bool eventually(F done) {
  return testkit::wait_until(done);
}

// The guard over injected frames and detectors: what each window shows is
// up to the test, and every capture and close is counted.
struct GuardTest : BooksTest {
  std::atomic<int> grabs{0};
  std::atomic<int> closes{0};
  std::atomic<bool> glow{false};
  std::atomic<bool> detector_throws{false};
  std::atomic<bool> block_detector{false};
  std::atomic<bool> in_detector{false};

  class CountingChannel : public testkit::ScriptedChannel {
   public:
    CountingChannel(GuardTest& t, long long hwnd) : ScriptedChannel(hwnd), t_(t) {}
    std::optional<common::Frame> grab() override {
      ++t_.grabs;
      return common::Frame(10, 10, CV_8UC3, cv::Scalar(1, 2, 3));
    }
    void close() override { ++t_.closes; }

   private:
    GuardTest& t_;
  };

  void SetUp() override {
    BooksTest::SetUp();
    c.host_enabled = true;
    c.shield_guard.seams.open_channel = [this](long long hwnd) {
      return std::make_shared<CountingChannel>(*this, hwnd);
    };
    c.shield_guard.seams.red_glow = [this](const common::Frame&) {
      in_detector = true;
      while (block_detector) std::this_thread::yield();
      if (detector_throws) throw std::runtime_error("detector broke");
      return glow.load();
    };
    c.shield_guard.seams.badge_candidate = [](const common::Frame&) { return false; };
    c.shield_guard.seams.badge_miss = [](const common::Frame&, long long,
                                         const std::function<void(const std::string&)>&) {};
    c.shield_guard.seams.ocr = [](const common::Frame&) { return common::OcrLines{}; };
    c.shield_guard.seams.badge = [](const common::Frame&, const common::OcrLines&) { return false; };
  }
  void TearDown() override { c.shield_guard._stop_guard_watch(); }
};

TEST_F(GuardTest, ProtectionOffStartsNoGuardAndOnStartsOne) {
  c.shield = Json{{"enabled", false}, {"interval", 2}};
  c._start_guard_watch();
  EXPECT_FALSE(c.guard_running());
  c.shield["enabled"] = true;
  c._start_guard_watch();
  c._start_guard_watch();
  EXPECT_TRUE(c.guard_running());
  EXPECT_TRUE(eventually([&] { return grabs > 0; }));
  c.shield_guard._stop_guard_watch();
  EXPECT_FALSE(c.guard_running());
  EXPECT_EQ(closes, 1);
}

TEST_F(GuardTest, ARedGlowRaisesOneAlertAndStopsTheTaskOnThatWindow) {
  autopilot::SessionArgs args;
  args.channel = std::make_shared<testkit::ScriptedChannel>(acc.hwnd);
  args.mode = autopilot::Mode::daily;
  c.session = std::make_shared<autopilot::SessionCore>(std::move(args));
  glow = true;
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return c.session->cancelled.load(); }));
  EXPECT_TRUE(c._shield_interrupted.load());
  ASSERT_TRUE(eventually([&] { return grabs >= 3; }));
  c.shield_guard._stop_guard_watch();
  EXPECT_EQ(c.shield_alert_times().count(acc.hwnd), 1u);
  EXPECT_EQ(c.count_logged("自动开罩/防撞：发现屏幕周边红光警报，立即中断回城检查来袭"), 1);
  EXPECT_EQ(c.count_logged("自动开罩：暂停当前任务，先开罩"), 1);
}

// A frame without the glow is a badge candidate or not: a candidate is read
// (an OCR that throws reads no lines) and its badge raises the alert; any
// other frame goes to the miss report and is never read.
TEST_F(GuardTest, ABadgeCandidateIsReadAndItsBadgeRaisesTheAlert) {
  std::atomic<int> misses{0};
  std::atomic<int> reads{0};
  std::atomic<bool> candidate{false};
  c.shield_guard.seams.badge_candidate = [&candidate](const common::Frame&) { return candidate.load(); };
  c.shield_guard.seams.badge_miss = [&misses](const common::Frame&, long long,
                                              const std::function<void(const std::string&)>&) { ++misses; };
  c.shield_guard.seams.ocr = [&reads](const common::Frame&) -> common::OcrLines {
    ++reads;
    throw std::runtime_error("ocr broke");
  };
  c.shield_guard.seams.badge = [](const common::Frame&, const common::OcrLines& lines) { return lines.empty(); };
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return misses >= 2; }));
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(c.shield_alert_times().empty());
  candidate = true;
  ASSERT_TRUE(eventually([&] { return c.shield_alert_times().count(acc.hwnd) == 1; }));
  c.shield_guard._stop_guard_watch();
  EXPECT_GE(reads, 1);
  EXPECT_EQ(c.count_logged("自动开罩/防撞：发现来袭徽标，优先处理"), 1);
}

// Role switches and role scans leave the game mid-login if stopped, and the
// shield run is the answer itself: only the other runs give way.
TEST_F(GuardTest, OnlyInterruptibleRunsAreStopped) {
  const std::pair<const char*, bool> cases[] = {
      {"switch_role", false}, {"roles", false}, {"shield", false}, {"daily", true}, {"verify", true}, {"all", true},
  };
  for (const auto& [mode, stops] : cases) {
    autopilot::SessionArgs args;
    args.channel = std::make_shared<testkit::ScriptedChannel>(acc.hwnd);
    args.mode = autopilot::mode_named(mode);
    c.session = std::make_shared<autopilot::SessionCore>(std::move(args));
    c._shield_interrupted = false;
    c._interrupt_for_shield(acc.hwnd);
    EXPECT_EQ(c.session->cancelled.load(), stops) << mode;
    EXPECT_EQ(c._shield_interrupted.load(), stops) << mode;
  }
  // A run on another window is not this alarm's business.
  autopilot::SessionArgs args;
  args.channel = std::make_shared<testkit::ScriptedChannel>(acc.hwnd + 1);
  args.mode = autopilot::Mode::daily;
  c.session = std::make_shared<autopilot::SessionCore>(std::move(args));
  c._interrupt_for_shield(acc.hwnd);
  EXPECT_FALSE(c.session->cancelled.load());
  // Nor is a run of an account the user paused by its display title.
  c.session = nullptr;
  c.pause._toggle_engine_pause(display_title(acc));
  args = {};
  args.channel = std::make_shared<testkit::ScriptedChannel>(acc.hwnd);
  args.mode = autopilot::Mode::daily;
  c.session = std::make_shared<autopilot::SessionCore>(std::move(args));
  c._interrupt_for_shield(acc.hwnd);
  EXPECT_FALSE(c.session->cancelled.load());
}

TEST_F(GuardTest, AShieldSessionOrAQuietWindowIsNotRecognised) {
  autopilot::SessionArgs args;
  args.channel = std::make_shared<testkit::ScriptedChannel>(acc.hwnd);
  args.mode = autopilot::Mode::shield;
  c.session = std::make_shared<autopilot::SessionCore>(std::move(args));
  glow = true;
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return grabs >= 2; }));
  c.shield_guard._stop_guard_watch();
  EXPECT_TRUE(c.shield_alert_times().empty());
  EXPECT_FALSE(in_detector.load());
}

TEST_F(GuardTest, APassThatThrowsIsLoggedAndTheGuardGoesOn) {
  detector_throws = true;
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return grabs >= 3; }));
  EXPECT_TRUE(c.guard_running());
  // The error log has the cause; the hosting log gets no line of its own.
  EXPECT_EQ(c.count_logged("受袭保护"), 0);
  detector_throws = false;
  glow = true;
  ASSERT_TRUE(eventually([&] { return !c.shield_alert_times().empty(); }));
  c.shield_guard._stop_guard_watch();
}

TEST_F(GuardTest, StoppingDuringAPassEndsTheGuardAndClosesItsChannels) {
  block_detector = true;
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return in_detector.load(); }));
  std::thread stopper([&] { c.shield_guard._stop_guard_watch(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  block_detector = false;
  stopper.join();
  EXPECT_FALSE(c.guard_running());
  EXPECT_EQ(closes, 1);
}

TEST_F(GuardTest, AFailedCaptureIsLoggedAndRetriedAfterThirtySeconds) {
  std::mutex m;
  std::vector<double> opened_at;
  c.shield_guard.seams.open_channel = [&](long long) -> std::shared_ptr<common::InputChannel> {
    {
      std::lock_guard lock(m);
      opened_at.push_back(common::now());
    }
    throw std::runtime_error("没有找到模拟器");
  };
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return c.count_logged("受袭保护哨兵截图失败：没有找到模拟器") >= 2; }));
  c.shield_guard._stop_guard_watch();
  std::lock_guard lock(m);
  ASSERT_GE(opened_at.size(), 2u);
  EXPECT_GE(opened_at[1] - opened_at[0], 30.0) << "the two-second interval waits thirty after a failure";
}

TEST_F(GuardTest, WithoutAChannelOfItsOwnTheGuardOpensTheServicesBackgroundChannel) {
  c.shield_guard.seams.open_channel = nullptr;
  std::atomic<int> opened{0};
  std::atomic<long long> opened_for{0};
  c.services.open_channel = [&](long long hwnd, autopilot::LogFn log) -> std::shared_ptr<common::InputChannel> {
    ++opened;
    opened_for = hwnd;
    if (log) log("丢弃");
    return std::make_shared<CountingChannel>(*this, hwnd);
  };
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return grabs > 0; }));
  c.shield_guard._stop_guard_watch();
  EXPECT_EQ(opened, 1) << "one channel of its own, kept between passes";
  EXPECT_EQ(opened_for, acc.hwnd);
  EXPECT_FALSE(c.logged("丢弃")) << "what the guard's channel logs is dropped";
  EXPECT_FALSE(c.logged("截图失败"));
  // No channel at all: said as the capture failure it is.
  c.services.open_channel = nullptr;
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return c.logged("受袭保护哨兵截图失败：后台截图通道未接入"); }));
}

TEST_F(GuardTest, PausedHostingCapturesNothing) {
  c.pause.host_paused = true;
  const double t0 = now();
  c._start_guard_watch();
  ASSERT_TRUE(eventually([&] { return common::now() > t0 + 10; })) << "the loop keeps waking";
  c.shield_guard._stop_guard_watch();
  EXPECT_EQ(grabs, 0);
}

TEST_F(BooksTest, TheShieldKickRunsTheDispatchOnlyWhenIdle) {
  c.host_enabled = true;
  c.ctx().host_state = autopilot::RunState::running;
  c._kick_shield_schedule();
  EXPECT_TRUE(c.starts.empty());
  c.pause.host_paused = true;
  c.ctx().host_state = autopilot::RunState::idle;
  c._kick_shield_schedule();
  EXPECT_TRUE(c.starts.empty());
}

class FrameChannel : public testkit::ScriptedChannel {
 public:
  using ScriptedChannel::ScriptedChannel;
  std::optional<common::Frame> grab() override { return common::Frame(10, 10, CV_8UC3, cv::Scalar(1, 2, 3)); }
};

// Three windows glow: the second is skipped by the host, the third is in
// its quiet period, so only the first raises an alert.
TEST(ShieldGuardAlone, SkippedAndQuietWindowsRaiseNoAlert) {
  std::mutex lock;
  std::set<long long> alerted;
  std::atomic<int> grabbed{0};
  ShieldGuard::Host host;
  host.shield_settings = [] { return rota_engine::Json{{"enabled", true}, {"interval", 1}}; };
  host.hosting_on = [] { return true; };
  host.accounts = [] {
    return std::vector<rota_engine::AccountEntry>{
        {"A", "A", 1, "", "", ""}, {"B", "B", 2, "", "", ""}, {"C", "C", 3, "", "", ""}};
  };
  host.skip = [](const rota_engine::AccountEntry& a) { return a.hwnd == 2; };
  host.shielding = [](long long) { return false; };
  host.open_channel = [&](long long hwnd) {
    ++grabbed;
    return std::make_shared<FrameChannel>(hwnd);
  };
  host.raise_alert = [&](long long hwnd, const std::string&, const std::string&) {
    std::lock_guard g(lock);
    alerted.insert(hwnd);
  };
  host.log = [](const std::string&, const std::string&) {};
  ShieldGuard guard(host);
  guard.seams.red_glow = [](const common::Frame&) { return true; };
  const double quiet = common::now() + 3600;
  guard.set_quiet(3, quiet);
  EXPECT_EQ(guard.quiet_until(3), quiet);
  EXPECT_EQ(guard.quiet_until(1), std::nullopt);
  guard._start_guard_watch();
  ASSERT_TRUE(guard.guard_running());
  ASSERT_TRUE(eventually([&] {
    std::lock_guard g(lock);
    return alerted.count(1) > 0;
  }));
  guard._stop_guard_watch();
  EXPECT_FALSE(guard.guard_running());
  EXPECT_EQ(grabbed, 2) << "the skipped window is not even captured";
  std::lock_guard g(lock);
  EXPECT_EQ(alerted, (std::set<long long>{1}));
}

// Stopped while its loop waits between passes, the guard ends every time
// (a stop that raced the loop's own end once waited for ever on Windows).
TEST(ShieldGuardAlone, StoppingWhileTheLoopWaitsEndsEveryTime) {
  std::atomic<int> grabbed{0};
  ShieldGuard::Host host;
  host.shield_settings = [] { return rota_engine::Json{{"enabled", true}, {"interval", 60}}; };
  host.hosting_on = [] { return true; };
  host.accounts = [] { return std::vector<rota_engine::AccountEntry>{{"A", "A", 1, "", "", ""}}; };
  host.skip = [](const rota_engine::AccountEntry&) { return false; };
  host.shielding = [](long long) { return false; };
  host.open_channel = [&](long long hwnd) {
    ++grabbed;
    return std::make_shared<FrameChannel>(hwnd);
  };
  host.raise_alert = [](long long, const std::string&, const std::string&) {};
  host.log = [](const std::string&, const std::string&) {};
  ShieldGuard guard(host);
  guard.seams.red_glow = [](const common::Frame&) { return false; };
  guard.seams.badge_candidate = [](const common::Frame&) { return false; };
  guard.seams.badge_miss = [](const common::Frame&, long long, const std::function<void(const std::string&)>&) {};
  for (int round = 0; round < 300; ++round) {
    const int before = grabbed;
    guard._start_guard_watch();
    ASSERT_TRUE(eventually([&] { return grabbed > before; })) << round;
    guard._stop_guard_watch();
    ASSERT_FALSE(guard.guard_running()) << round;
  }
}

}  // namespace
}  // namespace frontdesk::hosting::test
