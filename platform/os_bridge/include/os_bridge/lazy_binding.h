#pragma once
// A value built on first use and published once to every thread. A build that
// throws stores nothing, so the next call builds again.

#include <atomic>
#include <memory>
#include <mutex>

namespace os_bridge::detail {

template <class T>
class LazyBinding {
 public:
  template <class Build>
  const T& get(Build&& build) {
    if (const T* p = ptr_.load(std::memory_order_acquire)) return *p;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const T* p = ptr_.load(std::memory_order_relaxed)) return *p;
    owned_ = std::make_unique<T>(build());
    ptr_.store(owned_.get(), std::memory_order_release);
    return *owned_;
  }
  bool built() const { return ptr_.load(std::memory_order_acquire) != nullptr; }

 private:
  std::atomic<const T*> ptr_{nullptr};
  std::mutex mutex_;
  std::unique_ptr<T> owned_;
};

}  // namespace os_bridge::detail
