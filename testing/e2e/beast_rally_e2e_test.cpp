// One beast rally worker on the simulated device through the real background
// channel, the program's hosting session and our OCR: it checks the account's
// role on the lord profile, goes from the town to the world map, finds no beast
// at the main level, finds one at the fallback level, sends two rallies while
// march queues are free and ends the turn because the queues are full.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "autopilot/chore_runners.h"
#include "autopilot/hosting_session.h"
#include "hosting/session_link.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "rally_world.h"
#include "scan_world.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"
#include "titan_runner/rally_params.h"
#include "titan_runner/runner_constants.h"
#include "titan_runner/titan_worker.h"

namespace {

constexpr common::Hwnd HWND = 4646;
using Json = nlohmann::json;

class BeastRallyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::ocr_unavailable()) GTEST_FAIL() << *why;
    emu_link::detail::reset_module_state();
    device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    {
      testkit::ScreenScript script;
      e2e::RallyWorld w;
      w.with_profile = true;
      e2e::describe_rally(script, w);
      device->load(script, 22);
    }
    e2e::attach_device(*device, tmp.path(), HWND);
  }
  void TearDown() override {
    device.reset();
    emu_link::detail::reset_module_state();
  }
  void log(const std::string& line) {
    std::lock_guard lock(mutex);
    logs.push_back(line);
  }
  int count(const std::string& part) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(logs.begin(), logs.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  std::string all_logs() {
    std::lock_guard lock(mutex);
    std::string out;
    for (const auto& l : logs) out += l + "\n";
    return out;
  }

  testkit::TempDir tmp;
  testkit::ScopedFakeClock clock;
  std::unique_ptr<testkit::SimulatedDevice> device;
  std::mutex mutex;
  std::vector<std::string> logs;
};

TEST_F(BeastRallyE2E, SwitchesSearchesFallsBackAndFillsTheQueues) {
  const Json settings = {{"level", 8}, {"fallback", "7"}, {"minutes", 3}};
  const Json account = {{"hwnd", HWND},
                        {"title", "MuMu-1"},
                        {"label", "主号"},
                        {"role", {{"name", "冰雪领主小明"}, {"kingdom", "1234"}}},
                        {"game_account_id", "12345678"},
                        {"params", titan_runner::params_for(settings)}};
  titan_runner::TitanArgs a;
  a.hwnd = HWND;
  a.title = "MuMu-1";
  a.label = "1";
  a.accounts = {account};
  a.log = [this](const std::string& l) { log(l); };
  a.is_running = [] { return true; };
  a.session_fn = [this]() {
    autopilot::SessionArgs sa;
    sa.hwnd = HWND;
    sa.channel = std::make_shared<emu_link::EmuLink>(
        HWND, [this](const std::string& l) { log(l); },
        [](common::Hwnd) {
          return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
        });
    sa.log = [this](const std::string& l) { log(l); };
    sa.on_profile = [](const autopilot::ProfileRecord&) {};
    return titan_runner::hosting_worker_session(std::make_unique<autopilot::HostingSession>(sa));
  };
  titan_runner::TitanRunner worker(std::move(a));
  worker.start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (std::chrono::steady_clock::now() < until && worker.snapshot().state.rfind("队列已满 ", 0) != 0 &&
         count("切号失败") == 0 && count("连续失败") == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  worker.stop();
  ASSERT_TRUE(worker.join(30.0));
  const std::string logged = all_logs();
  EXPECT_EQ(count("角色核对通过"), 1) << logged;
  EXPECT_EQ(count("8 级巨兽没搜到(集结按钮没出现, 可能被清完了), 换 7 级"), 1) << logged;
  EXPECT_EQ(count("集结已出征 (7 级, 本号本轮第 1 次)"), 1) << logged;
  EXPECT_EQ(count("集结已出征 (7 级, 本号本轮第 2 次)"), 1) << logged;
  EXPECT_GE(count("行军队列 2/2，不发起集结"), 1) << logged;
  EXPECT_EQ(titan_runner::REASON_TEXT.at("full"), "队列已满");
  const auto snap = worker.snapshot();
  ASSERT_EQ(snap.accounts.size(), 1u);
  EXPECT_EQ(snap.accounts[0].launched, 2);
  EXPECT_EQ(snap.accounts[0].queue, "2/2");
  EXPECT_EQ(snap.launched, 2);
  EXPECT_EQ(snap.current, "MuMu-1#1234:冰雪领主小明") << "the role check made the account the one on screen";
  EXPECT_EQ(device->current(), "map2");
}

}  // namespace

namespace {

// The hosting task "daily_beast" as the program wires it: the start-up path
// installs the rally link, and the chore's runner fills the free queues.
TEST(DailyBeastProgramTest, StartUpInstallsTheRallyRunner) {
  const autopilot::RallyLink before = autopilot::set_rally_link({});
  frontdesk::hosting::HostingServices services = frontdesk::hosting::program_services();
  const autopilot::RallyLink link = autopilot::rally_link();
  ASSERT_TRUE(link);
  EXPECT_EQ(link.params_for(Json{{"level", 12}}, Json())["level"], 8);
  // An account's own profile among the settings is its own.
  const Json settings{{"level", 8}, {"profiles", {{"MuMu-1", {{"level", 6}}}}}};
  EXPECT_EQ(link.params_for(settings, Json{{"title", "MuMu-1"}})["level"], 6);
  EXPECT_EQ(link.params_for(settings, Json{{"title", "MuMu-2"}})["level"], 8);

  testkit::ScopedFakeClock clock;
  testkit::ScreenScript script(&*clock);
  e2e::RallyWorld w;
  w.start_in_town = false;
  e2e::describe_rally(script, w);
  std::vector<std::string> logs;
  autopilot::SessionArgs sa;
  sa.hwnd = 1001;
  sa.channel = script.channel();
  sa.log = [&logs](const std::string& l) { logs.push_back(l); };
  autopilot::SessionCore session(sa);
  session.ch->set_urgent(true);
  session.options.beast_params = Json{{"level", 7}, {"fallback", Json::array()}, {"minutes", 3}};
  session.options.beast_need = 3;
  const common::TaskResult r = session.daily_beast();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "每日巨兽：本次发起 2 次 · 队列已满");
  ASSERT_TRUE(session.result.beast_result);
  EXPECT_EQ(session.result.beast_result->launched, 2);
  autopilot::set_rally_link(before);
}

}  // namespace
