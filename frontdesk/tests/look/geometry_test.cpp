#include <gtest/gtest.h>

#include <cmath>

#include <QDialog>
#include <QWidget>

#include "look/geometry.h"
#include "tests/look/manual_scheduler.h"

using namespace frontdesk::look;

TEST(MainWindowSize, CapFloorAndMargin) {
  struct Case {
    std::optional<QSize> screen;
    QSize want;
  };
  const Case cases[] = {
      {QSize(1920, 1080), QSize(980, 720)}, {QSize(1366, 768), QSize(980, 688)}, {QSize(1024, 600), QSize(944, 520)},
      {QSize(800, 600), QSize(820, 520)},   {std::nullopt, QSize(980, 640)},     {QSize(1060, 800), QSize(980, 720)},
      {QSize(1059, 799), QSize(979, 719)},
  };
  for (const auto& c : cases) EXPECT_EQ(main_window_size(c.screen), c.want) << c.want.width();
}

TEST(CenterGeometry, WorkedExamples) {
  struct Case {
    CenterInput in;
    QRect want;
  };
  const Case cases[] = {
      {{560, 800, 1.5, QSize(1920, 1080), {}, std::nullopt}, QRect(540, 26, 840, 1000)},
      {{560, 800, 1.25, QSize(1920, 1080), {}, std::nullopt}, QRect(610, 26, 700, 1000)},
      {{460, 480, 1.0, QSize(1920, 1080), {}, QRect(100, 100, 1200, 800)}, QRect(470, 206, 460, 480)},
      {{460, 480, 1.0, QSize(1920, 1080), {}, QRect(1700, 50, 1200, 800)}, QRect(1460, 156, 460, 480)},
      {{0, 0, 1.0, QSize(1920, 1080), QSize(150, 100), std::nullopt}, QRect(860, 306, 200, 160)},
      {{0, 0, 1.0, QSize(1366, 768), QSize(2000, 2000), std::nullopt}, QRect(18, 26, 1330, 688)},
      // A scale that is not above 0 counts as 1.
      {{460, 480, std::nan(""), QSize(1920, 1080), {}, std::nullopt}, QRect(730, 200, 460, 480)},
      {{460, 480, -2.0, QSize(1920, 1080), {}, std::nullopt}, QRect(730, 200, 460, 480)},
  };
  for (const auto& c : cases) EXPECT_EQ(center_geometry(c.in), c.want) << c.want.x() << "," << c.want.y();
}

TEST(CenterGeometry, KeepsFortyPixelsFreeBelow) {
  // A parent low on the screen would push the window down; the clamp keeps
  // the bottom 40 px free.
  CenterInput in{400, 300, 1.0, QSize(1280, 720), {}, QRect(0, 600, 800, 600)};
  QRect r = center_geometry(in);
  EXPECT_EQ(r.y() + r.height(), 720 - 40);
}

TEST(CenterGeometry, OnlyAShownParentsInsideIsCentredOn) {
  fdtest::qt_app();
  QWidget parent;
  parent.setGeometry(100, 120, 800, 600);
  QDialog dialog(&parent);
  EXPECT_EQ(centring_parent(&dialog), std::nullopt);  // not shown yet
  parent.show();
  EXPECT_EQ(centring_parent(&dialog), parent.geometry());
  parent.showMinimized();
  EXPECT_EQ(centring_parent(&dialog), std::nullopt);
  QWidget inside(&parent);  // a child widget, not a window of its own
  parent.showNormal();
  EXPECT_EQ(centring_parent(&inside), std::nullopt);
  EXPECT_EQ(centring_parent(nullptr), std::nullopt);
}

TEST(FitDialogSize, CapsAtEightyUnderTheScreenNeverUnder420) {
  EXPECT_EQ(fit_dialog_size(QSize(560, 800), QSize(1920, 1080)), QSize(560, 800));
  EXPECT_EQ(fit_dialog_size(QSize(560, 800), QSize(1366, 768)), QSize(560, 688));
  EXPECT_EQ(fit_dialog_size(QSize(560, 800), std::nullopt), QSize(560, 640));
  EXPECT_EQ(fit_dialog_size(QSize(900, 900), QSize(400, 300)), QSize(420, 420));
}
