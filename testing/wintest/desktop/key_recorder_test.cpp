// A tool dialog's key recorder on the program's own keyboard object:
// a key sent through the system input is recorded, which needs the
// low-level hook's thread to run for a hook alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <string>
#include <thread>

#include "boost_forms/equip_dialog.h"
#include "boost_forms/key_recorder.h"
#include "os_bridge/keyboard.h"
#include "support.h"

namespace {

using wintest::send_key;

QApplication& app() {
  static int argc = 1;
  static char name[] = "win32_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  return *qApp;
}

template <class Pred>
bool process_until(Pred p, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!p() && std::chrono::steady_clock::now() < end) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  QApplication::processEvents();
  return p();
}

// A key that never arrives leaves the recorder at "按键中…": a failure.
TEST(WinKeyRecorder, TheEquipmentDialogRecordsAKeySentThroughTheSystem) {
  app();
  boost_forms::EquipConfigDialog dlg(nullptr, &os_bridge::get_keyboard_module());
  dlg.show();
  boost_forms::KeyRecorder* rec = dlg.takeoff().rec;
  ASSERT_NE(rec, nullptr);
  QTest::mouseClick(rec->record_button(), Qt::LeftButton);
  ASSERT_TRUE(rec->recording());
  EXPECT_EQ(rec->label()->text(), "按键中…");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  send_key(VK_F7, false);
  send_key(VK_F7, true);
  ASSERT_TRUE(process_until([&] { return !rec->recording(); })) << "F7 never reached the recorder";
  EXPECT_EQ(rec->get(), "f7");
  EXPECT_EQ(rec->label()->text(), "F7");
  EXPECT_EQ(rec->record_button()->text(), "录");
  // Recorded once: a later key changes nothing.
  send_key('Q', false);
  send_key('Q', true);
  process_until([] { return false; }, 300);
  EXPECT_EQ(rec->get(), "f7");
  dlg.close();
}

}  // namespace
