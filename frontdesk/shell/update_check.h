#pragma once
// The main window's update check: once after start-up and on the settings
// page's button, the new-version window it opens, the announcement window
// and the exit for an update. A component the main window's start wires in.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include <nlohmann/json.hpp>

#include "release_prompt/update_dialog.h"
#include "runtime/worker_threads.h"
#include "updater/apply.h"
#include "updater/manifest.h"

namespace frontdesk::shell {

class MainWindow;

// The program's web service: its base address from settings.json's
// "service_url" (no built-in address) and its announcement. A set `cancel`
// ends its requests.
class WebServiceClient : public updater::ServiceClient {
 public:
  explicit WebServiceClient(std::string server_url, std::shared_ptr<const std::atomic<bool>> cancel = {})
      : url_(std::move(server_url)), cancel_(std::move(cancel)) {}
  std::string server_url() const override { return url_; }
  // The announcement; "signed" is set only when its signature verified.
  std::optional<nlohmann::json> fetch_announcement() override;
  const std::atomic<bool>* cancel() const override { return cancel_.get(); }

 private:
  std::string url_;
  std::shared_ptr<const std::atomic<bool>> cancel_;
};

// The announcement service's answer as the window gets it: the record, with
// "signed" true only when its signature verified with the update key.
// Throws std::runtime_error for an answer that is not a JSON object.
nlohmann::json announcement_record(std::string_view body);

// The announcement's fields as the window shows them.
struct AnnouncementView {
  std::string title, version, content, download_url;
  bool has_link = false;
};
// Throws std::runtime_error for a record that is not a map or a field that
// is not text.
AnnouncementView announcement_view(const nlohmann::json& ann);

struct UpdateCheckConfig {
  std::shared_ptr<updater::ServiceClient> client;  // none: from settings.json
  std::string app_version;
  release_prompt::UpdaterCalls calls = release_prompt::UpdaterCalls::real();
  std::function<bool()> packaged = [] { return updater::is_packaged_build(); };
  // Asks the update service; none: the update client's own check.
  using Check = std::function<updater::CheckResult(updater::ServiceClient&, const std::string& version)>;
  Check check;
  std::function<void(const std::string&)> open_url;  // none: the system browser
  std::function<void(int)> exit_process;             // none: ends the process at once
};

class UpdateCheck : public release_prompt::DialogHost {
 public:
  UpdateCheck(MainWindow& window, UpdateCheckConfig config);
  // Deletes every new-version window it opened (each cancels and waits for
  // its download) before the windows' host goes, then waits for its checks.
  ~UpdateCheck() override;

  void _check_update_and_announcement();
  void _startup_check_worker();
  void _check_update_manual();
  void _manual_update_worker();
  void _finish_manual_update_check(std::optional<updater::UpdateInfo> info, std::optional<std::string> err);
  release_prompt::UpdateDialog* _show_update_dialog(const updater::UpdateInfo& info);
  void _exit_for_update();
  void _check_announcement();
  void _announcement_worker();
  void _show_announcement(const nlohmann::json& ann);

  bool update_check_running() const { return update_check_running_; }
  // A check or announcement fetch still runs.
  bool workers_running() const { return workers_.running(); }
  release_prompt::UpdateDialog* update_dialog() const { return update_dialog_.data(); }

  // DialogHost
  QWidget* window() override;
  void safe_after(std::function<void()> fn) override;
  void log(const std::string& msg) override;
  void set_ignored_update_version(const std::string& version) override;
  void save_settings() override;
  void stop_all_tasks_for_shutdown(const std::string& reason) override;
  void exit_for_update_later() override;
  void forget_dialog(release_prompt::UpdateDialog* dialog) override;
  std::filesystem::path app_dir() override;
  std::filesystem::path running_exe() override;
  bool is_packaged_build() override;
  void open_url(const std::string& url) override;
  std::string app_version() override;
  QSize fit_dialog_geometry(QWidget* dialog, QSize want) override;
  void center_window_geometry(QWidget* dialog, QSize size) override;

 private:
  // What the worker threads reach; cut when the window goes.
  struct Link {
    std::mutex lock;
    UpdateCheck* owner = nullptr;
  };
  void post(std::function<void(UpdateCheck&)> fn, int ms = 0);
  static void post_via(const std::shared_ptr<Link>& link, std::function<void(UpdateCheck&)> fn);

  MainWindow& window_;
  UpdateCheckConfig config_;
  std::shared_ptr<Link> link_ = std::make_shared<Link>();
  // Set when the check goes: ends the requests of the client it made.
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  bool update_check_running_ = false;
  QPointer<release_prompt::UpdateDialog> update_dialog_;
  // Every dialog made here, closed ones too until they are deleted.
  std::vector<QPointer<release_prompt::UpdateDialog>> dialogs_;
  QPointer<QObject> close_watch_;
  // Last: joined before anything above goes.
  WorkerThreads workers_;
};

// Wires the component into the window's options: the settings button's
// action and the start-up check 900 ms after the window is shown.
void install_update_check(struct MainWindowOptions& options, std::shared_ptr<UpdateCheck*> slot);

}  // namespace frontdesk::shell
