#pragma once
// The one way other threads hand work to the UI thread: a queue of jobs that
// a timer drains on the UI thread, up to 100 jobs a pass, again after 12 ms
// when a pass ran a job and after 50 ms when it found none. A job that throws
// is written to the error log with what it was; the pass goes on.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include <QPointer>

#include "ui_kit/scheduler.h"

class QObject;

namespace frontdesk::look {

class UiJobQueue {
 public:
  static constexpr int PASS_LIMIT = 100;
  static constexpr int BUSY_DELAY_MS = 12;
  static constexpr int IDLE_DELAY_MS = 50;

  struct Job {
    std::string what;
    std::function<void()> fn;
  };

  explicit UiJobQueue(ui_kit::Scheduler& scheduler);
  ~UiJobQueue();
  UiJobQueue(const UiJobQueue&) = delete;
  UiJobQueue& operator=(const UiJobQueue&) = delete;

  // Arms the first pass (50 ms). UI thread.
  void start();
  // No pass runs or re-arms afterwards; queued jobs are dropped with the
  // queue. UI thread.
  void stop();

  // Any thread; never blocks, never fails. `what` names the job in the
  // error log.
  void post(std::function<void()> fn, std::string what = {});
  // `_safe_after`: on the UI thread a timer of `ms`; elsewhere a job that
  // arms that timer when it runs, or the job itself for 0 or less.
  void safe_after(int ms, std::function<void()> fn, std::string what = {});
  // Runs fn on the UI thread, never inside the call, while `widget` still
  // lives. A job for no widget (a windowless controller) never runs.
  void post_widget_ui(QObject* widget, std::function<void()> fn, std::string what = {});

  // One pass; the number of jobs taken. Only the drain timer calls it, and
  // tests.
  int drain();
  std::size_t pending() const;
  bool running() const { return running_; }

 private:
  void arm(int ms);
  static void run_job(Job& job);

  ui_kit::Scheduler& scheduler_;
  mutable std::mutex lock_;
  std::deque<Job> jobs_;
  bool running_ = false;
  ui_kit::Scheduler::TimerId timer_ = 0;
};

// For a thread that may outlive the queue it was given (a detached worker):
// posts only while `queue` still exists, false when it is gone or none.
bool post_if_alive(UiJobQueue* queue, std::function<void()> fn, std::string what = {});

// The main window's queue, for code that holds only a widget. None before the
// main window exists and after it is gone.
UiJobQueue* main_jobs();
void set_main_jobs(UiJobQueue* queue);

// `_post_widget_ui` through the main window's queue; dropped (and traced)
// when there is none.
void post_widget_ui(QObject* widget, std::function<void()> fn, std::string what = {});

}  // namespace frontdesk::look
