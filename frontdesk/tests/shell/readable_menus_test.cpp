// Menus and drop-down lists are their own top-level windows: the task option
// menus and the emulator-window list must be light text on a dark ground,
// never the light text of the theme on the platform's white.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>

#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/temp_dir.h"
#include "tests/hosting_page/fake_page_controller.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk {
namespace {

struct Contrast {
  int ground = 0;  // the most common grey level
  int brightest = 0;
};

Contrast contrast_of(QWidget* popup) {
  QCoreApplication::processEvents();
  const QImage image = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
  std::array<int, 256> count{};
  Contrast out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int g = qGray(image.pixel(x, y));
      ++count[g];
      out.brightest = std::max(out.brightest, g);
    }
  out.ground = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
  return out;
}

void expect_readable(QWidget* popup, const char* what) {
  ASSERT_NE(popup, nullptr) << what;
  ASSERT_TRUE(popup->isVisible()) << what;
  const Contrast c = contrast_of(popup);
  EXPECT_LT(c.ground, 90) << what << ": the ground is light (grey " << c.ground << ")";
  EXPECT_GT(c.brightest - c.ground, 110) << what << ": text and ground too close";
}

TEST(ReadableMenus, TheTaskOptionMenusAreLightOnDark) {
  fdtest::qt_app();
  const auto built = fdtest::HostingController::build();
  const auto& c = built.controller;
  fdtest::PageCalls calls{built};
  int saves = 0;
  c->kernel().presets = fdtest::shared_presets(R"([{"id":"default","name":"默认配置"}])", &saves);
  hosting::HostingWindow w(built, nullptr, "托管模式");
  w.show_initial_mode();
  w.show();
  w._popup_call_menu(w.switch_name("call"));
  expect_readable(w.last_menu(), "战火的呼唤");
  w.last_menu()->close();
  w._popup_intel_menu(w.switch_name("intel"));
  expect_readable(w.last_menu(), "自动情报");
  w.last_menu()->close();
  w._popup_train_menu_at(w.switch_name("train"));
  expect_readable(w.last_menu(), "士兵训练");
  w.last_menu()->close();
}

TEST(ReadableMenus, TheEmulatorWindowListOfTheFunctionPageIsLightOnDark) {
  testkit::DeskWindow desk;
  shell::MainWindow& main = desk.build();
  main.show();
  QComboBox* menu = main.win_menu();
  menu->addItem("MuMu模拟器12  (960x540)");
  menu->addItem("雷电模拟器  (960x540)");
  menu->showPopup();
  expect_readable(menu->view()->window(), "模拟器窗口");
  menu->hidePopup();
}

}  // namespace
}  // namespace frontdesk
