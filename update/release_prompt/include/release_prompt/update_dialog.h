#pragma once
// The new-version window: change notes, the in-app download with progress
// and cancel, the browser download, ignoring a version, and the hand-over
// to the replacement and the exit of the program.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QPointer>
#include <QSize>

#include "ui_kit/safe_toplevel.h"
#include "updater/apply.h"
#include "updater/download.h"
#include "updater/records.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QPlainTextEdit;

namespace release_prompt {

class UpdateDialog;

// What the dialog needs of the main window; every call but safe_after and
// log is made on the UI thread.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  virtual QWidget* window() = 0;
  // Any thread: runs fn later on the UI thread, never inline.
  virtual void safe_after(std::function<void()> fn) = 0;
  virtual void log(const std::string& msg) = 0;
  virtual void set_ignored_update_version(const std::string& version) = 0;
  virtual void save_settings() = 0;
  virtual void stop_all_tasks_for_shutdown(const std::string& reason) = 0;
  // Schedules the exit 150 ms later on the main window's timer.
  virtual void exit_for_update_later() = 0;
  // Clears the main window's reference when it is `dialog`.
  virtual void forget_dialog(UpdateDialog* dialog) = 0;
  virtual std::filesystem::path app_dir() = 0;
  virtual std::filesystem::path running_exe() = 0;
  virtual bool is_packaged_build() = 0;
  // Throws when the browser cannot be asked.
  virtual void open_url(const std::string& url) = 0;
  virtual std::string app_version() = 0;
  // The program's own window placement: the size fitted to the screen (at
  // most `want`), then centred one third down over the shown main window,
  // else on the screen.
  virtual QSize fit_dialog_geometry(QWidget* dialog, QSize want) = 0;
  virtual void center_window_geometry(QWidget* dialog, QSize size) = 0;
};

// The update client's calls; the defaults are the real ones.
struct UpdaterCalls {
  std::function<updater::DownloadResult(const updater::UpdateInfo&, const updater::DownloadOptions&)> download;
  std::function<std::string(const std::filesystem::path& zip, const std::filesystem::path& stage,
                            const std::string& exe_name)>
      stage;
  std::function<std::filesystem::path(std::string_view version)> stage_dir_for;
  std::function<void(const std::filesystem::path& payload_root, const std::filesystem::path& target_dir,
                     const std::filesystem::path& exe_path, const std::filesystem::path& zip_path,
                     const std::filesystem::path& stage_dir)>
      launch_apply;
  std::function<void(const std::filesystem::path& exe, const std::filesystem::path& target_dir,
                     const std::filesystem::path& current_exe)>
      launch_installer;
  static UpdaterCalls real();
};

class UpdateDialog : public ui_kit::SafeToplevel {
 public:
  UpdateDialog(DialogHost& host, updater::UpdateInfo info, UpdaterCalls calls = UpdaterCalls::real());
  // Ends a running download and waits for its worker: the host the worker
  // posts to may go right after the window.
  ~UpdateDialog() override;

  void _safe_ui(std::function<void()> fn);
  void _open_browser();
  void _ignore_version();
  void _cancel_pending_jobs();
  void destroy();
  void _on_close();
  void _set_idle_buttons();
  void _on_download_click();
  void _update_progress_ui(std::int64_t downloaded, std::int64_t total, double speed_bps);
  void _on_download_error(const std::string& message);
  void _finish_download(const updater::DownloadResult& res, std::optional<std::string> payload_root,
                        std::optional<std::filesystem::path> stage_dir);

  const updater::UpdateInfo& info() const { return info_; }
  bool downloading() const { return downloading_; }
  bool closing() const { return closing_->load(); }
  bool cancel_requested() const { return cancel_event_->load(); }
  QPushButton* btn_download = nullptr;
  QPushButton* btn_browser = nullptr;
  QPushButton* btn_ignore = nullptr;
  QPushButton* btn_later = nullptr;
  QLabel* lbl_progress = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* badge = nullptr;
  QLabel* title_label = nullptr;
  QLabel* version_label = nullptr;
  QPlainTextEdit* notes_box = nullptr;
  // Sets the progress bar from 0..1.
  double progress_value() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void _download_worker();
  void set_label(const std::string& text, const char* colour_name);
  void set_progress(double fraction);
  void set_download_look(bool cancel_look);

  DialogHost& host_;
  updater::UpdateInfo info_;
  UpdaterCalls calls_;
  bool downloading_ = false;
  // Shared with the worker, which may outlive the window.
  std::shared_ptr<std::atomic<bool>> cancel_event_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
  std::vector<int> pending_jobs_;
  std::thread worker_;
};

}  // namespace release_prompt
