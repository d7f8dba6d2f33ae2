#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "boost_forms/image_target_dialog.h"
#include "boost_forms/key_recorder.h"
#include "form_fixture.h"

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

TEST(ImageTargetDialog, SaveChecksEveryFieldAndKeepsTheOldAction) {
  app();
  HookKeyboard kb;
  boost_forms::Record old{{"name", "旧"}, {"action", "key"}, {"key", "f"}, {"hotkey", "F8"}};
  boost_forms::ImageTargetDialog dlg(
      nullptr, &kb, [](const std::string& t) { return t == "bad" ? "不行" : ""; }, old);
  EXPECT_EQ(dlg.macro_edit()->text(), "key f");
  EXPECT_EQ(dlg.hotkey_recorder()->get(), "f8");
  EXPECT_FALSE(dlg.try_save());  // no picture
  EXPECT_EQ(dlg.error_label()->text(), "请选择按钮截图");
  dlg.image_edit()->setText("/no/such/file.png");
  EXPECT_FALSE(dlg.try_save());
  dlg.image_edit()->setText("/etc/hostname");
  EXPECT_FALSE(dlg.try_save());
  EXPECT_EQ(dlg.error_label()->text(), "按钮截图须为 PNG、JPG 或 BMP 图片");

  // A picture that is there: the action and the cooldown are checked next.
  auto png = std::filesystem::temp_directory_path() / "image_target_dialog_test.png";
  { std::ofstream(png, std::ios::binary) << "\x89PNG\r\n\x1a\n"; }
  dlg.image_edit()->setText(QString::fromStdString(png.string()));
  dlg.macro_edit()->setText("bad");
  EXPECT_FALSE(dlg.try_save());
  EXPECT_EQ(dlg.error_label()->text(), "动作无效: 不行");
  dlg.macro_edit()->setText("  key f ");
  for (double refused : {0.0, -1.0}) {
    dlg.cooldown_box()->setMinimum(-5.0);
    dlg.cooldown_box()->setValue(refused);
    EXPECT_FALSE(dlg.try_save()) << refused;
    EXPECT_EQ(dlg.error_label()->text(), "冷却须大于 0 秒");
  }
  dlg.cooldown_box()->setValue(2.5);
  std::optional<boost_forms::Record> r = dlg.try_save();
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["macro"], "key f");
  EXPECT_EQ((*r)["cooldown"], 2.5);
  EXPECT_EQ((*r)["hotkey"], "f8");
  EXPECT_EQ((*r)["name"], "旧");
  std::filesystem::remove(png);
}

}  // namespace
