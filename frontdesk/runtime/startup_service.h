#pragma once
// The heavy parts of the program (the OCR engine, template matchers, the fast
// capture service) are linked in but made ready by named initialisers: one
// warm-up thread runs them in order once the main window is shown, and a use
// that comes first runs its own initialiser on its own thread. One
// re-entrant lock guards every run, and the warm-up holds it for its whole
// pass, so a use that comes meanwhile waits for the pass to end. A failure
// is written to the error log once; the rest still start.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/clock.h"

namespace frontdesk {

class ErrorLog;

class StartupService {
 public:
  // `errors` receives the failures; none: the program's error log.
  explicit StartupService(ErrorLog* errors = nullptr);
  ~StartupService();  // stops and joins the warm-up
  StartupService(const StartupService&) = delete;
  StartupService& operator=(const StartupService&) = delete;

  // Registers an initialiser before the warm-up starts; a name is registered
  // once. An initialiser reports failure by throwing.
  void add(std::string name, std::function<void()> init);

  // Makes `name` ready: at once when it is, else runs its initialiser (or
  // waits for the warm-up pass in progress). A failed initialiser is tried again here,
  // but logged only the first time. An unknown name throws
  // std::invalid_argument.
  bool ensure(std::string_view name);
  bool ready(std::string_view name) const;

  // Runs every initialiser not yet ready in registration order; one that
  // failed before is not tried again. True when all are ready.
  bool warm_up();
  // warm_up() on the service's own thread after `delay` seconds (once; later
  // calls do nothing). A shutdown during the delay skips the pass.
  void start_warm_up(double delay = 0);
  // Waits for the warm-up thread, if any.
  void join();
  // Lets the warm-up end after the initialiser it is running, and waits.
  void shutdown();
  bool all_ready() const { return all_ready_.load(); }

 private:
  enum class State { pending, ready, failed };
  struct Entry {
    std::string name;
    std::function<void()> init;
    std::atomic<State> state{State::pending};
    bool logged = false;  // under `lazy_lock_`
  };
  Entry* find(std::string_view name) const;
  bool run_entry(Entry& e);

  ErrorLog* errors_;
  mutable std::mutex entries_lock_;
  std::recursive_mutex lazy_lock_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::atomic<bool> all_ready_{false};
  common::StopSignal stop_;
  std::mutex thread_lock_;
  std::thread thread_;
  bool started_ = false;
};

// The program's service; initialisers are registered at start.
StartupService& startup_service();

}  // namespace frontdesk
