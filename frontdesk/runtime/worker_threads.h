#pragma once
// Worker threads that their owner starts and joins: no thread outlives the
// object whose work it does.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace frontdesk {

// Worker threads of one owner: each body on a thread of its own, joined
// before the owner goes.
class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { join(); }
  // `ended` runs on the worker after the body, also when the body threw.
  void start(std::function<void()> body, std::function<void()> ended = {});
  // A body still runs.
  bool running() const;
  // Joins the threads whose bodies ended.
  void reap();
  // Waits for every body.
  void join();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
};

}  // namespace frontdesk
