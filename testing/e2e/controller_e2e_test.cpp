// The hosting controller without its page: an account scan started on the
// controller runs on its session thread, through the real channel to the
// simulated device, and its readings land in the account's state and snapshot.
#include <gtest/gtest.h>

#include <memory>

#include "emu_link/detail/test_seams.h"
#include "emu_link/emu_channel.h"
#include "emu_link/instances.h"
#include "emu_link/module_state.h"
#include "familiar_reforge/ocr.h"
#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "runtime/folders.h"
#include "tests/look/manual_scheduler.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"
#include "hosted_account.h"
#include "scan_world.h"

namespace {

using frontdesk::hosting::HostedSession;
using frontdesk::hosting::HostingController;
using frontdesk::hosting::SessionStart;

constexpr common::Hwnd HWND = 4545;

// The scan session of the simulated world behind the controller's session
// interface, built from the callbacks the controller hands every session.
class ScanHosted final : public HostedSession {
 public:
  explicit ScanHosted(SessionStart start)
      : HostedSession(start.mode), core_(std::make_unique<e2e::ScanSession>(start.callbacks)) {}
  void run(autopilot::Mode) override {
    const common::TaskResult r = core_->_scan_account();
    if (core_->on_state) core_->on_state(r.ok ? autopilot::RunState::done : autopilot::RunState::error, r.message);
    result = core_->result;
  }
  void stop() override { core_->stop(); }
  bool cancelled() const override { return core_->cancelled.load(); }
  std::shared_ptr<humanize::HumanChannel> channel() override { return core_->ch; }

 private:
  std::unique_ptr<e2e::ScanSession> core_;
};

class ControllerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::ocr_unavailable()) GTEST_FAIL() << *why;
    // The account's daily record is saved beside the program: here, not in the working folder.
    frontdesk::set_program_folder(tmp.path());
    emu_link::detail::reset_module_state();
    device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    {
      testkit::ScreenScript script;
      e2e::describe_scan(script);
      device->load(script, 20);
    }
    e2e::attach_device(*device, tmp.path(), HWND);
    auto& s = c.services;
    s.ocr_ready = [] { return true; };
    s.is_window_valid = [](long long hwnd) { return hwnd == HWND; };
    s.open_channel = [](long long hwnd, autopilot::LogFn log) -> std::shared_ptr<common::InputChannel> {
      return std::make_shared<emu_link::EmuLink>(static_cast<common::Hwnd>(hwnd), std::move(log), [](common::Hwnd) {
        return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
      });
    };
    s.make_session = [](SessionStart start) -> std::shared_ptr<HostedSession> {
      return std::make_shared<ScanHosted>(std::move(start));
    };
    e2e::host_one_account(c, HWND);
  }
  void TearDown() override {
    c.stop_and_join(10);
    device.reset();
    emu_link::detail::reset_module_state();
    frontdesk::set_program_folder(std::nullopt);
  }

  testkit::TempDir tmp;
  testkit::ScopedFakeClock clock;
  std::unique_ptr<testkit::SimulatedDevice> device;
  frontdesk::hosting::BuiltController held = HostingController::build();
  HostingController& c = *held.controller;
  const frontdesk::hosting::ControllerParts& cp = held.parts;
  // The page's engines, as a page has them.
  frontdesk::hosting::PageCoordinator page{held};
};

TEST_F(ControllerE2E, AScanStartedOnTheControllerFillsTheAccountsStateAndSnapshot) {
  ASSERT_EQ(c.start_session(autopilot::Mode::all, true), std::optional<bool>(true));
  ASSERT_TRUE(c.join_session(120));
  std::string trail;
  for (const auto& l : c.log_lines()) trail += l + "\n";
  EXPECT_EQ(c.kernel().active().host_state, autopilot::RunState::done) << c.kernel().active().host_msg << "\n" << trail;
  EXPECT_EQ(c.kernel().active().host_profile.value("name", ""), "冰雪领主小明") << trail;
  EXPECT_FALSE(c.kernel().active().host_resources.empty()) << trail;
  EXPECT_FALSE(c.kernel().active().host_town.empty()) << trail;
  // The session is released: another start is admitted.
  EXPECT_EQ(c.host_session(), nullptr);
  const auto snap = cp.snapshots._account_snapshot(c.kernel().state().accounts.front());
  EXPECT_EQ(snap.profile.value("name", ""), "冰雪领主小明");
  EXPECT_EQ(device->current(), "home");
}

TEST_F(ControllerE2E, ADeviceThatStopsAnsweringEndsTheRunAsAnErrorAndFreesTheController) {
  device->fail_screencap_after(6);
  ASSERT_EQ(c.start_session(autopilot::Mode::all, true), std::optional<bool>(true));
  ASSERT_TRUE(c.join_session(120));
  EXPECT_EQ(c.kernel().active().host_state, autopilot::RunState::error);
  EXPECT_EQ(c.host_session(), nullptr);
  // The scan is retried later, not at once.
  EXPECT_TRUE(c.kernel().active()._retry_at.count("all"));
}

// The whole road: hosting switched on, the preflight probes the window off
// the UI thread, the window's engine is kicked and its tick starts the scan.
TEST_F(ControllerE2E, HostingSwitchedOnScansTheWindowThroughItsEngineAndSwitchedOffJoinsEverything) {
  auto scheduler = std::make_shared<fdtest::ManualScheduler>();
  std::mutex jobs_mutex;
  std::vector<std::function<void()>> jobs;
  c.services.scheduler = scheduler;
  c.services.post_ui = [&](std::function<void()> fn) {
    std::lock_guard lock(jobs_mutex);
    jobs.push_back(std::move(fn));
  };
  c.services.foreground_package = [](long long) -> std::optional<std::string> { return std::nullopt; };
  c.window_exists = [] { return true; };
  auto run_jobs = [&] {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(jobs_mutex);
      now.swap(jobs);
    }
    for (auto& fn : now) fn();
  };
  c._toggle_hosting();
  page.pool.join_preflight();
  run_jobs();
  const auto engines = c._live_engines();
  ASSERT_EQ(engines.size(), 1u) << (c.log_lines().empty() ? "" : c.log_lines().back());
  HostingController& engine = *engines.front();
  scheduler->advance(500);  // the engine's kick
  ASSERT_TRUE(engine.host_session()) << "the engine's first tick starts the account scan";
  ASSERT_TRUE(engine.join_session(120));
  run_jobs();
  page.pool._sync_engines();
  const auto snap = cp.snapshots.snapshot_of(frontdesk::hosting::account_ckey(c.kernel().state().accounts.front()));
  std::string trail;
  for (const auto& l : engine.log_lines()) trail += l + "\n";
  ASSERT_TRUE(snap) << trail;
  EXPECT_EQ(snap->profile.value("name", ""), "冰雪领主小明") << trail;
  c._stop();
  EXPECT_TRUE(engine.stop_and_join(10));
  EXPECT_TRUE(c.stop_and_join(10));
  EXPECT_EQ(device->current(), "home");
}

}  // namespace
