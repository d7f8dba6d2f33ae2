#pragma once
// The heavy parts of the program (the OCR engine, template matchers, the fast
// capture service) are linked in but made ready by named initialisers: one
// warm-up thread runs them in order once the main window is shown, except
// those that start on a thread of their own (the OCR engine, later), and a
// use that comes first runs its own initialiser on its own thread. One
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
  ~StartupService();  // stops and joins its threads
  StartupService(const StartupService&) = delete;
  StartupService& operator=(const StartupService&) = delete;

  // Who runs an initialiser when no use comes first.
  enum class Start { warm_up, own_thread };
  // Registers an initialiser before the warm-up starts; a name is registered
  // once. An initialiser reports failure by throwing.
  void add(std::string name, std::function<void()> init, Start start = Start::warm_up);

  // Makes `name` ready: at once when it is, else runs its initialiser (or
  // waits for the warm-up pass in progress). A failed initialiser is tried again here,
  // but logged only the first time. An unknown name throws
  // std::invalid_argument.
  bool ensure(std::string_view name);
  bool ready(std::string_view name) const;

  // Runs every warm-up initialiser not yet ready in registration order; one
  // that failed before is not tried again. True when all are ready.
  bool warm_up();
  // warm_up() on a thread of the service (once; later calls do nothing).
  // After a shutdown the pass runs nothing.
  void start_warm_up();
  // ensure(name) on a thread of its own; after a shutdown it runs nothing.
  // An unknown name throws std::invalid_argument here.
  void start_own_thread(std::string_view name);
  // Waits for the service's threads, if any.
  void join();
  // Lets the threads end after the initialiser each is running, and waits.
  void shutdown();
  bool all_ready() const { return all_ready_.load(); }

 private:
  enum class State { pending, ready, failed };
  struct Entry {
    std::string name;
    std::function<void()> init;
    Start start = Start::warm_up;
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
  std::vector<std::thread> own_threads_;
  bool started_ = false;
};

}  // namespace frontdesk
