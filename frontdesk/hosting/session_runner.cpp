// The session thread and its time-limited join.
#include "hosting/session_runner.h"

#include <chrono>

#include "common/clock.h"

namespace frontdesk::hosting {

SessionRunner::~SessionRunner() {
  if (thread_.joinable()) thread_.join();
}

void SessionRunner::launch(const std::shared_ptr<HostedSession>& session) {
  // The last thread has released its session; it may still be on its last
  // lines, which take no lock the caller could hold.
  std::thread previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::move(thread_);
  }
  if (previous.joinable()) previous.join();
  std::lock_guard lock(mutex_);
  done_ = false;
  thread_ = std::thread([this, session] { _run_session(session); });
}

void SessionRunner::_run_session(const std::shared_ptr<HostedSession>& session) {
  RunFrame frame;
  frame.mode = session->mode;
  frame.task = session->task;
  frame.started = common::now();
  try {
    if (sink_.frame) sink_.frame(frame);
  } catch (...) {
    if (sink_.record) sink_.record("会话开始", std::current_exception());
  }
  if (frame.title.empty()) frame.title = "未选窗口";
  try {
    if (sink_.apply) sink_.apply(*session, frame);
  } catch (...) {
    try {
      if (sink_.failed) sink_.failed(frame, std::current_exception());
    } catch (...) {
      if (sink_.record) sink_.record("托管任务异常处理", std::current_exception());
    }
  }
  if (sink_.release) sink_.release(session, frame);
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
}

void SessionRunner::reap_session_thread() {
  std::thread t;
  {
    std::lock_guard lock(mutex_);
    if (!done_ || !thread_.joinable()) return;
    t = std::move(thread_);
  }
  t.join();
}

bool SessionRunner::session_thread_alive() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && !done_;
}

bool SessionRunner::stop_and_join(double limit_seconds) {
  if (auto s = sink_.current ? sink_.current() : nullptr) s->stop();
  return join_session(limit_seconds);
}

bool SessionRunner::join_session(double limit_seconds) {
  {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) return true;
    const auto limit = std::chrono::duration<double>(limit_seconds);
    if (!cv_.wait_for(lock, limit, [this] { return done_; })) return false;
  }
  reap_session_thread();
  return true;
}

void SessionRunner::join_for_close() {
  if (auto s = sink_.current ? sink_.current() : nullptr) s->stop();
  std::thread t;
  {
    std::lock_guard lock(mutex_);
    t = std::move(thread_);
  }
  if (t.joinable()) t.join();
}

}  // namespace frontdesk::hosting
