// The protection control and dialog offscreen: built from the stored record,
// kept in step across controls, and what a save writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "aegis_widget/shield_dialog.h"
#include "shield_root.h"
#include "testing/temp_dir.h"
#include "ui_kit/kit.h"

namespace aegis_widget {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "aegis_widget_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the platform's devices must outlive every widget.
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

std::vector<std::string> toasts(QWidget* w) {
  std::vector<std::string> out;
  for (QLabel* l : w->findChildren<QLabel*>("kitToast")) out.push_back(l->text().toStdString());
  return out;
}

struct Dialog : ::testing::Test {
  std::shared_ptr<test::MemoryRoot> root = std::make_shared<test::MemoryRoot>();
  std::unique_ptr<QWidget> host;
  void SetUp() override {
    app();
    host = std::make_unique<QWidget>();
    host->resize(600, 500);
    host->show();
  }
  QDialog* open() { return open_dialog(host.get(), root); }
  template <class T>
  static T* field(QDialog* d, const char* name) {
    auto* w = d->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

TEST_F(Dialog, OpensOnTheStoredRecordAndSavesTheSixFields) {
  root->stored = Json{{"enabled", true}, {"interval", 1.5}, {"fallback", "8"}, {"min_troops", "12,000"}};
  QDialog* d = open();
  EXPECT_EQ(d->windowTitle(), "受袭保护设置");
  EXPECT_EQ(field<QLineEdit>(d, "aegis_interval")->text(), "1.5");
  EXPECT_EQ(field<QLineEdit>(d, "aegis_min_troops")->text(), "12000");
  EXPECT_EQ(field<QComboBox>(d, "aegis_fallback")->currentText(), "8小时");
  EXPECT_EQ(field<QComboBox>(d, "aegis_fallback")->count(), 5);
  d->grab().save(QString::fromStdString(testkit::picture_file("aegis_dialog.png")));
  // The rows keep their own paddings: 12 above the first, the two recall
  // boxes 4 + 4 apart, the note 4 under the purchase box, 12 under the note.
  {
    auto* form = field<QFrame>(d, "aegis_form");
    const auto top = [&](const char* name) { return field<QWidget>(d, name)->geometry().top(); };
    const auto bottom = [&](const char* name) { return field<QWidget>(d, name)->geometry().bottom() + 1; };
    const QRect inside = form->contentsRect();  // inside the card's border
    EXPECT_EQ(std::min(top("aegis_interval"), top("aegis_interval_label")) - inside.top(), 12);
    EXPECT_EQ(top("aegis_recall_mine") - bottom("aegis_shield_city"), 8);
    EXPECT_EQ(top("aegis_shield_city") - std::max(bottom("aegis_min_troops"), bottom("aegis_min_troops_label")), 16);
    EXPECT_EQ(top("aegis_note") - bottom("aegis_allow_buy"), 4);
    EXPECT_GE(inside.bottom() + 1 - bottom("aegis_note"), 12);
  }

  field<QLineEdit>(d, "aegis_interval")->setText(" 5 ");
  field<QLineEdit>(d, "aegis_min_troops")->setText(" 1,500 ");
  field<QComboBox>(d, "aegis_fallback")->setCurrentText("24小时");
  field<QCheckBox>(d, "aegis_allow_buy")->setChecked(true);
  QTest::mouseClick(field<QPushButton>(d, "aegis_save"), Qt::LeftButton);
  EXPECT_EQ(root->saves, 1);
  // Stored as typed, trimmed; read as numbers.
  EXPECT_EQ(root->stored["interval"], "5");
  EXPECT_EQ(root->stored["min_troops"], "1,500");
  EXPECT_EQ(settings(*root)["interval"], 5.0);
  EXPECT_EQ(settings(*root)["min_troops"], 1500);
  EXPECT_EQ(root->stored["fallback"], "24");
  EXPECT_EQ(root->stored["allow_buy"], true);
  EXPECT_EQ(root->stored["enabled"], true);
  EXPECT_EQ(toasts(host.get()), std::vector<std::string>{"受袭保护设置已保存"});
}

// The dialog checks nothing: what is typed is saved, and the reading of the
// settings makes numbers of it (a text that is no number reads as the
// default). Empty entries save the numbers 2 and 0.
TEST_F(Dialog, TypedTextsAreSavedAsTheyAreAndReadAsNumbers) {
  struct Case {
    const char* interval;
    const char* troops;
    Json stored_interval, stored_troops;
    double interval_read;
    long long troops_read;
  };
  const Case cases[] = {
      {"soon", "12k", "soon", "12k", 2.0, 0},
      {" 90 ", "2.9", "90", "2.9", 60.0, 2},
      {"0.5", "-5", "0.5", "-5", 1.0, 0},
      {"", "", 2, 0, 2.0, 0},
  };
  for (const Case& c : cases) {
    root->saves = 0;
    root->stored = Json{{"min_troops", 800}};
    QDialog* d = open();
    QPointer<QDialog> alive(d);
    field<QLineEdit>(d, "aegis_interval")->setText(c.interval);
    field<QLineEdit>(d, "aegis_min_troops")->setText(c.troops);
    QTest::mouseClick(field<QPushButton>(d, "aegis_save"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->saves, 1) << c.interval;
    EXPECT_FALSE(alive && alive->isVisible()) << c.interval;
    EXPECT_EQ(root->stored["interval"], c.stored_interval) << c.interval;
    EXPECT_EQ(root->stored["min_troops"], c.stored_troops) << c.troops;
    EXPECT_EQ(settings(*root)["interval"].get<double>(), c.interval_read) << c.interval;
    EXPECT_EQ(settings(*root)["min_troops"].get<long long>(), c.troops_read) << c.troops;
  }
}

TEST_F(Dialog, CancelSavesNothing) {
  QDialog* d = open();
  QPointer<QDialog> alive(d);
  field<QLineEdit>(d, "aegis_min_troops")->setText("5000");
  QTest::mouseClick(field<QPushButton>(d, "aegis_cancel"), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(root->saves, 0);
  EXPECT_FALSE(alive && alive->isVisible());
  EXPECT_TRUE(toasts(host.get()).empty());
}

TEST_F(Dialog, ControlsStayInStepAndGoneOnesAreDropped) {
  root->stored = Json{{"enabled", true}};
  QFont f;
  f.setPixelSize(13);
  std::vector<bool> changes;
  Controls first = build_controls(host.get(), root, &f, [&](bool on) { changes.push_back(on); });
  auto* second_page = new QWidget(host.get());
  build_controls(second_page, root, nullptr);
  Controls third = build_controls(host.get(), root, nullptr);
  auto* box1 = first.frame->findChild<QCheckBox*>("aegis_enabled");
  auto* box3 = third.frame->findChild<QCheckBox*>("aegis_enabled");
  EXPECT_TRUE(box1->isChecked());
  EXPECT_EQ(box1->width(), 24);
  EXPECT_EQ(first.frame->findChild<QLabel*>("aegis_link")->font().pixelSize(), 13);
  EXPECT_EQ(third.frame->findChild<QLabel*>("aegis_link")->font().pixelSize(), 12);
  EXPECT_EQ(third.frame->findChild<QLabel*>("aegis_summary")->text(), "攻城开罩+撞矿召回 · 备用2h");
  delete second_page;
  first.frame->show();
  QTest::mouseClick(box1, Qt::LeftButton);
  EXPECT_EQ(root->stored["enabled"], false);
  EXPECT_FALSE(box3->isChecked());
  EXPECT_EQ(changes, std::vector<bool>{false});
  // The controls of every window that is gone, this test's or a test's before
  // it, are dropped: this test's two live ones stay.
  EXPECT_EQ(sync_count(), 2u);
  // A save in the dialog shows in every control.
  QDialog* d = open();
  field<QLineEdit>(d, "aegis_min_troops")->setText("3000");
  QTest::mouseClick(field<QPushButton>(d, "aegis_save"), Qt::LeftButton);
  EXPECT_EQ(third.frame->findChild<QLabel*>("aegis_summary")->text(), "攻城开罩+撞矿召回 · >3000兵 · 备用2h");
  // A sync that fails is dropped; the others still run.
  register_sync(host.get(), [] { throw std::runtime_error("broken"); });
  _notify_syncs();
  EXPECT_EQ(sync_count(), 2u);
  host->grab().save(QString::fromStdString(testkit::picture_file("aegis_controls.png")));
}

// The control's link is the kit's link: its tooltip, and a click opens the
// settings dialog over the window that holds the control.
TEST_F(Dialog, TheLinkOpensTheDialogOverTheControlsWindow) {
  Controls c = build_controls(host.get(), root, nullptr);
  c.frame->show();
  auto* link = c.frame->findChild<ui_kit::LinkLabel*>("aegis_link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "自动开罩/防撞");
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(link, Qt::LeftButton);
  QDialog* opened = nullptr;
  for (QDialog* d : host->findChildren<QDialog*>())
    if (d->isVisible()) opened = d;
  ASSERT_NE(opened, nullptr) << "no dialog over the control's window";
  EXPECT_EQ(opened->parentWidget()->window(), host.get());
  opened->reject();
}

TEST(ShieldEntries, IntervalText) {
  EXPECT_EQ(interval_text(2.0), "2");
  EXPECT_EQ(interval_text(1.5), "1.5");
  EXPECT_EQ(interval_text(60.0), "60");
}

}  // namespace
}  // namespace aegis_widget
