#include "program/program.h"

#include <QApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "familiar_reforge/ocr.h"
#include "os_bridge/keyboard.h"
#include "runtime/dpi_awareness.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "runtime/second_start.h"
#include "runtime/single_instance.h"
#include "runtime/startup_service.h"
#include "program/main_window_entry.h"
#include "shell/main_window.h"
#include "shell/main_window_start.h"
#include "tools/screen_service.h"

namespace frontdesk {

namespace {

void register_initialisers(StartupService& service) {
  service.add("fast_capture", [] { tools::install_platform_capture(); });
  // An engine that cannot be made keeps why (ocr_error) for the features
  // that need it, which tell the user; starting it early has nothing to add.
  service.add(
      "familiar_reforge", [] { familiar_reforge::get_ocr(); }, StartupService::Start::own_thread);
}

}  // namespace

void add_startup_threads(shell::MainWindowOptions& options, const std::shared_ptr<StartupService>& service) {
  // A timer left over once the run has ended starts nothing.
  std::weak_ptr<StartupService> run(service);
  options.startup_tasks.push_back({250, [run] {
                                     if (auto s = run.lock()) s->start_warm_up();
                                   }});
  options.startup_tasks.push_back({1200, [run] {
                                     if (auto s = run.lock()) s->start_own_thread("familiar_reforge");
                                   }});
}

int program_main(int argc, char** argv, const ProgramSetup& setup) {
  const bool second_start = take_second_start_mark();
  install_error_logging();
  // Before any window or rectangle exists: the awareness is fixed at the
  // first one.
  declare_dpi_awareness();
  // OpenCV's thread count before any thread: the OCR engine, made on a
  // thread of its own while captures are converted on others, would
  // otherwise set it under them.
  familiar_reforge::settle_opencv_threads();
  // One per run: its threads are joined before the run returns.
  auto startup = std::make_shared<StartupService>();
  register_initialisers(*startup);

  int code = 0;
  // The platform's hooks and keep-awake request are released only once the
  // event loop has begun: a window that failed to build took none.
  bool loop_began = false;
  // The system made no window for this start, and its box waits for the copy.
  bool start_again = false;
  {
    QApplication app(argc, argv);
    set_program_folder(
        setup.program_folder.value_or(common::utf8_path(QCoreApplication::applicationDirPath().toStdString())));
    // A run on a folder of its own (the development program, the tests) is
    // its own instance; the installed program is one per user.
    std::optional<SingleInstance> instance(
        std::in_place,
        setup.program_folder ? instance_key() + "-" + instance_suffix(*setup.program_folder) : instance_key());
    if (!instance->claim([] { bring_main_windows_to_front(); })) {
      startup->shutdown();
      return 0;
    }
    // Its line goes to the log once the main window stands (run_main_window).
    choose_data_folder();
    try {
      code = run_main_window(
          app,
          [&setup, &startup](shell::MainWindowOptions& options) {
            add_startup_threads(options, startup);
            if (setup.window_options) setup.window_options(options);
          },
          [&](shell::MainWindow& window) {
            if (setup.on_window) setup.on_window(window);
            loop_began = true;
          },
          [&start_again, second_start] { return start_again = !second_start; });
    } catch (...) {
      _record_gui_error("主窗口", std::current_exception());
      code = 1;
    }
    startup->shutdown();
    if (start_again) {
      std::vector<std::string> argv_utf8 = {QCoreApplication::applicationFilePath().toStdString()};
      for (const QString& arg : QCoreApplication::arguments().mid(1)) argv_utf8.push_back(arg.toStdString());
      // The claim first: the copy would otherwise hand itself over to this run.
      instance.reset();
      const bool started = setup.start_again ? setup.start_again(argv_utf8) : start_second_copy(argv_utf8);
      if (!started) shell::tell_unseen_start();
    }
  }
  if (loop_began) {
    try {
      os_bridge::shutdown_mac_hooks();
    } catch (...) {
      // Nothing left to release at exit is worth failing for.
    }
  }
  return code;
}

}  // namespace frontdesk
