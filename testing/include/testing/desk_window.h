#pragma once
// The program's main window in a temporary data folder, its timers on a
// manual scheduler: what the widget and program tests build it on.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QSize>

#include "shell/main_window.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace testkit {

// The main window's folders inside `dir`: settings.json, assets/ and logs/.
frontdesk::shell::MainWindowFolders desk_folders(const std::filesystem::path& dir);

// The 1920×1080 screen the window sizes itself on, whatever screen the test runs on.
std::optional<QSize> full_hd_screen();

// A main window the test builds once: construct, change `options()` (or
// pass a change to `build`), then build. Members outlive the window.
struct DeskWindow {
  using Change = std::function<void(frontdesk::shell::MainWindowOptions&)>;

  TempDir dir;
  fdtest::ManualScheduler sched;
  std::unique_ptr<frontdesk::shell::MainWindow> window;

  DeskWindow();
  virtual ~DeskWindow() = default;
  DeskWindow(const DeskWindow&) = delete;
  DeskWindow& operator=(const DeskWindow&) = delete;

  // Folders in `dir`, timers on `sched`; the screen is the test's own.
  frontdesk::shell::MainWindowOptions options();
  frontdesk::shell::MainWindow& build(frontdesk::shell::MainWindowOptions o);
  frontdesk::shell::MainWindow& build(const Change& change = {});
  frontdesk::shell::MainWindow& w() { return *window; }
};

}  // namespace testkit
