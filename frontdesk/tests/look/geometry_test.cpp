#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QDialog>
#include <QScreen>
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

// The screen in device pixels, the wanted size as it is: on a 1920 x 1080
// screen at 150 % a 560 x 800 dialog keeps its size.
TEST(FitDialogSize, CapsAtEightyUnderTheScreenNeverUnder420) {
  EXPECT_EQ(fit_dialog_size(QSize(560, 800), QSize(1920, 1080)), QSize(560, 800));
  EXPECT_EQ(fit_dialog_size(QSize(560, 800), QSize(1366, 768)), QSize(560, 688));
  EXPECT_EQ(fit_dialog_size(QSize(560, 800), std::nullopt), QSize(560, 640));
  EXPECT_EQ(fit_dialog_size(QSize(900, 900), QSize(400, 300)), QSize(420, 420));
}

// At a display scale the rule works in the screen's device pixels: the wanted
// size is scaled up, capped 36 x 80 under the device screen and placed there,
// then given back in Qt's logical pixels. The offscreen screen is 800 x 800
// logical, so 1200 x 1200 device pixels at 150 %.
TEST(CenterWindow, WorksInDevicePixelsAtTheDisplayScale) {
  fdtest::qt_app();
  ASSERT_EQ(logical_screen_size_of(nullptr), QSize(800, 800));
  QWidget w;
  // 560 x 800 at 1.5 is 840 x 1200, capped at 1200 - 80: 840 x 1120 at
  // ((1200 - 840) / 2, (1200 - 1120) / 3), so 560 x 747 at (120, 17) logical.
  EXPECT_EQ(centred_rect(&w, QSize(560, 800), 1.5), QRect(120, 17, 560, 747));
  center_window(&w, QSize(560, 800), 1.5);
  EXPECT_EQ(QRect(w.pos(), w.size()), QRect(120, 17, 560, 747));
  // At 1.0 the same want is capped at 800 - 80.
  EXPECT_EQ(centred_rect(&w, QSize(560, 800), 1.0), QRect(120, 26, 560, 720));
  // A scale that is not above 0 counts as 1.
  EXPECT_EQ(centred_rect(&w, QSize(560, 800), 0.0), QRect(120, 26, 560, 720));
  EXPECT_EQ(centred_rect(&w, QSize(560, 800), std::nan("")), QRect(120, 26, 560, 720));
  // Over a shown parent, its inside in device pixels: (60, 40) 600 x 400 is
  // (90, 60) 900 x 600; a 300 x 200 dialog is 450 x 300 at
  // (90 + 450 / 2, 60 + 300 / 3).
  QWidget parent;
  parent.setGeometry(60, 40, 600, 400);
  parent.show();
  QDialog dialog(&parent);
  const CenterInput in = center_input(&dialog, QSize(300, 200), 1.5);
  EXPECT_EQ(in.screen, QSize(1200, 1200));
  ASSERT_TRUE(in.parent.has_value());
  EXPECT_EQ(*in.parent, QRect(QPoint(90, 60), parent.geometry().size() * 1.5));
  EXPECT_EQ(center_geometry(in), QRect(315, 160, 450, 300));
  EXPECT_EQ(centred_rect(&dialog, QSize(300, 200), 1.5), QRect(210, 107, 300, 200));
  parent.hide();
}

// The screen the rules read is the logical screen at its own scale; the
// program's centring uses that scale (1 here; 1.5 in the run with
// QT_SCALE_FACTOR=1.5).
TEST(CenterWindow, TheScreenIsReadInDevicePixelsAtItsOwnScale) {
  fdtest::qt_app();
  QWidget w;
  const double scale = screen_scale_of(&w);
  if (const char* factor = std::getenv("QT_SCALE_FACTOR")) {
    EXPECT_DOUBLE_EQ(scale, std::atof(factor));
  }
  const QSize logical = logical_screen_size_of(&w).value_or(QSize());
  EXPECT_EQ(screen_size_of(&w), QSize(static_cast<int>(std::lround(logical.width() * scale)),
                                      static_cast<int>(std::lround(logical.height() * scale))));
  center_window(&w, QSize(560, 800));
  EXPECT_EQ(QRect(w.pos(), w.size()), centred_rect(&w, QSize(560, 800), scale));
  // The dialog rule compares the wanted size with the device screen.
  EXPECT_EQ(fit_dialog_geometry(&w, QSize(560, 2000)), fit_dialog_size(QSize(560, 2000), screen_size_of(&w)));
}
