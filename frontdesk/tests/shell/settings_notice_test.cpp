// The settings file never loses what the user had: an unreadable file that
// cannot be moved aside is not saved over, and the user is told in a dialog
// and where they act. A stored value of the wrong kind only falls back.
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "shell/detail/aside_moves.h"
#include "shell/main_window.h"
#include "shell/settings_file.h"
#include "look/widget_helpers.h"
#include "testing/desk_window.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::shell {

using look::fitting_pixel_size;
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> set_aside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("settings.json.bad-", 0) == 0) out.push_back(e.path());
  return out;
}

// Moving aside fails while `failing` holds, as a file held open by another
// program makes it.
struct StuckFile {
  bool failing = true;
  int tries = 0;
  detail::AsideMover old;
  StuckFile() {
    old = detail::set_aside_mover([this](const fs::path& from, const fs::path& to) {
      ++tries;
      std::error_code ec;
      if (failing) return std::make_error_code(std::errc::device_or_resource_busy);
      fs::rename(from, to, ec);
      return ec;
    });
  }
  ~StuckFile() { detail::set_aside_mover(old); }
};

TEST(SettingsGuard, AnUnreadableFileThatCannotBeMovedAsideIsNeverSavedOver) {
  testkit::TempDir dir;
  const fs::path file = dir / "settings.json";
  std::ofstream(file) << "{ \"hosting_presets\": [ 半个文件";
  StuckFile stuck;
  SettingsFile settings(file);
  SettingsValues values = SettingsValues::defaults(settings.rules());
  const LoadReport report = settings.load(values);
  EXPECT_EQ(report.outcome, LoadOutcome::set_aside);
  EXPECT_FALSE(report.may_save);
  EXPECT_TRUE(report.needs_notice());
  EXPECT_NE(report.message.find("无法移到一旁"), std::string::npos) << report.message;
  EXPECT_FALSE(settings.save(values).ok);
  EXPECT_FALSE(settings.save(values).ok);
  EXPECT_EQ(read(file), "{ \"hosting_presets\": [ 半个文件");
  // Once it can be moved, the save moves it aside first and then writes.
  stuck.failing = false;
  EXPECT_TRUE(settings.save(values).ok);
  const auto aside = set_aside(dir.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read(aside[0]), "{ \"hosting_presets\": [ 半个文件");
  EXPECT_EQ(read(file).front(), '{');
  EXPECT_NE(read(file).find("hosting_presets"), std::string::npos);
}

// A file that parses: a value of the wrong kind takes that key's default,
// quietly, and the others load; nothing is copied aside and the next save
// writes the default with the rest.
TEST(SettingsGuard, AStoredValueOfTheWrongKindOnlyFallsBack) {
  struct Case {
    const char* text;
    const char* key;
    Json loaded;
  };
  const Case cases[] = {
      {R"({"hosting_roles": [1, 2], "conf_var": "0.8"})", "hosting_roles", Json::object()},
      {R"({"hosting_apps": "MuMu-1", "conf_var": "0.8"})", "hosting_apps", Json::object()},
      {R"({"hosting_task_exceptions": {"主号": "bank", "副号": ["arena"]}, "conf_var": "0.8"})",
       "hosting_task_exceptions", Json{{"副号", {"arena"}}}},
      {R"({"hosting_donate_tech": {"k": "建造"}, "conf_var": "0.8"})", "hosting_donate_tech", Json::object()},
      {R"({"hosting_windows": {"MuMu-1": 1}, "conf_var": "0.8"})", "hosting_windows", Json::array()},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    const fs::path file = dir / "settings.json";
    std::ofstream(file) << c.text;
    SettingsFile settings(file);
    SettingsValues values = SettingsValues::defaults(settings.rules());
    const LoadReport report = settings.load(values);
    EXPECT_EQ(report.outcome, LoadOutcome::loaded) << c.text;
    EXPECT_FALSE(report.needs_notice()) << c.text;
    EXPECT_TRUE(report.message.empty()) << report.message;
    EXPECT_EQ(values.vars[0], "0.8") << c.text;
    EXPECT_TRUE(set_aside(dir.path()).empty()) << c.text;
    ASSERT_TRUE(settings.save(values).ok) << c.text;
    EXPECT_TRUE(set_aside(dir.path()).empty()) << c.text;
    const Json stored = Json::parse(read(file));
    EXPECT_EQ(stored[c.key], c.loaded) << c.text;
    EXPECT_EQ(stored["conf_var"], "0.8") << c.text;
  }
}

struct Window : testkit::DeskWindow {
  void build(const std::function<void(MainWindowOptions&)>& tweak = {}) {
    DeskWindow::build([&](MainWindowOptions& o) {
      o.screen_size = testkit::full_hd_screen;
      if (tweak) tweak(o);
    });
  }
  ~Window() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(top)) delete top;
    window.reset();
    QCoreApplication::processEvents();
  }
};

TEST(SettingsNotice, ASettingsProblemIsToldInADialogOnceTheWindowIsShown) {
  {
    Window w;
    w.build([&](MainWindowOptions& o) { std::ofstream(o.folders.settings_file) << "{ not json"; });
    auto* box = w.window->findChild<QMessageBox*>("settingsNotice");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    w.window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "设置文件");
    EXPECT_NE(box->text().toStdString().find("设置文件"), std::string::npos);
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "知道了");
    box->button(QMessageBox::Ok)->click();
  }
  // A file that parses, with one value of the wrong kind: nothing to tell.
  Window wrong_kind;
  wrong_kind.build([&](MainWindowOptions& o) { std::ofstream(o.folders.settings_file) << R"({"hosting_apps": [1]})"; });
  EXPECT_EQ(wrong_kind.window->findChild<QMessageBox*>("settingsNotice"), nullptr);
  for (const auto& line : wrong_kind.window->log_lines()) EXPECT_EQ(line.find("[警告]"), std::string::npos) << line;
  Window clean;
  clean.build();
  EXPECT_EQ(clean.window->findChild<QMessageBox*>("settingsNotice"), nullptr);
}

}  // namespace
}  // namespace frontdesk::shell

namespace frontdesk::shell {
namespace {

TEST(NotReadyHints, AButtonWithoutItsToolNamesItAsTheUserKnowsItAndIsNoAnomaly) {
  Window w;
  w.build();
  w.window->show();
  QPushButton* refresh = nullptr;
  for (QPushButton* b : w.window->findChildren<QPushButton*>())
    if (b->text() == "刷新") refresh = b;
  ASSERT_NE(refresh, nullptr);
  QTest::mouseClick(refresh, Qt::LeftButton);
  const auto lines = w.window->log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("「刷新窗口列表」尚未就绪"), std::string::npos) << lines.back();
  for (const auto& line : lines) EXPECT_EQ(line.find("_refresh_wins"), std::string::npos) << line;
  w.window->switch_tab(PAGE_LOGS);
  w.sched.advance(300);
  ASSERT_NE(w.window->log_page().anomaly_button(), nullptr);
  EXPECT_EQ(w.window->log_page().anomaly_button()->text(), "异常 0");
  EXPECT_EQ(action_title("_open_pet_window"), "宠物洗炼");
}

}  // namespace
}  // namespace frontdesk::shell

namespace frontdesk::shell {
namespace {

TEST(BrandBadge, TheWordFitsItsSquareInAnyFont) {
  fdtest::qt_app();
  // A wide font, as the users' own may be: 14 px bold would overflow the
  // 36 px square, so the word takes the largest size that fits.
  QFont wide("DejaVu Sans");
  wide.setBold(true);
  wide.setPixelSize(14);
  ASSERT_GT(QFontMetrics(wide).horizontalAdvance("Vexo"), 36) << "the test needs a font wider than the square";
  const int px = fitting_pixel_size(wide, "Vexo", 36, 14);
  EXPECT_LT(px, 14);
  wide.setPixelSize(px);
  EXPECT_LE(QFontMetrics(wide).horizontalAdvance("Vexo"), 36);
  wide.setPixelSize(px + 1);
  EXPECT_GT(QFontMetrics(wide).horizontalAdvance("Vexo"), 36);
  // A word that fits at 14 px keeps the Part's 14, however close to the edge.
  wide.setPixelSize(14);
  const int fits = QFontMetrics(wide).horizontalAdvance("Vex");
  ASSERT_GT(fits, 26);
  ASSERT_LE(fits, 36);
  EXPECT_EQ(fitting_pixel_size(wide, "Vex", 36, 14), 14);
  EXPECT_EQ(fitting_pixel_size(wide, "Vex", fits, 14), 14);
  EXPECT_EQ(fitting_pixel_size(wide, "Vex", fits - 1, 14), 13);
  // The sidebar's own badge, in this run's font: bold 14 when the word fits.
  Window w;
  w.build();
  auto* badge = w.window->findChild<QLabel*>("brandBadge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->size(), QSize(36, 36));
  QFont run_font = badge->font();
  run_font.setPixelSize(14);
  if (QFontMetrics(run_font).horizontalAdvance("Vexo") <= 36)
    EXPECT_EQ(badge->font().pixelSize(), 14);
  else
    EXPECT_LE(QFontMetrics(badge->font()).horizontalAdvance("Vexo"), 36);
  EXPECT_TRUE(badge->font().bold());
}

}  // namespace
}  // namespace frontdesk::shell
