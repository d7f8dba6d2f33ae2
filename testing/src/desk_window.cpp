#include "testing/desk_window.h"

namespace testkit {

frontdesk::shell::MainWindowFolders desk_folders(const std::filesystem::path& dir) {
  return {dir / common::utf8_path("settings.json"), dir, dir / common::utf8_path("assets"),
          dir / common::utf8_path("logs")};
}

std::optional<QSize> full_hd_screen() { return QSize(1920, 1080); }

DeskWindow::DeskWindow() { fdtest::qt_app(); }

frontdesk::shell::MainWindowOptions DeskWindow::options() {
  frontdesk::shell::MainWindowOptions o;
  o.folders = desk_folders(dir.path());
  o.scheduler = &sched;
  return o;
}

frontdesk::shell::MainWindow& DeskWindow::build(frontdesk::shell::MainWindowOptions o) {
  window = std::make_unique<frontdesk::shell::MainWindow>(std::move(o));
  return *window;
}

frontdesk::shell::MainWindow& DeskWindow::build(const Change& change) {
  auto o = options();
  if (change) change(o);
  return build(std::move(o));
}

}  // namespace testkit
