#pragma once
// The program's main window: sidebar, one rounded panel with the page head,
// the pages and the status bar. Built hidden, shown once complete.

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include <QMainWindow>
#include <QPointer>

#include "program_version.h"
#include "ui_kit/scheduler.h"
#include "look/ui_jobs.h"
#include "shell/log_page.h"
#include "shell/settings_file.h"
#include "shell/shutdown.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QWidget;

namespace ui_kit {
class Switch;
}

namespace frontdesk::hosting {
struct HostingServices;
}

namespace frontdesk::shell {

inline constexpr std::string_view APP_VERSION = VEXO_VERSION_TEXT;

// One tile of the function page or the sidebar's standalone tools.
struct FeatureTile {
  std::string_view title;
  std::string_view subtitle;
  std::string_view glyph;
  std::string_view action;  // the main-window action a click runs
  std::string_view color;   // the palette constant's name
};

inline constexpr std::array<FeatureTile, 3> SHORTCUT_FEATURES = {{
    {"加速配置", "堡垒 / 王城 / 燃霜 / 高迁", "\uE7C1", "_open_acceleration_config", "COLOR_FORTRESS"},
    {"打熊配置", "快捷键派队打熊", "\uE945", "_open_bear_config", "COLOR_BEAR"},
    {"装备配置", "一键穿脱装备", "\uE8B1", "_open_equip_config", "COLOR_EQUIP"},
}};

inline constexpr std::array<FeatureTile, 2> STANDALONE_FEATURES = {{
    {"自动化", "托管 / 挖矿 / 巨兽", "\uE821", "_open_hosting_window", "COLOR_HOSTING"},
    {"宠物洗炼", "独立选窗洗炼", "\uE895", "_open_pet_window", "COLOR_PET"},
}};

// The name a user knows an action by: its tile's title, else its button's.
std::string action_title(std::string_view action);

inline constexpr std::string_view PAGE_FUNC = "快捷配置";
inline constexpr std::string_view PAGE_LOGS = "日志";
inline constexpr std::string_view PAGE_SETTINGS = "设置";
// Page subtitles; all empty, so the head shows the title alone.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> PAGE_SUBS = {{
    {PAGE_FUNC, ""},
    {PAGE_LOGS, ""},
    {PAGE_SETTINGS, ""},
}};

inline constexpr std::string_view WINDOW_PLACEHOLDER = "-- 请先刷新窗口列表 --";

// Where the window keeps its files; given by the program's data folders.
struct MainWindowFolders {
  std::filesystem::path settings_file;
  std::filesystem::path data_dir;
  std::filesystem::path assets_dir;
  // The run log's folder, which the log page opens; empty: data_dir/logs.
  std::filesystem::path log_dir;
};

class MainWindow;

// What the program plugs in; every member may stay empty.
struct MainWindowOptions {
  MainWindowFolders folders;
  // Timers of the window; none: QTimers of the window itself.
  ui_kit::Scheduler* scheduler = nullptr;
  PresetRules preset_rules = hosting_preset_rules();
  // The main-window actions the tiles name, by name. A missing one tells the
  // user the tool is not available.
  std::map<std::string, std::function<void()>, std::less<>> actions;
  // The log page's builder (the log centre's); none: a plain log view.
  std::function<void(QWidget* page)> build_page_logs;
  // The run log; each line, stamped as the log page shows it, also goes there.
  std::function<void(const std::string& line)> run_log;
  // Whether the glass look can be had and the system facts the settings page
  // shows; none: not supported.
  std::function<bool()> glass_supported;
  // The macOS environment check of the settings page (macOS only); none:
  // the check without the keyboard service's event tap.
  std::function<void()> check_mac_env;
  // Where the settings and daily state are kept, said once the log stands
  // and before the loaders, when this start chose another folder; empty:
  // nothing to say.
  std::string data_folder_line;
  // The hotkey target list, loaded while the window is built: after its run
  // state, before the settings and the pages, so its loader's lines come
  // before the ready line and the function page draws the list it holds.
  // none: no hotkey targets.
  std::function<void(MainWindow& window)> load_targets;
  // Start-up tasks after the window is shown, by delay in ms.
  std::vector<std::pair<int, std::function<void()>>> startup_tasks;
  // Screen size for the size rule, in device pixels; none: the primary
  // screen's.
  std::function<std::optional<QSize>()> screen_size;
  // Changes to the automation window's services once the program has built
  // them (the development program's tests leave a run-mode engine out).
  std::function<void(hosting::HostingServices&)> hosting_services;
};

// The window row's choice as the features that follow it read it; set by
// the component that owns the row's menu.
struct WindowChoice {
  // The chosen emulator window's title; empty until one is chosen.
  std::function<std::string()> selected_title;
};

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(MainWindowOptions options);
  ~MainWindow() override;

  // ---- pages
  void switch_tab(std::string_view name);
  std::optional<std::string> current_tab() const { return current_tab_; }
  struct NavEntry {
    QFrame* item = nullptr;
    QFrame* bar = nullptr;
    QLabel* label = nullptr;
    QLabel* icon = nullptr;
  };
  // In order: 快捷配置, 日志, 设置.
  const std::vector<std::pair<std::string, NavEntry>>& tab_btns() const { return tab_btns_; }
  QWidget* page(std::string_view name) const;
  QLabel* page_title() const { return page_title_; }
  bool logs_page_built() const { return logs_page_built_; }
  bool settings_page_built() const { return settings_page_built_; }

  // ---- status bar
  void set_status(const std::string& text, const std::string& color, bool running = false);
  void blink_tick();
  void update_stats();
  QFrame* status_bar() const { return status_bar_; }
  QLabel* status_dot() const { return status_dot_; }
  QLabel* status_label() const { return status_label_; }
  QLabel* stats_label() const { return stats_label_; }
  bool blink_pending() const { return blink_job_ != 0; }
  long long total_scans = 0;
  long long total_triggers = 0;

  // ---- jobs from other threads
  look::UiJobQueue& jobs() { return *jobs_; }
  // The timers the program gave the window; none when it uses its own.
  ui_kit::Scheduler* given_scheduler() const { return options_.scheduler; }
  const MainWindowOptions& options() const { return options_; }
  const std::function<void(hosting::HostingServices&)>& hosting_services_change() const {
    return options_.hosting_services;
  }
  void safe_after(int ms, std::function<void()> fn, std::string what = {});

  // ---- settings
  SettingsValues settings;
  const SettingsFile& settings_file() const { return settings_file_; }
  // Any thread; off the UI thread it posts itself. The failure is answered
  // and told to the user once per kind of failure.
  // `tell` false: a failure is not said (a save the user did not ask for,
  // such as a window's place).
  common::TaskResult save_settings(bool tell = true);
  void log(const std::string& text);
  // The lines the log page holds, after taking in what is queued.
  std::vector<std::string> log_lines();
  LogPage& log_page() { return *log_page_; }
  ui_kit::Switch* glass_switch() const { return glass_switch_; }

  // ---- work and closing
  WorkState work;
  StopHooks stop_hooks;
  WindowChoice window_choice;
  bool stop_all_running_tasks(const std::string& log_msg = {});
  void stop_all_tasks_for_shutdown(const std::string& reason = "准备退出");

  // ---- start-up
  QSize want_size() const { return want_size_; }
  bool main_shown() const { return main_shown_; }
  // Called once when the window is on screen: arms the start-up tasks.
  void on_main_shown();
  // Whether the system made the native window (made, hidden, at the build).
  bool system_window_made() const;
  // A start-up task of a component made after the window: `ms` after the
  // window is first on screen (from now when it already is).
  void after_shown(int ms, std::function<void()> task);
  QComboBox* win_menu() const { return win_menu_; }
  // The settings page's update row; none before the page is built.
  QPushButton* btn_check_update() const { return btn_check_update_; }
  QLabel* lbl_update_status() const { return lbl_update_status_; }
  QLabel* target_count_label() const { return lbl_target_count_; }
  QWidget* targets_container() const { return targets_container_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void build_ui();
  void build_sidebar(QWidget* host);
  void add_nav(QWidget* side, const std::string& name, const std::string& glyph);
  void add_standalone_card(QWidget* side, const FeatureTile& tile);
  void nav_group_label(QWidget* side, const QString& text, int top);
  void build_status_bar(QWidget* panel);
  void build_page_func(QWidget* page);
  void build_page_settings(QWidget* page);
  void ensure_page_logs();
  void ensure_page_settings();
  QFrame* feature_card(QWidget* parent, const FeatureTile& tile, std::optional<int> row, int col);
  std::function<void()> action(std::string_view name);
  std::string tile_color(std::string_view constant) const;
  void on_glass_toggle();
  void show_load_report(const LoadReport& report);

  MainWindowOptions options_;
  std::unique_ptr<ui_kit::Scheduler> own_scheduler_;
  ui_kit::Scheduler* scheduler_ = nullptr;
  std::unique_ptr<look::UiJobQueue> jobs_;
  SettingsFile settings_file_;
  QSize want_size_;
  bool main_shown_ = false;
  bool closing_ = false;

  std::vector<std::pair<std::string, NavEntry>> tab_btns_;
  std::optional<std::string> current_tab_;
  QLabel* page_title_ = nullptr;
  QLabel* page_sub_ = nullptr;
  QStackedLayout* pages_ = nullptr;
  QScrollArea* page_func_ = nullptr;
  QWidget* page_logs_ = nullptr;
  QWidget* page_settings_ = nullptr;
  bool logs_page_built_ = false;
  bool settings_page_built_ = false;

  QFrame* status_bar_ = nullptr;
  QLabel* status_dot_ = nullptr;
  QLabel* status_label_ = nullptr;
  QLabel* stats_label_ = nullptr;
  bool blink_on_ = false;
  ui_kit::Scheduler::TimerId blink_job_ = 0;

  QComboBox* win_menu_ = nullptr;
  QLabel* win_desc_ = nullptr;
  QLabel* lbl_target_count_ = nullptr;
  QWidget* targets_container_ = nullptr;

  ui_kit::Switch* glass_switch_ = nullptr;
  QPushButton* btn_check_update_ = nullptr;
  QLabel* lbl_update_status_ = nullptr;

  std::unique_ptr<LogPage> log_page_;
};

}  // namespace frontdesk::shell
