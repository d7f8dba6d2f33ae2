#include "common/trace.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

#include "common/clock.h"

namespace common {
namespace {

constexpr double TRACE_INTERVAL = 60.0;

std::mutex trace_mutex;
TraceSink trace_sink;
std::map<std::tuple<std::string, int, std::string>, double> last_written;

// Only the file's own name: build folders differ between machines.
std::string_view base_name(const char* file) {
  std::string_view f = file ? file : "?";
  const auto slash = f.find_last_of("/\\");
  return slash == std::string_view::npos ? f : f.substr(slash + 1);
}

}  // namespace

void set_trace_sink(TraceSink sink) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  trace_sink = std::move(sink);
}

void trace_failure(const char* file, int line, std::string_view cause, std::string_view detail) {
  const std::string_view name = base_name(file);
  const double t = monotonic();
  TraceSink sink;
  {
    std::lock_guard<std::mutex> lock(trace_mutex);
    auto key = std::make_tuple(std::string(name), line, std::string(cause));
    auto it = last_written.find(key);
    if (it != last_written.end() && t - it->second < TRACE_INTERVAL) return;
    last_written[std::move(key)] = t;
    sink = trace_sink;
  }
  std::string text;
  text.reserve(name.size() + cause.size() + detail.size() + 16);
  text.append(name).append(":").append(std::to_string(line)).append(" ").append(cause);
  if (!detail.empty()) text.append(": ").append(detail);
  if (sink) {
    sink(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void reset_trace_limits() {
  std::lock_guard<std::mutex> lock(trace_mutex);
  last_written.clear();
}

}  // namespace common
