// The automation window's pages as the user reaches them through the
// program's own start: the sidebar tile keeps the page a shown window has,
// the mining page follows the main window's window choice, lists emulators
// behind other windows (and every window when none is recognised), chooses
// its windows in its dialog and closes its profile dialogs with the window;
// the daily beast switch shows and logs its note; the beast page lists the
// emulators behind many other windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>
#include <QTimer>
#include <QLabel>
#include <QPushButton>

#include "../immutable_folder.h"
#include "ore_board/mining_panel.h"
#include "familiar_reforge_view/reforge_window.h"
#include "hosting_page/account_table.h"
#include "program/open_hosting.h"
#include "program_rig.h"
#include "testing/temp_dir.h"
#include "refine/refine_control.h"
#include "runtime/run_log.h"
#include "shell/beast_control.h"
#include "shell/mining_control.h"
#include "shell/permission_guide.h"
#include "tests/shell/layout_checks.h"
#include "titan_board/titan_panel.h"
#include "ui_kit/kit.h"

namespace programtest {
namespace {

using frontdesk::hosting::MODES;
using ore_board::MiningPanel;
using titan_board::TitanMusterPanel;

constexpr const char* FIRST = "MuMu模拟器12-1";

MiningPanel* mining_of(HostingWindow* h) { return h ? dynamic_cast<MiningPanel*>(h->mining_page()) : nullptr; }
TitanMusterPanel* beast_of(HostingWindow* h) { return h ? dynamic_cast<TitanMusterPanel*>(h->beast_page()) : nullptr; }

// A click on the page switch's button of `mode`.
void show_mode(ProgramRig& r, HostingWindow* h, std::string_view mode) {
  QTest::mouseClick(h->mode_button(mode), Qt::LeftButton);
  r.pump(100);
}

// The automation window by its tile, on its mining page.
MiningPanel* open_mining_page(ProgramRig& r, HostingWindow** window) {
  HostingWindow* h = r.open_hosting();
  *window = h;
  if (!h) return nullptr;
  show_mode(r, h, MODES[1]);
  return mining_of(h);
}

QPushButton* button_in(QWidget* root, const QString& text) {
  for (QPushButton* b : root->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisibleTo(root)) return b;
  return nullptr;
}

QWidget* shown_top(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

std::string toast_on(QWidget* w) {
  auto* t = w->window()->findChild<QLabel*>("kitToast");
  return t ? t->text().toStdString() : std::string();
}

// Windows of another program, in front of the emulators.
void add_other_windows(devsim::SimWorld& world, int n) {
  world.desktop().add_process(9100, "C:\\Windows\\System32\\notepad.exe");
  for (int i = 0; i < n; ++i)
    world.desktop().add_window("记事本 " + std::to_string(i + 1), {100 + 10 * i, 100, 900, 700}, std::nullopt, 9100);
}

// The sidebar tile shows the automation window on the page it has; the two
// short entries show it on theirs.
TEST(PagesProgram, TheAutomationTileKeepsThePageTheWindowShows) {
  ProgramRig rig(1);
  EXPECT_EQ(rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->mode_button(MODES[0])->isChecked()) << "a first opening without rallies: the hosting page";
    show_mode(r, h, MODES[1]);
    ASSERT_TRUE(mining_of(h) && mining_of(h)->isVisible());
    ASSERT_EQ(r.open_hosting(), h);
    EXPECT_TRUE(h->mode_button(MODES[1])->isChecked()) << "the tile switched the shown window's page";
    EXPECT_TRUE(mining_of(h)->isVisible());
    // Closed by its frame, it comes back on the page it had.
    h->close();
    r.pump(100);
    ASSERT_FALSE(h->isVisible());
    ASSERT_EQ(r.open_hosting(), h);
    EXPECT_TRUE(h->isVisible());
    EXPECT_TRUE(h->mode_button(MODES[1])->isChecked());
    EXPECT_TRUE(frontdesk::hosting::open_beast_window(r.main()) == h);
    r.pump(100);
    EXPECT_TRUE(beast_of(h) && beast_of(h)->isVisible());
    EXPECT_TRUE(frontdesk::hosting::open_mining_window(r.main()) == h);
    r.pump(100);
    EXPECT_TRUE(mining_of(h)->isVisible());
    EXPECT_FALSE(beast_of(h)->isVisible());
  }),
            0);
}

// A page that cannot be built leaves the window as it was and says why.
TEST(PagesProgram, ASwitchThatFailsIsLoggedAndTheWindowStays) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    auto& mining = frontdesk::shell::MiningControl::of(r.main());
    mining.windows_fn = []() -> std::vector<std::pair<mining::WindowRecord, bool>> {
      throw std::runtime_error("窗口列表读取失败");
    };
    EXPECT_EQ(frontdesk::hosting::open_mining_window(r.main()), h);
    const auto lines = r.main().log_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("[自动化] 切换窗口失败: 窗口列表读取失败") != std::string::npos;
    }));
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(h->mining_page(), nullptr);
    mining.windows_fn = nullptr;
    EXPECT_EQ(frontdesk::hosting::open_mining_window(r.main()), h);
    r.pump(100);
    EXPECT_TRUE(mining_of(h) && mining_of(h)->isVisible()) << "the next switch builds the page";
  });
}

// The window row's choice is logged (the log centre tags the line with the
// window) and is the mining page's first choice.
TEST(PagesProgram, TheMainWindowsChoiceIsLoggedAndTheMiningPageTakesIt) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    // The start-up refresh of the window row (a timer of its own).
    ASSERT_TRUE(r.pump_until([&] { return r.main().win_menu()->count() == 2; }, 600'000, 10));
    auto has = [&](const std::string& part) {
      const auto lines = r.main().log_lines();
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    QComboBox* menu = r.main().win_menu();
    // A row reads "title  (width x height)".
    auto title_at = [&](int i) {
      const std::string label = menu->itemText(i).toStdString();
      return label.substr(0, label.find("  ("));
    };
    const std::string first = title_at(0), second = title_at(1);
    ASSERT_NE(first, second);
    EXPECT_TRUE(has("已选择窗口: " + first)) << "the refresh chooses the first window";
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_Down);
    r.pump(100);
    ASSERT_EQ(menu->currentIndex(), 1);
    ASSERT_TRUE(has("已选择窗口: " + second));
    bool tagged = false;
    for (const auto& e : r.main().log_page().log_entries())
      if (e->message == "已选择窗口: " + second) tagged = e->window == second && e->scope == second;
    EXPECT_TRUE(tagged) << "the log centre tags the choice with its window";
    HostingWindow* h = nullptr;
    MiningPanel* page = open_mining_page(r, &h);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->chosen.size(), 1u);
    EXPECT_EQ(page->windows.at(page->chosen[0]).title, second) << "the main window's choice is the first choice";
  });
}

// The mining page: its window choice dialog, its table and its readable look.
TEST(PagesProgram, TheMiningPageChoosesItsWindowsInItsDialog) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = nullptr;
    MiningPanel* page = open_mining_page(r, &h);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lbl_count->text(), "1 个窗口");
    EXPECT_NE(page->findChild<QWidget*>("aegis_enabled"), nullptr) << "the attack protection control";
    EXPECT_EQ(page->findChild<QLabel*>("mining_background_note")->text(), "● 后台模式");
    QTest::mouseClick(page->btn_choose, Qt::LeftButton);
    QDialog* d = page->choose_dialog;
    ASSERT_NE(d, nullptr);
    const QList<QCheckBox*> ticks = d->findChildren<QCheckBox*>();
    ASSERT_EQ(ticks.size(), 2u);
    for (QCheckBox* cb : ticks)
      if (!cb->isChecked()) QTest::mouseClick(cb, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    d->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_mining_choose.png")));
    QTest::mouseClick(button_in(d, "确认选择"), Qt::LeftButton);
    EXPECT_EQ(toast_on(page), "已选择 2 个挖矿窗口");
    // The page's next refresh pass shows the new choice.
    EXPECT_TRUE(r.pump_until([&] { return page->lbl_count->text() == "2 个窗口"; }, 600'000, 10))
        << page->lbl_count->text().toStdString();
    ASSERT_EQ(page->chosen.size(), 2u);
    EXPECT_EQ(page->chosen, page->windows_order) << "in the list's order";
    EXPECT_EQ(page->row_cells(page->chosen[1]).at(0)->text().toStdString(),
              "窗口 02 · " + page->windows.at(page->windows_order[1]).title);
    EXPECT_EQ(page->row_cells(page->chosen[1]).at(4)->text(), "等待开始");
    EXPECT_EQ(page->row_cells(page->chosen[1]).at(1)->text(), "跟随默认");
    r.pump(100);
    EXPECT_TRUE(page->row_frame(page->chosen[1])->isVisible());
    // Every text of the page stands out from its ground: the settings column,
    // its group titles and the table's profile links.
    const std::vector<std::string> faint = fdtest::faint_labels(h);
    std::string all;
    for (const auto& f : faint) all += "\n  " + f;
    EXPECT_TRUE(faint.empty()) << all;
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_mining_page.png")));
    // The settings' drop-down lists too: a rule on the scroll area that
    // reached into them drew near-white items on white.
    auto* settings = page->findChild<QWidget*>("mining_settings");
    ASSERT_NE(settings, nullptr);
    const QList<QComboBox*> menus = settings->findChildren<QComboBox*>();
    EXPECT_GE(menus.size(), 3);
    std::string items;
    for (QComboBox* menu : menus)
      for (const auto& f : fdtest::faint_items(menu)) items += "\n  " + f;
    EXPECT_TRUE(items.empty()) << items;
  });
}

// The hosting page numbers its windows by their place in its own table,
// whatever another page calls them; each bar tells the window's scan summary.
TEST(PagesProgram, TheHostingTableNumbersItsWindowsByPlace) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({1}));
    r.pump(500);
    QList<QLabel*> numbers = h->findChildren<QLabel*>("window_number");
    ASSERT_EQ(numbers.size(), 1);
    EXPECT_EQ(numbers[0]->text().toStdString(), "窗口 01");
    ASSERT_TRUE(r.choose_windows({0, 1}));
    r.pump(500);
    numbers = h->findChildren<QLabel*>("window_number");
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0]->text().toStdString(), "窗口 01");
    EXPECT_EQ(numbers[1]->text().toStdString(), "窗口 02");
    for (QWidget* w : h->findChildren<QWidget*>("window_cell")) {
      auto* cell = dynamic_cast<frontdesk::hosting::InfoCell*>(w);
      ASSERT_NE(cell, nullptr);
      for (const auto& line : cell->lines()) EXPECT_NE(line.find("  ·  未扫描账号"), std::string::npos) << line;
    }
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_window_numbers.png")));
  });
}

// The mining and beast tables number their windows by their place in their
// own list: the second hosted window, chosen alone there, is 窗口 01 on both,
// whatever the hosting page calls it.
TEST(PagesProgram, TheMiningAndBeastTablesNumberTheirWindowsByPlace) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0, 1}));
    r.pump(500);

    show_mode(r, h, MODES[1]);
    MiningPanel* page = mining_of(h);
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->btn_choose, Qt::LeftButton);
    QDialog* d = page->choose_dialog;
    ASSERT_NE(d, nullptr);
    QList<QCheckBox*> ticks = d->findChildren<QCheckBox*>();
    ASSERT_EQ(ticks.size(), 2);
    for (int i = 0; i < 2; ++i)
      if (ticks[i]->isChecked() != (i == 1)) QTest::mouseClick(ticks[i], Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseClick(button_in(d, "确认选择"), Qt::LeftButton);
    ASSERT_TRUE(r.pump_until([&] { return page->lbl_count->text() == "1 个窗口"; }, 600'000, 10));
    ASSERT_EQ(page->chosen.size(), 1u);
    const std::string label = page->chosen[0];
    EXPECT_EQ(page->windows.at(label).hwnd, page->windows.at(page->windows_order[1]).hwnd) << "the second listed";
    EXPECT_EQ(page->row_cells(label).at(0)->text().toStdString(), "窗口 01 · " + page->windows.at(label).title);
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_mining_numbers.png")));

    show_mode(r, h, MODES[2]);
    TitanMusterPanel* beast = beast_of(h);
    ASSERT_NE(beast, nullptr);
    QTest::mouseClick(beast->btn_choose, Qt::LeftButton);
    auto* choose = beast->findChild<QDialog*>("beast_choose_dialog");
    ASSERT_NE(choose, nullptr);
    ticks = choose->findChildren<QCheckBox*>();
    ASSERT_EQ(ticks.size(), 2);
    for (int i = 0; i < 2; ++i)
      if (ticks[i]->isChecked() != (i == 1)) QTest::mouseClick(ticks[i], Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseClick(button_in(choose, "确认选择"), Qt::LeftButton);
    r.pump(100);
    ASSERT_EQ(beast->_chosen_hwnds.size(), 1u);
    EXPECT_EQ(beast->_chosen_hwnds[0], beast->_available_windows.at(1).hwnd);
    // The bars of the earlier table are hidden and go at the next turn of the loop.
    QList<QLabel*> numbers;
    for (QLabel* l : beast->findChildren<QLabel*>("beast_window_label"))
      if (l->isVisibleTo(beast)) numbers.push_back(l);
    ASSERT_EQ(numbers.size(), 1);
    EXPECT_EQ(numbers[0]->text().toStdString(), "窗口 01");
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_beast_numbers.png")));
  });
}

// The notice of 日志目录 (a folder the shell would not open, with the
// system's reason) stands clear of the log's counter beside the button.
TEST(PagesProgram, TheLogFolderNoticeSaysTheSystemsReasonAndLeavesTheCounterReadable) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    MainWindow& w = r.main();
    w.resize(1100, 720);
    QTest::mouseClick(w.tab_btns()[1].second.item, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    r.pump(300);
    auto& page = w.log_page();
    r.world().desktop().set_shell_refusal(os_bridge::SimDesktop::ShellRefusal{3, 3});
    ASSERT_NE(page.dir_button(), nullptr);
    QTest::mouseClick(page.dir_button(), Qt::LeftButton);
    QLabel* note = w.findChild<QLabel*>("kitToast");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text().toStdString(), "无法打开日志目录：系统找不到指定的路径。（错误代码 3）");
    const auto asked = r.world().desktop().shell_requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].file, common::path_utf8(frontdesk::run_log().dir()));
    QLabel* counter = page.stats_label();
    ASSERT_TRUE(counter && counter->isVisible());
    const QRect counter_at(counter->mapTo(&w, QPoint(0, 0)), counter->size());
    EXPECT_FALSE(note->geometry().intersects(counter_at))
        << "notice " << note->geometry().y() << "+" << note->height() << ", counter " << counter_at.y();
    EXPECT_GE(note->geometry().top(), 0);
    w.grab().save(QString::fromStdString(testkit::picture_file("vexo_program_log_folder_notice.png")));
  });
}

// The automation window closing closes the mining page's profile dialogs.
TEST(PagesProgram, ClosingTheAutomationWindowClosesTheMiningProfileDialogs) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = nullptr;
    MiningPanel* page = open_mining_page(r, &h);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->chosen.size(), 1u);
    QTest::mouseClick(page->row_button(page->chosen[0]), Qt::LeftButton);
    QWidget* dialog = shown_top("mining_profile_dialog");
    ASSERT_NE(dialog, nullptr);
    dialog->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_mining_profile.png")));
    h->close();
    r.pump(100);
    EXPECT_FALSE(h->isVisible());
    EXPECT_EQ(shown_top("mining_profile_dialog"), nullptr) << "the profile dialog outlived the window";
    EXPECT_FALSE(page->job_pending());
  });
}

// A profile whose settings file cannot be written is not told as saved.
TEST(PagesProgram, AMiningProfileThatCouldNotBeWrittenSaysSo) {
  ProgramRig rig(1);
  const std::filesystem::path folder = rig.root() / "program";
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = nullptr;
    MiningPanel* page = open_mining_page(r, &h);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->chosen.size(), 1u);
    ASSERT_TRUE(e2e::set_immutable(folder, true)) << "the immutable flag is needed for this test";
    QTest::mouseClick(page->row_button(page->chosen[0]), Qt::LeftButton);
    QWidget* dialog = shown_top("mining_profile_dialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(button_in(dialog, "保存"), Qt::LeftButton);
    const std::string told = toast_on(page);
    e2e::set_immutable(folder, false);
    EXPECT_EQ(told, std::string("设置保存失败，「") + FIRST + "」的独立配置只在本次运行有效");
    EXPECT_EQ(shown_top("mining_profile_dialog"), nullptr);
    r.pump(100);
  });
  e2e::set_immutable(folder, false);
}

// Other windows in front of the emulators: the mining page lists the
// emulators, the beast page looks at the first twelve windows only and
// offers them all when none is an emulator; with no emulator recognised the
// mining page offers every window.
TEST(PagesProgram, TheMiningPageListsTheEmulatorsBehindOtherWindowsTheBeastPageTheFirstTwelve) {
  ProgramRig rig(2);
  add_other_windows(rig.world(), 14);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    show_mode(r, h, MODES[2]);
    TitanMusterPanel* beast = beast_of(h);
    ASSERT_NE(beast, nullptr);
    beast->_choose_windows();
    auto* choose = beast->findChild<QDialog*>("beast_choose_dialog");
    ASSERT_NE(choose, nullptr);
    std::vector<std::string> offered;
    for (auto* cb : choose->findChildren<QCheckBox*>()) offered.push_back(cb->text().toStdString());
    ASSERT_EQ(offered.size(), 12u) << "the emulators stand behind 14 other windows";
    for (const auto& o : offered) EXPECT_EQ(o.find("MuMu"), std::string::npos) << o;
    ui_kit::close(choose);
    show_mode(r, h, MODES[1]);
    MiningPanel* page = mining_of(h);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windows_order.size(), 2u);
  });
  ProgramRig none(1);
  add_other_windows(none.world(), 1);
  // The emulator's process cannot be read: no window is recognised.
  none.world().desktop().set_process_openable(7100, false);
  none.run([](ProgramRig& r) {
    HostingWindow* h = nullptr;
    MiningPanel* page = open_mining_page(r, &h);
    ASSERT_NE(page, nullptr);
    std::vector<std::string> titles;
    for (const auto& label : page->windows_order) titles.push_back(page->windows.at(label).title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{FIRST, "记事本 1"}));
  });
}

// The daily beast switch shows the shared rally settings as its note, logs
// it when the level prompt is done, and follows the beast page's edits.
TEST(PagesProgram, TheDailyBeastSwitchShowsAndLogsItsNote) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    QLabel* note = h->switch_notes().at("beast");
    EXPECT_EQ(note->text(), "8级 · 3分钟 · 默认编队");
    QCheckBox* box = h->switch_box("beast");
    ASSERT_NE(box, nullptr);
    if (box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QWidget* prompt = shown_top("beast_level_prompt");
    if (!prompt) prompt = h->findChild<QDialog*>("beast_level_prompt");
    ASSERT_NE(prompt, nullptr);
    QPushButton* decline = nullptr;
    for (auto* b : prompt->findChildren<QPushButton*>())
      if (b->text().startsWith("用默认")) decline = b;
    ASSERT_NE(decline, nullptr);
    QTest::mouseClick(decline, Qt::LeftButton);
    r.pump(100);
    EXPECT_TRUE(r.logged("每日巨兽：8级 · 3分钟 · 默认编队")) << r.trail();
    TitanMusterPanel* beast = beast_of(h);
    ASSERT_TRUE(beast && beast->isVisible()) << "the beast page follows the prompt";
    // The user picks 6级 from the level menu.
    const int six = beast->level_var->findText("6级");
    ASSERT_GE(six, 0);
    beast->level_var->setCurrentIndex(six);
    emit beast->level_var->activated(six);
    r.pump(100);
    EXPECT_EQ(note->text(), "6级 · 3分钟 · 默认编队") << "the beast page's save re-texts the note";
    show_mode(r, h, MODES[0]);
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_beast_note.png")));
  });
}

// A refine key recorded in the refine window asks the main window's
// permission guide first, naming the key, over the refine window.
TEST(PagesProgram, ARecordedRefineKeyAsksThePermissionGuide) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    std::vector<frontdesk::shell::GuideRequest> heard;
    frontdesk::shell::PermissionGuide::of(r.main()).heard = [&](const frontdesk::shell::GuideRequest& g) {
      heard.push_back(g);
    };
    auto* tile = r.main().findChild<QWidget*>("tool__open_pet_window");
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    auto* control = frontdesk::refine::PetRefineControl::of(r.main());
    ASSERT_NE(control, nullptr);
    familiar_reforge_view::FamiliarReforgeWindow* w = control->pet_window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(r.pump_until([w] { return w->btn_hk() != nullptr; }, 5000, 20));
    QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
    ASSERT_TRUE(w->recording());
    QTest::keyClick(w, Qt::Key_F9);
    // The key comes back through the keyboard service's own thread.
    ASSERT_TRUE(r.pump_until([w] { return !w->recording(); }, 600'000, 30));
    EXPECT_EQ(control->pet_hotkey(), "f9");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].scene, "hotkey");
    EXPECT_EQ(heard[0].feature_name, "宠物洗炼启停键 (F9)");
    EXPECT_EQ(heard[0].parent, w);
    EXPECT_FALSE(heard[0].on_switch_background) << "a key offers no switch to background mode";
    frontdesk::shell::PermissionGuide::of(r.main()).heard = nullptr;
  });
}

// The refine window's read status keeps its start when the warning is long:
// "未识别…" wraps rather than losing the words that say what failed.
TEST(PagesProgram, TheRefineReadWarningIsWhole) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    auto* tile = r.main().findChild<QWidget*>("tool__open_pet_window");
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    auto* control = frontdesk::refine::PetRefineControl::of(r.main());
    ASSERT_NE(control, nullptr);
    familiar_reforge_view::FamiliarReforgeWindow* w = control->pet_window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(r.pump_until([w] { return w->btn_start() != nullptr; }, 5000, 20));
    // The window's own first read has come back.
    r.pump(1000);
    ASSERT_TRUE(r.pump_until([w] { return !w->reading(); }, 3'000'000, 60));
    w->resize(760, 640);
    w->_read_done(familiar_reforge_view::ReadResult{});
    r.pump(50);
    EXPECT_TRUE(w->lbl_read()->text().startsWith("未识别到宠物洗炼界面")) << w->lbl_read()->text().toStdString();
    // The record's notes keep their one line and are cut at a narrow column.
    std::vector<std::string> cut;
    for (const auto& c : fdtest::cut_widgets(w))
      if (c.find("开始洗炼后显示累计变化") == std::string::npos && c.find("累计属性变化") == std::string::npos)
        cut.push_back(c);
    std::string all;
    for (const auto& c : cut) all += "\n  " + c;
    EXPECT_TRUE(cut.empty()) << all;
    w->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_refine_warning.png")));
  });
}

// The kit's file dialog (Qt's own here) is dark with readable text in the
// program's look.
TEST(PagesProgram, TheFileDialogIsDark) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    bool seen = false;
    std::vector<std::string> faint;
    double ground_light = 1;
    QTimer::singleShot(300, [&] {
      QFileDialog* d = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "kitFileDialog" && top->isVisible()) d = qobject_cast<QFileDialog*>(top);
      if (!d) return;
      seen = true;
      d->resize(720, 480);
      QCoreApplication::processEvents();
      faint = fdtest::faint_labels(d);
      const QImage shot = d->grab().toImage();
      for (QListView* v : d->findChildren<QListView*>()) {
        if (!v->isVisible()) continue;
        const QPoint at = v->viewport()->mapTo(d, QPoint(v->viewport()->width() - 6, v->viewport()->height() - 6));
        const QColor c(shot.pixel(at));
        ground_light = std::min(ground_light, static_cast<double>(c.lightnessF()));
      }
      shot.save(QString::fromStdString(testkit::picture_file("vexo_program_file_dialog.png")));
      d->reject();
    });
    ui_kit::open_file_name(&r.main(), "选择文件", {}, "JSON (*.json)");
    ASSERT_TRUE(seen) << "no file dialog";
    std::string all;
    for (const auto& f : faint) all += "\n  " + f;
    EXPECT_TRUE(faint.empty()) << all;
    EXPECT_LT(ground_light, 0.3) << "the file list is drawn light";
  });
}

// Qt's own file dialog names kinds and dates in Chinese, not "Folder" and
// "30 Dec", whatever the system's language.
TEST(PagesProgram, TheFileDialogSpeaksChinese) {
  ProgramRig rig(1);
  const std::filesystem::path folder = rig.root() / "shown";
  std::filesystem::create_directories(folder / "子文件夹");
  std::ofstream(folder / "preset.json") << "{}";
  rig.run([&](ProgramRig& r) {
    std::map<std::string, std::vector<std::string>> rows;
    bool seen = false;
    QTimer::singleShot(300, [&] {
      QFileDialog* d = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "kitFileDialog" && top->isVisible()) d = qobject_cast<QFileDialog*>(top);
      if (!d) return;
      seen = true;
      d->setViewMode(QFileDialog::Detail);
      d->setDirectory(QString::fromStdString(folder.string()));
      d->resize(760, 480);
      QTreeView* view = nullptr;
      for (QTreeView* v : d->findChildren<QTreeView*>())
        if (v->isVisible()) view = v;
      // The folder is read on Qt's own thread.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (view && view->model()->rowCount(view->rootIndex()) < 2 && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (view) {
        const QAbstractItemModel* m = view->model();
        for (int i = 0; i < m->rowCount(view->rootIndex()); ++i) {
          std::vector<std::string> cells;
          for (int c = 0; c < m->columnCount(view->rootIndex()); ++c)
            cells.push_back(m->index(i, c, view->rootIndex()).data().toString().toStdString());
          rows[cells.front()] = cells;
        }
      }
      d->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_file_dialog_detail.png")));
      d->reject();
    });
    ui_kit::open_file_name(&r.main(), "选择文件", {}, "JSON (*.json)");
    ASSERT_TRUE(seen) << "no file dialog";
    ASSERT_EQ(rows.count("子文件夹"), 1u);
    ASSERT_EQ(rows.count("preset.json"), 1u);
    ASSERT_GE(rows["子文件夹"].size(), 4u);
    EXPECT_EQ(rows["子文件夹"][2], "文件夹");
    EXPECT_EQ(rows["preset.json"][2], "json 文件");
    for (const auto& [name, cells] : rows) {
      const std::string& date = cells[3];
      EXPECT_TRUE(
          std::none_of(date.begin(), date.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
          << name << ": " << date;
    }
  });
}

// A stop button that cannot stop anything is grey, not the bright red of a
// button that would.
TEST(PagesProgram, DisabledStopButtonsLoseTheirRed) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = nullptr;
    MiningPanel* page = open_mining_page(r, &h);
    ASSERT_NE(page, nullptr);
    r.pump(600);
    auto ground = [](QWidget* b) {
      const QImage shot = b->grab().toImage();
      std::map<QRgb, int> counts;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y) | 0xff000000u];
      return QColor(
          std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    };
    show_mode(r, h, MODES[0]);
    r.pump(600);
    for (QPushButton* b : {h->btn_stop(), page->stop_btn}) {
      ASSERT_FALSE(b->isEnabled()) << b->text().toStdString();
      const QColor c = ground(b);
      EXPECT_LT(c.hsvSaturationF(), 0.35) << b->text().toStdString() << " is drawn " << c.name().toStdString();
    }
  });
}

}  // namespace
}  // namespace programtest
