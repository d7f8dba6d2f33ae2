#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace frontdesk {

class StartupService;

namespace shell {
class MainWindow;
struct MainWindowOptions;
}  // namespace shell

// What a start of the program may add to it. main() gives none and hands its
// arguments to Qt alone, so nothing here, nor what window_options may change
// (the timers, the screen size, a services change that leaves an engine out or
// lifts the four-window limit), can be reached from a command line. The
// development program (testing/devprogram, with its --windows and --folder)
// and the program-level tests (programtest::ProgramRig) start the same code
// with their simulated desktop installed and reach the window it builds.
struct ProgramSetup {
  // The folder of the settings and the daily state; none: the program's own.
  std::optional<std::filesystem::path> program_folder;
  // Changes to the main window's options before it is built.
  std::function<void(shell::MainWindowOptions&)> window_options;
  // The main window once built; the event loop runs next.
  std::function<void(shell::MainWindow&)> on_window;
  // One more start of the program (its path and arguments, UTF-8) after a
  // start the system made no window for; true once it is under way. None:
  // the system's own start (start_second_copy).
  std::function<bool(const std::vector<std::string>& argv)> start_again;
};

// The service's start-up timers, counted from the main window being shown:
// the warm-up's thread at 250 ms, the OCR engine's own at 1200 ms.
void add_startup_threads(shell::MainWindowOptions& options, const std::shared_ptr<StartupService>& service);

// The whole program: start-up services, the main window, the event loop and
// the shutdown. Returns the process exit code.
int program_main(int argc, char** argv, const ProgramSetup& setup = {});

}  // namespace frontdesk
