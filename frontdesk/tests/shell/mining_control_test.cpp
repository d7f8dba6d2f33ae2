#include "shell/mining_control.h"

#include <gtest/gtest.h>

#include "ui_kit/kit.h"

#include <QLabel>
#include <QTest>
#include <QPushButton>
#include <QPointer>
#include <QDialog>
#include <QApplication>
#include <algorithm>
#include <thread>

#include "common/text.h"
#include "hosting/page_coordinator.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "os_bridge/sim_desktop.h"
#include "runtime/folders.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/fake_clock.h"
#include "testing/scripted_channel.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::shell {
namespace {

struct Main : testkit::DeskWindow {
  Main() { build(); }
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
  EXPECT_EQ(page->st["card"], ui_kit::colour("GLASS_CARD")) << "the glass look, not the plain card";
  EXPECT_EQ(page->st["card2"], ui_kit::colour("GLASS_CARD2"));
  EXPECT_EQ(page->st["danger_hover"], ui_kit::colour("DANGER_HOVER"));
  EXPECT_EQ(page->st["font"], ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI"));
  // An edit of the page's form lands in the main window's settings file.
  page->interval->setText("120");
  QTest::keyClick(page->interval, Qt::Key_Return);
  ASSERT_TRUE(m.window->settings.mining_settings);
  EXPECT_EQ((*m.window->settings.mining_settings)["interval"], 120.0);
  // Hosting reads the settings as they are when its session starts.
  EXPECT_EQ(w->controller().books_root.mining_settings()["interval"], 120.0);
  w->close();
}

// How many lines of the main window's log hold `part`.
int logged(MainWindow& main, const std::string& part) {
  const auto lines = main.log_lines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return common::contains(l, part); }));
}

std::vector<ore_board::MiningJob> two_jobs() {
  mining::Json own = mining::DEFAULTS();
  own["level"] = 2;
  return {{{"W1", 540, 960, 11}, mining::DEFAULTS(), "W1"}, {{"W2", 540, 960, 12}, own, "W2"}};
}

// The control opens a channel per window and builds the workers; a window
// whose channel cannot be made refuses the start and closes the ones before.
TEST(MiningControl, AChannelThatCannotBeMadeClosesTheOnesBefore) {
  Main m;
  MiningControl& control = MiningControl::of(*m.window);
  std::vector<std::shared_ptr<testkit::ScriptedChannel>> opened;
  control.exists_fn = [](long long) { return true; };
  control.channel_fn = [&](long long h) -> std::shared_ptr<humanize::HumanChannel> {
    if (h == 12) throw std::runtime_error("后台模式不可用：没有找到模拟器实例");
    opened.push_back(std::make_shared<testkit::ScriptedChannel>(h));
    return std::make_shared<humanize::HumanChannel>(opened.back(), [](double) { return true; });
  };
  const common::TaskResult r = control.start_mining(two_jobs());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "后台模式不可用：没有找到模拟器实例");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0]->closed());
  EXPECT_FALSE(control.mining_active());
  EXPECT_FALSE(control.mining_worker());
  // A window closed since the page's check is named by its profile.
  control.exists_fn = [](long long h) { return h != 11; };
  EXPECT_EQ(control.start_mining(two_jobs()).message, "W1 窗口不可用");
  EXPECT_FALSE(m.window->work.mining_active);
}

// A start builds one worker per job with its params and runs the group on
// the control's thread; a stop says so once.
TEST(MiningControl, AStartRunsTheGroupAndAStopEndsIt) {
  Main m;
  testkit::ScopedFakeClock clock;
  MiningControl& control = MiningControl::of(*m.window);
  control.exists_fn = [](long long) { return true; };
  control.channel_fn = [](long long h) {
    auto blind = std::make_shared<testkit::ScriptedChannel>(h);
    blind->set_frame_source([] { return std::optional<common::Frame>(); });
    return std::make_shared<humanize::HumanChannel>(blind, [](double) { return true; });
  };
  ASSERT_TRUE(control.start_mining(two_jobs()).ok);
  EXPECT_TRUE(control.mining_active());
  EXPECT_TRUE(m.window->work.mining_active);
  auto group = control.mining_worker();
  ASSERT_TRUE(group);
  ASSERT_EQ(group->workers().size(), 2u);
  EXPECT_EQ(group->workers()[0]->hwnd, 11);
  EXPECT_EQ(group->workers()[1]->params.level, 2);
  // Each worker gets the pictures folder "mining" in the program's assets.
  for (const auto& worker : group->workers()) EXPECT_EQ(worker->asset_dir(), resource_path("assets") / "mining");
  EXPECT_EQ(logged(*m.window, "[自动采矿] 已启动 2 个窗口，独立配置轮流操作"), 1);
  // Running: a second start is refused and builds nothing.
  EXPECT_FALSE(control.start_mining(two_jobs()).ok);
  EXPECT_EQ(control.mining_worker(), group);
  control.stop_mining();
  EXPECT_FALSE(control.mining_active());
  EXPECT_EQ(logged(*m.window, "[自动采矿] 已手动停止"), 1);
  control.join_run();
  EXPECT_FALSE(group->active());
  {
    // Its key presses go out by hardware scan code.
    os_bridge::ScopedSimDesktop desk;
    group->workers()[0]->key_fn()("a");
    const auto sent = desk->sent_inputs();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].ii.ki.wScan, 30);
  }
  control.stop_mining();  // ended and flag down: no second line
  EXPECT_EQ(logged(*m.window, "[自动采矿] 已手动停止"), 1);
}

TEST(MiningControl, AGroupThatEndsByItselfFreesTheNextStart) {
  Main m;
  testkit::ScopedFakeClock clock;
  MiningControl& control = MiningControl::of(*m.window);
  // A window that never gives a picture: the group gives up on it and ends.
  control.exists_fn = [](long long) { return true; };
  control.channel_fn = [](long long h) {
    auto blind = std::make_shared<testkit::ScriptedChannel>(h);
    blind->set_frame_source([] { return std::optional<common::Frame>(); });
    return std::make_shared<humanize::HumanChannel>(blind, [](double) { return true; });
  };
  ASSERT_TRUE(control.start_mining({{{"W", 540, 960, 77}, mining::DEFAULTS(), "W"}}).ok);
  auto group = control.mining_worker();
  ASSERT_TRUE(group);
  control.join_run();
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
  testkit::DeskWindow desk;
  desk.dir.write("settings.json", R"({"hosting_roles":{"MuMu-2":{"roles":[
      {"name":"甲","kingdom":"1","selected":true},{"name":"乙","kingdom":"1","selected":true}]}}})");
  MainWindow& main = desk.build();
  MiningControl& control = MiningControl::of(main);
  control.windows_fn = [] {
    return std::vector<std::pair<mining::WindowRecord, bool>>{
        {{"MuMu-1", 540, 960, 101}, true}, {{"MuMu-2", 540, 960, 102}, true}, {{"MuMu-3", 540, 960, 103}, true}};
  };
  auto* w = hosting::open_hosting_window(main, "托管模式");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->coordinator().page_parts().roster.confirm_windows({{102, "MuMu-2", 540, 960, ""}}).ok);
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
  EXPECT_TRUE(chooser->grab().save(QString::fromStdString(testkit::picture_file("mining_role_chooser_program.png"))));
  std::vector<QPushButton*> configure;
  for (auto* b : chooser->findChildren<QPushButton*>())
    if (b->text() == "配置") configure.push_back(b);
  ASSERT_EQ(configure.size(), 3u);
  QTest::mouseClick(configure[2], Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(!chooser || !chooser->isVisible());
  ASSERT_EQ(page->profile_dialogs.size(), 1u);
  const std::string key = page->profile_dialogs.begin()->first;
  // The role's own key: a blank, its window, then its app and role, never a window's key.
  EXPECT_TRUE(key.starts_with(" MuMu-2#") || key.starts_with(" MuMu-2@")) << key;
  EXPECT_TRUE(common::contains(key, "乙")) << key;
  page->close();
  w->close();
}

// Hiding the automation window closes the mining page: its open profile
// dialogs go with it, and the hosting store is made valid again on reopening.
TEST(MiningControl, HidingTheAutomationWindowClosesTheMiningPagesProfileDialogs) {
  Main m;
  MiningControl& control = MiningControl::of(*m.window);
  control.windows_fn = [] {
    return std::vector<std::pair<mining::WindowRecord, bool>>{{{"MuMu-1", 540, 960, 101}, true}};
  };
  auto* w = hosting::open_hosting_window(*m.window, "挖矿模式");
  ASSERT_NE(w, nullptr);
  auto* page = dynamic_cast<ore_board::MiningPanel*>(w->mining_page());
  ASSERT_NE(page, nullptr);
  ASSERT_FALSE(page->windows_order.empty());
  page->edit_profile(page->windows_order.front());
  if (QPointer<QDialog> chooser = page->role_chooser) {
    for (auto* b : chooser->findChildren<QPushButton*>())
      if (b->text() == "配置") {
        QTest::mouseClick(b, Qt::LeftButton);
        break;
      }
  }
  QApplication::processEvents();
  ASSERT_EQ(page->profile_dialogs.size(), 1u);
  ASSERT_TRUE(page->profile_dialogs.begin()->second->winfo_exists());
  w->close();  // the title bar's close: the window only hides
  QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
  for (const auto& [key, dlg] : page->profile_dialogs) EXPECT_FALSE(dlg && dlg->winfo_exists()) << key;
  // A store left empty in the meantime is a valid one again once reopened.
  auto& store = w->controller().kernel().presets->store;
  store.hosting_presets = hosting::Json::array();
  w->_reopen(std::nullopt);
  EXPECT_EQ(store.hosting_presets.size(), 1u);
  EXPECT_EQ(store.hosting_presets[0]["id"], "default");
  w->_on_user_close();
}

}  // namespace
}  // namespace frontdesk::shell
