#pragma once
// A controller's log: the lines its page shows, their copy in the main
// window's run log, and an error snapshot (capture and OCR of the running
// session) at most every 30 seconds per account after an error line.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace frontdesk::hosting {

class HostingKernel;
class HostedSession;
struct BooksRoot;

class HostingJournal {
 public:
  // The running session, whose capture an error snapshot takes, and the
  // main window's log and snapshot folder.
  struct Host {
    std::function<std::shared_ptr<HostedSession>()> session;
    const BooksRoot& root;
  };

  static constexpr double SNAPSHOT_INTERVAL = 30;

  HostingJournal(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  HostingJournal(const HostingJournal&) = delete;
  HostingJournal& operator=(const HostingJournal&) = delete;

  void _write_line(const std::string& title, std::string_view msg);
  // A line of `log`: written, and with "[错误]" in it an error snapshot
  // (`may_snapshot`); a line of `_log_for_window` takes none. While a
  // snapshot asked on the UI thread is taken on its worker, the UI thread's
  // later lines wait for it and follow its report, as they would had the
  // UI thread taken it itself.
  void _say(const std::string& title, std::string_view msg, bool may_snapshot);
  // Called before each line is kept; what it throws reaches the writer's
  // caller as a failed write would (tests stand in a failing one).
  std::function<void(std::string_view title, std::string_view msg)> before_write;
  std::vector<std::string> log_lines() const;
  // At most once per display title every 30 s. From the UI thread the
  // snapshot is taken on a worker, elsewhere at once.
  void _snapshot_error(const std::string& title);
  // Waits for the error snapshots handed to workers (tests and shutdown).
  void _join_snapshot_workers();
  // Worker threads not yet joined: the finished ones go with the next snapshot.
  std::size_t snapshot_workers_kept() const;

 private:
  void _take_snapshot(std::shared_ptr<HostedSession> session, const std::string& title);
  void _say_now(const std::string& title, std::string_view msg, bool may_snapshot);
  // Writes the UI thread's held lines in order, then lets it write again.
  void _release_held();

  HostingKernel& kernel_;
  Host host_;
  mutable std::mutex lock_;
  std::deque<std::string> log_lines_;
  std::map<std::string, double> last_snapshot_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // A host that logs errors all night must not keep a finished thread (and
  // its stack) per snapshot until it stops.
  std::vector<Worker> snapshot_workers_;
  std::thread::id ui_thread_ = std::this_thread::get_id();
  struct Held {
    std::string title;
    std::string msg;
    bool may_snapshot;
  };
  // While set, the UI thread's lines go to `held_` (under lock_).
  bool holding_ = false;
  std::deque<Held> held_;
};

}  // namespace frontdesk::hosting
