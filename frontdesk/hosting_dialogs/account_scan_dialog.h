#pragma once
// The account scan dialog of one emulator window: lists its apps, scans the
// roles of each ticked app on a worker thread, keeps the ticks of apps and
// roles, and saves them as the window's hosting choice. Workers never touch
// the dialog: they post their results through the UI job queue, and each job
// finds the dialog closed once it was. Closing stops a running scan and waits
// for nothing: the closed dialog stays, hidden, until its workers have ended,
// and is deleted then.

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hosting_dialogs/dialog_parts.h"
#include "look/ui_jobs.h"
#include "runtime/worker_threads.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ui_kit {
class Spinner;
}

namespace frontdesk::hosting {

// What the dialog reaches outside the controller; tests give fakes.
struct ScanDialogServices {
  look::UiJobQueue* jobs = nullptr;
  // The emulator's apps; none when the list cannot be read. Throws
  // emu_link::BackgroundUnavailable when the window has no background channel.
  // Runs on a worker thread.
  std::function<std::optional<std::vector<ScanApp>>(long long hwnd)> list_apps;
  // Another automatic feature holds the windows.
  std::function<bool()> busy;
  // Runs the scan press once another feature's start checks have answered,
  // in the order given; none: at once.
  std::function<void(std::function<void()> press)> after_checks;
  // False when text recognition cannot be made; `reason` says why.
  std::function<bool(std::string& reason)> ocr_ready;
  ScanChannelFactory channel_factory;
  ScanSessionFactory session_factory;
  std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;
  std::function<void(QWidget* parent, const QString& title, const QString& text)> inform;
  // Draws the page's account table anew after a save; none: the page's next pass does.
  std::function<void()> render_table;
};
// The program's services: the channel, the app list and the text
// recognition of the controller's own services (as the program wired them),
// the standard warning box.
ScanDialogServices controller_scan_services(std::weak_ptr<const HostingServices> wired, look::UiJobQueue* jobs,
                                            std::function<bool()> busy);

using RoleKey = std::pair<std::string, std::string>;

// The dialog's shared state, as its operations read and change it.
struct ScanDialogState {
  std::vector<ScanApp> apps;
  std::map<std::string, bool> picked_apps;
  std::vector<std::pair<std::string, RoleList>> roles_by_pkg;  // "" holds roles of no app
  std::map<std::string, std::map<RoleKey, bool>> role_picked;
  std::map<std::string, std::pair<QString, QString>> app_status;  // (text, palette name)
  RoleList legacy_roles;
  bool loaded = false;
  std::optional<std::string> load_error;
  bool scanning = false;
  std::shared_ptr<std::atomic<bool>> cancel_event;
};

class AccountScanDialog : public QDialog {
 public:
  static constexpr int FIRST_LOAD_MS = 60;

  // `window` is the window record (an account entry goes through window_of);
  // `on_saved` runs once after a save.
  // Reads the roster's saved choice; scans and saves through the scan.
  AccountScanDialog(const DialogParts& parts, QWidget* parent, const WindowRecord& window,
                    std::function<void()> on_saved, ScanDialogServices services);
  ~AccountScanDialog() override;

  const ScanDialogState& state() const { return s_; }
  bool running() const { return running_; }
  bool exists() const { return !closed_; }
  // A worker (the app list or the scan) has not ended yet.
  bool working() const { return workers_.running(); }
  QString status_text() const;
  QString status_color() const { return status_color_; }
  QPushButton* scan_button() const { return btn_scan_; }
  QPushButton* save_button() const { return btn_save_; }
  QPushButton* reload_button() const { return btn_reload_; }
  QCheckBox* show_all_box() const { return show_all_; }
  // The tick boxes now on screen.
  QCheckBox* app_box(const std::string& pkg) const;
  QCheckBox* role_box(const std::string& pkg, const RoleKey& key) const;
  const ui_kit::Spinner* spinner() const { return spinner_; }

  // ---- operations (UI thread)
  void render(bool sync = true);
  void sync_vars();
  void ensure_default_role_checked(const std::string& pkg);
  void select_all_roles();
  void select_current_roles();
  void clear_role_selection();
  void load_apps();
  void loaded(std::optional<std::vector<ScanApp>> apps, std::optional<std::string> error);
  void scan_accounts();
  void finish_scan(const ScanResults& results, bool aborted, const std::optional<std::string>& err);
  void save();
  void close_dlg();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void seed_roles(const std::string& pkg, const RoleList& raw);
  void on_pick_app(const std::string& pkg, QCheckBox* box);
  void on_pick_role(const std::string& pkg, const RoleKey& key, QCheckBox* box);
  void ui_progress(int idx, int total, const ScanApp& app, const std::string& msg);
  void ui_done(const std::optional<std::string>& pkg, bool ok, const RoleList& roles, const std::string& msg);
  void set_status(const QString& text, const QString& color);
  void set_status_color(const QString& color);
  RoleList* roles_of(const std::string& pkg);
  bool is_picked(const std::string& pkg) const;
  void set_roles(const std::string& pkg, RoleList roles);
  void build_card(const ScanApp& app);
  void start_worker(std::function<void()> body);
  void worker_ended();
  void stop_scan();
  void mark_closed();
  // Presses are answered in the user's order: the scan press may wait for
  // another feature's start checks, and the presses after it wait behind it
  // (`checks`: this press waits for them itself).
  void in_turn(std::function<void()> press, bool checks = false);
  // A tick made while presses wait is taken back and made in its turn, on
  // the box then shown, as the box would have taken the click then.
  void tick_in_turn(QCheckBox* box, std::function<QCheckBox*()> shown, std::function<void(QCheckBox*)> handle);

  std::shared_ptr<WindowRoster> roster_;
  std::shared_ptr<AppScan> scan_;
  ScanDialogServices services_;
  WindowRecord window_;
  std::string title_;
  long long hwnd_ = 0;
  std::function<void()> on_saved_;
  bool running_ = false;
  bool closed_ = false;
  int waiting_presses_ = 0;
  std::vector<std::string> saved_packages_;
  bool has_saved_apps_ = false;  // saved app records with a package
  bool apps_listed_ = false;     // the saved record's app list is not empty
  ScanDialogState s_;

  std::map<std::string, QCheckBox*> app_vars_;
  std::map<std::string, std::map<RoleKey, QCheckBox*>> role_vars_;
  QLabel* status_ = nullptr;
  QString status_color_;
  ui_kit::Spinner* spinner_ = nullptr;
  QCheckBox* show_all_ = nullptr;
  QWidget* box_ = nullptr;
  QVBoxLayout* box_layout_ = nullptr;
  QPushButton* btn_reload_ = nullptr;
  QPushButton* btn_save_ = nullptr;
  QPushButton* btn_scan_ = nullptr;
  // Last: the threads end before the state they post to.
  WorkerThreads workers_;
};

}  // namespace frontdesk::hosting
