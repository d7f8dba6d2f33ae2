#include "program/main_window_entry.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>

#include <stdexcept>

#include "common/paths.h"
#include "common/text.h"
#include "look/fonts.h"
#include "look/geometry.h"
#include "look/glass.h"
#include "look/palette.h"
#include "look/theme.h"
#include "look/translations.h"
#include "os_bridge/platform.h"
#include "os_bridge/ui_fonts.h"
#include "os_bridge/win32_binding.h"
#include "os_bridge/window_look.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "program/open_hosting.h"
#include "refine/refine_control.h"
#include "runtime/run_log.h"
#include "shell/beast_control.h"
#include "shell/main_window.h"
#include "shell/main_window_start.h"
#include "shell/permission_guide.h"
#include "os_bridge/keyboard.h"
#include "tools/accel_attach.h"
#include "tools/target_cards.h"
#include "shell/update_check.h"
#include "ui_kit/kit.h"

namespace frontdesk {

namespace shell {

namespace {

// The system's own box, where it has one (Windows): no window of the program
// can be made to say it. Where the system can make no box for the program
// either, it shows the box itself, on the active desktop.
void show_system_box(const std::string& caption, const std::string& text) {
  try {
    if (const os_bridge::Win32Binding* w32 = os_bridge::_w32()) {
      const std::u16string body = common::to_u16(text);
      const std::u16string title = common::to_u16(caption);
      const os_bridge::wt::UINT type = os_bridge::wt::mb_ok | os_bridge::wt::mb_iconerror;
      if (w32->user32->MessageBoxW(0, body.c_str(), title.c_str(), type) == 0)
        w32->user32->MessageBoxW(0, body.c_str(), title.c_str(), type | os_bridge::wt::mb_service_notification);
    }
  } catch (const std::logic_error&) {
    // No Win32 of this build's own and no simulated desktop: no box.
  }
}

// Ends the run the normal way, so the single-instance claim and the run's
// temporary folder go with it and the next start is a new one.
void end_unseen_run(const std::function<bool()>& hand_on) {
  const std::string platform = QGuiApplication::platformName().toStdString();
  error_log().record("主窗口无法显示：平台 " + platform + " 未能创建系统窗口，程序退出");
  if (!hand_on || !hand_on()) tell_unseen_start();
  QCoreApplication::exit(1);
}

}  // namespace

void tell_unseen_start() {
  show_system_box("Vexo助手",
                  "主窗口无法显示，程序将退出。\n原因已写入错误日志：" + common::path_utf8(error_log().path()));
}

MainWindowFolders default_folders() {
  const auto data = data_dir();
  return {data / "settings.json", data, app_dir() / "assets", run_log().dir()};
}

void prepare_look(QApplication& app, bool glass_on, const std::filesystem::path& assets_dir) {
  look::install_chinese_qt_texts(app, app_dir());
  const std::string ui_font = look::choose_program_fonts(os_bridge::default_ui_font(), os_bridge::default_mono_font());
  look::set_run_palette(look::make_palette(glass_on, ui_font, os_bridge::default_icon_font()));
  const auto icon_path = assets_dir / APP_ICON_FILE;
  const QString icon_file = QString::fromStdString(common::path_utf8(icon_path));
  const bool have_icon = !assets_dir.empty() && QFile::exists(icon_file);
  // The icon, then the look now and once more when the window has settled;
  // without the file every window keeps the system's default icon.
  ui_kit::WindowHook icon = [icon_file, have_icon, glass_on](QWidget* w) {
    if (have_icon) w->setWindowIcon(QIcon(icon_file));
    look::enable_glass(w, glass_on);
  };
  // The look once, at once (a window just shown again).
  ui_kit::WindowHook glass = [glass_on](QWidget* w) {
    look::apply_glass_now(w, os_bridge::window_look_api(), glass_on);
  };
  // A window that survives a failure (a reveal that fell back) says so in the error log.
  ui_kit::set_error_recorder([](std::string_view doing, std::exception_ptr e) { _record_gui_error(doing, e); });
  look::apply_dark_theme(app, look::run_palette(), std::move(glass), std::move(icon));
}

void reveal_main_window(MainWindow& window, std::function<void()> on_shown, std::function<void()> place,
                        std::function<bool()> hand_on) {
  if (!place) place = [&window] { look::center_window(&window, window.want_size()); };
  // Shown once, complete and in place, 10 ms after the build.
  QTimer::singleShot(
      10, &window, [&window, on_shown = std::move(on_shown), place = std::move(place), hand_on = std::move(hand_on)] {
        const bool shown = ui_kit::reveal_or_show_plainly(&window, window.want_size(), place, {}, "main window reveal");
        if (!shown) return;
        // Shown, yet the system made no window for it (Qt's own line says which
        // call failed): nothing of the program can be seen, and a copy left
        // running would take every later start.
        if (!window.system_window_made()) return end_unseen_run(hand_on);
        guarded("main window shown", [&] { window.on_main_shown(); });
        if (on_shown) guarded("start-up service", on_shown);
      });
}

int run_main_window(QApplication& app, MainWindowOptions options, const std::function<void(MainWindow&)>& on_window,
                    std::function<bool()> hand_on) {
  // Glass or solid is fixed once, before any colour is computed.
  bool glass_on = look::decide_glass(os_bridge::window_look_api(),
                                     [&] { return SettingsFile(options.folders.settings_file).glass_pref(); });
  prepare_look(app, glass_on, options.folders.assets_dir);
  // Before any window exists, so every title bar is dark from the start.
  os_bridge::_enable_macos_dark_aqua();
  if (!options.glass_supported)
    options.glass_supported = [] { return look::glass_supported(os_bridge::window_look_api()); };
  // The automation window's tile opens it on the main window being built,
  // on the page it shows; the two short entries on their pages.
  auto self = std::make_shared<MainWindow*>(nullptr);
  if (!options.actions.count(std::string_view("_open_hosting_window")))
    options.actions["_open_hosting_window"] = [self] {
      if (*self) hosting::open_hosting_window(**self);
    };
  options.actions.try_emplace("_open_beast_window", [self] {
    if (*self) hosting::open_beast_window(**self);
  });
  options.actions.try_emplace("_open_mining_window", [self] {
    if (*self) hosting::open_mining_window(**self);
  });
  std::shared_ptr<tools::HotkeyLink> hotkeys = tools::prepare_hotkey_actions(options, os_bridge::get_keyboard_module());
  std::shared_ptr<refine::PetLink> pet = refine::prepare_pet_refine(options);
  auto update_slot = std::make_shared<UpdateCheck*>(nullptr);
  install_update_check(options, update_slot);
  if (const auto data = data_folder_choice()) options.data_folder_line = data->log_line;
  MainWindow window(std::move(options));
  *self = &window;
  tools::attach_hotkey_targets(window, hotkeys);
  // Closing releases the platform's hooks and keep-awake request after the
  // stops, before the tool windows close.
  window.stop_hooks.shutdown_mac_hooks = [] { os_bridge::shutdown_mac_hooks(); };
  BeastControl::of(window);
  PermissionGuide::of(window);
  refine::attach_pet_refine(window, pet);
  tools::attach_accel_runs(window);
  UpdateCheckConfig update_config;
  update_config.app_version = std::string(APP_VERSION);
  UpdateCheck update_check(window, std::move(update_config));
  *update_slot = &update_check;
  reveal_main_window(window, {}, {}, std::move(hand_on));
  if (on_window) on_window(window);
  int code = app.exec();
  *update_slot = nullptr;
  return code;
}

}  // namespace shell

int run_main_window(QApplication& app, const std::function<void(shell::MainWindowOptions&)>& adjust,
                    const std::function<void(shell::MainWindow&)>& on_window, std::function<bool()> hand_on) {
  shell::MainWindowOptions options;
  options.folders = shell::default_folders();
  options.run_log = [](const std::string& line) { _append_run_log(line); };
  if (adjust) adjust(options);
  return shell::run_main_window(app, std::move(options), on_window, std::move(hand_on));
}

}  // namespace frontdesk
