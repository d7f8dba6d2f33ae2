#pragma once
// The development program's simulated hosting day (vexo_dev --day).

#include <filesystem>
#include <functional>

namespace frontdesk::shell {
class MainWindow;
}

namespace devsim {

class SimWorld;

// How a day ended: hosted to its end, by the user closing the automation
// window, by the user quitting the program, or before it began (no
// automation window); after how many simulated hours.
struct DayEnd {
  enum class How { over, window_closed, quit, not_begun } how = How::over;
  double hours = 0;
};

struct DayRun {
  // Simulated seconds from the first session's start to the day's end.
  double length_s = 24 * 3600;
  // Runs inside the event loop once the day has ended, unless by a quit
  // (tests); the main window is closed when it returns. Without it the
  // program runs until the user quits.
  std::function<void(frontdesk::shell::MainWindow&)> after;
  // Runs at each step of the day, on the event loop (tests act there as a user).
  std::function<void(frontdesk::shell::MainWindow&)> each_step;
  // Told once the day has begun with its first session seen running, before
  // its first step (that session may end before any step sees it); not told
  // when none started in the wait.
  std::function<void()> began;
  // Told how the day ended, before its line is printed.
  std::function<void(const DayEnd&)> ended;
  // Runs once the main window is up (vexo_dev: its stop requests).
  std::function<void(frontdesk::shell::MainWindow&)> shown;
};

// Runs the program over a day of the world's simulated game, every window
// hosted, its settings and state in `folder`; Qt's own options in argc/argv.
// After the day the fake clock follows real time, so the program answers
// every button as a plain run does.
int run_day(SimWorld& world, const std::filesystem::path& folder, int argc, char** argv, DayRun run = {});

}  // namespace devsim
