// Qt's own buttons speak Chinese like the rest of the program.
#include <gtest/gtest.h>

#include <filesystem>

#include <QMessageBox>
#include <QPushButton>

#include "look/translations.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::look {
namespace {

TEST(ChineseQtTexts, MessageBoxButtonsSayQueDingAndAShippedCopyComesFirst) {
  QApplication& app = fdtest::qt_app();
  testkit::TempDir dir;
  // Without a copy beside the program, Qt's own is used.
  const auto used = install_chinese_qt_texts(app, dir.path());
  ASSERT_TRUE(used) << "qtbase_zh_CN.qm not installed (Debian's qt6-translations-l10n)";
  QMessageBox box(QMessageBox::Warning, "提示", "内容", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "确定");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "取消");
  std::filesystem::create_directories(dir / "translations");
  std::filesystem::copy_file(*used, dir / "translations" / "qtbase_zh_CN.qm");
  EXPECT_EQ(install_chinese_qt_texts(app, dir.path()), dir / "translations" / "qtbase_zh_CN.qm");
  EXPECT_EQ(translation_folders(dir.path()).front(), dir / "translations");
}

}  // namespace
}  // namespace frontdesk::look
