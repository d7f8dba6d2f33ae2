#include "look/ui_jobs.h"

#include <atomic>
#include <exception>
#include <set>

#include <QObject>

#include "common/trace.h"
#include "runtime/error_log.h"

namespace frontdesk::look {

namespace {

std::atomic<UiJobQueue*> MAIN_JOBS{nullptr};

// The queues that exist; a post through post_if_alive holds the lock, so a
// queue never goes away in the middle of one.
std::mutex LIVE_LOCK;
std::set<const UiJobQueue*>& live_queues() {
  static std::set<const UiJobQueue*> live;
  return live;
}

}  // namespace

UiJobQueue::UiJobQueue(ui_kit::Scheduler& scheduler) : scheduler_(scheduler) {
  std::lock_guard guard(LIVE_LOCK);
  live_queues().insert(this);
}

UiJobQueue::~UiJobQueue() {
  {
    std::lock_guard guard(LIVE_LOCK);
    live_queues().erase(this);
  }
  stop();
  UiJobQueue* self = this;
  MAIN_JOBS.compare_exchange_strong(self, nullptr);
}

void UiJobQueue::start() {
  if (running_) return;
  running_ = true;
  arm(IDLE_DELAY_MS);
}

void UiJobQueue::stop() {
  running_ = false;
  if (timer_) scheduler_.cancel(timer_);
  timer_ = 0;
}

void UiJobQueue::post(std::function<void()> fn, std::string what) {
  if (!fn) return;
  std::lock_guard guard(lock_);
  jobs_.push_back(Job{std::move(what), std::move(fn)});
}

void UiJobQueue::safe_after(int ms, std::function<void()> fn, std::string what) {
  if (!fn) return;
  if (!scheduler_.on_ui_thread()) {
    if (ms > 0) {
      // The timer starts on the UI thread, counted from the pass that runs
      // this job.
      post([this, ms, fn = std::move(fn), what]() mutable { safe_after(ms, std::move(fn), std::move(what)); }, what);
    } else {
      post(std::move(fn), std::move(what));
    }
    return;
  }
  if (!running_) return;
  scheduler_.after(ms, [fn = std::move(fn), what = std::move(what)]() mutable {
    Job job{std::move(what), std::move(fn)};
    run_job(job);
  });
}

void UiJobQueue::post_widget_ui(QObject* widget, std::function<void()> fn, std::string what) {
  // No widget (a windowless controller): nothing to test for life, so the
  // job is dropped.
  if (!fn || !widget) return;
  QPointer<QObject> target(widget);
  auto job = [target, fn = std::move(fn)] {
    if (target) fn();
  };
  if (scheduler_.on_ui_thread()) {
    // Never inside the call, even on the UI thread.
    if (running_)
      scheduler_.after(0, [job, what]() mutable {
        Job j{std::move(what), std::move(job)};
        run_job(j);
      });
    return;
  }
  post(std::move(job), std::move(what));
}

int UiJobQueue::drain() {
  timer_ = 0;
  int taken = 0;
  while (taken < PASS_LIMIT) {
    Job job;
    {
      std::lock_guard guard(lock_);
      if (jobs_.empty()) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    ++taken;
    run_job(job);
  }
  if (running_) arm(taken > 0 ? BUSY_DELAY_MS : IDLE_DELAY_MS);
  return taken;
}

std::size_t UiJobQueue::pending() const {
  std::lock_guard guard(lock_);
  return jobs_.size();
}

void UiJobQueue::arm(int ms) {
  timer_ = scheduler_.after(ms, [this] { drain(); });
}

void UiJobQueue::run_job(Job& job) {
  const std::string& name = job.what.empty() ? std::string("unnamed job") : job.what;
  // Every failure gets its own entry with its chain of calls: the trace
  // would hold back a job that fails again within the minute.
  run_guarded("界面任务 " + name, job.fn);
}

bool post_if_alive(UiJobQueue* queue, std::function<void()> fn, std::string what) {
  if (!queue) return false;
  std::lock_guard guard(LIVE_LOCK);
  if (!live_queues().count(queue)) return false;
  queue->post(std::move(fn), std::move(what));
  return true;
}

UiJobQueue* main_jobs() { return MAIN_JOBS.load(); }

void set_main_jobs(UiJobQueue* queue) { MAIN_JOBS.store(queue); }

void post_widget_ui(QObject* widget, std::function<void()> fn, std::string what) {
  if (UiJobQueue* queue = main_jobs()) {
    queue->post_widget_ui(widget, std::move(fn), std::move(what));
    return;
  }
  VEXO_TRACE("ui job dropped, no main window", what);
}

}  // namespace frontdesk::look
