#pragma once
// The session thread of one controller: it starts a run, hands its outcome
// to the controller through `Sink` and lets a caller wait for its end with a
// time limit. It knows nothing of accounts or tasks.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "hosting/session_link.h"
#include "rota_engine/account_context.h"

namespace frontdesk::hosting {

class SessionRunner {
 public:
  // What a run knows from its start: the task's day and slot keys, the window.
  struct RunFrame {
    autopilot::Mode mode = autopilot::Mode::none;
    const autopilot::TaskFacts* task = nullptr;  // the session's own row, if it has one
    double started = 0;
    std::optional<rota_engine::SlotKey> call_day;
    std::optional<rota_engine::SlotKey> slot;
    std::string title;
  };
  // Where a finished run goes, on the session thread.
  struct Sink {
    // The running session, for a stop.
    std::function<std::shared_ptr<HostedSession>()> current;
    // Fills the frame's keys and title; a throw is recorded and the run goes on.
    std::function<void(RunFrame&)> frame;
    // Runs the session and applies its outcome.
    std::function<void(HostedSession&, const RunFrame&)> apply;
    // The outcome threw: the account is paused, the others go on.
    std::function<void(const RunFrame&, std::exception_ptr)> failed;
    // Gives the controller back on every way out.
    std::function<void(const std::shared_ptr<HostedSession>&, const RunFrame&)> release;
    std::function<void(const std::string& doing, std::exception_ptr)> record;
  };

  explicit SessionRunner(Sink sink) : sink_(std::move(sink)) {}
  // The owner calls join_for_close first; this only joins what is left.
  ~SessionRunner();
  SessionRunner(const SessionRunner&) = delete;
  SessionRunner& operator=(const SessionRunner&) = delete;

  // Starts the thread of `session` once the previous thread has ended.
  void launch(const std::shared_ptr<HostedSession>& session);
  // The thread's body: the frame, the run and its outcome, the release.
  void _run_session(const std::shared_ptr<HostedSession>& session);
  // Waits up to `limit_seconds` (real seconds) for the thread to end; true
  // when no thread is left.
  bool join_session(double limit_seconds);
  // The same after asking the running session to stop.
  bool stop_and_join(double limit_seconds);
  // Joins a thread that has ended; never waits.
  void reap_session_thread();
  bool session_thread_alive() const;
  // Stops the running session and waits for its thread without a limit.
  void join_for_close();

 private:
  Sink sink_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  bool done_ = true;
};

}  // namespace frontdesk::hosting
