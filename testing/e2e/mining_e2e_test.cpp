// Gathering on the simulated device, read by the real OCR: the hosting run's
// mining mode through the controller, and the standalone group.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "device_fixture.h"
#include "hosted_account.h"
#include "hosting/hosting_controller.h"
#include "hosting/mining_link.h"
#include "mining/mining_worker.h"
#include "mining_world.h"
#include "runtime/folders.h"
#include "common/countdown.h"
#include "common/text.h"

namespace {

using frontdesk::hosting::HostingController;

class MiningE2E : public e2e::DeviceTest {
 protected:
  void describe(testkit::ScreenScript& script) override { e2e::describe_mining(script); }
  int label_px() const override { return 20; }
  void SetUp() override {
    // The account's daily record is saved beside the program: here, not in the working folder.
    frontdesk::set_program_folder(tmp.path());
    DeviceTest::SetUp();
    if (!IsSkipped()) device->start("home");
  }
  void TearDown() override {
    DeviceTest::TearDown();
    frontdesk::set_program_folder(std::nullopt);
  }
  // The program's services over the simulated device, its one account active.
  void host_the_device(HostingController& c) {
    c.services = frontdesk::hosting::program_services();
    auto& s = c.services;
    s.ocr_ready = [] { return true; };
    s.is_window_valid = [](long long hwnd) { return hwnd == HWND; };
    s.open_channel = [this](long long, autopilot::LogFn) { return link(); };
    e2e::host_one_account(c, HWND);
  }
};

TEST_F(MiningE2E, TheHostingMiningModeSendsTwoGatheringMarchesAndReportsTheirFinish) {
  HostingController c;
  host_the_device(c);
  c.kernel().state().enabled = true;  // hosting on: marches may be sent
  c.kernel().state().switches["mining"] = true;
  ASSERT_EQ(c.start_session(autopilot::Mode::mining, true), std::optional<bool>(true));
  ASSERT_TRUE(c.join_session(180));
  c.kernel().state().enabled = false;
  std::string log;
  for (const auto& l : c.log_lines()) log += l + "\n";
  EXPECT_EQ(c.kernel().active().host_state, autopilot::RunState::done) << c.kernel().active().host_msg << "\n"
                                                                       << log << trail();
  const auto h = device->history();
  EXPECT_EQ(std::count(h.begin(), h.end(), "troops1"), 1) << trail();
  EXPECT_EQ(std::count(h.begin(), h.end(), "troops2"), 1) << trail();
  EXPECT_NE(std::find(h.begin(), h.end(), "map3"), h.end()) << trail();
  EXPECT_TRUE(common::contains(c.kernel().active().host_msg, "本轮已确认派出 2 队")) << c.kernel().active().host_msg;
  const auto miner = std::static_pointer_cast<frontdesk::hosting::HostingMiner>(c.kernel().active()._hosting_miner);
  ASSERT_TRUE(miner);
  ASSERT_TRUE(miner->stats.finish_at);
  EXPECT_EQ(miner->stats.finish_at->size(), 3u);
  const auto& p = c.kernel().active().host_daily_progress;
  ASSERT_TRUE(p.contains("mining_deadline") && p["mining_deadline"].is_number()) << p.dump();
  EXPECT_NEAR(p["mining_deadline"].get<double>() - common::now(), 3600, 300);
  c.stop_and_join(10);
}

// While the musk ox's skill is active, the pet skill check moves to the
// arrival of the last march sent, read off its formation page.
TEST_F(MiningE2E, TheMarchTimeOfTheLastMarchSentSetsThePetSkillCheck) {
  const frontdesk::hosting::BuiltController built = HostingController::build();
  HostingController& c = *built.controller;
  host_the_device(c);
  c.kernel().state().switches["petskill"] = true;
  c.kernel().state().switches["mining"] = true;  // as the page does
  c.kernel().active().host_daily_progress["petskill_musk_active"] = true;
  built.parts.mining._recheck_musk_after_mining(nullptr);  // the count before the run: none sent
  c.kernel().state().enabled = true;
  ASSERT_EQ(c.start_session(autopilot::Mode::mining, true), std::optional<bool>(true));
  ASSERT_TRUE(c.join_session(180));
  c.kernel().state().enabled = false;
  const double ended = common::now();
  std::string log;
  for (const auto& l : c.log_lines()) log += l + "\n";
  const auto miner = std::static_pointer_cast<frontdesk::hosting::HostingMiner>(c.kernel().active()._hosting_miner);
  ASSERT_TRUE(miner);
  EXPECT_EQ(miner->stats.launched, 2) << log << trail();
  EXPECT_EQ(common::_queue_seconds(miner->stats.march_time), 300) << miner->stats.march_time << trail();
  const auto& p = c.kernel().active().host_daily_progress;
  ASSERT_TRUE(p.contains("petskill_next") && p["petskill_next"].is_number()) << p.dump() << "\n" << log;
  // The second march's five minutes and the minute after its arrival.
  EXPECT_NEAR(p["petskill_next"].get<double>() - ended, 360, 30);
  EXPECT_NE(log.find("采矿派出新队伍：重物搬运生效中，约 "), std::string::npos) << log;
  c.stop_and_join(10);
}

TEST_F(MiningE2E, AStandaloneGroupGathersOnOneDeviceAndStops) {
  auto human = std::make_shared<humanize::HumanChannel>(link(), [](double) { return true; });
  std::atomic<int> finished{0};
  mining::MiningRoot root{[this](const std::string& l) { lines.push_back(l); }, [&] { ++finished; }};
  auto worker = std::make_shared<mining::MiningWorker>(mining::WindowRecord{"MuMu-1", 540, 960, HWND},
                                                       mining::DEFAULTS(), root, nullptr, "", human);
  auto group = std::make_shared<mining::MiningGroup>(std::vector<std::shared_ptr<mining::MiningWorker>>{worker}, root);
  std::thread t([group] { group->run(); });
  for (int i = 0; i < 1800 && worker->view().stats.launched < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  group->stop();
  t.join();
  EXPECT_FALSE(group->active());
  EXPECT_EQ(finished.load(), 1);
  const mining::WorkerView v = worker->view();
  EXPECT_EQ(v.stats.launched, 2) << v.stats.state << " " << trail();
  EXPECT_EQ(v.stats.queue, "3/3");
  EXPECT_EQ(v.stats.finish_at.size(), 3u);
}

}  // namespace

// ---- the standalone page ------------------------------------------------------------

#include <QApplication>
#include <QPushButton>

#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "shell/main_window.h"
#include "shell/mining_control.h"
#include "testing/desk_window.h"
#include "tests/look/manual_scheduler.h"

namespace {

TEST_F(MiningE2E, TheMiningPageStartsAGroupOnOneDeviceAndStopsIt) {
  testkit::DeskWindow desk;
  frontdesk::shell::MainWindow& main =
      desk.build([this](frontdesk::shell::MainWindowOptions& o) { o.folders = testkit::desk_folders(tmp.path()); });
  auto& control = frontdesk::shell::MiningControl::of(main);
  control.windows_fn = [] {
    return std::vector<std::pair<mining::WindowRecord, bool>>{{{"MuMu-1", 540, 960, HWND}, true}};
  };
  control.exists_fn = [](long long h) { return h == HWND; };
  control.channel_fn = [this](long long) {
    return std::make_shared<humanize::HumanChannel>(link(), [](double) { return true; });
  };
  std::vector<std::string> warned;
  control.warn_fn = [&](QWidget*, const std::string& t) { warned.push_back(t); };
  auto* window = frontdesk::hosting::open_hosting_window(main, "挖矿模式");
  ASSERT_NE(window, nullptr);
  auto* page = dynamic_cast<ore_board::MiningPanel*>(window->mining_page());
  ASSERT_NE(page, nullptr);
  page->refresh();
  page->choose({"MuMu-1 · " + std::to_string(HWND)});
  page->start_btn->click();
  ASSERT_TRUE(warned.empty()) << warned.front();
  ASSERT_TRUE(main.work.mining_active);
  auto group = control.mining_worker();
  ASSERT_TRUE(group);
  auto worker = group->workers().at(0);
  for (int i = 0; i < 1800 && worker->view().stats.launched < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(worker->view().stats.launched, 2) << worker->view().stats.state << " " << trail();
  // The stop button is enabled by the page's next refresh after the start.
  for (int i = 0; i < 100 && !page->stop_btn->isEnabled(); ++i) {
    QApplication::processEvents();
    desk.sched.advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(page->stop_btn->isEnabled());
  page->stop_btn->click();
  EXPECT_FALSE(main.work.mining_active);
  for (int i = 0; i < 300 && group->active(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(group->active());
  const auto log = main.log_lines();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return common::contains(l, "[自动采矿] 已启动 1 个窗口，独立配置轮流操作");
  }));
  main.stop_all_tasks_for_shutdown();
}

}  // namespace
