// The automation window's account scan as the user opens it: the program's
// own start, a simulated emulator window, the dialog's app list read from
// the device through the channel the program wired into the controller.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "hosting/page_coordinator.h"
#include "emu_link/module_state.h"
#include "hosting_dialogs/account_scan_dialog.h"
#include "program_rig.h"

namespace programtest {
namespace {

using frontdesk::hosting::AccountScanDialog;

AccountScanDialog* scan_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<AccountScanDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

QPushButton* button_in(QWidget* root, const QString& text) {
  for (QPushButton* b : root->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisibleTo(root)) return b;
  return nullptr;
}

TEST(HostingPageProgram, TheScanListsTheDevicesAppsAndItsSaveGivesEachAppItsRow) {
  ProgramRig rig(1);
  testkit::SimulatedDevice& device = *rig.world().windows()[0].device;
  device.install("com.gof.china");
  device.install("com.gof.china.bilibili");
  device.set_focus("com.gof.china");
  const int code = rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    r.pump(400);
    ASSERT_EQ(r.table_rows().size(), 1u);
    const int built = h->account_view().rows_built;

    QPushButton* open = button_in(h->account_table(), "账号扫描");
    ASSERT_NE(open, nullptr);
    ProgramRig::click(open);
    AccountScanDialog* d = scan_dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(r.pump_until([&] { return d->state().loaded; }, 600'000, 60)) << d->status_text().toStdString();
    ASSERT_FALSE(d->state().load_error) << *d->state().load_error;
    std::vector<std::string> listed;
    for (const auto& a : d->state().apps) listed.push_back(a.label);
    EXPECT_EQ(listed, (std::vector<std::string>{"无尽冬日", "无尽冬日(B服)"}));
    for (const auto& a : d->state().apps) {
      QCheckBox* box = d->app_box(a.package);
      ASSERT_NE(box, nullptr) << a.package;
      if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
      EXPECT_TRUE(box->isChecked()) << a.package;
    }
    ProgramRig::click(d->save_button());
    // The save draws the new list itself, before the page's next pass: one
    // row per app of the window.
    const auto rows = r.table_rows();
    ASSERT_EQ(rows.size(), 2u) << r.trail();
    EXPECT_EQ(h->account_view().rows_built, built + 2);
    EXPECT_EQ(h->lbl_account_count()->text(), "1 个窗口 · 2 个账号");
    r.pump(400);
    EXPECT_EQ(scan_dialog(), nullptr) << "the save closes the dialog";
    EXPECT_EQ(r.table_rows().size(), 2u);
  });
  EXPECT_EQ(code, 0);
}

// A controller whose services refuse the text recognition: the dialog's scan
// says so with the reason those services give, and starts nothing.
TEST(HostingPageProgram, TheScanAsksTheControllersTextRecognition) {
  ProgramRig rig(1);
  rig.change_services([](frontdesk::hosting::HostingServices& s) {
    s.ocr_ready = [] { return false; };
    s.ocr_error = [] { return std::optional<std::string>("检测模型缺失"); };
  });
  const int code = rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    r.pump(400);
    std::vector<std::string> warned;
    auto services = h->dialog_services();
    services.warn = [&warned](QWidget*, const QString&, const QString& text) { warned.push_back(text.toStdString()); };
    h->set_dialog_services(services);
    ProgramRig::click(button_in(h->account_table(), "账号扫描"));
    AccountScanDialog* d = scan_dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(r.pump_until([&] { return d->state().loaded; }, 600'000, 60));
    ProgramRig::click(d->scan_button());
    r.pump(200);
    EXPECT_EQ(warned, std::vector<std::string>{"文字识别组件未就绪（检测模型缺失）"});
    EXPECT_FALSE(d->state().scanning);
    d->close_dlg();
    r.pump(100);
  });
  EXPECT_EQ(code, 0);
}

// Closing the dialog while its scan runs on the device: the scan stops, the
// closed dialog goes only once its worker has ended, and the program ends
// cleanly.
TEST(HostingPageProgram, ClosingTheDialogDuringAScanEndsItCleanly) {
  ProgramRig rig(1);
  testkit::SimulatedDevice& device = *rig.world().windows()[0].device;
  device.install("com.gof.china");
  device.set_focus("com.gof.china");
  const int code = rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    r.pump(400);
    ProgramRig::click(button_in(h->account_table(), "账号扫描"));
    QPointer<AccountScanDialog> d(scan_dialog());
    ASSERT_FALSE(d.isNull());
    ASSERT_TRUE(r.pump_until([&] { return d->state().loaded; }, 600'000, 60));
    ProgramRig::click(d->scan_button());
    auto& scan = h->coordinator().page_parts().scan;
    ASSERT_TRUE(r.pump_until([&] { return scan.scan_session() != nullptr; }, 600'000, 60)) << r.trail();
    bool held_when_gone = true;
    QObject watch;  // ends the connection with this body
    QObject::connect(d.data(), &QObject::destroyed, &watch, [&] { held_when_gone = scan.scan_session() != nullptr; });
    QPushButton* cancel = button_in(d.data(), "取消");
    ASSERT_NE(cancel, nullptr);
    ProgramRig::click(cancel);
    EXPECT_EQ(scan_dialog(), nullptr) << "closed at once";
    // The loop here never returns to Qt's own: deleted widgets go on request.
    ASSERT_TRUE(r.pump_until(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return d.isNull();
        },
        600'000, 60));
    EXPECT_FALSE(held_when_gone) << "the dialog went before its scan ended";
    EXPECT_EQ(scan.scan_session(), nullptr);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace programtest
