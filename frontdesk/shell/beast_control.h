#pragma once
// The main window's beast rallies: starting one worker per chosen window on
// its background channel, the finish callback, stopping the whole rally or
// one account, resuming an account, the rally log and the "自动巨兽" page.
// Emulator and adb checks run on a thread of their own and report back
// through the UI job queue, so the window never waits for them.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "runtime/worker_threads.h"
#include "titan_board/titan_panel.h"

class QWidget;

namespace common {
class InputChannel;
}

namespace frontdesk::shell {

class MainWindow;

class BeastControl final : public QObject, public titan_board::BoardRoot {
 public:
  using Json = titan_board::Json;
  using Runners = std::vector<std::shared_ptr<titan_runner::TitanRunner>>;
  static constexpr std::size_t LOG_LIMIT = 500;

  explicit BeastControl(MainWindow& main);
  ~BeastControl() override;
  // The one control of `main`, made on first use.
  static BeastControl& of(MainWindow& main);

  QWidget* make_page(QWidget* parent);
  titan_board::TitanMusterPanel* page() const { return page_; }

  // ---- rally control
  void start_titan_muster(const Json& request, std::function<void(bool)> done) override;
  void stop_titan_muster() override;
  // Every running worker asked to stop, without waiting and without the
  // stop's log and status lines (the hotkey tools' stop of all runs); held
  // like the other presses while checks run.
  void stop_quietly();
  // Waits for a start's or resume's checks and answers them at once, with
  // the presses held meanwhile: the window's close, which stops what they
  // started, comes after them as it would behind checks made on its thread.
  void finish_checks();
  common::TaskResult stop_beast_account(long long hwnd, const std::string& key) override;
  void resume_beast_account(long long hwnd, const std::string& key,
                            std::function<void(common::TaskResult)> done) override;
  void _beast_log(const std::string& msg);
  std::vector<std::string> beast_logs() const override;
  void after_checks(std::function<void()> press) override;
  // The worker session of one window, made anew for every run.
  std::function<std::shared_ptr<titan_runner::WorkerSession>()> make_session(long long hwnd);
  // The page the automation window opens on: the one named, else the beast
  // page while rallies run, else none (a shown window keeps its page).
  std::optional<std::string> page_to_open(const std::optional<std::string>& mode = std::nullopt) const;
  // The first visible window whose title contains `title`.
  static std::optional<long long> _beast_hwnd_for_title(const std::string& title);

  // ---- BoardRoot
  bool beast_active() const override;
  Runners titan_runners() const override;
  std::optional<double> beast_started_at() const override { return started_at_; }
  std::optional<Json> beast_settings() const override;
  void set_beast_settings(Json record) override;
  bool save_settings() override;
  std::string selected_window_title() const override;
  std::vector<std::pair<titan_board::WindowRecord, bool>> list_windows(std::size_t tested) const override;
  std::vector<long long> hosting_hwnds() const override;
  std::optional<std::vector<Json>> expand_roles(const titan_board::WindowRecord& window) const override;
  std::shared_ptr<aegis_widget::ShieldRoot> shield_root() const override { return shield_root_; }
  void refresh_switch_notes() override {
    if (notes_fn) notes_fn();
  }
  void log(const std::string& line) override;
  void record_error(const std::string& doing, std::exception_ptr error) override;
  void warn(QWidget* parent, const std::string& text) override;
  void info(QWidget* parent, const std::string& text) override;
  void toast(QWidget* parent, const std::string& text, const std::string& kind) override;
  int max_windows() const override;

  // Seams for the tests; each defaults to the real thing.
  std::function<void(QWidget*, const std::string&)> warn_fn;
  std::function<void(QWidget*, const std::string&, const std::string&)> toast_fn;
  std::function<std::vector<std::pair<titan_board::WindowRecord, bool>>()> windows_fn;
  std::function<bool(long long hwnd)> exists_fn;
  // Opens and closes the window's background channel; throws
  // BackgroundUnavailable when it cannot be used.
  std::function<void(long long hwnd)> probe_fn;
  std::function<std::shared_ptr<common::InputChannel>(long long hwnd, std::function<void(const std::string&)> log)>
      link_fn;
  std::function<bool()> ocr_ready_fn;
  // Told the batch once it is listed, before its threads start.
  std::function<void(const Runners&)> published_fn;
  // The hosting page's windows and a window's saved accounts, set where the
  // page is made so this layer does not reach into it; unset: no hosting page.
  std::function<std::vector<long long>()> hosted_fn;
  std::function<std::vector<Json>(long long hwnd, const std::string& title)> roles_fn;
  // Re-texts the hosting page's switch notes after the shared settings changed.
  std::function<void()> notes_fn;
  std::shared_ptr<aegis_widget::ShieldRoot> shield_root_;

 private:
  struct Shared;  // what the worker threads reach, kept alive by them
  struct Prepared {
    Json window;
    std::vector<Json> accounts;
    std::set<std::string> stopped;
    std::vector<Json> open;
  };
  struct Seams {
    std::function<bool(long long)> exists;
    std::function<void(long long)> probe;
    std::function<bool()> ocr_ready;
  };
  // The checks a start makes off the UI thread; none when all passed.
  static std::optional<std::string> probe_windows(const Seams& seams, const std::vector<long long>& all,
                                                  const std::vector<long long>& active);
  // Steps that refuse while other work holds the windows: where the box goes
  // and its text (empty: refused without a word); none when the start may go.
  std::optional<std::pair<QWidget*, std::string>> refusal_by_running_work() const;
  bool launch(const std::vector<Prepared>& prepared, std::size_t open_total, double interval, const Json& request);
  // Presses on the rally made while a start's or a resume's checks run wait
  // for their answer, as presses do behind a window busy with them, then run
  // in order.
  void hold(std::function<void()> press);
  void run_held();
  // A resume's second checks and restart, once its window and adb checks
  // answered (`refused`, `error`).
  common::TaskResult resume_checked(const std::shared_ptr<titan_runner::TitanRunner>& worker, const std::string& key,
                                    const std::optional<std::string>& refused, std::exception_ptr error);
  void publish(Runners batch);
  void set_running_status(std::size_t windows);

  MainWindow& main_;
  std::shared_ptr<Shared> shared_;
  std::optional<double> started_at_;
  QPointer<titan_board::TitanMusterPanel> page_;
  // The start and resume checks; joined before the rest goes.
  WorkerThreads probes_;
  std::deque<std::function<void()>> held_;  // UI thread only
};

// Runs a press of another feature's start (hosting, mining, the pet refine,
// a hotkey) at once, or, while a beast start's or resume's checks run, once
// they have answered, as the press would wait behind a window busy with them.
void after_beast_checks(MainWindow& main, std::function<void()> press);

}  // namespace frontdesk::shell
