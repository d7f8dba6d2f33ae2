// The development program's day (vexo_dev --day) as a developer ends it.
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <optional>

#include "common/clock.h"
#include "day_main.h"
#include "familiar_reforge/ocr.h"
#include "hosting_page/hosting_window.h"
#include "shell/main_window.h"
#include "sim_day.h"
#include "sim_world.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

// Ten simulated minutes into the day the user quits (the main window's
// close, or the closing a stop signal makes: every window, then the quit) or
// closes the automation window, which is only hidden: the day ends there,
// its clock is not run on to the day's end, and its last line says which.
TEST(DevDay, AQuitOrAClosedAutomationWindowEndsTheDayWhereItIs) {
  if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  const struct {
    const char* what;
    std::function<void(frontdesk::shell::MainWindow&)> act;
    devsim::DayEnd::How how;
  } cases[] = {
      {"the main window closed", [](frontdesk::shell::MainWindow& main) { main.close(); }, devsim::DayEnd::How::quit},
      {"a stop signal's closing",
       [](frontdesk::shell::MainWindow&) {
         QApplication::closeAllWindows();
         QCoreApplication::quit();
       },
       devsim::DayEnd::How::quit},
      {"the automation window closed",
       [](frontdesk::shell::MainWindow&) {
         for (QWidget* w : QApplication::topLevelWidgets())
           if (qobject_cast<frontdesk::hosting::HostingWindow*>(w)) w->close();
       },
       devsim::DayEnd::How::window_closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir tmp;
    testkit::ScopedEnv local("LOCALAPPDATA", (tmp.path() / "local").string());
    devsim::SimWorld world(tmp.path() / "devices", 1, 1, true);
    devsim::DayRun run;
    std::optional<devsim::DayEnd> end;
    run.ended = [&](const devsim::DayEnd& e) { end = e; };
    bool acted = false;
    // From the day's own start: its first session may end before a step
    // could see it running, and the next may be far off.
    std::optional<double> began;
    run.began = [&] { began = common::monotonic(); };
    run.each_step = [&](frontdesk::shell::MainWindow& main) {
      if (acted || !began || common::monotonic() - *began < 600) return;
      acted = true;
      c.act(main);
    };
    bool after = false;
    run.after = [&](frontdesk::shell::MainWindow&) { after = true; };
    static char name[] = "vexo_dev";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    char* argv[] = {name, platform, offscreen, nullptr};
    devsim::run_day(world, tmp.path() / "program", 3, argv, run);
    EXPECT_TRUE(acted) << "the day began with no session running";
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(static_cast<int>(end->how), static_cast<int>(c.how));
    EXPECT_GE(end->hours, 600.0 / 3600 - 0.01) << "the day ended before the user's step";
    EXPECT_LT(end->hours, 1.0) << "the clock ran on after the user's step";
    // A quit ends the program; with the automation window closed the
    // program goes on, its clock in real time.
    EXPECT_EQ(after, c.how == devsim::DayEnd::How::window_closed);
  }
}

}  // namespace
