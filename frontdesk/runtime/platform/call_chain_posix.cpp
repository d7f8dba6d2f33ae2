// The chain of calls on Linux and macOS: the return addresses from execinfo,
// the module and symbol of each from the dynamic loader, and, where GCC's
// libbacktrace is there, the source file, line and function from the debug
// information (read once, on the first report).
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <boost/core/demangle.hpp>

#if defined(VEXO_HAVE_LIBBACKTRACE)
#include <backtrace.h>
#endif

#include "runtime/call_chain.h"

namespace frontdesk {

namespace {

#if defined(VEXO_HAVE_LIBBACKTRACE)
void ignore_error(void*, const char*, int) {}

backtrace_state* debug_info() {
  static backtrace_state* state = backtrace_create_state(nullptr, 1, &ignore_error, nullptr);
  return state;
}

// Inlined calls come first, the function the address lies in last: the
// outermost of them is the one kept.
int take_line(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  auto* frame = static_cast<CallFrame*>(data);
  if (file && *file) {
    frame->file = file;
    frame->line = line;
  }
  if (function && *function) frame->function = boost::core::demangle(function);
  return 0;
}
#endif

}  // namespace

std::vector<CallFrame> call_chain_here(int skip) {
  void* pcs[64];
  const int n = ::backtrace(pcs, 64);
  std::vector<CallFrame> frames;
  // pcs[0] is this function itself.
  for (int i = 1 + std::max(skip, 0); i < n; ++i) {
    CallFrame frame;
    // A return address points past its call: look up the call itself.
    const auto pc = reinterpret_cast<std::uintptr_t>(pcs[i]) - 1;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(pc), &info) != 0) {
      if (info.dli_fname) frame.module = std::filesystem::path(info.dli_fname).filename().string();
      frame.offset = pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
      if (info.dli_sname) frame.function = boost::core::demangle(info.dli_sname);
    }
#if defined(VEXO_HAVE_LIBBACKTRACE)
    if (backtrace_state* state = debug_info()) {
      static std::mutex lock;
      std::lock_guard guard(lock);
      backtrace_pcinfo(state, pc, &take_line, &ignore_error, &frame);
    }
#endif
    frames.push_back(std::move(frame));
  }
  std::reverse(frames.begin(), frames.end());
  return frames;
}

}  // namespace frontdesk
