#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "boost_forms/accel_picker.h"
#include "boost_forms/accel_targets.h"
#include "boost_forms/frost_dialog.h"
#include "boost_forms/hotkey_cruise.h"
#include "boost_forms/teleport_dialog.h"
#include "shell/permission_guide.h"
#include "tests/tools/cards_fixture.h"
#include "tools/accel_attach.h"
#include "tools/accel_config.h"
#include "common/text.h"
#include "tools/target_file.h"
#include "testing/modal_boxes.h"
#include "testing/temp_dir.h"

namespace {

using frontdesk::tools::TargetRecord;

template <class D>
std::vector<D*> alive(QWidget& w) {
  std::vector<D*> out;
  for (QWidget* c : w.findChildren<QWidget*>())
    if (auto* d = dynamic_cast<D*>(c); d && d->exists()) out.push_back(d);
  return out;
}

bool logged(frontdesk::shell::MainWindow& w, const std::string& part) {
  for (const auto& l : w.log_lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// The main window's "快捷键冲突" warning, answered; its text, empty when none came.
std::string conflict_text(testkit::ModalBoxes& boxes, QWidget& window) {
  std::string text;
  for (const auto& box : boxes.take()) {
    EXPECT_EQ(box.title, "快捷键冲突");
    EXPECT_EQ(box.parent, &window);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    text = box.text;
  }
  return text;
}

void click_tile(fdtest::CardsFixture& f) {
  auto* tile = f.window->findChild<QFrame*>("tile__open_acceleration_config");
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
}

void record(fdtest::CardsFixture& f, boost_forms::HotkeyCruiseMixin* form, const std::string& key) {
  QTest::mouseClick(form->btn_record, Qt::LeftButton);
  f.keyboard.type(key);
  ASSERT_TRUE(f.pump_until([&] { return !form->_recording_hotkey; }));
}

TEST(AccelConfig, TilePickerFrostFormSavedAndItsKeyRunsTheTool) {
  fdtest::CardsFixture f;
  ASSERT_NE(frontdesk::tools::attach_accel_runs(*f.window), nullptr);
  f.window->show();
  click_tile(f);
  ASSERT_TRUE(f.pump_until([&] { return alive<boost_forms::AccelerationTemplateDialog>(*f.window).size() == 1; }));
  // A second click raises the picker, never a second one.
  click_tile(f);
  QApplication::processEvents();
  ASSERT_EQ(alive<boost_forms::AccelerationTemplateDialog>(*f.window).size(), 1u);
  auto* picker = alive<boost_forms::AccelerationTemplateDialog>(*f.window)[0];
  ASSERT_TRUE(f.pump_until([&] { return picker->isVisible(); }));
  EXPECT_EQ(picker->windowModality(), Qt::NonModal);
  QTest::mouseClick(picker->option_cards()[2].title, Qt::LeftButton);
  boost_forms::RimeRushDialog* form = nullptr;
  ASSERT_TRUE(f.pump_until([&] {
    auto forms = alive<boost_forms::RimeRushDialog>(*f.window);
    form = forms.empty() ? nullptr : forms[0];
    return form && form->isVisible();
  }));
  EXPECT_TRUE(alive<boost_forms::AccelerationTemplateDialog>(*f.window).empty());
  EXPECT_EQ(form->lbl_hotkey->text(), "F9");
  form->grab().save(QString::fromStdString(testkit::picture_file("forms_frost_program.png")));
  record(f, form, "f6");
  form->wait_entries["march_wait"]->setText("0.04");
  QTest::mouseClick(form->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 1; }));
  EXPECT_TRUE(logged(*f.window, "燃霜加速配置已保存 [F6]"));
  auto saved = frontdesk::tools::load_target_file(frontdesk::CONFIG_FILE());
  ASSERT_EQ(saved.list.targets.size(), 1u);
  EXPECT_EQ(saved.list.targets[0]["_macro_kind"], "frost");
  EXPECT_EQ(saved.list.targets[0]["_frost"]["march_wait"], 0.04);
  EXPECT_FALSE(saved.list.targets[0]["_frost"].contains("tier2_enabled"));
  bool bound = false;
  for (const auto& [key, name] : f.targets->hotkey_map()) bound = bound || key == "f6";
  EXPECT_TRUE(bound);

  // The picker opened again shows the configured key on the frost card.
  click_tile(f);
  ASSERT_TRUE(f.pump_until([&] { return alive<boost_forms::AccelerationTemplateDialog>(*f.window).size() == 1; }));
  picker = alive<boost_forms::AccelerationTemplateDialog>(*f.window)[0];
  ASSERT_NE(picker->option_cards()[2].keycap, nullptr);
  EXPECT_EQ(picker->option_cards()[2].keycap->text(), "F6");
  ASSERT_TRUE(f.pump_until([&] { return picker->isVisible(); }));
  f.shot("accel_picker_over_window");
  picker->grab().save(QString::fromStdString(testkit::picture_file("forms_picker_program.png")));
  QTest::keyClick(picker, Qt::Key_Escape);
  EXPECT_FALSE(picker->exists());

  // Saved again with its own key: no conflict with itself, still one target.
  auto boxes = std::make_unique<testkit::ModalBoxes>();
  click_tile(f);
  ASSERT_TRUE(f.pump_until([&] { return alive<boost_forms::AccelerationTemplateDialog>(*f.window).size() == 1; }));
  QTest::mouseClick(alive<boost_forms::AccelerationTemplateDialog>(*f.window)[0]->option_cards()[2].card,
                    Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] {
    auto forms = alive<boost_forms::RimeRushDialog>(*f.window);
    form = forms.empty() ? nullptr : forms[0];
    return form && form->isVisible();
  }));
  EXPECT_EQ(form->lbl_hotkey->text(), "F6");
  EXPECT_EQ(form->wait_entries["march_wait"]->text(), "0.04");
  form->count->setText("7");
  QTest::mouseClick(form->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets[0]["_frost"]["count"] == 7; }));
  EXPECT_EQ(f.targets->targets.size(), 1u);
  EXPECT_EQ(boxes->waiting(), 0u) << "no box";
  boxes.reset();

  // The saved key in the emulator starts the frost tool, which says this
  // installation lacks its button picture.
  f.targets->_refresh_wins(false);
  f.desk->set_foreground(f.emu);
  const QString lacks = QString::fromStdString("目标「" + f.targets->targets[0]["name"].get<std::string>() +
                                               "」缺少按钮模板。安装包不含 assets/frost_occupation.png。");
  testkit::ModalBoxes told;
  f.keyboard.press("f6");
  ASSERT_TRUE(f.pump_until([&] { return told.waiting() > 0; }));
  const auto box = told.take();
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].title, "提示");
  EXPECT_EQ(QString::fromStdString(box[0].text), lacks);
  EXPECT_EQ(box[0].icon, QMessageBox::Warning);
  EXPECT_EQ(box[0].parent, f.window.get());
  f.targets->_stop_active();
  f.targets->join_finished();
}

TEST(AccelConfig, CardEditReplacesInPlaceKeepsEnabledAndConflictsSaveNothing) {
  fdtest::CardsFixture f;
  f.window->show();
  TargetRecord img{{"name", "图"}, {"type", "image"}, {"hotkey", "f9"}, {"enabled", true}, {"macro", "click"}};
  TargetRecord tp = boost_forms::_build_teleport_target(std::nullopt, "f10");
  tp["enabled"] = false;
  tp["old_key"] = 1;
  f.targets->add_target(img);
  f.targets->add_target(tp);
  TargetRecord other{{"name", "尾"}, {"type", "image"}, {"hotkey", "f4"}, {"enabled", true}, {"macro", "click"}};
  f.targets->add_target(other);
  std::vector<std::pair<std::string, std::string>> asked;
  frontdesk::shell::PermissionGuide::of(*f.window).heard = [&](const frontdesk::shell::GuideRequest& r) {
    asked.emplace_back(r.scene, r.feature_name);
  };
  // A picker open behind does not stop a card's edit.
  click_tile(f);
  ASSERT_TRUE(f.pump_until([&] { return alive<boost_forms::AccelerationTemplateDialog>(*f.window).size() == 1; }));
  QPushButton* edit = nullptr;
  for (QWidget* card : f.window->findChildren<QWidget*>("targetCard_1"))
    edit = card->findChild<QPushButton*>("editTarget");
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  boost_forms::WarpFinderDialog* form = nullptr;
  ASSERT_TRUE(f.pump_until([&] {
    auto forms = alive<boost_forms::WarpFinderDialog>(*f.window);
    form = forms.empty() ? nullptr : forms[0];
    return form != nullptr;
  }));
  EXPECT_EQ(alive<boost_forms::AccelerationTemplateDialog>(*f.window).size(), 1u);
  EXPECT_EQ(form->lbl_hotkey->text(), "F10");
  // One form at a time: the tile and another kind's opener open nothing now.
  click_tile(f);
  frontdesk::tools::AccelConfig::of(*f.window, *f.targets)._open_frost_config();
  QApplication::processEvents();
  EXPECT_TRUE(alive<boost_forms::RimeRushDialog>(*f.window).empty());
  EXPECT_EQ(alive<boost_forms::WarpFinderDialog>(*f.window).size(), 1u);

  // Another enabled target holds the key: the form closes, the main window
  // says so, and nothing is stored or logged.
  form->_hotkey_value = "f4";
  form->timeout->setText("5");
  testkit::ModalBoxes boxes;
  form->_ok();
  ASSERT_TRUE(f.pump_until([&] { return boxes.waiting() > 0; }));
  EXPECT_TRUE(alive<boost_forms::WarpFinderDialog>(*f.window).empty());
  EXPECT_EQ(conflict_text(boxes, *f.window), "F4 已被其他目标使用，请更换。");
  EXPECT_EQ(f.targets->targets[1], tp);
  EXPECT_FALSE(logged(*f.window, "高迁配置已保存"));

  // Saved with its own key: in place, still disabled, only the record's keys.
  auto* again = f.window->findChild<QFrame*>("tile__open_acceleration_config");
  QTest::mouseClick(again, Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return alive<boost_forms::AccelerationTemplateDialog>(*f.window).size() == 1; }));
  auto* picker = alive<boost_forms::AccelerationTemplateDialog>(*f.window)[0];
  QTest::mouseClick(picker->option_cards()[3].card, Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] {
    auto forms = alive<boost_forms::WarpFinderDialog>(*f.window);
    form = forms.empty() ? nullptr : forms[0];
    return form != nullptr;
  }));
  EXPECT_EQ(form->lbl_hotkey->text(), "F10");
  form->timeout->setText("5");
  QTest::mouseClick(form->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return logged(*f.window, "高迁配置已保存 [F10]"); }));
  ASSERT_EQ(f.targets->targets.size(), 3u);
  const TargetRecord& now = f.targets->targets[1];
  EXPECT_EQ(now["_macro_kind"], "teleport");
  EXPECT_EQ(now["enabled"], false);
  EXPECT_EQ(now["_teleport"]["timeout"], 5.0);
  EXPECT_FALSE(now.contains("old_key"));
  EXPECT_EQ(f.targets->targets[2]["name"], "尾");
  EXPECT_TRUE(asked.empty()) << "a switched-off target asks no permission";
  // An enabled target with a key is guided by its name, an unnamed one as "加速/高迁".
  TargetRecord unnamed = boost_forms::_build_frost_target(std::nullopt, "f2");
  unnamed["name"] = "";
  frontdesk::tools::_save_preset_target(*f.window, *f.targets, unnamed, std::nullopt, "燃霜加速配置已保存 [F2]");
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"hotkey", "加速/高迁"}}));
}

}  // namespace

namespace {

// Each of the four forms closes on "保存" with a key another target holds;
// the main window then warns and stores nothing. Another key then saves.
TEST(AccelConfig, EveryFormsHeldKeyIsRefusedByTheSaveAfterItCloses) {
  for (const char* kind : {"fortress", "castle", "frost", "teleport"}) {
    fdtest::CardsFixture f;
    f.window->show();
    TargetRecord holder{{"name", "图"}, {"type", "image"}, {"hotkey", "f4"}, {"enabled", true}, {"macro", "click"}};
    f.targets->add_target(holder);
    frontdesk::tools::AccelConfig& config = frontdesk::tools::AccelConfig::of(*f.window, *f.targets);
    auto open_form = [&]() -> boost_forms::HotkeyCruiseMixin* {
      config.open_kind_config(kind, std::nullopt);
      boost_forms::AccelerationWindow* form = nullptr;
      if (!f.pump_until([&] {
            form = config._acceleration_form.data();
            return form && form->isVisible();
          }))
        return nullptr;
      return dynamic_cast<boost_forms::HotkeyCruiseMixin*>(form);
    };
    boost_forms::HotkeyCruiseMixin* section = open_form();
    ASSERT_NE(section, nullptr) << kind;
    QPointer<boost_forms::AccelerationWindow> form = config._acceleration_form.data();
    record(f, section, "f4");
    testkit::ModalBoxes boxes;
    QTest::mouseClick(form->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(f.pump_until([&] { return boxes.waiting() > 0; })) << kind;
    EXPECT_TRUE(!form || !form->exists()) << kind << ": the form closed first";
    EXPECT_EQ(conflict_text(boxes, *f.window), "F4 已被其他目标使用，请更换。") << kind;
    EXPECT_EQ(f.targets->targets.size(), 1u) << kind;
    EXPECT_FALSE(logged(*f.window, "配置已保存")) << kind;
    section = open_form();
    ASSERT_NE(section, nullptr) << kind;
    form = config._acceleration_form.data();
    record(f, section, "f7");
    QTest::mouseClick(form->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 2; })) << kind;
    EXPECT_EQ(f.targets->targets[1]["_macro_kind"], kind);
    EXPECT_EQ(f.targets->targets[1]["hotkey"], "f7");
  }
}

}  // namespace

namespace {

// Stored keys are trimmed and lowered before they are compared; the new key is
// compared as given, so no key at all is held by an enabled target without one.
TEST(AccelConfig, AStoredKeyIsTrimmedAndLoweredAndTheNewOneComparedAsGiven) {
  struct Case {
    const char* stored;
    bool stored_enabled;
    const char* wanted;
    bool refused;
  };
  const Case cases[] = {
      {" F9 ", true, "f9", true}, {" F9 ", false, "f9", false}, {"f9", true, "F9", false},
      {"", true, "", true},       {"", false, "", false},       {"f9", true, "", false},
  };
  for (const Case& c : cases) {
    fdtest::CardsFixture f;
    f.window->show();
    f.targets->add_target(
        TargetRecord{{"name", "图"}, {"type", "image"}, {"hotkey", c.stored}, {"enabled", c.stored_enabled}});
    TargetRecord wanted = boost_forms::_build_frost_target(std::nullopt, c.wanted);
    testkit::ModalBoxes boxes;
    // The warning holds the save until it is answered.
    frontdesk::tools::_save_preset_target(*f.window, *f.targets, wanted, std::nullopt, "燃霜加速配置已保存 [X]");
    const std::string what = std::string("stored '") + c.stored + "', new '" + c.wanted + "'";
    EXPECT_EQ(conflict_text(boxes, *f.window),
              c.refused ? common::to_upper(c.wanted) + " 已被其他目标使用，请更换。" : "")
        << what;
    EXPECT_EQ(f.targets->targets.size(), c.refused ? 1u : 2u) << what;
    EXPECT_EQ(logged(*f.window, "燃霜加速配置已保存 [X]"), !c.refused) << what;
  }
}

}  // namespace
