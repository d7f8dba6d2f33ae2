// The plain image target as the user has it: stored in the target list with
// its start key, shown as a card when program_main starts, edited through
// the card's dialog (macro and cooldown), the emulator window chosen with
// 刷新, and the key pressed with the game in front; when the button shows in
// the emulator's window the macro taps it and presses its key on the
// simulated desktop.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "boost_forms/image_target_dialog.h"
#include "common/file_text.h"
#include "common/paths.h"
#include "duty_health/diag_files.h"
#include "look/palette.h"
#include "program_rig.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "titan_runner/sim_screen.h"
#include "tools/target_cards.h"
#include "ui_kit/kit.h"

namespace programtest {
namespace {

// A button with enough texture to match only itself.
cv::Mat button_picture() {
  cv::Mat b(36, 60, CV_8UC3, cv::Scalar(40, 160, 230));
  cv::rectangle(b, {6, 6}, {54, 30}, cv::Scalar(255, 255, 255), 2);
  cv::circle(b, {18, 18}, 6, cv::Scalar(20, 20, 120), -1);
  cv::line(b, {30, 10}, {50, 26}, cv::Scalar(0, 90, 0), 3);
  return b;
}

// The game picture of the emulator window, with the button or without.
cv::Mat game(bool with_button) {
  cv::Mat f(960, 540, CV_8UC3, cv::Scalar(30, 30, 30));
  cv::rectangle(f, {40, 80}, {300, 200}, cv::Scalar(90, 90, 90), -1);
  if (with_button) button_picture().copyTo(f(cv::Rect(240, 600, 60, 36)));
  return f;
}

boost_forms::ImageTargetDialog* open_dialog(MainWindow& w) {
  for (auto* d : w.findChildren<boost_forms::ImageTargetDialog*>())
    if (d->isVisible()) return d;
  return nullptr;
}

std::vector<QWidget*> cards(MainWindow& w) {
  std::vector<QWidget*> out;
  for (int i = 0; QWidget* c = w.targets_container()->findChild<QWidget*>(QString("targetCard_%1").arg(i)); ++i)
    out.push_back(c);
  return out;
}

bool said(MainWindow& w, const std::string& part) {
  for (const auto& l : w.log_lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

std::string log_text(MainWindow& w) {
  std::string text;
  for (const auto& l : w.log_lines()) text += l + "\n";
  return text;
}

// A function key as the keyboard sends it: on Windows the program hears keys
// through its low-level hook, so through the system; elsewhere through the
// application's key events.
void press(QWidget* w, Qt::Key key) {
#if defined(_WIN32)
  static_cast<void>(w);
  // No wait: the hook is in place once hook() has returned.
  for (const bool up : {false, true}) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ASSERT_EQ(SendInput(1, &in, sizeof(INPUT)), 1u);
  }
#else
  QTest::keyClick(w, key);
#endif
}

// A stored image target, switched on at its card, taps its button when it
// appears; edited on its card it takes the dialog's record whole, and with
// its start key gone the key starts nothing.
TEST(HotkeyTargetProgram, AStoredImageTargetTapsItsButtonWhenItAppearsAndAnEditTakesTheDialogsRecord) {
  ProgramRig rig(1);
  auto screen = std::make_shared<titan_runner::SimScreen>(rig.world().desktop());
  titan_runner::ScopedDesktopCapture capture(screen);
  const devsim::SimWindow& emu = rig.world().windows()[0];
  screen->set_window_picture(emu.hwnd, game(false));
  const std::filesystem::path picture = rig.root() / common::utf8_path("截图/领取按钮.png");
  std::filesystem::create_directories(picture.parent_path());
  ASSERT_TRUE(duty_health::imwrite_unicode(picture, button_picture()));
  // The list as a user's own edit of the file left it: the target switched
  // off, with a start key.
  const nlohmann::ordered_json stored = nlohmann::ordered_json::array({{{"name", "领取"},
                                                                        {"type", "image"},
                                                                        {"image_path", common::path_utf8(picture)},
                                                                        {"macro", "click, key q"},
                                                                        {"cooldown", 3.0},
                                                                        {"enabled", false},
                                                                        {"hotkey", "f8"},
                                                                        {"trigger", "出现"}}});
  std::filesystem::create_directories(rig.root() / "program");
  std::ofstream(rig.root() / "program" / "auto_targets.json", std::ios::binary) << stored.dump(2);
  bool reached = false;
  const int code = rig.run([&](ProgramRig& r) {
    MainWindow& w = r.main();
    ASSERT_TRUE(r.pump_until([&] { return cards(w).size() == 1; }, 2000, 10));
    // The keys are bound anew by a start-up task once the window shows, and
    // a rebinding drops a key heard just before it: the test goes on once
    // that binding has told of the stored target's key.
    ASSERT_TRUE(r.pump_until([&] { return said(w, "设了快捷键 F8 但未勾选"); }, 2000, 10)) << log_text(w);
    frontdesk::tools::HotkeyTargets* targets = frontdesk::tools::hotkey_targets_of(w);
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(w.targets_container()->findChild<QPushButton*>("addTarget"), nullptr)
        << "no control adds a plain image target";
    QPushButton* on = cards(w)[0]->findChild<QPushButton*>("targetSwitch");
    EXPECT_EQ(on->text(), "关闭");
    QTest::mouseClick(on, Qt::LeftButton);
    ASSERT_TRUE(r.pump_until([&] { return targets->targets[0].value("enabled", false); }, 2000, 10));

    // The window row: 刷新 lists the emulator window and chooses it.
    QPushButton* refresh = nullptr;
    for (QPushButton* b : w.findChildren<QPushButton*>())
      if (b->text() == "刷新") refresh = b;
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_NE(w.win_menu(), nullptr);
    EXPECT_EQ(w.win_menu()->currentText().toStdString().rfind(emu.title, 0), 0u);

    // The game in front, the key pressed: the monitor watches the window.
    rig.world().desktop().set_foreground(emu.hwnd);
    rig.world().desktop().clear_calls();
    press(&w, Qt::Key_F8);
    // The key's job runs on the program's timers and the watch starts on a
    // thread of its own: pumped until it is seen, under the common bound of
    // real time, not a count of steps a loaded machine outruns.
    ASSERT_TRUE(
        testkit::wait_until([&] { return targets->is_monitoring(); }, testkit::WAIT_BOUND, [&] { r.pump(100); }))
        << "F8 started no watch; the log:\n"
        << log_text(w);
    r.pump(300);
    EXPECT_TRUE(rig.world().desktop().sent_inputs().empty()) << "nothing is tapped while the button is away";
    screen->set_window_picture(emu.hwnd, game(true));
    ASSERT_TRUE(r.pump_until([&] { return !targets->active_target(); }, 20000, 30))
        << "the button was never seen; the log:\n"
        << log_text(w);
    targets->join_finished();
    const auto sent = rig.world().desktop().input_counts();
    EXPECT_EQ(sent.downs, 1);
    EXPECT_EQ(sent.ups, 1);
    EXPECT_EQ(sent.keys, 2) << "q down and up";
    EXPECT_FALSE(rig.world().desktop().left_button_down());
    EXPECT_TRUE(said(w, "开始执行: click, key q"));

    // Edited on its card: the dialog shows the stored fields, and its record
    // of six keys replaces the old one whole, the start key with the rest.
    screen->set_window_picture(emu.hwnd, game(false));
    QTest::mouseClick(cards(w)[0]->findChild<QPushButton*>("editTarget"), Qt::LeftButton);
    boost_forms::ImageTargetDialog* d = nullptr;
    ASSERT_TRUE(r.pump_until([&] { return (d = open_dialog(w)) != nullptr; }, 2000, 10));
    EXPECT_EQ(d->windowTitle(), "编辑目标");
    EXPECT_EQ(d->image_edit()->text(), "领取按钮.png");
    EXPECT_EQ(d->macro_edit()->text(), "click, key q");
    EXPECT_EQ(d->cooldown_edit()->text(), "3.0");
    d->macro_edit()->clear();
    QTest::keyClicks(d->macro_edit(), "key x");
    d->cooldown_edit()->clear();
    QTest::keyClicks(d->cooldown_edit(), "2");
    d->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_image_target.png")));
    QTest::mouseClick(d->ok_button(), Qt::LeftButton);
    ASSERT_TRUE(r.pump_until([&] { return said(w, "已修改目标: 领取"); }, 2000, 10));
    const nlohmann::ordered_json want{{"name", "领取"},   {"type", "image"}, {"image_path", common::path_utf8(picture)},
                                      {"macro", "key x"}, {"cooldown", 2.0}, {"enabled", true}};
    EXPECT_EQ(targets->targets[0], want) << targets->targets[0].dump();
    ASSERT_TRUE(r.pump_until([&] { return cards(w).size() == 1; }, 2000, 10));
    EXPECT_EQ(cards(w)[0]->findChild<QPushButton*>("targetSwitch")->text(), "开启");
    rig.world().desktop().set_foreground(emu.hwnd);
    rig.world().desktop().clear_calls();
    press(&w, Qt::Key_F8);
    r.pump(300);
    EXPECT_FALSE(targets->is_monitoring()) << "the edited target kept a start key";
    EXPECT_FALSE(targets->active_target());
    reached = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(reached);
}

int lines_with(MainWindow& w, const std::string& line) {
  const auto lines = w.log_lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(line) != std::string::npos; }));
}

// The program folder as the package ships it: the window icon is the
// program's own, at every size the shell asks for. Taken away, the window
// keeps the system's default icon and nothing is said. Without the
// quick-claim preset, which the package does not ship, the first run starts
// with no target, writes no targets file and says nothing of it.
TEST(HotkeyTargetProgram, TheShippedIconIsTheWindowsAndAMissingOneLeavesTheDefault) {
  for (const bool shipped : {true, false}) {
    SCOPED_TRACE(shipped ? "shipped" : "missing");
    ProgramRig rig(1);
    if (shipped) {
      const auto assets = rig.root() / "program" / "assets";
      std::filesystem::create_directories(assets);
      std::filesystem::copy_file(std::filesystem::path(VEXO_SHIPPED_ASSETS) / "app_icon.ico", assets / "app_icon.ico");
    }
    const int code = rig.run([&](ProgramRig& r) {
      MainWindow& w = r.main();
      r.pump(300);
      EXPECT_EQ(lines_with(w, "app_icon.ico"), 0) << log_text(w);
      EXPECT_EQ(lines_with(w, "抢首占"), 0) << log_text(w);
      EXPECT_EQ(lines_with(w, "发布预设"), 0) << log_text(w);
      EXPECT_FALSE(std::filesystem::exists(r.root() / "program" / "auto_targets.json"));
      EXPECT_EQ(w.windowIcon().isNull(), !shipped);
      if (shipped) {
        const QList<QSize> sizes = w.windowIcon().availableSizes();
        for (int px : {16, 24, 32, 48, 64, 256}) EXPECT_TRUE(sizes.contains(QSize(px, px))) << px;
        // Drawn, not an empty frame: the mark's white at the middle of the smallest.
        const QImage small = w.windowIcon().pixmap(16, 16).toImage();
        EXPECT_EQ(small.pixelColor(8, 9).alpha(), 255);
      }
      EXPECT_TRUE(cards(w).empty());
    });
    EXPECT_EQ(code, 0);
  }
}

// The kit's two hooks, as the program's start hands them over: the icon hook
// gives a window the program icon and its look now and once more 120 ms
// later; the glass hook only applies the look at once, icon and timer left
// alone.
TEST(HotkeyTargetProgram, TheKitsIconHookSetsTheIconAndTheGlassHookOnlyTheLook) {
  ProgramRig rig(1);
  const auto assets = rig.root() / "program" / "assets";
  std::filesystem::create_directories(assets);
  std::filesystem::copy_file(std::filesystem::path(VEXO_SHIPPED_ASSETS) / "app_icon.ico", assets / "app_icon.ico");
  const int code = rig.run([&](ProgramRig&) {
    auto reapply = [](QWidget& w) { return w.findChild<QTimer*>("glassReapply", Qt::FindDirectChildrenOnly); };
    QWidget glassed;
    ui_kit::apply_glass_hook(&glassed);
    EXPECT_TRUE(glassed.windowIcon().isNull());
    EXPECT_EQ(reapply(glassed), nullptr);
    QWidget iconed;
    ui_kit::apply_hooks(&iconed);
    EXPECT_FALSE(iconed.windowIcon().isNull());
    QTimer* timer = reapply(iconed);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 120);
  });
  EXPECT_EQ(code, 0);
}

// A family the machine lacks draws nothing under Wine: every widget of the
// program's windows asks for one installed here, or for a name the program
// maps to one (the digits' fixed-width font).
TEST(HotkeyTargetProgram, EveryWidgetAsksForAFontThisMachineHas) {
  ProgramRig rig(1);
  const int code = rig.run([&](ProgramRig& r) {
    r.pump(300);
    ASSERT_NE(r.open_hosting(), nullptr);
    const QStringList installed = QFontDatabase::families();
    auto have = [&](const QString& family) {
      if (installed.contains(family, Qt::CaseInsensitive)) return true;
      const QStringList subs = QFont::substitutes(family);
      return !subs.isEmpty() && installed.contains(subs.front(), Qt::CaseInsensitive);
    };
    EXPECT_TRUE(have(QString::fromStdString(frontdesk::look::P().UI_FONT))) << frontdesk::look::P().UI_FONT;
    int checked = 0;
    for (QWidget* w : QApplication::allWidgets()) {
      if (!w->isVisible()) continue;
      ++checked;
      EXPECT_TRUE(have(w->font().family())) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                            << ": " << w->font().family().toStdString();
    }
    EXPECT_GT(checked, 50);
    // The windows as pictures, where the run asks for them.
    if (const char* dir = std::getenv("VEXO_UI_SHOTS")) {
      r.main().grab().save(QString(dir) + "/program_main_font.png");
      r.hosting()->grab().save(QString(dir) + "/program_hosting_font.png");
    }
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace programtest
