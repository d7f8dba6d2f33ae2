#pragma once
// A frame's lines read on several threads at once, widest first so that no
// thread is left with a long line at the end.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

namespace familiar_reforge::detail {

// Calls read(thread, i) once for every line i, on `threads` threads (the
// caller's the first); the first error stops the others and is rethrown.
template <class Read>
void spread_lines(const std::vector<cv::Mat>& lines, std::size_t threads, const Read& read) {
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lines[a].cols > lines[b].cols; });
  std::atomic<std::size_t> next{0};
  std::mutex error_lock;
  std::exception_ptr error;
  auto work = [&](std::size_t thread) {
    try {
      for (std::size_t k; (k = next.fetch_add(1)) < order.size();) read(thread, order[k]);
    } catch (...) {
      std::lock_guard<std::mutex> lock(error_lock);
      if (!error) error = std::current_exception();
      next.store(order.size());
    }
  };
  threads = std::max<std::size_t>(1, std::min(threads, lines.size()));
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work, t);
  work(0);
  for (std::thread& t : helpers) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace familiar_reforge::detail
