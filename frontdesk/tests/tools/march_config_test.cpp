#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "boost_forms/accel_picker.h"
#include "boost_forms/accel_targets.h"
#include "boost_forms/castle_dialog.h"
#include "boost_forms/fortress_dialog.h"
#include "sortie_rush/settings.h"
#include "tests/tools/cards_fixture.h"
#include "tools/accel_attach.h"
#include "tools/target_file.h"
#include "testing/modal_boxes.h"
#include "testing/temp_dir.h"

namespace {

using frontdesk::tools::TargetRecord;

template <class D>
D* alive_one(QWidget& w) {
  for (QWidget* c : w.findChildren<QWidget*>())
    if (auto* d = dynamic_cast<D*>(c); d && d->exists() && d->isVisible()) return d;
  return nullptr;
}

bool logged(frontdesk::shell::MainWindow& w, const std::string& part) {
  for (const auto& l : w.log_lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

void type_into(QLineEdit* e, const QString& text) {
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, text);
}

// Presses `ok` and gives the message box it showed over `over` ("title|text"),
// answered as it came; empty when none came.
std::string press_for_box(QPushButton* ok, QWidget* over) {
  testkit::ModalBoxes boxes;
  QTest::mouseClick(ok, Qt::LeftButton);
  std::string s;
  for (const auto& box : boxes.take()) {
    EXPECT_EQ(box.parent, over);
    s = box.title + "|" + box.text;
  }
  return s;
}

TEST(MarchConfig, FortressFromThePickerSavedAndItsKeyStartsTheFortressTool) {
  fdtest::CardsFixture f;
  ASSERT_NE(frontdesk::tools::attach_accel_runs(*f.window), nullptr);
  f.window->show();
  auto* tile = f.window->findChild<QFrame*>("tile__open_acceleration_config");
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  boost_forms::AccelerationTemplateDialog* picker = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (picker = alive_one<boost_forms::AccelerationTemplateDialog>(*f.window)); }));
  QTest::mouseClick(picker->option_cards()[0].title, Qt::LeftButton);
  boost_forms::FortressAccelerationDialog* form = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (form = alive_one<boost_forms::FortressAccelerationDialog>(*f.window)); }));
  EXPECT_EQ(form->lbl_hotkey->text(), "F8");
  EXPECT_EQ(form->entry("count")->text(), "12");
  form->grab().save(QString::fromStdString(testkit::picture_file("forms2_fortress_program.png")));

  type_into(form->entry("count"), "61");
  EXPECT_EQ(press_for_box(form->findChild<QPushButton*>("okButton"), form), "参数无效|二阶次数须设置为 1～60 次");
  EXPECT_TRUE(f.targets->targets.empty());

  QTest::mouseClick(form->btn_record, Qt::LeftButton);
  f.keyboard.type("f6");
  ASSERT_TRUE(f.pump_until([&] { return !form->_recording_hotkey; }));
  type_into(form->entry("count"), "3");
  QTest::mouseClick(form->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 1; }));
  EXPECT_TRUE(logged(*f.window, "堡垒加速配置已保存 [F6]"));
  auto saved = frontdesk::tools::load_target_file(frontdesk::CONFIG_FILE());
  ASSERT_EQ(saved.list.targets.size(), 1u);
  const TargetRecord& t = saved.list.targets[0];
  EXPECT_EQ(t["_macro_kind"], "fortress");
  EXPECT_EQ(t["hotkey"], "f6");
  EXPECT_EQ(t["_fortress"]["count"], 3);
  EXPECT_EQ(sortie_rush::validate_fortress(t["_fortress"]), t["_fortress"]);

  // Its key in the emulator reaches the fortress tool, which says this
  // installation lacks its button picture.
  f.targets->_refresh_wins(false);
  f.desk->set_foreground(f.emu);
  const QString lacks = QString::fromStdString("目标「" + t["name"].get<std::string>() +
                                               "」缺少按钮模板。安装包不含 assets/fortress_march.png。");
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

TEST(MarchConfig, RoyalCityEditedFromItsCardSavedInPlaceAndItsKeyStartsTheTool) {
  fdtest::CardsFixture f;
  ASSERT_NE(frontdesk::tools::attach_accel_runs(*f.window), nullptr);
  f.window->show();
  // Stored before the test option existed.
  TargetRecord old = boost_forms::_build_castle_target();
  old["_castle"] = TargetRecord{{"count", 4}, {"stop_only", true}, {"timeout", 90}};
  f.targets->add_target(old);
  QPushButton* edit = nullptr;
  for (QWidget* card : f.window->findChildren<QWidget*>("targetCard_0"))
    edit = card->findChild<QPushButton*>("editTarget");
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  boost_forms::CastleAccelerationDialog* form = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (form = alive_one<boost_forms::CastleAccelerationDialog>(*f.window)); }));
  EXPECT_EQ(form->lbl_hotkey->text(), "F7");
  EXPECT_EQ(form->entry("count")->text(), "4");
  EXPECT_EQ(form->entry("timeout")->text(), "90.0");
  // Without a stored test option its box opens ticked; the user clears it.
  EXPECT_TRUE(form->open_panel_only_var->isChecked());
  EXPECT_FALSE(form->follow_mouse_var->isChecked());
  QTest::mouseClick(form->open_panel_only_var, Qt::LeftButton);
  EXPECT_FALSE(form->open_panel_only_var->isChecked());
  form->grab().save(QString::fromStdString(testkit::picture_file("forms2_castle_program.png")));

  type_into(form->entry("timeout"), "0");
  EXPECT_EQ(press_for_box(form->findChild<QPushButton*>("okButton"), form), "参数无效|倒计时等待超时须在 1～300 秒内");
  EXPECT_EQ(f.targets->targets[0], old);
  type_into(form->entry("timeout"), "120");
  QTest::mouseClick(form->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return logged(*f.window, "王城加速配置已保存 [F7]"); }));
  ASSERT_EQ(f.targets->targets.size(), 1u);
  const TargetRecord& now = f.targets->targets[0];
  EXPECT_EQ(now["_castle"]["timeout"], 120.0);
  EXPECT_EQ(now["_castle"]["count"], 4);
  EXPECT_EQ(now["_castle"]["open_panel_only"], false);
  EXPECT_EQ(now["_castle"]["stop_only"], false);
  EXPECT_EQ(sortie_rush::validate_castle(now["_castle"]), now["_castle"]);

  f.targets->_refresh_wins(false);
  f.desk->set_foreground(f.emu);
  f.keyboard.press("f7");
  ASSERT_TRUE(f.pump_until([&] { return logged(*f.window, "[王城] 开始等待倒计时结束，二阶可能消耗钻石"); }));
  f.targets->_stop_active();
  f.targets->join_finished();
}

}  // namespace
