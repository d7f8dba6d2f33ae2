// The fatal-fault dump on Linux and macOS: a signal handler that writes the
// signal's name and the faulting thread's stack with async-signal-safe calls
// only, then lets the default action end the process.
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "runtime/fault_handler.h"

namespace frontdesk {

namespace {

std::atomic<int> dump_fd{-1};
std::atomic<bool> installed{false};

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS};

void put(int fd, const char* text) {
  ssize_t ignored = ::write(fd, text, std::strlen(text));
  (void)ignored;
}

const char* fault_name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "Fatal fault: access violation (SIGSEGV)\n";
    case SIGILL:
      return "Fatal fault: illegal instruction (SIGILL)\n";
    case SIGFPE:
      return "Fatal fault: arithmetic fault (SIGFPE)\n";
    case SIGABRT:
      return "Fatal fault: abort (SIGABRT)\n";
    default:
      return "Fatal fault: bus error (SIGBUS)\n";
  }
}

void on_fault(int sig) {
  int fd = dump_fd.load();
  if (fd >= 0) {
    put(fd, "\n");
    put(fd, fault_name(sig));
    put(fd, "Current thread:\n");
    void* frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

bool arm_fault_handler(std::FILE* file) {
  dump_fd.store(file ? ::fileno(file) : -1);
  if (installed.exchange(true)) return true;
  // backtrace() loads its unwinder on first use, which is not safe inside a
  // handler: load it now.
  void* warm[1];
  ::backtrace(warm, 1);
  bool ok = true;
  for (int sig : FAULT_SIGNALS) {
    struct sigaction action {};
    action.sa_handler = &on_fault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
  }
  return ok;
}

}  // namespace frontdesk
