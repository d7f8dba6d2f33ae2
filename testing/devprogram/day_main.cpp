// `vexo_dev --day`: a whole hosting day of the simulated game, every window
// hosted with every task on, on a fake clock that runs as fast as the
// sessions read the screens; the automation window opens, hosting starts,
// and its log shows the day as it goes. At the day's end the clock goes on in
// real time and the windows stay open.
#include "day_main.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_text.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/program.h"
#include "shell/main_window.h"
#include "sim_day.h"
#include "testing/desk_screen.h"
#include "testing/scoped_env.h"

namespace devsim {

namespace {

frontdesk::hosting::HostingWindow* hosting_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* h = qobject_cast<frontdesk::hosting::HostingWindow*>(w)) return h;
  return nullptr;
}

// Notes that a window was closed: a closed automation window is only hidden,
// and the main window's close is the program's quit, which the event loop
// acts on only once the day's steps give it back.
class CloseWatch final : public QObject {
 public:
  bool closed = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) closed = true;
    return false;
  }
};

// Opens the automation window, starts hosting by its button and runs the
// day until `length_s` simulated seconds after the first session started,
// or until the user closes the automation window or quits.
DayEnd host_the_day(frontdesk::shell::MainWindow& main, DayPump& pump, testkit::FakeClock& clock, const DayRun& run,
                    int windows) {
  DayEnd end;
  CloseWatch quit, shut;
  main.installEventFilter(&quit);
  const auto step = [&](bool busy) {
    pump.step(busy);
    if (run.each_step && !quit.closed) run.each_step(main);
  };
  QPointer<frontdesk::hosting::HostingWindow> h;
  const auto going = [&] {
    if (quit.closed)
      end.how = DayEnd::How::quit;
    else if (shut.closed || !h)
      end.how = DayEnd::How::window_closed;
    else
      return true;
    return false;
  };
  auto* card = main.findChild<QWidget*>("tool__open_hosting_window");
  end.how = DayEnd::How::not_begun;
  if (!card) return end;
  QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  for (int i = 0; i < 20; ++i) step(true);
  h = hosting_window();
  if (!h || quit.closed) return end;
  h->installEventFilter(&shut);
  end.how = DayEnd::How::over;
  // Where no desk screen could be named (a drive's colon in its path, under
  // Wine) the offscreen screen is 800 x 600: the window opens 720 px wide and
  // its bar leaves 开始托管 no room, so the click would start nothing. The day
  // widens the window as a user would.
  if (h->btn_master()->width() <= 0) {
    h->resize(std::max(h->width(), 1280), h->height());
    for (int i = 0; i < 100 && h->btn_master()->width() <= 0; ++i) step(true);
  }
  QTest::mouseClick(h->btn_master(), Qt::LeftButton);
  // The accounts' first scan starts in real time: the day waits for it
  // rather than jumping over it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  bool started = false;
  while (going() && !(started = sessions_running(h->controller())) && std::chrono::steady_clock::now() < limit)
    step(true);
  const double start = clock.monotonic();
  if (going()) {
    std::fprintf(stderr, "vexo_dev: a hosting day of %d window%s begins\n", windows, windows == 1 ? "" : "s");
    if (run.began && started) run.began();
    while (clock.monotonic() - start < run.length_s && going()) step(sessions_running(h->controller()));
  }
  end.hours = (clock.monotonic() - start) / 3600;
  if (h) h->removeEventFilter(&shut);
  main.removeEventFilter(&quit);
  return end;
}

void say(const DayEnd& end) {
  switch (end.how) {
    case DayEnd::How::over:
      std::fprintf(stderr, "vexo_dev: the day is over (%.1f simulated hours); the clock goes on in real time\n",
                   end.hours);
      break;
    case DayEnd::How::window_closed:
      std::fprintf(stderr, "vexo_dev: the automation window was closed after %.1f simulated hours of the day\n",
                   end.hours);
      break;
    case DayEnd::How::quit:
      std::fprintf(stderr, "vexo_dev: the program was quit after %.1f simulated hours of the day\n", end.hours);
      break;
    case DayEnd::How::not_begun:
      std::fprintf(stderr, "vexo_dev: the day did not begin: the automation window did not open\n");
      break;
  }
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
    if (run.shown) run.shown(main);
    QTimer::singleShot(50, &main, [&] {
      const DayEnd end = host_the_day(main, pump, *clock, run, windows);
      if (run.ended) run.ended(end);
      say(end);
      if (end.how == DayEnd::How::quit) return;
      follow_real_time(&main, *clock, scheduler);
      if (!run.after) return;
      run.after(main);
      main.close();
    });
  };
  // Offscreen (asked for, or Qt's choice from the environment), the day
  // stands on the desk's screen.
  std::vector<char*> args(argv, argv + argc);
  static std::string platform;
  static char platform_flag[] = "-platform";
  auto asked = std::find_if(args.begin(), args.end(), [](const char* a) { return std::string_view(a) == "-platform"; });
  const bool given = asked != args.end() && asked + 1 != args.end();
  const std::string chosen = given ? std::string(*(asked + 1)) : testkit::get_env("QT_QPA_PLATFORM").value_or("");
  if (chosen == "offscreen") {
    platform = testkit::offscreen_desk_platform(folder);
    if (given) {
      *(asked + 1) = platform.data();
    } else {
      args.push_back(platform_flag);
      args.push_back(platform.data());
    }
  }
  args.push_back(nullptr);
  return frontdesk::program_main(static_cast<int>(args.size()) - 1, args.data(), setup);
}

}  // namespace devsim
