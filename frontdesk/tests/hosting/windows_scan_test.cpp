#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/hosting_controller.h"
#include "scan_fakes.h"

namespace frontdesk::hosting {
namespace {

using fdtest::role;

struct Scan : ::testing::Test {
  BuiltController built_c = HostingController::build();
  HostingController& c = *built_c.controller;
  const ControllerParts& cp = built_c.parts;
  std::shared_ptr<fdtest::FakeChannel> channel = std::make_shared<fdtest::FakeChannel>();
  fdtest::SessionBook book;
  std::vector<std::string> progress;
  std::vector<std::string> done;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  int channels_made = 0;

  ScanResults run(const std::vector<ScanApp>& apps, const std::vector<std::string>& close = {}) {
    return cp.scan._scan_emulator_apps(
        852, "MuMu-1", apps, close, cancel,
        [this](int idx, int total, const ScanApp& app, const std::string& msg) {
          progress.push_back(std::to_string(idx) + "/" + std::to_string(total) + " " + app.label + " " + msg);
        },
        [this](const std::optional<std::string>& pkg, bool ok, const RoleList& roles, const std::string& msg) {
          done.push_back(pkg.value_or("<none>") + (ok ? " ok " : " fail ") + std::to_string(roles.size()) + " " + msg);
        },
        [this](long long, std::function<void(const std::string&)>) {
          ++channels_made;
          return channel;
        },
        book.factory());
  }
};

TEST_F(Scan, TheAppInFrontGoesFirstAndNoSessionClosesItsOwnApp) {
  channel->front = "com.b";
  book.scripts = {{{{autopilot::RunState::running, "多号 · 扫描角色…"}, {autopilot::RunState::done, "扫描到 1 个角色"}},
                   {role("Bee", "2")}},
                  {{}, {role("Ann", "1"), role("Al", "1")}}};
  const auto results = run({{"com.a", "A", true}, {"com.b", "B", true}}, {"com.c", "com.a", "com.c"});
  ASSERT_EQ(book.made.size(), 2u);
  EXPECT_EQ(book.made[0]->expect, "com.b");
  EXPECT_EQ(book.made[0]->close, (std::vector<std::string>{"com.c", "com.a"}));
  EXPECT_EQ(book.made[1]->close, (std::vector<std::string>{"com.c", "com.b"}));
  EXPECT_TRUE(book.made[0]->cooperative.load());
  EXPECT_TRUE(book.made[0]->hosting_display_account.app_slot);
  EXPECT_EQ(progress, (std::vector<std::string>{"1/2 B 启动游戏并进入角色管理…", "1/2 B 多号 · 扫描角色…",
                                                "2/2 A 启动游戏并进入角色管理…"}));
  EXPECT_EQ(done, (std::vector<std::string>{"com.b ok 1 扫描到 1 个账号", "com.a ok 2 扫描到 2 个账号"}));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].first, "com.b");
  EXPECT_EQ(channel->closes, 1);
  EXPECT_FALSE(cp.scan.scan_session());
}

TEST_F(Scan, NoPackageScansTheAppInFrontWithoutSwitching) {
  book.scripts = {{{}, {}}};
  const auto results = run({{"", "x", true}});
  ASSERT_EQ(book.made.size(), 1u);
  EXPECT_EQ(book.made[0]->expect, std::nullopt);
  EXPECT_TRUE(book.made[0]->close.empty());
  EXPECT_EQ(book.made[0]->hosting_display_account.app_label, "当前游戏 App");
  EXPECT_FALSE(book.made[0]->hosting_display_account.app_slot);
  EXPECT_EQ(done, std::vector<std::string>{"<none> fail 0 扫描失败，请确认游戏在主界面"});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, "");
}

TEST_F(Scan, FailuresAreResultsAndTheLastStateExplainsThem) {
  channel->front_throws = true;
  book.scripts = {{{{autopilot::RunState::error, "游戏 App com.a 启动后150秒内没回到主界面"}}, {}}, {{}, {}, {}, true}};
  run({{"com.a", "A", true}, {"com.b", "B", true}});
  EXPECT_EQ(done, (std::vector<std::string>{"com.a fail 0 游戏 App com.a 启动后150秒内没回到主界面",
                                            "com.b fail 0 logic_error: 角色页坏了"}));
}

// With no account active (a first set-up), an app that finds no roles and
// says nothing still falls back to the last state an earlier app gave.
TEST_F(Scan, AnAppThatSaysNothingFallsBackToTheScansLastStateWithNoAccountActive) {
  ASSERT_TRUE(c.kernel().accounts().empty());
  book.scripts = {{{{autopilot::RunState::running, "多号：没进入角色管理页"}}, {role("Ann", "1")}}, {{}, {}}};
  run({{"com.a", "A", true}, {"com.b", "B", true}});
  EXPECT_EQ(done, (std::vector<std::string>{"com.a ok 1 扫描到 1 个账号", "com.b fail 0 多号：没进入角色管理页"}));
}

TEST_F(Scan, ASetCancelOpensAndClosesTheChannelOnly) {
  cancel->store(true);
  EXPECT_TRUE(run({{"com.a", "A", true}}).empty());
  EXPECT_EQ(channels_made, 1);
  EXPECT_EQ(channel->closes, 1);
  EXPECT_TRUE(book.made.empty());
  EXPECT_TRUE(progress.empty());
}

TEST_F(Scan, StoppingMidAppDropsThatAppAndEndsTheRun) {
  book.scripts = {{{}, {role("Ann", "1")}},
                  {{}, {role("Bee", "2")}, [this] { cp.scan.stop_scan_session(); }},
                  {{}, {role("Cid", "3")}}};
  const auto results = run({{"com.a", "A", true}, {"com.b", "B", true}, {"com.c", "C", true}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, "com.a");
  EXPECT_EQ(book.made.size(), 2u);
  EXPECT_FALSE(cp.scan.scan_session());
  EXPECT_EQ(channel->closes, 1);
}

// Closing the hosting window stops a running account scan, which counts
// among the closing sessions until its app's turn ends.
TEST_F(Scan, ClosingThePageStopsARunningScanAndHoldsItUntilItsAppEnds) {
  std::size_t held = 0;
  book.scripts = {{{},
                   {role("Ann", "1")},
                   [this, &held] {
                     c._stop_for_close();
                     held = c.services.closing->size();
                   }},
                  {{}, {role("Bee", "2")}}};
  const auto results = run({{"com.a", "A", true}, {"com.b", "B", true}});
  EXPECT_EQ(held, 1u);
  EXPECT_EQ(c.services.closing->size(), 0u);
  EXPECT_EQ(book.made.size(), 1u) << "the stopped scan starts no further app";
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(cp.scan.scan_session());
}

// An account scan runs as the controller's session: pausing the active
// account's row stops it as it stops a running task; another row's pause
// leaves it running.
TEST_F(Scan, PausingTheActiveAccountStopsARunningScan) {
  const rota_engine::AccountEntry active{"甲", "MuMu-1", 852, "", "", ""};
  const rota_engine::AccountEntry other{"乙", "MuMu-2", 853, "", "", ""};
  c.kernel().state().accounts = {active, other};
  c.engine()._activate_account(active);
  bool after_other = false;
  book.scripts = {{{},
                   {role("Ann", "1")},
                   [this, &after_other] {
                     cp.pause._toggle_engine_pause("乙");
                     after_other = cp.scan.scan_session() && !cp.scan.scan_session()->cancelled();
                     cp.pause._toggle_engine_pause("甲");
                   }},
                  {{}, {role("Bee", "2")}}};
  const auto results = run({{"com.a", "A", true}, {"com.b", "B", true}});
  EXPECT_TRUE(after_other) << "another row's pause leaves the scan running";
  EXPECT_EQ(book.made.size(), 1u) << "the stopped scan starts no further app";
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(cp.pause.holds_title("甲"));
  EXPECT_TRUE(c.kernel().active()._needs_scan);
}

// A session from a factory keeps its own state callback: each state goes to
// the scan first, then to the session's own.
TEST_F(Scan, AFactorySessionsOwnStateCallbackHearsEachStateAfterTheScan) {
  std::vector<std::string> heard;
  book.own_on_state = [this, &heard](autopilot::RunState, const std::string& m) {
    heard.push_back(std::to_string(progress.size()) + " " + m);
  };
  book.scripts = {
      {{{autopilot::RunState::running, "多号 · 扫描角色…"}, {autopilot::RunState::done, "好"}}, {role("Ann", "1")}}};
  run({{"com.a", "A", true}});
  EXPECT_EQ(heard, (std::vector<std::string>{"2 多号 · 扫描角色…", "2 好"}));
}

TEST_F(Scan, TwoEntriesOfOnePackageKeepTheLaterResult) {
  book.scripts = {{{}, {role("Ann", "1")}}, {{}, {role("Ann", "1"), role("Bo", "1")}}};
  const auto results = run({{"com.a", "A", true}, {"com.a", "A2", true}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].second.roles.size(), 2u);
  EXPECT_EQ(done.size(), 2u);
}

TEST_F(Scan, AChannelThatCannotBeMadeEndsTheCallBeforeAnyCallback) {
  EXPECT_THROW(cp.scan._scan_emulator_apps(
                   1, "W", {}, {}, cancel, {}, {},
                   [](long long, auto) -> std::shared_ptr<common::InputChannel> { throw std::runtime_error("no adb"); },
                   book.factory()),
               std::runtime_error);
  EXPECT_TRUE(book.made.empty());
}

}  // namespace
}  // namespace frontdesk::hosting
