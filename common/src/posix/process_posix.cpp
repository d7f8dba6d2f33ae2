// Child processes on Linux and macOS through posix_spawn: no copy of the
// parent's page tables (a fork costs tens of milliseconds once the OCR models
// are resident), pipes that no other child inherits, and a wait that polls the
// exit status instead of relying on a SIGCHLD that may come before the wait.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <system_error>
#include <thread>

#include "common/env.h"
#include "common/process.h"

#if defined(__APPLE__)
#include <crt_externs.h>
#endif

namespace common {

namespace {

using Clock = std::chrono::steady_clock;

char** current_environ() {
#if defined(__APPLE__)
  return *_NSGetEnviron();  // a shared library cannot see `environ` there
#else
  return environ;
#endif
}

std::string errno_text(int err) { return std::generic_category().message(err); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A descriptor at 0..2 (a parent started with a standard stream closed) would
// be overwritten by the child's own redirections; move it above them.
int above_standard(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  ::close(fd);
  if (moved < 0) throw ProcessStartError("cannot move a pipe end: " + errno_text(err));
  return moved;
}

void cloexec_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
#if defined(__linux__)
  if (::pipe2(fds, O_CLOEXEC) != 0) throw ProcessStartError("cannot create a pipe: " + errno_text(errno));
#else
  // No pipe2 on macOS; the start lock keeps our own starts out of the gap.
  if (::pipe(fds) != 0) throw ProcessStartError("cannot create a pipe: " + errno_text(errno));
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  read_end.reset(above_standard(fds[0]));
  write_end.reset(above_standard(fds[1]));
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const std::string path = env_utf8("PATH").value_or("/usr/bin:/bin");
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t colon = path.find(':', from);
    if (colon == std::string::npos) colon = path.size();
    std::string dir = path.substr(from, colon - from);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (is_executable_file(candidate)) return candidate;
    from = colon + 1;
  }
  throw ProcessStartError("program not found: " + program);
}

struct SpawnFileActions {
  posix_spawn_file_actions_t fa;
  SpawnFileActions() { posix_spawn_file_actions_init(&fa); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&fa); }
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);  // as Python reports a killed child
  return status;
}

// Kills and reaps the child on every way out that did not reap it.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() {
    if (pid_ > 0) kill_and_reap();
  }
  // The child's exit status when it has ended, else none.
  std::optional<int> poll_exit() {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    pid_ = -1;
    return r < 0 ? -1 : decode_status(status);
  }
  void kill_and_reap() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

// Writing to a child that has exited raises SIGPIPE, which would end the
// program: keep it blocked in this thread while we write and swallow the one
// our writes caused.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
    was_pending_ = pending();
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock() {
    if (!was_pending_ && pending()) {
      sigset_t s;
      sigemptyset(&s);
      sigaddset(&s, SIGPIPE);
      int sig = 0;
      sigwait(&s, &sig);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  static bool pending() {
    sigset_t p;
    sigemptyset(&p);
    sigpending(&p);
    return sigismember(&p, SIGPIPE) == 1;
  }
  sigset_t old_;
  bool was_pending_ = false;
};

pid_t spawn(const std::string& exe, const std::vector<std::string>& argv, const ProcessOptions& options, int in_fd,
            int out_fd, int err_fd) {
  SpawnFileActions actions;
  auto* fa = &actions.fa;
  int rc = 0;
  // Without input the child reads /dev/null: a closed descriptor 0 would be
  // handed to the first file or socket it opens.
  if (in_fd >= 0)
    rc = posix_spawn_file_actions_adddup2(fa, in_fd, 0);
  else
    rc = posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(fa, out_fd, 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(fa, err_fd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors that other code opened without close-on-exec (another
  // library's pipes) stay out of the child, so no grandchild holds them open.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(fa, 3);
#endif
  if (rc == 0 && options.cwd) rc = posix_spawn_file_actions_addchdir_np(fa, options.cwd->c_str());
  if (rc != 0) throw ProcessStartError("cannot prepare the start of " + exe + ": " + errno_text(rc));

  SpawnAttr attrs;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;  // macOS: only the descriptors set up above
#endif
  posix_spawnattr_setsigmask(&attrs.attr, &none);
  posix_spawnattr_setsigdefault(&attrs.attr, &defaults);
  posix_spawnattr_setflags(&attrs.attr, flags);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  args.push_back(const_cast<char*>(exe.c_str()));
  for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  rc = posix_spawn(&pid, exe.c_str(), fa, &attrs.attr, args.data(), current_environ());
  if (rc != 0) throw ProcessStartError("cannot start " + exe + ": " + errno_text(rc));
  return pid;
}

// Milliseconds until the deadline, rounded up; -1 (no limit) without one.
int poll_timeout_ms(bool limited, Clock::time_point deadline) {
  if (!limited) return -1;
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>((left + 999) / 1000, INT_MAX));
}

}  // namespace

CompletedProcess run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty()) throw ProcessStartError("empty command line");
  const std::string exe = resolve(argv[0]);

  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  pid_t pid;
  {
    std::lock_guard<std::mutex> start_lock(process_start_mutex());
    if (options.input) cloexec_pipe(in_r, in_w);
    cloexec_pipe(out_r, out_w);
    cloexec_pipe(err_r, err_w);
    pid = spawn(exe, argv, options, options.input ? in_r.get() : -1, out_w.get(), err_w.get());
    in_r.reset();
    out_w.reset();
    err_w.reset();
  }
  ChildGuard child(pid);

  const bool limited = options.timeout > 0;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                           limited ? std::min(options.timeout, 1.0e9) : 0.0));
  auto timed_out = [&] {
    child.kill_and_reap();
    throw ProcessTimeout("timed out after " + std::to_string(options.timeout) + " s: " + exe);
  };

  std::optional<SigpipeBlock> sigpipe;
  std::string_view to_write;
  if (options.input) {
    sigpipe.emplace();
    to_write = *options.input;
    ::fcntl(in_w.get(), F_SETFL, ::fcntl(in_w.get(), F_GETFL) | O_NONBLOCK);
    if (to_write.empty()) in_w.reset();
  }

  CompletedProcess done;
  char buf[65536];
  // Until both outputs end: a child that exits while a grandchild still holds
  // its output is waited for up to the limit.
  while (out_r.open() || err_r.open() || in_w.open()) {
    pollfd fds[3];
    Fd* owners[3];
    std::string* sinks[3];
    nfds_t n = 0;
    auto watch = [&](Fd& fd, short events, std::string* sink) {
      if (!fd.open()) return;
      fds[n] = pollfd{fd.get(), events, 0};
      owners[n] = &fd;
      sinks[n] = sink;
      ++n;
    };
    watch(out_r, POLLIN, &done.stdout_bytes);
    watch(err_r, POLLIN, &done.stderr_bytes);
    watch(in_w, POLLOUT, nullptr);
    if (limited && Clock::now() >= deadline) timed_out();
    int ready = ::poll(fds, n, poll_timeout_ms(limited, deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("waiting for " + exe + ": " + errno_text(errno));
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      Fd& fd = *owners[i];
      if (!sinks[i]) {
        ssize_t w = ::write(fd.get(), to_write.data(), to_write.size());
        if (w > 0) to_write.remove_prefix(static_cast<std::size_t>(w));
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || to_write.empty() || (fds[i].revents & (POLLERR | POLLHUP)))
          fd.reset();
        continue;
      }
      ssize_t r = ::read(fd.get(), buf, sizeof buf);
      if (r > 0)
        sinks[i]->append(buf, static_cast<std::size_t>(r));
      else if (r == 0 || (errno != EINTR && errno != EAGAIN))
        fd.reset();
    }
  }

  // Both outputs have ended; the exit usually follows at once. Polling the
  // status leaves no signal to miss.
  auto pause = std::chrono::microseconds(50);
  while (true) {
    if (auto code = child.poll_exit()) {
      done.returncode = *code;
      return done;
    }
    if (limited && Clock::now() >= deadline) timed_out();
    auto step = pause;
    if (limited) step = std::min(step, std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()));
    if (step.count() > 0) std::this_thread::sleep_for(step);
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

}  // namespace common
