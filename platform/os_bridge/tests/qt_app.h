#pragma once
// The widget application of the Qt tests (offscreen under ctest), made once.

#include <QApplication>

namespace osb_test {

inline QApplication& qt_app() {
  static int argc = 1;
  static char arg0[] = "os_bridge_tests";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace osb_test
