#pragma once
// The one QApplication of the kit's tests.

#include <QApplication>

namespace kittest {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "ui_kit_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: QTest's input device outlives every static of the tests.
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

}  // namespace kittest
