#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "boost_forms/bear_dialog.h"
#include "boost_forms/equip_dialog.h"
#include "boost_forms/key_recorder.h"
#include "boost_forms/tool_records.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "look/geometry.h"
#include "program/open_hosting.h"
#include "tests/tools/cards_fixture.h"
#include "shell/permission_guide.h"
#include "tools/tool_openers.h"
#include "testing/temp_dir.h"
#include "ui_kit/kit.h"

namespace {

using frontdesk::tools::TargetRecord;

// The open dialog of that class (these dialogs carry no meta-object of their own).
template <class D>
D* open_dialog(QWidget& w, const char* name) {
  for (QDialog* d : w.findChildren<QDialog*>(name))
    if (auto* typed = dynamic_cast<D*>(d)) return typed;
  return nullptr;
}

bool logged(frontdesk::shell::MainWindow& w, const std::string& part) {
  for (const auto& l : w.log_lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

int left_downs(os_bridge::ScopedSimDesktop& desk) {
  int downs = 0;
  for (const auto& in : desk->sent_inputs())
    if (in.type == os_bridge::wt::input_mouse) downs += (in.ii.mi.dwFlags & os_bridge::wt::mouseeventf_leftdown) != 0;
  return downs;
}

cv::Mat march_page(int w, int h) {
  cv::Mat f(h, w, CV_8UC3, cv::Scalar(30, 30, 30));
  cv::rectangle(f, cv::Point(int(0.58 * w), int(0.92 * h)), cv::Point(int(0.95 * w), int(0.97 * h)),
                cv::Scalar(240, 160, 40), -1);
  return f;
}

void record_key(fdtest::CardsFixture& f, boost_forms::KeyRecorder* rec, const std::string& key) {
  QTest::mouseClick(rec->record_button(), Qt::LeftButton);
  f.keyboard.type(key);
  ASSERT_TRUE(f.pump_until([&] { return !rec->recording(); }));
}

TEST(ToolOpeners, DialogInputsFromTheStoredTargets) {
  std::vector<TargetRecord> stored = {
      TargetRecord{{"name", "图"}, {"hotkey", "f5"}},
      TargetRecord{{"name", "熊A"}, {"_macro_kind", "bear"}, {"hotkey", "f1"}},
      TargetRecord{{"name", "熊B"},
                   {"_macro_kind", "bear"},
                   {"_bear", TargetRecord{{"slot", ""}, {"group_key", 2}, {"delay", 0.5}}}},
      TargetRecord{{"name", "熊C"}, {"_macro_kind", "bear"}, {"_bear", TargetRecord{{"slot", 4}, {"delay", 1.0}}}},
      TargetRecord{{"name", "脱装备"}, {"_macro_kind", "equip"}, {"hotkey", ""}, {"macro", "wait 0.3"}},
  };
  TargetRecord bear = frontdesk::tools::bear_dialog_initial(stored);
  ASSERT_EQ(bear["groups"].size(), 3u);
  EXPECT_EQ(bear["groups"][0], (TargetRecord{{"name", "熊A"}, {"hotkey", "f1"}, {"slot", "1"}}));
  EXPECT_EQ(bear["groups"][1]["slot"], "2");
  EXPECT_EQ(bear["groups"][2]["slot"], "4");
  EXPECT_EQ(bear["delay"], 0.15);  // the first bear target has no settings
  EXPECT_EQ(bear["wait"], 30.0);
  EXPECT_TRUE(frontdesk::tools::bear_dialog_initial({stored[0]}).empty());
  // A hand-written text reaches the dialog as it is; its OK judges it.
  TargetRecord typed = frontdesk::tools::bear_dialog_initial(
      {TargetRecord{{"name", "熊"}, {"_macro_kind", "bear"}, {"_bear", TargetRecord{{"delay", "0.5"}, {"wait", 12}}}}});
  EXPECT_EQ(typed["delay"], "0.5");
  EXPECT_EQ(typed["wait"], 12);
  // So do a name and a key that are no text; missing ones are empty.
  TargetRecord odd = frontdesk::tools::bear_dialog_initial(
      {TargetRecord{{"name", 5}, {"_macro_kind", "bear"}, {"hotkey", nullptr}}, TargetRecord{{"_macro_kind", "bear"}}});
  EXPECT_EQ(odd["groups"][0], (TargetRecord{{"name", 5}, {"hotkey", nullptr}, {"slot", "1"}}));
  EXPECT_EQ(odd["groups"][1], (TargetRecord{{"name", ""}, {"hotkey", ""}, {"slot", "1"}}));
  TargetRecord equip = frontdesk::tools::equip_dialog_initial(stored);
  EXPECT_EQ(equip, (TargetRecord{{"takeoff_hotkey", ""}, {"takeoff_interval", 0.3}}));
  // Of two stored targets of one name the later one counts; a record with no
  // key at all takes the block's own.
  TargetRecord twice = frontdesk::tools::equip_dialog_initial(
      {TargetRecord{{"name", "穿装备"}, {"_macro_kind", "equip"}, {"hotkey", "q"}, {"macro", "wait 0.2"}},
       TargetRecord{{"name", "穿装备"}, {"_macro_kind", "equip"}, {"macro", "wait 0.6"}}});
  EXPECT_EQ(twice, (TargetRecord{{"puton_hotkey", "x"}, {"puton_interval", 0.6}}));

  // A renamed group drops its old target; a same-named image target is replaced.
  std::vector<TargetRecord> list = stored;
  std::vector<TargetRecord> result = {boost_forms::bear_target_record("熊C", "f3", "1", 0.15, 30),
                                      boost_forms::bear_target_record("图", "", "2", 0.15, 30),
                                      boost_forms::bear_target_record("熊新", "f4", "3", 0.15, 30)};
  frontdesk::tools::merge_by_name(list, result, "bear");
  std::vector<std::string> names;
  for (const auto& t : list) names.push_back(frontdesk::tools::field_text(t, "name"));
  EXPECT_EQ(names, (std::vector<std::string>{"图", "熊C", "脱装备", "熊新"}));
  EXPECT_EQ(list[0]["_macro_kind"], "bear");
  EXPECT_FALSE(list[1].contains("enabled") && list[1]["enabled"] == false);
  EXPECT_EQ(frontdesk::tools::result_summary(result), "熊C[F3] / 图[未设键] / 熊新[F4]");
  EXPECT_EQ(frontdesk::tools::result_summary({{{"name", 5}, {"hotkey", "f5"}}}), "5[F5]");
}

// The key permission guide is for a saved record that now starts by a key.
TEST(ToolOpeners, GuideOnlyForAnEnabledRecordWithAKey) {
  struct Case {
    std::vector<TargetRecord> records;
    bool guide;
  };
  const std::vector<Case> cases = {
      {{TargetRecord{{"name", "熊1"}, {"hotkey", "f1"}, {"enabled", true}}}, true},
      {{TargetRecord{{"name", "熊1"}, {"hotkey", " "}, {"enabled", true}}}, false},
      {{TargetRecord{{"name", "熊1"}, {"hotkey", "f1"}, {"enabled", false}}}, false},
      {{TargetRecord{{"name", "熊1"}, {"hotkey", "f1"}}}, false},
      {{TargetRecord{{"name", "熊1"}, {"hotkey", ""}, {"enabled", true}},
        TargetRecord{{"name", "熊2"}, {"hotkey", "f2"}, {"enabled", true}}},
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(frontdesk::tools::any_keyed(c.records), c.guide) << c.records.size();
}

// The bear and equipment dialogs open as the program's windows do: hidden
// until complete, then shown once, centred over the main window a third
// down, with the look's hooks; 300 ms later one that lies off every screen
// is brought back.
TEST(ToolOpeners, TheBearAndEquipmentDialogsAreRevealedCentredWithTheLook) {
  for (const char* tile : {"tile__open_bear_config", "tile__open_equip_config"}) {
    SCOPED_TRACE(tile);
    fdtest::CardsFixture f;
    fdtest::ManualScheduler timers;
    ui_kit::set_reveal_scheduler(&timers);
    std::vector<QWidget*> looked;
    ui_kit::set_hooks([&](QWidget* w) { looked.push_back(w); }, [&](QWidget* w) { looked.push_back(w); });
    f.window->move(40, 30);
    f.window->show();
    QApplication::processEvents();
    QTest::mouseClick(f.window->findChild<QFrame*>(tile), Qt::LeftButton);
    QDialog* dlg = nullptr;
    for (QDialog* d : f.window->findChildren<QDialog*>())
      if (d->objectName() == "bearConfigDialog" || d->objectName() == "equipConfigDialog") dlg = d;
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->isVisible()) << "shown before its reveal";
    const QSize want = dlg->size();
    ASSERT_TRUE(f.pump_until([&] { return dlg->isVisible(); }));
    EXPECT_TRUE(dlg->property(ui_kit::kit_look_property).toBool());
    EXPECT_GE(std::count(looked.begin(), looked.end(), dlg), 2) << "the icon and glass hooks";
    frontdesk::look::CenterInput in;
    in.want_w = want.width();
    in.want_h = want.height();
    in.screen = frontdesk::look::screen_size_of(dlg).value_or(QSize(1280, 720));
    in.parent = frontdesk::look::centring_parent(dlg);
    ASSERT_TRUE(in.parent);
    // The frame goes where the rule says, the size is the inside's.
    EXPECT_EQ(QRect(dlg->pos(), dlg->size()), frontdesk::look::center_geometry(in));
    dlg->grab().save(QString::fromStdString(testkit::picture_file(std::string("revealed_") + tile + ".png")));
    // Off every screen before its check: the check brings it back.
    const QRect area = dlg->screen()->availableGeometry();
    dlg->move(area.right() + 5000, area.bottom() + 5000);
    timers.advance(299);
    EXPECT_FALSE(area.intersects(dlg->frameGeometry()));
    timers.advance(1);
    EXPECT_TRUE(area.intersects(dlg->frameGeometry())) << dlg->x() << "," << dlg->y();
    dlg->close();
    ui_kit::set_hooks({}, {});
    ui_kit::set_reveal_scheduler(nullptr);
  }
}

TEST(ToolOpeners, EquipmentTileSavesBothTargetsAndItsKeyTaps) {
  fdtest::CardsFixture f;
  auto* tile = f.window->findChild<QFrame*>("tile__open_equip_config");
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  boost_forms::EquipConfigDialog* dlg = nullptr;
  ASSERT_TRUE(f.pump_until(
      [&] { return (dlg = open_dialog<boost_forms::EquipConfigDialog>(*f.window, "equipConfigDialog")) != nullptr; }));
  // One dialog at a time: the tile again and the bear tile open nothing.
  QTest::mouseClick(tile, Qt::LeftButton);
  QTest::mouseClick(f.window->findChild<QFrame*>("tile__open_bear_config"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(f.window->findChildren<QDialog*>("equipConfigDialog").size(), 1u);
  EXPECT_EQ(open_dialog<boost_forms::BearConfigDialog>(*f.window, "bearConfigDialog"), nullptr);
  record_key(f, dlg->puton().rec, "f7");
  dlg->takeoff().e_interval->setText("0.2");
  f.window->show();
  dlg->show();
  QApplication::processEvents();
  dlg->grab().save(QString::fromStdString(testkit::picture_file("dialogs_equip_program.png")));
  std::vector<std::string> guided;
  frontdesk::shell::PermissionGuide::of(*f.window).heard = [&](const frontdesk::shell::GuideRequest& r) {
    guided.push_back(r.scene + "/" + r.feature_name);
  };
  QTest::mouseClick(dlg->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 2; }));
  EXPECT_TRUE(logged(*f.window, "装备配置: 已保存 脱装备[Z] / 穿装备[F7]"));
  EXPECT_EQ(guided, (std::vector<std::string>{"hotkey/一键换装"}));
  auto saved = frontdesk::tools::load_target_file(frontdesk::CONFIG_FILE());
  ASSERT_EQ(saved.list.targets.size(), 2u);
  EXPECT_EQ(saved.list.targets[0]["macro"], boost_forms::build_equip_macro(boost_forms::EQUIP_TAKEOFF_COORDS, 0.2));
  EXPECT_EQ(f.targets->hotkey_map().size(), 2u);
  f.shot("equip_cards");

  // The key in the game: no background channel on this desktop, so the
  // three taps go through the foreground at the window's ratios.
  f.targets->_refresh_wins(false);
  f.desk->set_foreground(f.emu);
  f.desk->clear_calls();
  f.keyboard.press("z");
  ASSERT_TRUE(f.pump_until([&] { return logged(*f.window, "装备配置: 触发 \"脱装备\""); }));
  ASSERT_TRUE(f.pump_until([&] { return !f.targets->active_target(); }));
  f.targets->join_finished();
  EXPECT_TRUE(logged(*f.window, "[装备] 后台模式不可用，改用前台点击："));
  EXPECT_EQ(left_downs(f.desk), 3);
  EXPECT_FALSE(f.desk->left_button_down());
}

TEST(ToolOpeners, BearTileGroupsBecomeTargetsAndTheKeyMarches) {
  fdtest::CardsFixture f;
  QTest::mouseClick(f.window->findChild<QFrame*>("tile__open_bear_config"), Qt::LeftButton);
  boost_forms::BearConfigDialog* dlg = nullptr;
  ASSERT_TRUE(f.pump_until(
      [&] { return (dlg = open_dialog<boost_forms::BearConfigDialog>(*f.window, "bearConfigDialog")) != nullptr; }));
  QTest::mouseClick(dlg->btn_add, Qt::LeftButton);
  record_key(f, dlg->groups()[0].rec_hotkey, "f1");
  record_key(f, dlg->groups()[1].rec_hotkey, "f2");
  dlg->set_slot(1, "5");
  f.window->show();
  dlg->show();
  QApplication::processEvents();
  dlg->grab().save(QString::fromStdString(testkit::picture_file("dialogs_bear_program.png")));
  std::vector<std::string> guided;
  frontdesk::shell::PermissionGuide::of(*f.window).heard = [&](const frontdesk::shell::GuideRequest& r) {
    guided.push_back(r.scene + "/" + r.feature_name);
  };
  QTest::mouseClick(dlg->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 2; }));
  EXPECT_TRUE(logged(*f.window, "打熊配置: 已保存 2 组 — 熊1[F1] / 熊2[F2]"));
  EXPECT_EQ(guided, (std::vector<std::string>{"hotkey/打熊快捷键"}));
  EXPECT_EQ(f.targets->targets[1]["_bear"]["slot"], "5");

  // The card's edit button opens the same dialog with both groups; one is
  // deleted and the other renamed.
  ASSERT_TRUE(f.pump_until(
      [&] { return open_dialog<boost_forms::BearConfigDialog>(*f.window, "bearConfigDialog") == nullptr; }));
  QWidget* card = f.window->targets_container()->findChild<QWidget*>("targetCard_0");
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->findChild<QPushButton*>("editTarget"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until(
      [&] { return (dlg = open_dialog<boost_forms::BearConfigDialog>(*f.window, "bearConfigDialog")) != nullptr; }));
  ASSERT_EQ(dlg->groups().size(), 2u);
  EXPECT_EQ(dlg->groups()[1].slot_var, "5");
  dlg->_del_group(0);
  dlg->groups()[0].e_name->setText("大熊");
  QTest::mouseClick(dlg->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 1; }));
  EXPECT_EQ(f.targets->targets[0]["name"], "大熊");
  EXPECT_EQ(f.targets->targets[0]["hotkey"], "f2");

  // The hosting run's bear hunt marches with the saved squad, not formation 1.
  {
    frontdesk::hosting::HostingWindow* hosting = frontdesk::hosting::open_hosting_window(*f.window);
    ASSERT_NE(hosting, nullptr);
    const auto cfg = hosting->controller().services.bear_cfg();
    EXPECT_FALSE(cfg.default_groups);
    ASSERT_EQ(cfg.cfg["groups"].size(), 1u);
    EXPECT_EQ(cfg.cfg["groups"][0]["slot"], "5");
    delete hosting;
  }

  // Its key with the march page open taps slot 5 and marches.
  f.screen->set_window_picture(f.emu, march_page(420, 360));
  f.targets->_refresh_wins(false);
  f.desk->set_foreground(f.emu);
  f.desk->clear_calls();
  f.keyboard.press("f2");
  ASSERT_TRUE(f.pump_until([&] { return logged(*f.window, "已点出征"); }));
  ASSERT_TRUE(f.pump_until([&] { return !f.targets->active_target(); }));
  f.targets->join_finished();
  EXPECT_TRUE(logged(*f.window, "[打熊] \"大熊\": 已点队列 5"));
  EXPECT_EQ(left_downs(f.desk), 2);
  EXPECT_TRUE(f.pump_until([&] { return f.window->total_triggers == 1; }));
}

TEST(ToolOpeners, SavedLineOnlyAfterTheFileWasWritten) {
  fdtest::CardsFixture f;
  // A folder where the file should be: the write cannot replace it.
  std::filesystem::create_directories(frontdesk::CONFIG_FILE() / "blocked");
  QTest::mouseClick(f.window->findChild<QFrame*>("tile__open_equip_config"), Qt::LeftButton);
  boost_forms::EquipConfigDialog* dlg = nullptr;
  ASSERT_TRUE(f.pump_until(
      [&] { return (dlg = open_dialog<boost_forms::EquipConfigDialog>(*f.window, "equipConfigDialog")) != nullptr; }));
  QTest::mouseClick(dlg->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 2; }));
  EXPECT_TRUE(logged(*f.window, "保存配置失败"));
  EXPECT_FALSE(logged(*f.window, "已保存"));
  // The list in memory and the keys follow all the same.
  EXPECT_EQ(f.targets->hotkey_map().size(), 2u);
}

}  // namespace
