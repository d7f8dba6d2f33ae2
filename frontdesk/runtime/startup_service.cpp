#include "runtime/startup_service.h"

#include <stdexcept>

#include "runtime/error_log.h"

namespace frontdesk {

StartupService::StartupService(ErrorLog* errors) : errors_(errors) {}

StartupService::~StartupService() {
  stop_.request_stop();
  join();
}

void StartupService::add(std::string name, std::function<void()> init, Start start) {
  std::lock_guard guard(entries_lock_);
  for (const auto& e : entries_) {
    if (e->name == name) throw std::invalid_argument("initialiser registered twice: " + name);
  }
  auto e = std::make_unique<Entry>();
  e->name = std::move(name);
  e->init = std::move(init);
  e->start = start;
  entries_.push_back(std::move(e));
  all_ready_ = false;
}

StartupService::Entry* StartupService::find(std::string_view name) const {
  std::lock_guard guard(entries_lock_);
  for (const auto& e : entries_) {
    if (e->name == name) return e.get();
  }
  return nullptr;
}

bool StartupService::ready(std::string_view name) const {
  Entry* e = find(name);
  return e && e->state.load() == State::ready;
}

bool StartupService::run_entry(Entry& e) {
  std::lock_guard guard(lazy_lock_);
  // Another thread may have finished it while this one waited.
  if (e.state.load() == State::ready) return true;
  try {
    e.init();
    e.state = State::ready;
    return true;
  } catch (...) {
    e.state = State::failed;
    if (!e.logged) {
      e.logged = true;
      ErrorLog& log = errors_ ? *errors_ : error_log();
      log.record_exception("启动项 " + e.name + " 初始化失败", std::current_exception());
    }
    return false;
  }
}

bool StartupService::ensure(std::string_view name) {
  Entry* e = find(name);
  if (!e) throw std::invalid_argument("no such initialiser: " + std::string(name));
  if (e->state.load() == State::ready) return true;
  return run_entry(*e);
}

bool StartupService::warm_up() {
  if (all_ready_) return true;
  // Held for the whole pass: a first use meanwhile waits for it to end.
  std::lock_guard pass(lazy_lock_);
  if (all_ready_) return true;
  std::vector<Entry*> todo;
  {
    std::lock_guard guard(entries_lock_);
    for (const auto& e : entries_)
      if (e->start == Start::warm_up) todo.push_back(e.get());
  }
  bool complete = true;
  for (Entry* e : todo) {
    if (stop_.stop_requested()) return false;
    State s = e->state.load();
    if (s == State::ready) continue;
    if (s == State::failed) {
      complete = false;
      continue;
    }
    if (!run_entry(*e)) complete = false;
  }
  if (complete) all_ready_ = true;
  return complete;
}

void StartupService::start_warm_up() {
  std::lock_guard guard(thread_lock_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { run_guarded("启动预热", [this] { warm_up(); }); });
}

void StartupService::start_own_thread(std::string_view name) {
  Entry* e = find(name);
  if (!e) throw std::invalid_argument("no such initialiser: " + std::string(name));
  std::lock_guard guard(thread_lock_);
  own_threads_.emplace_back([this, e] {
    run_guarded("启动项 " + e->name, [this, e] {
      if (stop_.stop_requested()) return;
      ensure(e->name);
    });
  });
}

void StartupService::join() {
  std::lock_guard guard(thread_lock_);
  if (thread_.joinable()) thread_.join();
  for (std::thread& t : own_threads_)
    if (t.joinable()) t.join();
  own_threads_.clear();
}

void StartupService::shutdown() {
  stop_.request_stop();
  join();
}

}  // namespace frontdesk
