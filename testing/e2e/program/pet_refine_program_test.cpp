// The pet refine tool as the user runs it: the program started by
// program_main, its tile clicked, the refine window's own buttons, the real
// background channel to a simulated device that plays the refine screens,
// read by the real OCR; the run reaches the target after scripted rolls and
// the window's statistics match the rolls.
#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QLabel>
#include <QTextEdit>

#include "familiar_reforge/ocr.h"
#include "familiar_reforge_view/reforge_window.h"
#include "program_rig.h"
#include "refine/refine_control.h"
#include "testing/refine_game.h"
#include "tests/shell/layout_checks.h"
#include "ui_kit/status_strip.h"

namespace programtest {
namespace {

using familiar_reforge_view::FamiliarReforgeWindow;
using testkit::refine::RefineGame;

std::vector<std::optional<double>> roll(double first) {
  std::vector<std::optional<double>> r(6, -0.02);
  r[0] = first;
  return r;
}

TEST(PetRefineProgram, TheTileOpensTheWindowAndABackgroundRunReachesTheTargetWithMatchingStatistics) {
  if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  RefineGame game({19.16, 26.83, 19.16, 26.83, 19.16, 26.83}, {9.28, 12.10, 7.40, 10.50, 3.90, 9.70}, 40);
  game.rolls = {roll(-0.04), roll(0.15), roll(-0.03), roll(0.2)};
  ProgramRig rig(1);
  auto& device = *rig.world().windows()[0].device;
  testkit::SimScreen screen;
  screen.name = "refine";
  screen.paint = [&game](common::Frame& f) { game.frame().copyTo(f); };
  device.screen(std::move(screen));
  device.on_input("refine", [&game](common::FracPoint p) { game.tap(p); });
  device.start("refine");
  const std::string title = rig.world().windows()[0].title;
  bool done = false;
  std::string trail;
  rig.run([&](ProgramRig& r) {
    auto* tile = r.main().findChild<QWidget*>("tool__open_pet_window");
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    auto* control = frontdesk::refine::PetRefineControl::of(r.main());
    ASSERT_NE(control, nullptr);
    FamiliarReforgeWindow* w = control->pet_window();
    ASSERT_NE(w, nullptr) << "the tile opened no refine window";
    ASSERT_TRUE(r.pump_until([w] { return w->btn_start() != nullptr; }, 5000, 20));
    ASSERT_EQ(control->pet_target_title(), std::optional<std::string>(title));
    QTest::mouseClick(w->bg_check(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseClick(w->attr_rows()[0].frame, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    QTest::mouseClick(w->tier_button("purple"), Qt::LeftButton);
    QTest::mouseClick(w->btn_start(), Qt::LeftButton);
    ASSERT_TRUE(control->pet_active());
    const bool ended = r.pump_until([&] { return !control->run().worker_alive(); }, 3'000'000, 280);
    // The window refreshes on its own 500 ms timer (real time).
    r.pump_until([] { return false; }, 1'000'000, 1.0);
    for (const auto& l : r.main().log_lines()) trail += l + "\n";
    ASSERT_TRUE(ended) << trail;
    auto st = control->pet_stats();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->rolls, 4) << trail;
    EXPECT_EQ(st->replaced, 2) << trail;
    EXPECT_TRUE(st->goal_reached) << trail;
    EXPECT_NEAR(st->gain.at(0), 0.35, 1e-6);
    EXPECT_EQ(w->lbl_state()->text().toStdString(), "✓ 已达成目标：紫");
    const auto* rolls = w->status_strip()->box("rolls");
    EXPECT_EQ(rolls->value_text().toStdString(), "4 次");
    EXPECT_EQ(rolls->sub_text().toStdString(), "替换 2 次 · 50%");
    EXPECT_EQ(w->gain_labels.at(0)->text().toStdString(), "+0.35%");
    // The results at the narrowest the window allows on this screen and as
    // a large screen opens it: the gain rows and the best roll whole,
    // nothing touching.
    for (const QSize size : {w->minimumSize(), QSize(1080, 760)}) {
      w->resize(size);
      r.pump(600);
      const std::string at = std::to_string(w->width()) + "x" + std::to_string(w->height());
      std::filesystem::create_directories("shots");
      w->grab().save(QString::fromStdString("shots/program_pet_refine_after_run_" + at + ".png"));
      std::vector<std::string> faults = fdtest::cut_widgets(w);
      for (auto& t : fdtest::touching_widgets(w)) faults.push_back(std::move(t));
      std::string all;
      for (const auto& f : faults) all += "\n  " + f;
      EXPECT_TRUE(faults.empty()) << "宠物洗炼 at " << at << ":" << all;
    }
    done = true;
  });
  EXPECT_TRUE(done) << trail;
  EXPECT_EQ(game.tier_of(0), "purple") << trail;
  EXPECT_EQ(game.rolls_shown(), 4) << trail;
  EXPECT_EQ(game.replacements(), 2) << trail;
}

}  // namespace
}  // namespace programtest
