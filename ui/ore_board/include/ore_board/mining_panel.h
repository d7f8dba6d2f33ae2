#pragma once
// The "挖矿模式" page: a status strip, the auto-saving settings form, the
// table of chosen emulator windows and the start and stop buttons. The page
// reads the run through snapshots of the group and sends its starts and
// stops to its root, which owns the workers.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include "common/task_result.h"
#include "mining/mining_params.h"
#include "mining/mining_worker.h"
#include "ui_kit/status_strip.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace aegis_widget {
class ShieldRoot;
}

namespace ore_board {

using mining::Json;

// The window table's columns: header and grid weight.
struct Column {
  const char* header;
  int weight;
};
inline constexpr Column COLUMNS[] = {{"窗口 / 账号", 3}, {"采集设置", 3}, {"队列", 1},
                                     {"最近采完", 2},    {"运行状态", 4}, {"", 1}};

// The page's default style, keys in order: every colour without a value (the
// palette colour of the same upper-case name is used) and the platform's UI
// font, chosen once.
const Json& STYLE();

// Time left as HH:MM:SS (hours unbounded), "—" below one second.
std::string _countdown(double deadline, std::optional<double> now = std::nullopt);

// A form value the params record refuses, with the message the user sees.
class ParamsError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One hosted account of a window as the role chooser shows it: the entry
// (whose role or app slot makes it a role), the role's name and the app's label.
struct RoleEntry {
  rota_engine::AccountEntry entry;
  std::optional<std::string> role_name;
  std::string app_label;
};

// One window of a start and the params it runs with (the form's values
// under the profile named by `key`).
struct MiningJob {
  mining::WindowRecord window;
  Json params;
  std::string key;
};

// The main window as the page needs it: the run state, the stored settings,
// the log, the checks before a start, the emulator windows, and the start
// and stop of a run.
class PanelRoot {
 public:
  virtual ~PanelRoot() = default;
  virtual bool mining_active() const = 0;
  // The last run's group, read through its snapshots; none before a start.
  virtual std::shared_ptr<mining::MiningGroup> mining_worker() const = 0;
  // Opens each job's channel, builds its worker and runs the group on a
  // thread of the root's; a refusal's message is for the user, and nothing
  // of the refused start is left open.
  virtual common::TaskResult start_mining(const std::vector<MiningJob>& jobs) = 0;
  // Stops the run; its workers end on their own thread.
  virtual void stop_mining() = 0;
  virtual std::optional<Json> mining_settings() const = 0;
  virtual void set_mining_settings(Json record) = 0;
  // False when settings.json could not be written (the user has been told).
  virtual bool save_settings() = 0;
  virtual void log(const std::string& line) = 0;
  // A failure the page's own code did not expect, for the error log.
  virtual void record_error(const std::string& doing, std::exception_ptr error) = 0;
  // A warning box titled "提示" over `parent`, and an information box.
  virtual void warn(QWidget* parent, const std::string& text) = 0;
  virtual void info(QWidget* parent, const std::string& text) { warn(parent, text); }
  // Whether another feature or hosting drives the emulators.
  virtual bool other_work_running() const = 0;
  // Runs the start press once another feature's start checks, running off
  // the UI thread, have answered; at once when none run.
  virtual void after_checks(std::function<void()> press) { press(); }
  virtual bool ocr_ready() const = 0;
  virtual bool window_exists(long long hwnd) const = 0;
  // The candidate windows in the desktop's order, each marked whether it is
  // an emulator's.
  virtual std::vector<std::pair<mining::WindowRecord, bool>> list_windows() const = 0;
  // The windows chosen on the hosting page (handles) and the main window's
  // selected window title: the page's first choice.
  virtual std::vector<long long> preferred_windows() const { return {}; }
  virtual std::string selected_window_title() const { return {}; }
  // The hosting page's account entries of a window; may throw.
  virtual std::vector<RoleEntry> window_roles(long long hwnd, const std::string& title) const {
    static_cast<void>(hwnd);
    static_cast<void>(title);
    return {};
  }
  virtual int max_windows() const { return 4; }
  // The attack protection record the page's control edits; none: no control.
  virtual std::shared_ptr<aegis_widget::ShieldRoot> shield_root() const { return nullptr; }
};

// The grouped settings form, built into a container; the page and the
// profile dialog each hold one.
class SettingsForm {
 public:
  virtual ~SettingsForm() = default;
  // `on_change` runs after every edit; none for a form that saves on request.
  void build_fields(QWidget* body, const Json& settings, std::function<void()> on_change = {});
  Json read_params() const;  // throws ParamsError
  // The host's style record (font, card2, muted) the form takes where it
  // holds a value; none: the palette's.
  virtual const Json* host_style() const { return nullptr; }

  QComboBox* level = nullptr;
  QLineEdit* interval = nullptr;
  QComboBox* target_queues = nullptr;
  QLineEdit* fallback = nullptr;
  std::vector<std::pair<std::string, QCheckBox*>> resources;
  QCheckBox* alliance_mine = nullptr;
  QComboBox* boost = nullptr;
  QCheckBox* buy = nullptr;
  QComboBox* empty_policy = nullptr;
  QCheckBox* musk = nullptr;
  QWidget* _fallback_row = nullptr;
  QWidget* _buy_row = nullptr;
  QWidget* _musk_row = nullptr;
};

class MiningPanel;

// One window's own profile: a second form seeded from the page's values and
// the stored profile, stored only by "保存".
class MiningProfileDialog : public SettingsForm {
 public:
  MiningProfileDialog(MiningPanel& owner, std::string key, const Json& params);
  bool winfo_exists() const { return !win.isNull() && win->isVisible(); }
  void lift();
  void destroy();
  void save();
  void reset();
  const std::string& key() const { return key_; }
  QPointer<QDialog> win;

 private:
  // Stores the profiles with the page's values; the notice says whether the
  // file was written.
  // `unwritten_msg`: told instead of `toast_msg` when the file was not
  // written; none where `toast_msg` claims no save.
  void persist(const Json& defaults, const std::string& toast_msg,
               const std::optional<std::string>& unwritten_msg = std::nullopt);
  MiningPanel& owner_;
  std::string key_;
};

class MiningPanel : public QFrame, public SettingsForm {
 public:
  // `style` overlays STYLE key by key; a key STYLE lacks is added.
  MiningPanel(QWidget* master, PanelRoot& root, std::optional<Json> style = std::nullopt);
  ~MiningPanel() override;
  Json st;
  const Json* host_style() const override { return &st; }
  // The style entry's colour when it holds one, else the palette colour `name`.
  std::string style_colour(const char* key, const char* name) const;

  // ---- windows
  // The emulator windows listed anew (every candidate when no emulator is
  // recognised); the first opening also makes the first choice.
  void refresh(bool initial = false);
  void sync_background() {}
  void update_summaries() {}
  std::map<std::string, mining::WindowRecord> windows;  // label to record
  std::vector<std::string> windows_order;               // labels as listed
  std::vector<std::string> chosen;
  void choose(const std::vector<std::string>& labels);
  // The window choice dialog; the table then shows only the chosen windows.
  void choose_accounts();
  QPointer<QDialog> choose_dialog;
  // Redraws the attack protection control from its record.
  std::function<void()> sync_shield;

  // ---- settings
  void _auto_save();
  bool save_profile();
  static std::string _summary(const std::optional<Json>& params);
  std::string profile_id(const mining::WindowRecord& window) const;
  std::string profile_summary(const mining::WindowRecord& window) const;
  Json profiles = Json::object();
  // The profile dialog of a window's row (the table's settings cell and
  // "配置" button); refused while mining runs.
  void edit_profile(const std::string& label);
  void open_profile(const std::string& key);
  // The accounts of a window that carry a profile of their own: two or more
  // roles or app slots, else none (a failing source gives none).
  std::vector<RoleEntry> role_entries(const mining::WindowRecord& window) const;
  static std::string entry_name(const RoleEntry& entry);
  // The chooser of a window with several accounts: the whole window first,
  // then each account, each row with its summary and a "配置" button.
  void choose_role(const mining::WindowRecord& window, const std::vector<RoleEntry>& roles);
  QPointer<QDialog> role_chooser;
  std::map<std::string, std::unique_ptr<MiningProfileDialog>> profile_dialogs;
  PanelRoot& root() { return root_; }

  // ---- run
  void start();
  void stop();
  void tick();
  // A pass now, with the pending one dropped.
  void tick_now();
  void suspend_refresh();
  void resume_refresh();
  void close();

  // ---- view
  struct StatusView {
    std::vector<ui_kit::StatusItem> cells;
    bool active_bar = false;
    std::vector<std::string> highlight_keys;
  };
  StatusView _status_view(const std::shared_ptr<mining::MiningGroup>& worker, bool running,
                          std::optional<double> now = std::nullopt) const;
  // label to (queue, next finish, state)
  using RowStats = std::map<std::string, std::tuple<std::string, std::string, std::string>>;
  void render_table(const RowStats& stats, std::optional<long long> active_hwnd);

  // Widgets, for the tests and the look.
  ui_kit::StatusStrip* status_strip = nullptr;
  QPushButton* btn_choose = nullptr;
  QPushButton* start_btn = nullptr;
  QPushButton* stop_btn = nullptr;
  QLabel* lbl_count = nullptr;
  QScrollArea* table = nullptr;
  QTimer* job = nullptr;
  bool job_pending() const;
  // One row's cells in column order (the settings cell is a link label).
  std::vector<QLabel*> row_cells(const std::string& label) const;
  QFrame* row_frame(const std::string& label) const;
  QPushButton* row_button(const std::string& label) const;
  std::optional<std::string> highlighted_row() const;
  // How often the rows were built anew (tests: no flicker).
  int table_builds() const { return table_builds_; }

 protected:
  // Shown again: the windows are listed anew and the refresh resumes; hidden:
  // the refresh pauses while the mining goes on.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // The automation window closing closes the page (its profile dialogs go).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QFrame* frame = nullptr;
    std::vector<QLabel*> cells;
    QPushButton* button = nullptr;
    std::optional<bool> active;
  };
  void build_rows();
  void watch_window();

  PanelRoot& root_;
  bool _suppress_auto_save = true;
  std::optional<std::vector<Json>> _auto_save_seen;
  QWidget* table_body_ = nullptr;
  QVBoxLayout* table_layout_ = nullptr;
  // The labels the rows were built for; none: build anew at the next pass.
  std::optional<std::vector<std::string>> _table_sig;
  std::map<std::string, Row> rows_;
  int table_builds_ = 0;
  QPointer<QWidget> watched_window_;
  bool tick_failed_logged_ = false;
};

}  // namespace ore_board
