// The automation window offscreen: its controls, the preset editor, the
// switch list with its notes, the auto-join dialog and the mode switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "aegis_widget/shield_dialog.h"
#include "autopilot/attack_signs.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "look/palette.h"
#include "runtime/error_log.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/modal_boxes.h"
#include "testing/scripted_channel.h"
#include "testing/temp_dir.h"
#include "tests/hosting_page/fake_page_controller.h"
#include "tests/hosting_page/runner_links.h"
#include "tests/look/manual_scheduler.h"
#include "tests/runtime/sandbox.h"
#include "tests/shell/layout_checks.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"
#include "testing/wait.h"

namespace frontdesk::hosting {
namespace {

constexpr const char* TWO = R"([{"id":"default","name":"默认配置"},
                                {"id":"preset_2","name":"夜间","switches":{"bank":true},"autojoin_queues":9}])";

std::vector<std::string> toasts(QWidget* w) {
  std::vector<std::string> out;
  for (QLabel* l : w->findChildren<QLabel*>("kitToast")) out.push_back(l->text().toStdString());
  return out;
}

struct Page : ::testing::Test {
  BuiltController built = HostingController::build();
  std::shared_ptr<HostingController>& c = built.controller;
  const ControllerParts& cp = built.parts;
  fdtest::PageCalls calls{built};
  int saves = 0;
  Json settings = {{"hosting_auto_recover", false}, {"hosting_recover_minutes", 45}};
  int settings_saves = 0;
  std::unique_ptr<HostingWindow> w;

  // `show`: as the opening does once the saved windows are back.
  void open(const char* presets = TWO, std::string mode = "托管模式", bool show = true) {
    fdtest::qt_app();
    c->kernel().presets = fdtest::shared_presets(presets, &saves);
    if (auto active = cp.binding._active_preset()) cp.binding._apply_preset_to_host(*active);
    HostingWindow::PageSettings s;
    s.read = [this](std::string_view key) { return settings.value(std::string(key), Json()); };
    s.write = [this](std::string_view key, const Json& v) {
      settings[std::string(key)] = v;
      ++settings_saves;
    };
    w = std::make_unique<HostingWindow>(built, nullptr, mode, s);
    if (show) w->show_initial_mode();
    w->resize(1280, 780);
  }
  void TearDown() override {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(top) || qobject_cast<QMessageBox*>(top)) top->deleteLater();
    w.reset();
    QCoreApplication::processEvents();
  }
  std::vector<std::string> menu_names() {
    std::vector<std::string> out;
    for (int i = 0; i < w->preset_menu()->count(); ++i) out.push_back(w->preset_menu()->itemText(i).toStdString());
    return out;
  }
  void shoot(QWidget* widget, const char* file) {
    std::filesystem::create_directories("shots");
    QCoreApplication::processEvents();
    ASSERT_TRUE(widget->grab().toImage().save(file)) << file;
  }
};

TEST_F(Page, EveryControlIsBuiltAndTheRunButtonsStartAsTheyShould) {
  open();
  EXPECT_EQ(w->windowTitle(), "自动化");
  EXPECT_EQ(w->mode(), "托管模式");
  for (std::string_view m : MODES) ASSERT_NE(w->mode_button(m), nullptr);
  EXPECT_TRUE(w->mode_button("托管模式")->isChecked());
  ASSERT_NE(w->status_strip(), nullptr);
  EXPECT_EQ(w->status_strip()->boxes().size(), 4u);
  EXPECT_EQ(w->lbl_account_count()->text(), "0 个窗口 · 0 个账号");
  EXPECT_EQ(w->account_table()->objectName(), "account_table");
  EXPECT_NE(w->findChild<QWidget*>("shield_controls"), nullptr);
  EXPECT_EQ(w->btn_refresh_accounts()->text(), "选择模拟器窗口");
  EXPECT_FALSE(w->btn_stop()->isEnabled());
  EXPECT_FALSE(w->btn_pause()->isEnabled());
  EXPECT_TRUE(w->btn_master()->isEnabled());
  EXPECT_TRUE(w->btn_refresh()->isEnabled());
  EXPECT_EQ(w->btn_master()->text(), "开始托管");
  // The detail panel before its first render.
  EXPECT_EQ(w->lbl_detail_preset()->text(), "");
  EXPECT_EQ(w->lbl_detail_title()->text(), "未选择账号");
  EXPECT_EQ(w->lbl_detail_meta()->text(), "点击中间列表查看账号信息");
  ASSERT_EQ(w->detail_res_labels().size(), 4u);
  for (const auto& [name, label] : w->detail_res_labels()) EXPECT_EQ(label->text(), "—") << name;
  // Two rows of two cells, 2 px around each: 4 between two cells.
  const QWidget* meat = w->detail_res_labels().at("生肉")->parentWidget();
  auto* cells = qobject_cast<QGridLayout*>(meat->parentWidget()->layout());
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->horizontalSpacing(), 4);
  EXPECT_EQ(cells->verticalSpacing(), 4);
  EXPECT_EQ(cells->contentsMargins(), QMargins(2, 2, 2, 2));
  int row = -1, column = -1, span_r = 0, span_c = 0;
  cells->getItemPosition(cells->indexOf(w->detail_res_labels().at("煤矿")->parentWidget()), &row, &column, &span_r,
                         &span_c);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(1, 0));
  EXPECT_NE(w->detail_timers_box(), nullptr);
  EXPECT_NE(w->detail_reminders_box(), nullptr);
  // The preset panel.
  EXPECT_EQ(menu_names(), (std::vector<std::string>{"默认配置", "夜间"}));
  EXPECT_EQ(w->preset_menu()->currentText(), "默认配置");
  EXPECT_TRUE(w->preset_button("删除")->isEnabled());
  EXPECT_FALSE(w->preset_edit_mode());
  EXPECT_TRUE(w->preset_edit_bar()->isHidden());
  EXPECT_EQ(w->preset_name_entry()->placeholderText(), "输入方案名称");
  EXPECT_EQ(w->switch_vars().size(), SWITCHES.size());
  EXPECT_NE(w->academy_box(), nullptr);
  EXPECT_EQ(w->switch_notes().size(),
            static_cast<std::size_t>(std::count_if(
                TASKS.begin(), TASKS.end(), [](const auto& r) { return r.settings != autopilot::Settings::none; })));
  auto* footer = w->findChild<QLabel*>("builtin_footer");
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->text().toStdString(),
            "默认自动：宠物技能、探险领取、每日奖励、丰盛的招待、免费招募、仓库补给、生命之树、晨曦回礼、游历补给、联盟"
            "宝箱、战争学院、联盟激励、统帅礼包、正中靶心签到、登录好礼。");
  // Reconnect settings as saved.
  EXPECT_FALSE(w->recover_box()->isChecked());
  EXPECT_EQ(w->recover_minutes_menu()->currentText(), "45分钟");
  // The run bar's two boxes are drawn 18 px square.
  EXPECT_EQ(fdtest::check_box_size(w->recover_box()), QSize(18, 18));
  EXPECT_EQ(fdtest::check_box_size(w->findChild<QCheckBox*>("aegis_enabled")), QSize(18, 18));
  w->show();
  shoot(w.get(), "shots/hosting_page.png");
  // The footer and the detail panel's facts line break at 256 and 260 px,
  // from the left edges of their columns.
  EXPECT_LE(footer->width(), 256);
  EXPECT_EQ(footer->x(), 8);
  QLabel* meta = w->lbl_detail_meta();
  ASSERT_NE(meta, nullptr);
  EXPECT_LE(meta->width(), 260);
  EXPECT_EQ(meta->x(), w->lbl_detail_title()->x()) << "the title's left edge";
  auto* area = w->findChild<QScrollArea*>("switch_area");
  ASSERT_NE(area, nullptr);
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  shoot(w->findChild<QWidget*>("preset_column"), "shots/hosting_switch_footer.png");
}

// Where the screen has room the side columns keep 300 and 288 px and the
// account column takes the rest, 6 px apart, 16 px in from the window's edges.
TEST_F(Page, TheColumnsKeepTheirWidthsWhereTheScreenHasRoom) {
  open();
  w->resize(1280, 780);
  w->show();
  QCoreApplication::processEvents();
  QWidget* left = w->findChild<QWidget*>("preset_column");
  QWidget* middle = w->findChild<QWidget*>("account_column");
  QWidget* right = w->findChild<QWidget*>("detail_column");
  ASSERT_TRUE(left && middle && right);
  EXPECT_EQ(left->width(), 300);
  EXPECT_EQ(right->width(), 288);
  EXPECT_GE(middle->width(), 430);
  EXPECT_EQ(left->mapTo(w.get(), QPoint(0, 0)).x(), 16);
  EXPECT_EQ(middle->x(), left->geometry().right() + 1 + 6);
  EXPECT_EQ(right->x(), middle->geometry().right() + 1 + 6);
  EXPECT_EQ(right->mapTo(w.get(), QPoint(right->width(), 0)).x(), w->width() - 16);
}

TEST_F(Page, OnePresetCannotBeDeleted) {
  open(R"([{"id":"default","name":"默认配置"}])");
  EXPECT_FALSE(w->preset_button("删除")->isEnabled());
}

TEST(RecoverMinutes, TheMenuShowsTheClampedSavedValue) {
  const std::tuple<Json, const char*, std::size_t> cases[] = {
      {45, "45分钟", 5},      {3, "5分钟", 5},       {500, "120分钟", 5},   {30, "30分钟", 4},
      {"x", "30分钟", 4},     {0, "30分钟", 4},      {"", "30分钟", 4},     {Json(), "30分钟", 4},
      {" 2_5 ", "25分钟", 4}, {"2__5", "30分钟", 4}, {"１５", "15分钟", 4}, {true, "5分钟", 5},
  };
  for (const auto& [saved, label, count] : cases) {
    const auto choice = HostingWindow::recover_choice(saved);
    EXPECT_EQ(choice.label, label) << saved.dump();
    EXPECT_EQ(choice.choices.size(), count) << saved.dump();
    EXPECT_EQ(choice.choices.back(), count == 5 ? label : "30分钟");
  }
  EXPECT_EQ(HostingWindow::recover_minutes_of("20分钟"), 20);
  EXPECT_EQ(HostingWindow::recover_minutes_of("5分钟"), 5);
  EXPECT_EQ(HostingWindow::recover_minutes_of("分钟"), 30);
  EXPECT_EQ(HostingWindow::recover_minutes_of("99999999999999999999分钟"), 120);
  EXPECT_EQ(HostingWindow::recover_minutes_of("２０分钟"), 20);
}

// A saved 500 shows as the clamped "120分钟", whole in the program's style.
TEST_F(Page, TheMinutesMenuShowsTheClampedLabelWhole) {
  settings["hosting_recover_minutes"] = 500;
  open();
  w->show();
  QComboBox* menu = w->recover_minutes_menu();
  EXPECT_EQ(menu->currentText(), "120分钟");
  EXPECT_EQ(menu->size(), QSize(82, 28));
  EXPECT_TRUE(ui_kit::menu_text_fits(menu));
  const std::vector<std::string> cut = fdtest::cut_widgets(menu->parentWidget());
  EXPECT_TRUE(std::none_of(cut.begin(), cut.end(), [](const std::string& c) {
    return c.find("recover_minutes_menu") != std::string::npos;
  })) << (cut.empty() ? std::string() : cut.front());
}

TEST_F(Page, TheReconnectSettingsAreSavedAtOnce) {
  open();
  w->recover_box()->click();
  EXPECT_EQ(settings["hosting_auto_recover"], true);
  emit w->recover_minutes_menu()->textActivated("20分钟");
  EXPECT_EQ(settings["hosting_recover_minutes"], 20);
  EXPECT_EQ(settings_saves, 2);
}

TEST_F(Page, ANewPresetIsNamedInlineAndSelected) {
  open();
  w->preset_button("新建")->click();
  EXPECT_EQ(w->preset_edit_mode(), "new");
  EXPECT_FALSE(w->preset_edit_bar()->isHidden());
  EXPECT_EQ(w->preset_name_entry()->text(), "方案3");
  // The bar sits right under the selector, once, however often it opens.
  w->preset_button("改名")->click();
  w->preset_button("新建")->click();
  w->show();
  QCoreApplication::processEvents();
  QWidget* column = w->findChild<QWidget*>("preset_column");
  auto top = [column](QWidget* x) { return x->mapTo(column, QPoint(0, 0)).y(); };
  EXPECT_GT(top(w->preset_edit_bar()), top(w->preset_menu()));
  EXPECT_LT(top(w->preset_edit_bar()), top(w->preset_button("全选")));
  EXPECT_EQ(column->findChildren<QWidget*>("preset_edit_bar").size(), 1);
  EXPECT_EQ(w->preset_name_entry()->selectedText(), "方案3");
  w->preset_name_entry()->setText("  白天 ");
  QTest::keyClick(w->preset_name_entry(), Qt::Key_Return);
  EXPECT_FALSE(w->preset_edit_mode());
  EXPECT_TRUE(w->preset_edit_bar()->isHidden());
  EXPECT_EQ(menu_names(), (std::vector<std::string>{"默认配置", "夜间", "白天"}));
  EXPECT_EQ(w->preset_menu()->currentText(), "白天");
  EXPECT_EQ(toasts(w.get()).back(), "已新建配置方案：白天");
}

// The panel shows a new or renamed preset before the settings are saved.
TEST_F(Page, TheBarClosesAndTheMenuShowsTheChangeBeforeItIsSaved) {
  open();
  std::vector<std::string> seen;
  c->kernel().presets->save_settings = [&] {
    seen.push_back(std::string(w->preset_edit_bar()->isHidden() ? "closed " : "open ") +
                   w->preset_menu()->currentText().toStdString());
  };
  w->preset_button("新建")->click();
  w->preset_name_entry()->setText("白天");
  w->preset_button("保存")->click();
  w->preset_button("改名")->click();
  w->preset_name_entry()->setText("清晨");
  w->preset_button("保存")->click();
  EXPECT_EQ(seen, (std::vector<std::string>{"closed 白天", "closed 清晨"}));
}

TEST_F(Page, ARefusedNameKeepsTheEditorOpenAndEscapeClosesIt) {
  open();
  w->preset_button("改名")->click();
  EXPECT_EQ(w->preset_name_entry()->text(), "默认配置");
  w->preset_name_entry()->setText("夜间");
  w->preset_button("保存")->click();
  EXPECT_EQ(w->preset_edit_mode(), "rename");
  EXPECT_EQ(w->preset_name_entry()->text(), "夜间");
  EXPECT_EQ(toasts(w.get()).back(), "方案名称已存在，请换一个名称");
  w->preset_name_entry()->setText("主号方案");
  w->preset_button("保存")->click();
  EXPECT_EQ(menu_names(), (std::vector<std::string>{"主号方案", "夜间"}));
  w->preset_button("新建")->click();
  QTest::keyClick(w->preset_name_entry(), Qt::Key_Escape);
  EXPECT_FALSE(w->preset_edit_mode());
  EXPECT_TRUE(w->preset_edit_bar()->isHidden());
  EXPECT_EQ(menu_names().size(), 2u);
}

TEST_F(Page, DeletingMovesTheBindingsAndPushesTheFallback) {
  open();
  // Held by the pool too: the window's closing at the end still reaches it.
  BuiltController built_held = HostingController::build();
  auto& held = built_held.controller;
  HostingController& engine = *held;
  engine.kernel().presets = c->kernel().presets;
  AccountEntry acc = fdtest::window_entry(7, "MuMu-1");
  engine.kernel().state().accounts = {acc};
  engine.engine()._activate_account(acc);
  c->page_pool()->_engines = {held};
  c->kernel().presets->store.hosting_account_presets = {{"slot:MuMu-1", "default"}};
  // The controls show the fallback by the time the delete is logged.
  std::vector<std::string> menu_at_log;
  cp.journal.before_write = [&](std::string_view, std::string_view msg) {
    if (msg.find("已删除配置方案") != std::string_view::npos) menu_at_log = menu_names();
  };
  testkit::ModalBoxes boxes;
  w->preset_button("删除")->click();
  EXPECT_EQ(boxes.waiting(), 0u) << "删除 asks nothing first";
  EXPECT_EQ(menu_names(), (std::vector<std::string>{"夜间"}));
  EXPECT_EQ(menu_at_log, (std::vector<std::string>{"夜间"}));
  EXPECT_TRUE(c->kernel().presets->store.hosting_account_presets.empty());
  EXPECT_TRUE(engine.host_switch_on("bank"));
  EXPECT_EQ(engine.kernel().options.autojoin_queues, 6);
  // The editor shows the fallback, and the last preset cannot go.
  EXPECT_TRUE(w->switch_box("bank")->isChecked());
  EXPECT_FALSE(w->preset_button("删除")->isEnabled());
  EXPECT_EQ(toasts(w.get()).back(), "已删除「默认配置」");
}

TEST_F(Page, ChoosingAPresetLoadsItIntoTheSwitches) {
  open();
  EXPECT_FALSE(w->switch_box("bank")->isChecked());
  emit w->preset_menu()->textActivated("夜间");
  EXPECT_TRUE(w->switch_box("bank")->isChecked());
  EXPECT_EQ(w->switch_notes().at("autojoin")->text(), "预留 6 队 · 不挖矿");
  EXPECT_EQ(c->kernel().presets->store.hosting_active_preset, "preset_2");
}

TEST_F(Page, TheSwitchListGroupsItsRowsAndCarriesTheNotes) {
  open();
  std::vector<std::string> order;
  for (const auto& [key, box] : w->switch_vars()) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"donate", "autojoin", "pet", "intel", "beast", "cave", "snow", "arena",
                                             "lab", "call", "shop", "bank", "shopbuy", "mining", "train", "bear"}));
  // Default switches start ticked; building ran no command.
  EXPECT_TRUE(w->switch_box("donate")->isChecked());
  EXPECT_FALSE(w->switch_box("bank")->isChecked());
  EXPECT_TRUE(calls.toggled.empty());
  EXPECT_EQ(fdtest::check_box_size(w->switch_box("bank")), QSize(18, 18));
  EXPECT_EQ(fdtest::check_box_size(w->academy_box()), QSize(18, 18));
  EXPECT_EQ(w->switch_notes().at("autojoin")->text(), "预留 1 队");
  EXPECT_EQ(w->switch_notes().at("call")->text(), "兵种：盾兵");
  EXPECT_EQ(w->switch_notes().at("mining")->text(), "沿用挖矿模式的设置");
  EXPECT_EQ(w->findChild<QLabel*>("switch_note_bank")->text(), "");
  EXPECT_FALSE(w->switch_notes().count("bank"));
  EXPECT_TRUE(w->switch_name("mining")->font().underline());
  EXPECT_FALSE(w->switch_name("bank")->font().underline());
  // Only a link shows the hand; a name that acts as its box does not.
  EXPECT_EQ(w->switch_name("mining")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(w->switch_name("bank")->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(w->findChild<QLabel*>("academy_name")->cursor().shape(), Qt::ArrowCursor);
  // A plain name acts as its box; a linked name opens its settings.
  QTest::mouseClick(w->switch_name("bank"), Qt::LeftButton);
  EXPECT_TRUE(w->switch_box("bank")->isChecked());
  EXPECT_EQ(calls.toggled, (std::vector<std::string>{"bank"}));
  QTest::mouseClick(w->switch_name("mining"), Qt::LeftButton);
  EXPECT_EQ(w->mode(), "挖矿模式");
  EXPECT_FALSE(w->switch_box("mining")->isChecked());
  QTest::mouseClick(w->findChild<QLabel*>("academy_name"), Qt::LeftButton);
  EXPECT_TRUE(w->academy_box()->isChecked());
  EXPECT_TRUE(c->kernel().options.academy_exchange);
}

TEST_F(Page, AGroupCardHoldsFourPixelsAboveAndBelowItsRowsAndEightBetween) {
  open();
  w->show();
  QCoreApplication::processEvents();
  // donate, autojoin and pet share the first card.
  QWidget* first = w->switch_box("donate")->parentWidget();
  QWidget* second = w->switch_box("autojoin")->parentWidget();
  QWidget* card = first->parentWidget();
  ASSERT_EQ(second->parentWidget(), card);
  QWidget* last = card->findChildren<QCheckBox*>().back()->parentWidget();
  auto inner = [](QWidget* row) { return row->layout()->contentsRect().translated(row->pos()); };
  EXPECT_EQ(inner(first).top(), 4);
  EXPECT_EQ(inner(second).top() - inner(first).bottom() - 1, 8);
  EXPECT_EQ(card->height() - inner(last).bottom() - 1, 4);
}

TEST_F(Page, MenuPicksReTextTheNotes) {
  open();
  w->_popup_call_menu(w->switch_name("call"));
  ASSERT_NE(w->last_menu(), nullptr);
  QList<QAction*> actions = w->last_menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[2]->text(), "弓兵");
  actions[2]->trigger();
  EXPECT_EQ(c->kernel().options.call_troop, "射手");
  EXPECT_EQ(w->switch_notes().at("call")->text(), "兵种：弓兵");
  w->_popup_intel_menu(w->switch_name("intel"));
  actions = w->last_menu()->actions();
  EXPECT_EQ(actions[0]->text(), "✓ 自动领取（点击一键领取）");
  EXPECT_EQ(actions[1]->text(), "   不领取（不点一键领取）");
  actions[1]->trigger();
  EXPECT_EQ(w->switch_notes().at("intel")->text(), "不领取（仅执行）");
  // The training menu is built once and re-ticked from the options.
  w->_popup_train_menu_at(w->switch_name("train"));
  QMenu* train = w->last_menu();
  c->kernel().options.train_troops = {"矛兵"};
  w->_popup_train_menu_at(w->switch_name("train"));
  EXPECT_EQ(w->last_menu(), train);
  EXPECT_FALSE(train->actions()[0]->isChecked());
  EXPECT_TRUE(train->actions()[2]->isChecked());
  for (QMenu* m : w->findChildren<QMenu*>()) m->close();
}

// A switch's menu opens with its top-left corner at the name's bottom-left,
// worked out at each opening: the cached training menu follows a moved
// window. (Names high in the list, so the small offscreen screen holds the
// menus where they open.)
TEST_F(Page, AMenuOpensRightBelowItsName) {
  open();
  w->move(0, 0);
  w->show();
  QCoreApplication::processEvents();
  auto below = [](QWidget* name) { return name->mapToGlobal(QPoint(0, name->height())); };
  QLabel* intel = w->switch_name("intel");
  w->_popup_intel_menu(intel);
  ASSERT_NE(w->last_menu(), nullptr);
  EXPECT_EQ(w->last_menu()->pos(), below(intel));
  w->last_menu()->close();
  QLabel* name = w->switch_name("autojoin");
  w->_popup_train_menu_at(name);
  QMenu* train = w->last_menu();
  EXPECT_EQ(train->pos(), below(name));
  train->close();
  w->move(30, 20);
  QCoreApplication::processEvents();
  w->_popup_train_menu_at(name);
  EXPECT_EQ(w->last_menu(), train);
  EXPECT_EQ(train->pos(), below(name));
  for (QMenu* m : w->findChildren<QMenu*>()) m->close();
}

TEST_F(Page, ANoteThatFailsKeepsItsTextAndTheOthersStillFollow) {
  frontdesk::test::Sandbox box;
  open();
  cp.page_options.bear_note = [] { return std::string("21:00 起"); };
  w->_refresh_switch_notes();
  ASSERT_EQ(w->switch_notes().at("bear")->text(), "21:00 起");
  cp.page_options.bear_note = []() -> std::string { throw std::runtime_error("打熊设置读不出"); };
  c->kernel().options.call_troop = "射手";
  const std::size_t lines = cp.journal.log_lines().size();
  w->_refresh_switch_notes();
  EXPECT_EQ(w->switch_notes().at("bear")->text(), "21:00 起");
  EXPECT_EQ(w->switch_notes().at("call")->text(), "兵种：弓兵");
  // Nothing for the user's log; the developer's log has it.
  EXPECT_EQ(cp.journal.log_lines().size(), lines);
  EXPECT_EQ(box.error_records(), 1);
  EXPECT_NE(box.error_text().find("打熊设置读不出"), std::string::npos);
}

// Every switch is ticked, also one whose task cannot run here (its note
// says so), and applied once together; 清空 unticks them all at once.
TEST_F(Page, SelectAllAndClearApplyEverySwitchOnce) {
  open();
  w->preset_button("全选")->click();
  for (const auto& [key, box] : w->switch_vars()) EXPECT_TRUE(box->isChecked()) << key;
  ASSERT_EQ(calls.applied.size(), 1u);
  EXPECT_EQ(calls.applied[0].first.size(), SWITCHES.size());
  EXPECT_TRUE(calls.applied[0].second);
  EXPECT_EQ(cp.journal.log_lines().back(), "「配置方案」已全选");
  testkit::ModalBoxes boxes;
  w->preset_button("清空")->click();
  EXPECT_EQ(boxes.waiting(), 0u) << "清空 asks nothing first";
  for (const auto& [key, box] : w->switch_vars()) EXPECT_FALSE(box->isChecked()) << key;
  ASSERT_EQ(calls.applied.size(), 2u);
  EXPECT_EQ(calls.applied[1].first.size(), SWITCHES.size());
  EXPECT_FALSE(calls.applied[1].second);
  EXPECT_EQ(cp.journal.log_lines().back(), "「配置方案」已全部取消");
}

struct AutoJoin : Page {
  QDialog* dlg = nullptr;
  QComboBox* menu = nullptr;
  QLabel* info = nullptr;
  void open_dialog() {
    dlg = qobject_cast<QDialog*>(w->_open_autojoin_settings());
    ASSERT_NE(dlg, nullptr);
    menu = dlg->findChild<QComboBox*>("autojoin_queues_menu");
    info = dlg->findChild<QLabel*>("autojoin_info");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(info, nullptr);
  }
  QPushButton* button(const char* text) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
};

TEST_F(AutoJoin, TheDialogOffersOneToSixQueues) {
  open();
  open_dialog();
  EXPECT_EQ(dlg->windowTitle(), "自动加入集结设置");
  EXPECT_EQ(dlg->size(), QSize(430, 320));
  ASSERT_EQ(menu->count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(menu->itemText(i), QString("%1队").arg(i + 1));
  EXPECT_EQ(menu->currentText(), "1队");
  EXPECT_EQ(info->text(), "预留 1 队用于自动加入集结");
  menu->setCurrentText("6队");
  EXPECT_EQ(info->text(), "⚠ 选择 6 队后无剩余队列，开启期间不执行自动挖矿与每日巨兽");
  dlg->show();
  shoot(dlg, "shots/hosting_autojoin_warning.png");
  menu->setCurrentText("5队");
  EXPECT_EQ(info->text(), "预留 5 队用于自动加入集结");
  dlg->show();
  shoot(dlg, "shots/hosting_autojoin_dialog.png");
  // "保存" at the right end of the footer, "取消" 8 px left of it.
  const QRect save = button("保存")->geometry(), cancel = button("取消")->geometry();
  EXPECT_EQ(button("保存")->parentWidget(), button("取消")->parentWidget());
  EXPECT_EQ(save.left() - cancel.right() - 1, 8);
  for (QPushButton* b : button("保存")->parentWidget()->findChildren<QPushButton*>())
    EXPECT_LE(b->geometry().right(), save.right()) << b->text().toStdString();
  button("取消")->click();
  EXPECT_EQ(c->kernel().options.autojoin_queues, 1);
  EXPECT_EQ(saves, 0);
}

// Runs `fn` with a message box as it shows, before it is answered.
struct OnBoxShown : QObject {
  std::function<void(QMessageBox*)> fn;
  explicit OnBoxShown(std::function<void(QMessageBox*)> f) : fn(std::move(f)) { qApp->installEventFilter(this); }
  ~OnBoxShown() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) fn(box);
    return false;
  }
};

// Six queues end in a warning that is answered before the save returns,
// over the hosting window, once the dialog has gone; fewer end in a toast.
TEST_F(AutoJoin, SavingSixWarnsAndSavingFewerToasts) {
  open();
  testkit::ModalBoxes boxes;
  c->kernel().options.autojoin_queues = 9;
  open_dialog();
  EXPECT_EQ(menu->currentText(), "6队");
  menu->setCurrentText("5队");
  button("保存")->click();
  EXPECT_EQ(c->kernel().options.autojoin_queues, 5);
  EXPECT_EQ(c->kernel().presets->store.autojoin_queues, 5);
  EXPECT_EQ(w->switch_notes().at("autojoin")->text(), "预留 5 队");
  EXPECT_EQ(toasts(w.get()).back(), "自动加入集结已设为最多 5 队");
  EXPECT_EQ(boxes.waiting(), 0u);
  open_dialog();
  menu->setCurrentText("6队");
  const std::size_t told = toasts(w.get()).size();
  QPointer<QDialog> settings(dlg);
  bool dialog_open_at_box = true;
  OnBoxShown probe([&](QMessageBox* shown_box) {
    dialog_open_at_box = settings && settings->isVisible();
    // As it stands laid out on screen, before the answer (the later filter
    // runs first, so this grab comes before the answerer's turn).
    QTimer::singleShot(0, shown_box, [shown_box] {
      std::filesystem::create_directories("shots");
      shown_box->grab().toImage().save("shots/hosting_autojoin_six_box.png");
    });
  });
  button("保存")->click();
  EXPECT_EQ(c->kernel().options.autojoin_queues, 6);
  const auto shown = boxes.take();
  ASSERT_EQ(shown.size(), 1u) << "answered before the click returned";
  EXPECT_EQ(shown[0].title, "提示");
  EXPECT_EQ(shown[0].text, "您选择了自动加入 6 队：开启自动加入期间可用队列为 0，将不会执行自动挖矿与每日巨兽。");
  EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
  EXPECT_EQ(shown[0].parent, w.get());
  EXPECT_FALSE(dialog_open_at_box) << "the dialog closes first";
  EXPECT_EQ(toasts(w.get()).size(), told);
}

// The log line of a save is written once the notes beside the switches say
// what was saved, so the two never disagree.
TEST_F(AutoJoin, TheNotesAreReadAgainBeforeTheSaveAndTheFlipAreLogged) {
  open();
  std::map<std::string, std::string> note_at;
  cp.journal.before_write = [&](std::string_view, std::string_view msg) {
    note_at[std::string(msg)] = w->switch_notes().at("autojoin")->text().toStdString() + "|" +
                                w->switch_notes().at("call")->text().toStdString();
  };
  open_dialog();
  menu->setCurrentText("3队");
  button("保存")->click();
  EXPECT_EQ(note_at["自动加入集结设置已保存：最多 3 队"], "预留 3 队|兵种：盾兵");
  // A troop stored without its note re-read; the flip re-reads every note first.
  c->kernel().options.call_troop = "矛兵";
  QTest::mouseClick(w->findChild<QLabel*>("academy_name"), Qt::LeftButton);
  EXPECT_EQ(note_at["战争学院钢材兑换：已开启"], "预留 3 队|兵种：矛兵");
}

TEST_F(Page, TheModeSwitchShowsOnePageAndBuildsEachOnce) {
  open();
  EXPECT_FALSE(w->hosting_page()->isHidden());
  EXPECT_EQ(w->mining_page(), nullptr);
  w->mode_button("挖矿模式")->click();
  EXPECT_EQ(w->mode(), "挖矿模式");
  QWidget* mining = w->mining_page();
  ASSERT_NE(mining, nullptr);
  EXPECT_FALSE(mining->isHidden());
  EXPECT_TRUE(w->hosting_page()->isHidden());
  EXPECT_EQ(mining->findChild<QLabel*>("feature_title")->text(), "挖矿模式：采矿面板");
  w->mode_button("自动巨兽")->click();
  EXPECT_TRUE(mining->isHidden());
  EXPECT_FALSE(w->beast_page()->isHidden());
  w->_switch_mode("挖矿模式");
  EXPECT_EQ(w->mining_page(), mining);
  w->_switch_mode("没有这个模式");
  EXPECT_EQ(w->mode(), "挖矿模式");
  EXPECT_TRUE(w->mode_button("挖矿模式")->isChecked());
  w->show();
  shoot(w.get(), "shots/hosting_mining_slot.png");
}

TEST_F(Page, AWindowOpenedOnTheBeastPageBuildsOnlyThatPage) {
  int built = 0;
  fdtest::qt_app();
  open(TWO, "自动巨兽");
  EXPECT_EQ(w->mode(), "自动巨兽");
  EXPECT_NE(w->beast_page(), nullptr);
  EXPECT_EQ(w->mining_page(), nullptr);
  w->mining_page_factory = [&built](QWidget* parent) {
    ++built;
    return new QLabel("采矿", parent);
  };
  w->_open_mining_settings();
  w->_open_mining_settings();
  EXPECT_EQ(built, 1);
}

// A page that a switch builds is placed before the switch returns, while
// the window's redraw is still frozen: its first paint is whole.
TEST_F(Page, APageBuiltByASwitchIsPlacedBeforeTheSwitchReturns) {
  open();
  w->show();
  QCoreApplication::processEvents();
  const QRect area = w->hosting_page()->geometry();
  ASSERT_GT(area.width(), 600);
  w->_switch_mode("挖矿模式");
  EXPECT_EQ(w->mining_page()->geometry(), area);
  w->_switch_mode("自动巨兽");
  EXPECT_EQ(w->beast_page()->geometry(), area);
}

// A switch resumes the mining page before the shield syncs and shows the
// page after them; a beast page shown already resumes after them too.
TEST_F(Page, ASwitchResumesTheMiningPageBeforeTheShieldSyncsAndTheBeastPageAfter) {
  fdtest::qt_app();
  c->kernel().presets = fdtest::shared_presets(TWO, &saves);
  std::vector<std::string> seen;
  HostingWindow::PageSettings s;
  auto name = [](QWidget* p) { return p->objectName().toStdString(); };
  s.page_shield_sync = [&](QWidget* p) { seen.push_back("sync " + name(p) + (p->isHidden() ? "" : " shown")); };
  s.page_resume = [&](QWidget* p) { seen.push_back("resume " + name(p)); };
  w = std::make_unique<HostingWindow>(built, nullptr, "托管模式", s);
  w->show_initial_mode();
  w->show();
  w->_switch_mode("挖矿模式");
  EXPECT_EQ(seen, (std::vector<std::string>{"resume mining_page", "sync mining_page"}));
  seen.clear();
  w->_switch_mode("自动巨兽");
  w->_switch_mode("自动巨兽");
  EXPECT_EQ(seen, (std::vector<std::string>{"sync mining_page", "sync beast_page", "sync mining_page",
                                            "sync beast_page shown", "resume beast_page"}));
}

// Built, the window shows no page yet: the page it opens on is shown once the
// accounts are in, so a mining page starts from them.
TEST_F(Page, TheOpeningPageIsShownOnlyOnceTheAccountsAreIn) {
  open(TWO, "挖矿模式", false);
  EXPECT_EQ(w->mining_page(), nullptr);
  c->kernel().state().accounts = {fdtest::window_entry(11, "MuMu-1")};
  std::size_t accounts_seen = 0;
  w->mining_page_factory = [&](QWidget* parent) {
    accounts_seen = c->kernel().state().accounts.size();
    return new QLabel("采矿", parent);
  };
  w->show_initial_mode();
  EXPECT_EQ(w->mode(), "挖矿模式");
  EXPECT_FALSE(w->mining_page()->isHidden());
  EXPECT_EQ(accounts_seen, 1u);
}

// A command whose service throws goes to the error log; the window goes on,
// with no hosting line and no notice of its own.
TEST_F(Page, AFailingCommandIsWrittenToTheErrorLogAndTheWindowGoesOn) {
  open();
  testkit::TempDir logs;
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(logs / "error.log"));
  struct Restore {
    ~Restore() { frontdesk::install_error_log(nullptr); }
  } restore;
  // The settings file cannot be written: the switch's save throws.
  BuiltController built_plain = HostingController::build();
  auto& plain = built_plain.controller;

  int failed_saves = 0;
  plain->kernel().presets = fdtest::shared_presets(TWO, &failed_saves);
  plain->kernel().presets->save_settings = [] { throw std::runtime_error("设置写入失败"); };
  HostingWindow page(built_plain);
  page.show_initial_mode();
  page.switch_box("bank")->click();
  const std::string errors = testkit::read_file(logs / "error.log");
  EXPECT_NE(errors.find("切换任务"), std::string::npos) << errors;
  EXPECT_NE(errors.find("设置写入失败"), std::string::npos) << errors;
  for (const auto& line : plain->log_lines()) EXPECT_EQ(line.find("设置写入失败"), std::string::npos) << line;
  EXPECT_TRUE(toasts(&page).empty());
  page.switch_box("bank")->click();
  EXPECT_FALSE(page.switch_box("bank")->isChecked()) << "the window still answers";
}

TEST_F(Page, TheEditorWithItsBarOpenRendersToAPng) {
  open();
  w->show();
  w->preset_button("新建")->click();
  shoot(w->findChild<QWidget*>("preset_column"), "shots/hosting_preset_editor.png");
}

}  // namespace
}  // namespace frontdesk::hosting

namespace frontdesk::hosting {
namespace {

TEST(OpenHosting, TheMainWindowKeepsOneAutomationWindowAndGetsItsPresetsBack) {
  testkit::DeskWindow desk;
  shell::MainWindow& main = desk.build();
  HostingWindow* first = open_hosting_window(main);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(open_hosting_window(main, "挖矿模式"), first);
  EXPECT_EQ(first->mode(), "挖矿模式");
  // A new preset made on the page reaches the main window's settings.
  first->_begin_preset_inline_edit("new");
  first->preset_name_entry()->setText("白天");
  first->_confirm_preset_inline_edit();
  ASSERT_EQ(main.settings.hosting_presets.size(), 2u);
  EXPECT_EQ(main.settings.hosting_presets[1]["name"], "白天");
  EXPECT_EQ(main.settings.hosting_active_preset, main.settings.hosting_presets[1]["id"]);
  // A held id that is no text goes back as its Python text; a false one as
  // nothing.
  for (const auto& [held, want] : {std::pair<Json, std::string>{Json(true), "True"}, {Json(), ""}, {Json(false), ""}}) {
    first->controller().kernel().presets->store.hosting_active_preset = held;
    first->controller().kernel().presets->save_settings();
    EXPECT_EQ(main.settings.hosting_active_preset, want) << held.dump();
  }
  delete first;
}

}  // namespace
}  // namespace frontdesk::hosting

namespace frontdesk::hosting {
namespace {

struct ShieldControl : Page {};

// The run bar's control is the one every page shows: the shared summary, the
// link sized from the page font, and a tick that every built control follows.
TEST_F(ShieldControl, TheBoxSavesTheSettingThenEveryControlFollowsThenTheGuardStarts) {
  open();
  c->kernel().presets->auto_shield = Json{{"interval", 5}, {"min_troops", 3000}};
  w->_shield_sync();
  EXPECT_FALSE(w->shield_box()->isChecked());
  auto* summary = w->shield_slot()->findChild<QLabel*>("aegis_summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->text().toStdString(), "攻城开罩+撞矿召回 · >3000兵 · 备用2h");
  EXPECT_EQ(summary->font().pixelSize(), 11);
  auto* link = w->shield_slot()->findChild<QLabel*>("aegis_link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "自动开罩/防撞");
  EXPECT_EQ(link->font().pixelSize(), 13);
  EXPECT_TRUE(link->font().underline());
  // Another page's control over the same setting, built meanwhile.
  QWidget other;
  const aegis_widget::Controls second =
      aegis_widget::build_controls(&other, shield_root_of(c->kernel().presets), nullptr);
  auto* other_box = second.frame->findChild<QCheckBox*>("aegis_enabled");
  ASSERT_NE(other_box, nullptr);
  fdtest::set_enabled(*c, true);
  const int before = saves;
  bool saved_first = false;
  cp.shield_guard.seams.start_watch = [&] {
    ++calls.guard_starts;
    saved_first = c->kernel().presets->auto_shield.value("enabled", false) && other_box->isChecked();
  };
  w->shield_box()->click();
  EXPECT_EQ(c->kernel().presets->auto_shield["enabled"], true);
  EXPECT_EQ(c->kernel().presets->auto_shield["interval"], 5);
  EXPECT_EQ(saves, before + 1);
  EXPECT_TRUE(other_box->isChecked());
  EXPECT_EQ(calls.guard_starts, 1);
  EXPECT_TRUE(saved_first);
  EXPECT_TRUE(toasts(w.get()).empty());
  w->show();
  shoot(w->shield_slot()->parentWidget(), "shots/hosting_control_bar.png");
  // Clearing it saves too and starts nothing.
  w->shield_box()->click();
  EXPECT_EQ(c->kernel().presets->auto_shield["enabled"], false);
  EXPECT_FALSE(other_box->isChecked());
  EXPECT_EQ(calls.guard_starts, 1);
}

TEST_F(ShieldControl, AChangeMadeElsewhereShowsAfterTheModeSwitchAndTheLinkOpensTheDialog) {
  open();
  EXPECT_FALSE(w->shield_box()->isChecked());
  c->kernel().presets->auto_shield = Json{{"enabled", true}};
  w->_tick();
  EXPECT_FALSE(w->shield_box()->isChecked()) << "the page's pass leaves the box as it is";
  w->_switch_mode("挖矿模式");
  EXPECT_TRUE(w->shield_box()->isChecked());
  QTest::mouseClick(w->shield_slot()->findChild<QLabel*>("aegis_link"), Qt::LeftButton);
  QDialog* dlg = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(top); d && d->objectName() == "aegis_dialog" && d->isVisible()) dlg = d;
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->parentWidget(), w.get());
  EXPECT_TRUE(toasts(w.get()).empty());
}

}  // namespace
}  // namespace frontdesk::hosting
