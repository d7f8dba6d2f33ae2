// The bear hunt and attack protection settings as the user reaches them: the
// program's automation window, its links and switch names, the dialogs they
// open, and settings.json afterwards; and the bear hunter the program installs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "autopilot/hosting_session.h"
#include "hosting/page_coordinator.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "shell/beast_control.h"
#include "shell/main_window.h"
#include "shell/mining_control.h"
#include "testing/desk_window.h"
#include "testing/fake_clock.h"
#include "testing/scripted_channel.h"
#include "testing/scripted_ocr.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"
#include "tests/shell/layout_checks.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {
namespace {

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

QDialog* top_dialog(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == name && d->isVisible()) return d;
  return nullptr;
}

struct Program : ::testing::Test, testkit::DeskWindow {
  HostingWindow* w = nullptr;
  void SetUp() override {
    build();
    w = open_hosting_window(*window);
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override { delete w; }
  Json stored() { return Json::parse(file_text(dir / "settings.json")); }
};

// The dialog checks nothing: the threshold is stored as typed, and what
// reads the settings makes a number of it (a text that is none reads 0).
TEST_F(Program, TheShieldLinkOpensTheDialogThatStoresTheTextsAsTypedAndTheSessionReadsNumbers) {
  auto* link = w->shield_slot()->findChild<QLabel*>("aegis_link");
  ASSERT_NE(link, nullptr);
  QTest::mouseClick(link, Qt::LeftButton);
  QDialog* d = top_dialog("aegis_dialog");
  ASSERT_NE(d, nullptr);
  d->grab().save(QString::fromStdString(testkit::picture_file("program_aegis_dialog.png")));
  d->findChild<QLineEdit*>("aegis_min_troops")->setText("1.9k");
  QTest::mouseClick(d->findChild<QPushButton*>("aegis_save"), Qt::LeftButton);
  EXPECT_EQ(stored()["auto_shield"]["min_troops"], "1.9k");
  EXPECT_EQ(w->controller().services.shield_options().min_troops, 0);
  EXPECT_EQ(top_dialog("aegis_dialog"), nullptr);

  QTest::mouseClick(link, Qt::LeftButton);
  d = top_dialog("aegis_dialog");
  ASSERT_NE(d, nullptr);
  d->findChild<QLineEdit*>("aegis_min_troops")->setText("12,000");
  d->findChild<QComboBox*>("aegis_fallback")->setCurrentText("8小时");
  QTest::mouseClick(d->findChild<QPushButton*>("aegis_save"), Qt::LeftButton);
  const Json s = stored();
  EXPECT_EQ(s["auto_shield"]["min_troops"], "12,000");
  EXPECT_EQ(s["auto_shield"]["fallback"], "8");
  EXPECT_EQ(s["auto_shield"]["allow_buy"], false) << s["auto_shield"].dump();
  // What the hosting session's protection flow will get.
  const auto o = w->controller().services.shield_options();
  EXPECT_EQ(o.min_troops, 12000);
  EXPECT_EQ(o.fallback, "8");
  EXPECT_EQ(o.allow_buy, false);

  // A threshold past what a 32-bit count holds reaches the flow unchanged.
  QTest::mouseClick(link, Qt::LeftButton);
  d = top_dialog("aegis_dialog");
  ASSERT_NE(d, nullptr);
  d->findChild<QLineEdit*>("aegis_min_troops")->setText("3000000000");
  QTest::mouseClick(d->findChild<QPushButton*>("aegis_save"), Qt::LeftButton);
  EXPECT_EQ(w->controller().services.shield_options().min_troops, 3000000000LL);
}

TEST_F(Program, TheBearSwitchOpensItsDialogAndTheScheduleReachesTheController) {
  QLabel* name = w->switch_name("bear");
  ASSERT_NE(name, nullptr);
  QTest::mouseClick(name, Qt::LeftButton);
  QDialog* d = top_dialog("ursa_dialog");
  ASSERT_NE(d, nullptr);
  d->grab().save(QString::fromStdString(testkit::picture_file("program_ursa_dialog.png")));
  // In the program's style each time menu shows every entry whole.
  for (const char* menu : {"ursa_hour", "ursa_minute", "ursa_minutes"}) {
    const auto* m = d->findChild<QComboBox*>(menu);
    ASSERT_NE(m, nullptr) << menu;
    EXPECT_TRUE(ui_kit::menu_text_fits(m)) << menu << " at " << m->width() << " px";
  }
  d->findChild<QComboBox*>("ursa_hour")->setCurrentText("21");
  d->findChild<QComboBox*>("ursa_minutes")->setCurrentText("45分钟");
  QTest::mouseClick(d->findChild<QPushButton*>("ursa_save"), Qt::LeftButton);
  EXPECT_EQ(stored()["auto_bear"], Json::parse(R"({"time":"21:00","minutes":45})"));
  EXPECT_EQ(window->settings.auto_bear, Json::parse(R"({"time":"21:00","minutes":45})"));
  HostingController& c = w->controller();
  EXPECT_EQ(w->coordinator().page_parts().page_options._switch_note("bear"), "21:00 起 · 45 分钟");
  const auto lines = c.log_lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.ends_with("打熊低保设置已保存：21:00 起 · 45 分钟"); }),
            lines.end());
  const BearConfig cfg = c.services.bear_cfg();
  EXPECT_TRUE(cfg.default_groups);
  EXPECT_EQ(cfg.cfg["groups"], Json::parse(R"([{"slot":"1","delay":0.15}])"));
  EXPECT_GT(cfg.cfg["end"].get<double>(), 0);
  const auto event = c.books_root.bear_event(cfg.cfg["end"].get<double>() - 60);
  EXPECT_EQ(event.kind, "hunt");
  EXPECT_DOUBLE_EQ(event.end - event.start, 45 * 60);
}

// Each page shown brings the protection controls of every built page in step
// with the shared setting, whatever last changed it.
TEST_F(Program, SwitchingPagesSyncsTheProtectionControlOfEveryBuiltPage) {
  w->_switch_mode("挖矿模式");
  w->_switch_mode("自动巨兽");
  QWidget* mining = w->findChild<QWidget*>("mining_page");
  QWidget* beast = w->findChild<QWidget*>("beast_page");
  ASSERT_NE(mining, nullptr);
  ASSERT_NE(beast, nullptr);
  auto* mining_box = mining->findChild<QCheckBox*>("aegis_enabled");
  auto* beast_box = beast->findChild<QCheckBox*>("aegis_enabled");
  ASSERT_NE(mining_box, nullptr);
  ASSERT_NE(beast_box, nullptr);
  EXPECT_EQ(fdtest::check_box_size(mining_box), QSize(18, 18));
  EXPECT_EQ(fdtest::check_box_size(beast_box), QSize(18, 18));
  ASSERT_FALSE(mining_box->isChecked());
  {
    std::lock_guard lock(w->controller().kernel().presets->lock);
    w->controller().kernel().presets->auto_shield = Json{{"enabled", true}};
  }
  w->_switch_mode("托管模式");
  EXPECT_TRUE(mining_box->isChecked());
  EXPECT_TRUE(beast_box->isChecked());
  w->_switch_mode("挖矿模式");
  w->resize(1280, 780);
  w->grab().save(QString::fromStdString(testkit::picture_file("program_mining_page_synced.png")));
}

// Picking the page already shown resumes it once more: its window list is
// read again, as when it is first shown.
TEST_F(Program, TheMiningAndBeastPagesReadTheirWindowListsWhenPicked) {
  int mining_reads = 0;
  int beast_reads = 0;
  shell::MiningControl::of(*window).windows_fn = [&] {
    ++mining_reads;
    return std::vector<std::pair<mining::WindowRecord, bool>>{};
  };
  shell::BeastControl::of(*window).windows_fn = [&] {
    ++beast_reads;
    return std::vector<std::pair<titan_board::WindowRecord, bool>>{};
  };
  w->show();
  // The beast page reads its list at every pick; the mining page only when its
  // refresh had stopped: picked again while it ticks, it keeps the list it has.
  for (auto [mode, reads, again] :
       {std::tuple{"挖矿模式", &mining_reads, 0}, std::tuple{"自动巨兽", &beast_reads, 1}}) {
    w->_switch_mode(mode);
    const int first = *reads;
    ASSERT_GT(first, 0) << mode;
    w->_switch_mode(mode);
    EXPECT_EQ(*reads, first + again) << mode;
    w->_switch_mode("托管模式");
    w->_switch_mode(mode);
    EXPECT_EQ(*reads, first + again + 1) << mode << ": back from another page";
  }
}

TEST_F(Program, TheBearModeRunsTheRealHunter) {
  // The automation window's services installed the hunter; a session in the
  // bear mode reaches it (here it cannot find the alliance page).
  testkit::ScopedFakeClock clock;
  testkit::ScopedScriptedOcr ocr([](const cv::Mat&) { return common::OcrLines{}; });
  auto channel = std::make_shared<testkit::ScriptedChannel>();
  channel->set_frame_source(
      [] { return std::optional<common::Frame>(cv::Mat(960, 540, CV_8UC3, cv::Scalar(30, 30, 30))); });
  std::vector<std::pair<std::string, std::string>> states;
  std::vector<std::string> logs;
  autopilot::SessionArgs a;
  a.channel = channel;
  a.mode = autopilot::Mode::bear;
  a.log = [&](const std::string& l) { logs.push_back(l); };
  a.on_state = [&](autopilot::RunState s, const std::string& m) {
    states.emplace_back(autopilot::run_state_name(s), m);
  };
  autopilot::HostingSession s(a);
  s.options.bear_cfg = nlohmann::json{{"end", 1.0}};
  s.run();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), (std::pair<std::string, std::string>{"error", "没打开联盟集结页"}));
  EXPECT_NE(std::find(logs.begin(), logs.end(), "打熊：没读到队列侧栏，直接去集结页"), logs.end());
}

}  // namespace
}  // namespace frontdesk::hosting
