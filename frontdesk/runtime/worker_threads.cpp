#include "runtime/worker_threads.h"

#include <algorithm>

namespace frontdesk {

void WorkerThreads::start(std::function<void()> body, std::function<void()> ended) {
  reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread t([body = std::move(body), ended = std::move(ended), done] {
    try {
      body();
    } catch (...) {
      // The bodies report their own faults; this one must not end the program.
    }
    done->store(true);
    if (ended) ended();
  });
  workers_.push_back({std::move(t), std::move(done)});
}

bool WorkerThreads::running() const {
  return std::any_of(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); });
}

void WorkerThreads::reap() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerThreads::join() {
  for (auto& w : workers_)
    if (w.thread.joinable()) w.thread.join();
  workers_.clear();
}

}  // namespace frontdesk
