// Renders the main window page by page to PNG files under the build folder
// (shots/), for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>
#include <QPixmap>

#include "look/palette.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

using namespace frontdesk::shell;

namespace {

TEST(MainWindowShots, EveryPageRendersToAPng) {
  testkit::DeskWindow desk;
  MainWindow& window = desk.build([](MainWindowOptions& o) { o.screen_size = testkit::full_hd_screen; });
  window.resize(window.want_size());
  window.show();
  std::filesystem::create_directories("shots");
  const std::pair<std::string_view, const char*> pages[] = {{PAGE_FUNC, "shots/main_function.png"},
                                                            {PAGE_LOGS, "shots/main_logs.png"},
                                                            {PAGE_SETTINGS, "shots/main_settings.png"}};
  for (const auto& [name, file] : pages) {
    window.switch_tab(name);
    QCoreApplication::processEvents();
    QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window.size());
    ASSERT_TRUE(image.save(file)) << file;
  }
  window.switch_tab(PAGE_FUNC);
  window.set_status("▶ 运行中 · 王城倒计时", frontdesk::look::run_palette().ACCENT_TEXT, true);
  QCoreApplication::processEvents();
  ASSERT_TRUE(window.grab().toImage().save("shots/main_running.png"));
  window.hide();
}

}  // namespace
