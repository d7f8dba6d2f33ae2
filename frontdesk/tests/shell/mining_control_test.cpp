#include "shell/mining_control.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QPushButton>
#include <QPointer>
#include <QDialog>
#include <QApplication>
#include <thread>

#include "common/text.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "shell/main_window.h"
#include "testing/fake_clock.h"
#include "testing/scripted_channel.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::shell {
namespace {

struct Main {
  testkit::TempDir dir;
  fdtest::ManualScheduler sched;
  std::unique_ptr<MainWindow> window;
  Main() {
    fdtest::qt_app();
    MainWindowOptions o;
    o.folders = {dir / "settings.json", dir.path(), dir / "assets", dir / "logs"};
    o.scheduler = &sched;
    window = std::make_unique<MainWindow>(std::move(o));
  }
};

TEST(MiningControl, TheAutomationWindowShowsTheMiningPage) {
  Main m;
  auto* w = hosting::open_hosting_window(*m.window, "挖矿模式");
  ASSERT_NE(w, nullptr);
  auto* page = dynamic_cast<ore_board::MiningPanel*>(w->mining_page());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page, MiningControl::of(*m.window).page());
  EXPECT_EQ(w->mining_page()->findChild<QLabel*>("feature_title"), nullptr);
  EXPECT_EQ(&MiningControl::of(*m.window), &MiningControl::of(*m.window));
  // An edit of the page's form lands in the main window's settings file.
  page->interval->setText("120");
  emit page->interval->editingFinished();
  ASSERT_TRUE(m.window->settings.mining_settings);
  EXPECT_EQ((*m.window->settings.mining_settings)["interval"], 120.0);
  // Hosting reads the settings as they are when its session starts.
  EXPECT_EQ(w->controller().books_root.mining_settings()["interval"], 120.0);
  w->close();
}

TEST(MiningControl, AGroupThatEndsByItselfFreesTheNextStart) {
  Main m;
  testkit::ScopedFakeClock clock;
  MiningControl& control = MiningControl::of(*m.window);
  // A window that never gives a picture: the group gives up on it and ends.
  auto blind = std::make_shared<testkit::ScriptedChannel>(77);
  blind->set_frame_source([] { return std::optional<common::Frame>(); });
  auto human = std::make_shared<humanize::HumanChannel>(blind, [](double) { return true; });
  std::weak_ptr<mining::MiningGroup> slot;
  ore_board::PanelRoot* root = &control;
  mining::MiningRoot engine_root{{}, [root, &slot] {
                                   if (auto g = slot.lock()) root->on_group_finished(g);
                                 }};
  auto worker = std::make_shared<mining::MiningWorker>(mining::WindowRecord{"W", 540, 960, 77}, mining::DEFAULTS(),
                                                       engine_root, nullptr, "", human);
  auto group =
      std::make_shared<mining::MiningGroup>(std::vector<std::shared_ptr<mining::MiningWorker>>{worker}, engine_root);
  slot = group;
  control.set_mining_active(true);
  control.set_mining_worker(group);
  EXPECT_TRUE(m.window->work.mining_worker->active());
  group->run();
  EXPECT_FALSE(group->active());
  EXPECT_TRUE(control.mining_active());  // cleared on the UI thread
  m.sched.advance(1000);
  EXPECT_FALSE(control.mining_active());
  EXPECT_FALSE(m.window->work.mining_active);
}

TEST(MiningControl, OtherWorkBlocksAStart) {
  Main m;
  MiningControl& control = MiningControl::of(*m.window);
  EXPECT_FALSE(control.other_work_running());
  for (auto set : std::vector<std::function<void(WorkState&)>>{
           [](WorkState& w) { w.pet_active = true; }, [](WorkState& w) { w.active_target = "t"; },
           [](WorkState& w) { w.macro_running = true; }, [](WorkState& w) { w.bear_active = true; },
           [](WorkState& w) { w.is_monitoring = true; }, [](WorkState& w) { w.beast_active = true; }}) {
    WorkState saved = m.window->work;
    set(m.window->work);
    EXPECT_TRUE(control.other_work_running());
    m.window->work = saved;
  }
}

// The hosting page's window choice is the mining page's first choice, and a
// window whose saved roles make several accounts asks which one to configure.
TEST(MiningControl, TheHostedWindowIsChosenFirstAndItsRolesAreOffered) {
  testkit::TempDir dir;
  dir.write("settings.json", R"({"hosting_roles":{"MuMu-2":{"roles":[
      {"name":"甲","kingdom":"1","selected":true},{"name":"乙","kingdom":"1","selected":true}]}}})");
  fdtest::qt_app();
  fdtest::ManualScheduler sched;
  MainWindowOptions o;
  o.folders = {dir / "settings.json", dir.path(), dir / "assets", dir / "logs"};
  o.scheduler = &sched;
  MainWindow main(std::move(o));
  MiningControl& control = MiningControl::of(main);
  control.windows_fn = [] {
    return std::vector<std::pair<mining::WindowRecord, bool>>{
        {{"MuMu-1", 540, 960, 101}, true}, {{"MuMu-2", 540, 960, 102}, true}, {{"MuMu-3", 540, 960, 103}, true}};
  };
  auto* w = hosting::open_hosting_window(main, "托管模式");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->controller().roster.confirm_windows({{102, "MuMu-2", 540, 960, ""}}).ok);
  w->_switch_mode("挖矿模式");
  auto* page = dynamic_cast<ore_board::MiningPanel*>(w->mining_page());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->chosen, std::vector<std::string>{"MuMu-2 · 102"});
  EXPECT_EQ(page->profile_summary(page->windows.at("MuMu-2 · 102")), "跟随默认 · 2个号");
  page->edit_profile("MuMu-2 · 102");
  QPointer<QDialog> chooser = page->role_chooser;
  ASSERT_TRUE(chooser);
  std::vector<std::string> names;
  for (auto* l : chooser->findChildren<QLabel*>("role_name")) names.push_back(l->text().toStdString());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "整个窗口 · MuMu-2");
  EXPECT_TRUE(common::contains(names[1], "甲")) << names[1];
  EXPECT_TRUE(common::contains(names[2], "乙")) << names[2];
  QApplication::processEvents();
  EXPECT_TRUE(chooser->grab().save("/tmp/mining_role_chooser_program.png"));
  std::vector<QPushButton*> configure;
  for (auto* b : chooser->findChildren<QPushButton*>())
    if (b->text() == "配置") configure.push_back(b);
  ASSERT_EQ(configure.size(), 3u);
  QTest::mouseClick(configure[2], Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(!chooser || !chooser->isVisible());
  ASSERT_EQ(page->profile_dialogs.size(), 1u);
  const std::string key = page->profile_dialogs.begin()->first;
  EXPECT_TRUE(key.starts_with("MuMu-2 · ")) << key;
  EXPECT_NE(key, "MuMu-2");
  page->close();
  w->close();
}

}  // namespace
}  // namespace frontdesk::shell
