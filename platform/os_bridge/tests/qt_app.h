#pragma once
// The widget application of the Qt tests (offscreen under ctest), made when
// there is none: a test may end it and start another, as the program's
// tests do.

#include <QApplication>

namespace osb_test {

inline QApplication& qt_app() {
  static int argc = 1;
  static char arg0[] = "os_bridge_tests";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace osb_test
