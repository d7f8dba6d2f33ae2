// `vexo_dev --day`: a whole hosting day of the simulated game, every window
// hosted with every task on, on a fake clock that runs as fast as the
// sessions read the screens; the automation window opens, hosting starts,
// and its log shows the day as it goes. At the day's end the clock goes on in
// real time and the windows stay open.
#include "day_main.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

#include "common/file_text.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/program.h"
#include "shell/main_window.h"
#include "sim_day.h"

namespace devsim {

namespace {

frontdesk::hosting::HostingWindow* hosting_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* h = qobject_cast<frontdesk::hosting::HostingWindow*>(w)) return h;
  return nullptr;
}

// Opens the automation window, starts hosting by its button and runs the
// day until `length_s` simulated seconds after the first session started.
void host_the_day(frontdesk::shell::MainWindow& main, DayPump& pump, testkit::FakeClock& clock, double length_s,
                  int windows) {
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
  const double start = clock.monotonic();
  std::fprintf(stderr, "vexo_dev: a hosting day of %d windows begins\n", windows);
  while (clock.monotonic() - start < length_s && hosting_window()) pump.step(sessions_running(h->controller()));
  const double hours = (clock.monotonic() - start) / 3600;
  if (hosting_window())
    std::fprintf(stderr, "vexo_dev: the day is over (%.1f simulated hours); the clock goes on in real time\n", hours);
  else
    std::fprintf(stderr, "vexo_dev: the automation window was closed after %.1f simulated hours of the day\n", hours);
}

// Every timer of the windows runs on the scheduler and every wait on the
// fake clock: left standing after the day, they would hold the sessions,
// their stops and pauses and the page's state where the day left them.
void follow_real_time(QObject* owner, testkit::FakeClock& clock, fdtest::ManualScheduler& scheduler) {
  auto* tick = new QTimer(owner);
  const auto since = std::chrono::steady_clock::now();
  auto moved_ms = std::make_shared<long long>(0);
  QObject::connect(tick, &QTimer::timeout, owner, [&clock, &scheduler, since, moved_ms] {
    const auto real_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    const auto step = static_cast<int>(real_ms - *moved_ms);
    *moved_ms = real_ms;
    clock.advance(step / 1000.0);
    scheduler.advance(step);
  });
  tick->start(50);
}

}  // namespace

int run_day(SimWorld& world, const std::filesystem::path& folder, int argc, char** argv, DayRun run) {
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
      host_the_day(main, pump, *clock, run.length_s, windows);
      follow_real_time(&main, *clock, scheduler);
      if (!run.after) return;
      run.after(main);
      main.close();
    });
  };
  return frontdesk::program_main(argc, argv, setup);
}

}  // namespace devsim
