#pragma once
// One emulator window's beast rally worker: it rotates through the window's
// accounts on a thread of its own, switches app and role through one hosting
// session, rests accounts after failures and empty searches, keeps a record
// per account that can be stopped and resumed one at a time, and watches for
// attacks while it waits.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/frame.h"
#include "titan_runner/rally_runner.h"
#include "titan_runner/worker_session.h"

namespace aegis_widget {
class ShieldRoot;
}

namespace titan_runner {

// What the beast page shows of one account, copied under the worker's lock.
struct AccountSnapshot {
  std::string key;
  std::string name;
  int launched = 0;
  std::string done;
  bool stopped = false;
  double skip_until = 0.0;
  std::optional<std::string> queue;
  std::optional<int> stamina;
  bool running = false;   // its turn is under way
  bool draining = false;  // stopped by hand while its turn still runs
};

// What the beast page shows of one worker, copied under its locks.
struct WorkerSnapshot {
  std::string queue;
  int launched = 0;
  int failed = 0;
  int avoided = 0;
  std::string state;
  std::string stop_reason;
  std::optional<int> stamina;
  std::string config;
  std::string account;
  bool active = false;
  std::optional<std::string> running_key;
  std::optional<std::string> current;
  std::vector<AccountSnapshot> accounts;
};

// One account of the window (the record the rotation serves or skips).
struct AccountRecord {
  int launched = 0;
  std::string done;
  bool stopped = false;
  double skip_until = 0.0;
  Json cleared = Json::object();
  std::optional<std::string> queue;
  std::optional<int> capacity;
  std::optional<int> stamina;
};

struct TitanArgs {
  long long hwnd = 0;
  std::string title;
  std::string label;
  std::vector<Json> accounts;
  std::function<void(const std::string&)> log;
  std::function<bool()> is_running;
  std::function<std::shared_ptr<WorkerSession>()> session_fn;
  std::function<void(class TitanRunner&)> on_finish;
  double initial_delay = 0.0;
  double interval = 10.0;
  const aegis_widget::ShieldRoot* root = nullptr;
  std::set<std::string> stopped_keys;
};

class TitanRunner {
 public:
  static constexpr double JOIN_LIMIT = 5.0;

  explicit TitanRunner(TitanArgs args);
  ~TitanRunner();
  TitanRunner(const TitanRunner&) = delete;
  TitanRunner& operator=(const TitanRunner&) = delete;

  static std::string key(const Json& account);
  static bool multi(const Json& account);
  // The account's label when it is set, else its title ("" when it has none);
  // the page matches the worker's "account" text against it.
  static std::string display_name(const Json& account);

  void _say(const std::string& msg) const;
  bool alive() const;
  // The worker's own run flag; its starter sets it on a worker it starts or not.
  bool active() const { return active_.load(); }
  void set_active(bool on) { active_.store(on); }
  const Json* _account_by_key(const std::string& key) const;
  bool is_account_stopped(const std::string& key) const;
  bool is_account_draining(const std::string& key) const;
  bool has_open_accounts() const;

  void stop(const std::string& reason = "");
  bool stop_account(const std::string& key, const std::string& reason = "已手动停止");
  bool resume_account(const std::string& key);

  void state(const std::string& text);
  bool sleep(double sec) const;
  bool _sleep_delay(double sec) const;

  void run();
  // Starts `run` on the worker's own thread (joins a finished one first).
  void start();
  // Stops the worker and waits up to `limit` seconds for its thread; false
  // (and a log line) when it did not end in time.
  bool join(double limit = JOIN_LIMIT);
  // A started thread has not finished its run yet.
  bool thread_running() const { return !finished_.load(); }
  // What the next run waits before it opens its session (the start's stagger).
  double initial_delay() const { return initial_delay_.load(); }
  double interval() const { return interval_; }

  bool switch_to(const Json& account);
  std::vector<Json> pending(std::optional<double> now = std::nullopt) const;
  std::string run_account(const Json& account);
  bool _wait_idle(double sec);
  void _run_loop();

  WorkerSnapshot snapshot() const;
  // Makes a finished worker ready to run again (the page's restart).
  void prepare_restart();

  const long long hwnd;
  const std::string title;
  const std::string label;
  const std::vector<Json> accounts;
  const std::shared_ptr<RallyStats> stats;

  // ---- protection state: the worker's thread only ---------------------------
  double _shield_due = 0.0;
  std::map<std::string, double> _shield_quiet;
  const aegis_widget::ShieldRoot* root;

  // Read by the protection; the session is replaced only between runs.
  std::shared_ptr<WorkerSession> session() const;
  // The starter clears it before a finished worker runs again.
  void set_session(std::shared_ptr<WorkerSession> s);
  std::optional<std::string> running_key() const;
  std::optional<std::string> current() const;
  void set_current(std::optional<std::string> key);
  // A copy of one account's record.
  std::optional<AccountRecord> record(const std::string& key) const;

 private:
  std::string display_name_of_key(const std::string& key) const;
  bool open_locked() const;
  // `run` without marking the worker running.
  void run_body();

  std::function<void(const std::string&)> log_;
  std::function<bool()> is_running_;
  std::function<std::shared_ptr<WorkerSession>()> session_fn_;
  std::function<void(TitanRunner&)> on_finish_;
  std::atomic<double> initial_delay_;
  const double interval_;

  std::atomic<bool> active_{false};
  mutable std::recursive_mutex _state_lock;
  std::shared_ptr<WorkerSession> session_;
  std::optional<std::string> current_;
  std::optional<std::string> _running_key;
  bool _run_aborted = false;
  bool _wake_idle = false;
  std::vector<std::string> order_;  // account keys in account order, each once
  std::map<std::string, AccountRecord> per_account_;

  std::mutex thread_mutex_;
  std::thread thread_;
  std::atomic<bool> finished_{true};
};

// The periodic attack check of a worker; true when the protection flow ran.
bool shield_check(TitanRunner& worker, std::optional<double> now = std::nullopt, bool force = false);
// The frame shows the red alarm while protection is wanted for the account.
bool _urgent_glow(TitanRunner& worker, const common::Frame& frame);

}  // namespace titan_runner
