#pragma once
// The program started the way main() starts it (program_main), on a
// simulated desktop whose emulator windows are backed by simulated devices,
// read by the real OCR. The timers of both windows run on a manual
// scheduler over the fake clock; a test body runs inside the event loop and
// drives the real widgets with QTest.

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosting/session_link.h"
#include "hosting_dialogs/window_choice_dialog.h"
#include "hosting_page/account_table.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "common/paths.h"
#include "program/program.h"
#include "runtime/error_log.h"
#include "shell/main_window.h"
#include "sim_world.h"
#include "testing/desk_screen.h"
#include "testing/fake_clock.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace programtest {

using frontdesk::hosting::HostingController;
using frontdesk::hosting::HostingWindow;
using frontdesk::hosting::WindowChoiceDialog;
using frontdesk::shell::MainWindow;

// The program's error log in a folder of the test's own while the object
// lives.
class ScopedErrorLog {
 public:
  ScopedErrorLog() { frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(file())); }
  ~ScopedErrorLog() { frontdesk::install_error_log(nullptr); }
  ScopedErrorLog(const ScopedErrorLog&) = delete;
  ScopedErrorLog& operator=(const ScopedErrorLog&) = delete;

  std::filesystem::path file() const { return dir_.path() / "error.log"; }
  // What was written so far; empty before the first record.
  std::string text() const {
    std::error_code ec;
    return std::filesystem::exists(file(), ec) ? testkit::read_file(file()) : std::string();
  }

 private:
  testkit::TempDir dir_;
};

class ProgramRig {
 public:
  // `settings`: the settings.json the program finds in its folder; `roles`:
  // the characters of each window's game account; `game`: the devices draw
  // the whole simulated game (see SimWorld).
  explicit ProgramRig(int windows, nlohmann::ordered_json settings = nlohmann::ordered_json::object(), int roles = 1,
                      bool game = false)
      : env_("LOCALAPPDATA", (tmp_.path() / "local").string()), world_(tmp_.path() / "devices", windows, roles, game) {
    settings_ = std::move(settings);
  }

  // Runs the program with `body` inside its event loop; the program ends
  // when the body returns (the main window is closed the user's way).
  int run(std::function<void(ProgramRig&)> body) {
    tmp_.write("program/settings.json", settings_text_ ? *settings_text_ : settings_.dump(2));
    if (before_start_) before_start_(*this);
    frontdesk::ProgramSetup setup;
    setup.program_folder = tmp_.path() / "program";
    setup.window_options = [this](frontdesk::shell::MainWindowOptions& o) {
      o.scheduler = &scheduler_;
      o.hosting_services = services_change_;
      o.screen_size = [] { return std::optional<QSize>(QSize(1920, 1080)); };
      if (before_build_) before_build_(o);
    };
    // A start the system refused begins no process of the test's own.
    setup.start_again = [this](const std::vector<std::string>& argv) {
      starts_again_.push_back(argv);
      return copy_starts_;
    };
    setup.on_window = [this, body](MainWindow& w) {
      main_ = &w;
      if (after_build_) after_build_(*this);
      QTimer::singleShot(50, &w, [this, body, &w] {
        body(*this);
        close_started_ = std::chrono::steady_clock::now();
        w.close();
      });
    };
    static char name[] = "program_tests";
    static char platform[] = "-platform";
    static char plugin_flag[] = "-platformpluginpath";
    // Offscreen, on the desk's screen, unless the run asks for a real
    // platform (the Windows build's runs under Wine, which hands no QT_
    // variable to a program, ask for "windows").
    static std::string chosen;
    static std::string plugin_folder;
    chosen = platform_ ? platform_->first : qEnvironmentVariable("VEXO_QPA_PLATFORM", "offscreen").toStdString();
    if (chosen == "offscreen") chosen = testkit::offscreen_desk_platform(tmp_.path());
    std::vector<char*> argv = {name, platform, chosen.data()};
    if (platform_) {
      plugin_folder = common::path_utf8(platform_->second);
      argv.push_back(plugin_flag);
      argv.push_back(plugin_folder.data());
    }
    argv.push_back(nullptr);
    const int code = frontdesk::program_main(static_cast<int>(argv.size()) - 1, argv.data(), setup);
    quit_took_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - close_started_).count();
    main_ = nullptr;
    return code;
  }

  // Changes the automation window's services after the program built them,
  // as the development program's option does (before run()).
  void change_services(std::function<void(frontdesk::hosting::HostingServices&)> change) {
    services_change_ = std::move(change);
  }

  // Runs on the main window's options just before it is built (before run()).
  void before_build(std::function<void(frontdesk::shell::MainWindowOptions&)> change) {
    before_build_ = std::move(change);
  }

  // Runs right after the main window is built and its parts attached, before
  // it is revealed (before run()).
  void after_build(std::function<void(ProgramRig&)> step) { after_build_ = std::move(step); }

  // Runs once the program's folder holds its settings, right before the
  // program starts (before run()).
  void before_start(std::function<void(ProgramRig&)> step) { before_start_ = std::move(step); }

  // The Qt platform `name`, from the plugin files in `plugins`, in place of
  // the run's own (before run()).
  void platform(std::string name, std::filesystem::path plugins) {
    platform_.emplace(std::move(name), std::move(plugins));
  }

  // Whether the one more start a refused start asks for gets under way
  // (before run()); the starts it was asked for, each its program and arguments.
  void copy_starts(bool starts) { copy_starts_ = starts; }
  const std::vector<std::vector<std::string>>& starts_again() const { return starts_again_; }

  // The settings file's bytes as given, in place of `settings`.
  void settings_text(std::string text) { settings_text_ = std::move(text); }
  // The test's folder: "program" is the program's folder, "local" the
  // per-user one.
  const std::filesystem::path& root() const { return tmp_.path(); }

  devsim::SimWorld& world() { return world_; }
  testkit::FakeClock& clock() { return *clock_; }
  fdtest::ManualScheduler& scheduler() { return scheduler_; }
  MainWindow& main() { return *main_; }
  // Real seconds from closing the main window to the end of program_main:
  // every window gone and every thread joined.
  double quit_took() const { return quit_took_; }

  // Moves the timers and the fake clock on by `ms` in ticks of 100 ms and
  // lets Qt and the session threads' posted jobs run.
  void pump(int ms) {
    for (int done = 0; done < ms; done += 100) {
      clock_->advance(0.1);
      scheduler_.advance(100);
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  // Pumps until `ready` holds, at most `fake_ms` of timers and `real_s`
  // real seconds (sessions read the screen with the real OCR).
  bool pump_until(const std::function<bool()>& ready, int fake_ms, double real_s = 120) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_s);
    for (int done = 0; done < fake_ms; done += 100) {
      if (ready()) return true;
      pump(100);
      if (std::chrono::steady_clock::now() > limit) break;
      // Sessions run in real time between the ticks.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ready();
  }

  // The automation window, opened by a click on its sidebar card.
  HostingWindow* open_hosting() {
    auto* card = main_->findChild<QWidget*>("tool__open_hosting_window");
    if (!card) return nullptr;
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    pump(100);
    return hosting();
  }
  HostingWindow* hosting() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* h = qobject_cast<HostingWindow*>(w)) return h;
    return nullptr;
  }
  // Ticks the windows of `indices` in the window choice and confirms it.
  bool choose_windows(const std::vector<std::size_t>& indices) {
    HostingWindow* h = hosting();
    if (!h) return false;
    QTest::mouseClick(h->btn_refresh_accounts(), Qt::LeftButton);
    pump(100);
    WindowChoiceDialog* d = h->findChild<WindowChoiceDialog*>();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!d) d = dynamic_cast<WindowChoiceDialog*>(w);
    if (!d) return false;
    for (std::size_t i = 0; i < d->windows().size(); ++i) {
      const bool want = std::find(indices.begin(), indices.end(), i) != indices.end();
      if (d->tick(i)->isChecked() != want) QTest::mouseClick(d->tick(i), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    }
    QPushButton* confirm = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "确认选择") confirm = b;
    if (!confirm) return false;
    QTest::mouseClick(confirm, Qt::LeftButton);
    pump(100);
    return true;
  }
  static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

  HostingController& controller() { return hosting()->controller(); }
  std::vector<std::shared_ptr<HostingController>> engines() { return controller()._live_engines(); }
  // Every hosting log line of the page and its engines.
  std::vector<std::string> hosting_lines() {
    auto snap = controller().host_logs->snapshot(std::nullopt);
    return snap.second.value_or(std::vector<std::string>{});
  }
  bool logged(const std::string& part) {
    for (const auto& l : hosting_lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string trail() {
    std::string out;
    for (const auto& l : hosting_lines()) out += l + "\n";
    return out;
  }
  // The rows of the account table: the row's title and its cells' lines.
  std::vector<std::pair<std::string, std::vector<std::string>>> table_rows() {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& [key, row] : hosting()->account_view().rows) {
      std::vector<std::string> lines;
      for (const auto* cell : row.cells)
        for (const auto& l : cell->lines()) lines.push_back(l);
      out.emplace_back(row.painted ? row.painted->title : key, lines);
    }
    return out;
  }

 private:
  testkit::TempDir tmp_;
  testkit::ScopedEnv env_;
  testkit::ScopedFakeClock clock_;
  devsim::SimWorld world_;
  fdtest::ManualScheduler scheduler_;
  nlohmann::ordered_json settings_;
  std::optional<std::string> settings_text_;
  std::optional<std::pair<std::string, std::filesystem::path>> platform_;
  bool copy_starts_ = false;
  std::vector<std::vector<std::string>> starts_again_;
  std::function<void(frontdesk::hosting::HostingServices&)> services_change_;
  std::function<void(frontdesk::shell::MainWindowOptions&)> before_build_;
  std::function<void(ProgramRig&)> before_start_;
  std::function<void(ProgramRig&)> after_build_;
  MainWindow* main_ = nullptr;
  std::chrono::steady_clock::time_point close_started_ = std::chrono::steady_clock::now();
  double quit_took_ = 0;
};

// Lines from `from` on that hold `part`.
inline std::size_t count_from(const std::vector<std::string>& lines, std::size_t from, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t i = from; i < lines.size(); ++i) n += lines[i].find(part) != std::string::npos;
  return n;
}

// Every error snapshot the program wrote anywhere under the test's folder.
inline std::size_t snapshot_files(const std::filesystem::path& root) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().parent_path().filename() == "snapshots") ++n;
  return n;
}

}  // namespace programtest
