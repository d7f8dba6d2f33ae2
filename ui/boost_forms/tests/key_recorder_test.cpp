#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <initializer_list>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "boost_forms/image_target_dialog.h"
#include "boost_forms/key_recorder.h"
#include "form_fixture.h"
#include "testing/temp_dir.h"
#include "ui_kit/kit.h"

namespace {

using formtest::app;
using formtest::HookKeyboard;

TEST(KeyRecorder, ValuesAsTheyAreStored) {
  app();
  HookKeyboard kb;
  boost_forms::KeyRecorder multi(nullptr, &kb, " N , ,m,n", true);
  EXPECT_EQ(multi.get(), "n,m,n");
  EXPECT_EQ(multi.label()->text(), "N,M,N");
  boost_forms::KeyRecorder single(nullptr, &kb, " A,B ");
  EXPECT_EQ(single.get(), "a,b");
  boost_forms::KeyRecorder empty(nullptr, &kb);
  EXPECT_EQ(empty.get(), "");
  EXPECT_EQ(empty.label()->text(), "未设置");
}

TEST(KeyRecorder, SingleModeTakesTheFirstPressAndEscNeverRecords) {
  app();
  HookKeyboard kb;
  int changes = 0;
  boost_forms::KeyRecorder r(nullptr, &kb, "f1", false, 120, [&] { ++changes; });
  QTest::mouseClick(r.record_button(), Qt::LeftButton);
  EXPECT_EQ(r.record_button()->text(), "…");
  EXPECT_EQ(r.label()->text(), "按键中…");
  kb.type("F9", "up");
  EXPECT_TRUE(r.recording());
  kb.type("F9");
  EXPECT_FALSE(r.recording());
  EXPECT_EQ(r.get(), "f9");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(kb.hooks.empty());
  QTest::mouseClick(r.record_button(), Qt::LeftButton);
  kb.type("esc");
  EXPECT_EQ(r.get(), "");
  EXPECT_EQ(changes, 2);
}

TEST(KeyRecorder, MultiModeCollectsWithoutRepeatsUntilStopped) {
  app();
  HookKeyboard kb;
  int changes = 0;
  boost_forms::KeyRecorder r(nullptr, &kb, "n", true, 120, [&] { ++changes; });
  QTest::mouseClick(r.record_button(), Qt::LeftButton);
  EXPECT_EQ(r.record_button()->text(), "停");
  kb.type("m");
  kb.type("n");
  kb.type("m");
  EXPECT_EQ(r.label()->text(), "N,M …");
  QTest::mouseClick(r.clear_button(), Qt::LeftButton);
  EXPECT_EQ(changes, 2);  // the stop, then the clear
  EXPECT_EQ(r.get(), "");
  EXPECT_FALSE(r.recording());
}

// The label says in its colour whether keys are set or a recording runs; a
// multi recording ends by Esc or a second click with every name it had.
TEST(KeyRecorder, LabelColourAndFontFollowTheStateAndAMultiStopKeepsTheList) {
  app();
  HookKeyboard kb;
  ui_kit::configure({{"TXT_OK", "#11aa22"}, {"TXT_WARN", "#33cc44"}, {"TXT_MUTED", "#778899"}});
  auto colour = [](const boost_forms::KeyRecorder& r) { return r.label()->styleSheet().toStdString(); };
  const std::string ok = "color:" + ui_kit::palette_value("TXT_OK", "");
  const std::string muted = "color:" + ui_kit::palette_value("TXT_MUTED", "");
  const std::string warn = "color:" + ui_kit::palette_value("TXT_WARN", "");
  int changes = 0;
  boost_forms::KeyRecorder r(nullptr, &kb, "n", true, 120, [&] { ++changes; });
  // Size 12 in the program's pixels, in the UI font.
  const QString family = QString::fromStdString(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI"));
  for (const QWidget* w : std::initializer_list<const QWidget*>{r.label(), r.record_button(), r.clear_button()}) {
    EXPECT_EQ(w->font().pixelSize(), 12) << w->objectName().toStdString();
    EXPECT_EQ(w->font().family(), family) << w->objectName().toStdString();
  }
  EXPECT_TRUE(r.label()->font().bold());
  EXPECT_FALSE(r.record_button()->font().bold());
  EXPECT_NE(colour(r).find(ok), std::string::npos) << colour(r);
  QTest::mouseClick(r.record_button(), Qt::LeftButton);
  EXPECT_NE(colour(r).find(warn), std::string::npos) << colour(r);
  kb.type("q");
  EXPECT_EQ(r.label()->text(), "N,Q …");
  EXPECT_NE(colour(r).find(warn), std::string::npos) << colour(r);
  kb.type("Esc");
  EXPECT_FALSE(r.recording());
  EXPECT_EQ(r.get(), "n,q");
  EXPECT_EQ(r.label()->text(), "N,Q");
  EXPECT_EQ(changes, 1);
  QTest::mouseClick(r.record_button(), Qt::LeftButton);
  kb.type("e");
  QTest::mouseClick(r.record_button(), Qt::LeftButton);
  EXPECT_EQ(r.get(), "n,q,e");
  EXPECT_EQ(r.record_button()->text(), "录");
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(kb.hooks.empty());
  QTest::mouseClick(r.clear_button(), Qt::LeftButton);
  EXPECT_EQ(r.label()->text(), "未设置");
  EXPECT_NE(colour(r).find(muted), std::string::npos) << colour(r);
  EXPECT_EQ(changes, 3);
}

TEST(KeyRecorder, HookThatCannotBeInstalledReturnsToIdle) {
  app();
  HookKeyboard kb;
  kb.refuse = true;
  int changes = 0;
  boost_forms::KeyRecorder r(nullptr, &kb, "q", false, 120, [&] { ++changes; });
  QTest::mouseClick(r.record_button(), Qt::LeftButton);
  EXPECT_FALSE(r.recording());
  EXPECT_EQ(r.record_button()->text(), "录");
  EXPECT_EQ(r.get(), "");
  EXPECT_EQ(changes, 0);
}

TEST(KeyRecorder, DestroyedWhileRecordingRemovesItsHook) {
  app();
  HookKeyboard kb;
  {
    boost_forms::KeyRecorder r(nullptr, &kb);
    QTest::mouseClick(r.record_button(), Qt::LeftButton);
    EXPECT_EQ(kb.hooks.size(), 1u);
    // A key handed over just before the end is dropped with the widget.
    for (auto& [t, cb] : kb.hooks) cb(os_bridge::KeyEvent{"down", "x"});
  }
  EXPECT_TRUE(kb.hooks.empty());
  QApplication::processEvents();
}

// The warning a refused save showed ("" when none); the fixture answered it.
std::string take_warning(QWidget& dlg) {
  std::string text;
  for (const auto& box : formtest::boxes().take()) {
    EXPECT_EQ(box.title, "提示");
    EXPECT_EQ(box.parent, &dlg);
    text = box.text;
  }
  return text;
}

TEST(ImageTargetDialog, AddModeOpensEmptyWithTheHelpAndTheTexts) {
  app();
  boost_forms::ImageTargetDialog dlg(nullptr);
  EXPECT_EQ(dlg.windowTitle(), "添加监控目标");
  EXPECT_EQ(dlg.name_edit()->placeholderText(), "例: 出征按钮");
  EXPECT_EQ(dlg.image_edit()->placeholderText(), "选择按钮截图...");
  EXPECT_FALSE(dlg.image_edit()->isEnabled()) << "the picture is chosen, never typed";
  EXPECT_EQ(dlg.macro_edit()->placeholderText(), "例: click, wait 1.0, key q");
  EXPECT_TRUE(dlg.name_edit()->text().isEmpty());
  EXPECT_TRUE(dlg.macro_edit()->text().isEmpty());
  std::vector<std::string> labels;
  for (auto* l : dlg.findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
  for (const char* want : {"目标名称:", "目标图片:", "改了窗口大小/分辨率后需重新截图上传。", "执行指令 (逗号分隔):",
                           "支持指令:\n• click (点击识别到的文字/图片)\n• click x y (点击绝对坐标)\n• key x (按键)\n"
                           "• wait x (等待x秒)",
                           "冷却时间 (秒):"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
  EXPECT_EQ(dlg.cooldown_edit()->placeholderText(), "3.0");
  EXPECT_EQ(dlg.cooldown_edit()->text(), "3.0");
  EXPECT_EQ(dlg.findChild<QPushButton*>("browseImage")->text(), "浏览...");
  EXPECT_EQ(dlg.ok_button()->text(), "确定");
  EXPECT_EQ(dlg.findChild<QPushButton*>("cancelButton")->text(), "取消");
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(dlg.size(), QSize(450, 400));
  // Everything fits: the buttons end inside the window.
  EXPECT_LE(dlg.ok_button()->geometry().bottom(), dlg.height());
  // No key of its own: Escape leaves the dialog open with nothing chosen.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), std::nullopt);
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString(testkit::picture_file("forms_image_target.png"))));
}

// Under the program's own font (13 px) and button rule (12 px of padding),
// the entries and the three buttons are in the form's size 12, and each
// button shows its text whole at its width.
TEST(ImageTargetDialog, EntriesAndButtonsAreInTheFormsSizeUnderTheProgramsLook) {
  app();
  const QString sheet = qApp->styleSheet();
  const QFont font = QApplication::font();
  QFont program = font;
  program.setPixelSize(13);
  QApplication::setFont(program);
  qApp->setStyleSheet("QPushButton { border: 1px solid #333333; border-radius: 8px; padding: 0 12px; }");
  {
    boost_forms::ImageTargetDialog dlg(nullptr);
    dlg.show();
    QApplication::processEvents();
    const QString family = QString::fromStdString(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI"));
    std::vector<QWidget*> fields{dlg.name_edit(), dlg.image_edit(), dlg.macro_edit(), dlg.cooldown_edit()};
    for (const char* name : {"browseImage", "okButton", "cancelButton"}) {
      auto* b = dlg.findChild<QPushButton*>(name);
      ASSERT_NE(b, nullptr) << name;
      EXPECT_TRUE(ui_kit::button_text_fits(b)) << name << ": " << b->width() << " px";
      fields.push_back(b);
    }
    EXPECT_EQ(dlg.findChild<QPushButton*>("browseImage")->width(), 60);
    for (QWidget* w : fields) {
      EXPECT_EQ(w->font().pixelSize(), 12) << w->objectName().toStdString();
      EXPECT_EQ(w->font().family(), family) << w->objectName().toStdString();
    }
    EXPECT_TRUE(dlg.grab().save(QString::fromStdString(testkit::picture_file("forms_image_target_program_look.png"))));
  }
  qApp->setStyleSheet(sheet);
  QApplication::setFont(font);
}

// The browse button opens the kit's chooser for image files; cancelling it
// leaves the picture as it was.
TEST(ImageTargetDialog, TheChooserAsksForImageFiles) {
  app();
  boost_forms::ImageTargetDialog dlg(nullptr);
  QString title;
  QStringList filters;
  QWidget* owner = &dlg;
  std::function<void()> answer = [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* chooser = qobject_cast<QFileDialog*>(w);
      if (!chooser || chooser->objectName() != "kitFileDialog" || !chooser->isVisible()) continue;
      title = chooser->windowTitle();
      filters = chooser->nameFilters();
      owner = chooser->parentWidget();
      chooser->reject();
      return;
    }
    QTimer::singleShot(10, answer);
  };
  QTimer::singleShot(0, answer);
  QTest::mouseClick(dlg.findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  EXPECT_EQ(title, "选择要匹配的图片");
  EXPECT_EQ(filters, QStringList{"Image files (*.png *.jpg *.jpeg *.bmp)"});
  EXPECT_EQ(owner, nullptr) << "the chooser has no owner window";
  EXPECT_EQ(dlg.image_path(), "");
  EXPECT_TRUE(dlg.image_edit()->text().isEmpty());
}

TEST(ImageTargetDialog, EditModeShowsTheStoredTargetAndItsOldAction) {
  app();
  struct Case {
    boost_forms::Record stored;
    std::string macro, cooldown;
  } cases[] = {
      {{{"name", "出征"}, {"macro", "click, wait 1.0"}, {"image_path", "/some/folder/btn.png"}, {"cooldown", 2}},
       "click, wait 1.0",
       "2"},
      {{{"name", "旧"}, {"action", "key"}, {"key", "q"}, {"cooldown", 1.5}}, "key q", "1.5"},
      {{{"name", "旧"}, {"action", "key"}, {"key", 1}, {"cooldown", 3.0}}, "key 1", "3.0"},
      {{{"name", "旧"}, {"action", "key"}, {"key", nullptr}}, "key None", "3.0"},
      {{{"name", "旧"}, {"action", "key"}, {"key", {"q", "it's", true}}, {"cooldown", {{"s", 1e16}}}},
       "key ['q', \"it's\", True]",
       "{'s': 1e+16}"},
      {{{"name", "旧"}, {"action", "key"}}, "key ", "3.0"},
      {{{"name", "旧"}, {"action", "click"}}, "click", "3.0"},
      {{{"name", "旧"}, {"action", "drag"}}, "", "3.0"},
      {{{"name", "旧"}}, "", "3.0"},
  };
  for (const Case& c : cases) {
    boost_forms::ImageTargetDialog dlg(nullptr, c.stored);
    EXPECT_EQ(dlg.windowTitle(), "编辑目标");
    EXPECT_EQ(dlg.macro_edit()->text().toStdString(), c.macro);
    EXPECT_EQ(dlg.image_edit()->text().toStdString(), c.stored.contains("image_path") ? "btn.png" : "");
    EXPECT_EQ(dlg.cooldown_edit()->text().toStdString(), c.cooldown);
  }
}

// The four checks in their order, each a warning that keeps the fields; a
// good form gives exactly six keys, switched on, whatever the target had.
TEST(ImageTargetDialog, SaveWarnsInOrderAndGivesTheSixKeysSwitchedOn) {
  app();
  boost_forms::Record old{{"name", "旧"},     {"action", "key"}, {"key", "f"},       {"hotkey", "F8"},
                          {"enabled", false}, {"cooldown", 7},   {"trigger", "消失"}};
  boost_forms::ImageTargetDialog dlg(nullptr, old);
  EXPECT_EQ(dlg.cooldown_edit()->text(), "7");
  dlg.name_edit()->setText("  ");
  dlg.macro_edit()->clear();
  dlg.cooldown_edit()->setText("abc");
  EXPECT_FALSE(dlg.try_save());
  EXPECT_EQ(take_warning(dlg), "名称不能为空") << "the name is checked first";
  dlg.name_edit()->setText(" 领取 ");
  EXPECT_FALSE(dlg.try_save());
  EXPECT_EQ(take_warning(dlg), "请选择要匹配的图片");
  // The picture is not looked at: one that is not there is taken.
  dlg.pick_image = [] { return QString("/no/such/按钮.png"); };
  QTest::mouseClick(dlg.findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  EXPECT_EQ(dlg.image_edit()->text(), "按钮.png");
  // A cancelled chooser keeps the picture chosen before.
  dlg.pick_image = [] { return QString(); };
  QTest::mouseClick(dlg.findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  EXPECT_EQ(dlg.image_path(), "/no/such/按钮.png");
  EXPECT_FALSE(dlg.try_save());
  EXPECT_EQ(take_warning(dlg), "请输入执行指令");
  // The macro is not checked either: its words are the monitor's business.
  dlg.macro_edit()->setText("  key f, , jump ");
  EXPECT_FALSE(dlg.try_save());
  EXPECT_EQ(take_warning(dlg), "冷却时间必须是数字");
  dlg.cooldown_edit()->setText("");
  EXPECT_FALSE(dlg.try_save());
  EXPECT_EQ(take_warning(dlg), "冷却时间必须是数字");
  EXPECT_EQ(dlg.name_edit()->text(), " 领取 ") << "a refusal keeps the fields as typed";
  for (const auto& [typed, stored] :
       std::vector<std::pair<std::string, double>>{{" 1.5 ", 1.5}, {"0", 0.0}, {"-1", -1.0}}) {
    dlg.cooldown_edit()->setText(QString::fromStdString(typed));
    std::optional<boost_forms::Record> r = dlg.try_save();
    ASSERT_TRUE(r) << typed;
    EXPECT_EQ(take_warning(dlg), "");
    const boost_forms::Record want{
        {"name", "领取"},           {"type", "image"},    {"image_path", "/no/such/按钮.png"},
        {"macro", "key f, , jump"}, {"cooldown", stored}, {"enabled", true}};
    EXPECT_EQ(*r, want) << r->dump();
    EXPECT_TRUE((*r)["cooldown"].is_number_float()) << typed;
  }
}

}  // namespace
