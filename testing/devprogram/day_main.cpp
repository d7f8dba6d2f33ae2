// `vexo_dev --day`: a whole hosting day of the simulated game, every window
// hosted with every task on, on a fake clock that runs as fast as the
// sessions read the screens; the automation window opens, hosting starts,
// and its log shows the day as it goes. At the day's end the clock stops and
// the windows stay open.
#include "day_main.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "common/file_text.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/program.h"
#include "shell/main_window.h"
#include "sim_day.h"

namespace devsim {

namespace {

constexpr double DAY_S = 24 * 3600;

frontdesk::hosting::HostingWindow* hosting_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* h = qobject_cast<frontdesk::hosting::HostingWindow*>(w)) return h;
  return nullptr;
}

}  // namespace

int run_day(SimWorld& world, const std::filesystem::path& folder, int argc, char** argv) {
  testkit::ScopedFakeClock clock;
  const int windows = static_cast<int>(world.windows().size());
  common::write_file_with_folders(folder / "settings.json", day_settings(world).dump(2));
  fdtest::ManualScheduler scheduler;
  DayPump pump(*clock, scheduler);
  frontdesk::ProgramSetup setup;
  setup.program_folder = folder;
  setup.window_options = [&](frontdesk::shell::MainWindowOptions& o) { o.scheduler = &scheduler; };
  setup.on_window = [&](frontdesk::shell::MainWindow& main) {
    QTimer::singleShot(50, &main, [&] {
      auto* card = main.findChild<QWidget*>("tool__open_hosting_window");
      if (!card) return;
      QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
      for (int i = 0; i < 20; ++i) pump.step(true);
      auto* h = hosting_window();
      if (!h) return;
      QTest::mouseClick(h->btn_master(), Qt::LeftButton);
      // The accounts' first scan starts in real time: the day waits for it
      // rather than jumping over it.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
      while (!sessions_running(h->controller()) && hosting_window() && std::chrono::steady_clock::now() < limit)
        pump.step(true);
      const double start = clock->monotonic();
      std::fprintf(stderr, "vexo_dev: a hosting day of %d windows begins\n", windows);
      while (clock->monotonic() - start < DAY_S && hosting_window()) pump.step(sessions_running(h->controller()));
      std::fprintf(stderr, "vexo_dev: the day is over (%.1f simulated hours)\n", (clock->monotonic() - start) / 3600);
    });
  };
  return frontdesk::program_main(argc, argv, setup);
}

}  // namespace devsim
