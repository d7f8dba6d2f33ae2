#include "emu_link/adb_shell.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/process.hpp>
#if defined(_WIN32)
#include <boost/process/windows.hpp>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#endif
#if defined(__linux__)
#include <sys/random.h>
#elif defined(__APPLE__)
#include <stdlib.h>
#endif

#include "common/paths.h"
#include "common/process.h"
#include "emu_link/module_state.h"
#include "emu_link/native_lib.h"

namespace bp = boost::process;
namespace asio = boost::asio;

namespace emu_link {

namespace {

using steady = std::chrono::steady_clock;

constexpr double MIN_WAIT = 0.5;  // s; a command never gets less
constexpr double SLICE = 0.25;    // s; how soon a silently dead child is noticed
constexpr double MAX_WAIT = 1e9;  // s; an endless time-out: the deadline still fits the clock
constexpr std::string_view MARKER_PREFIX = "__VEXO_DONE_";

void random_bytes(unsigned char* out, std::size_t n) {
#if defined(__linux__)
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r > 0) got += static_cast<std::size_t>(r);
  }
#elif defined(__APPLE__)
  ::arc4random_buf(out, n);
#else
  std::random_device rd;  // rand_s on the Windows runtime
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(rd());
#endif
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

namespace detail {

void LineSplitter::feed(std::string_view chunk, std::vector<std::string>& lines) {
  while (!chunk.empty()) {
    const std::size_t nl = chunk.find('\n');
    if (nl == std::string_view::npos) {
      partial_.append(chunk);
      return;
    }
    partial_.append(chunk.substr(0, nl + 1));
    chunk.remove_prefix(nl + 1);
    lines.emplace_back();
    lines.back().swap(partial_);
  }
}

std::optional<std::string> LineSplitter::finish() {
  if (partial_.empty()) return std::nullopt;
  std::string last;
  last.swap(partial_);
  return last;
}

int parse_status(std::string_view rest) {
  std::string ascii;
  for (char c : rest)
    if (static_cast<unsigned char>(c) < 0x80) ascii.push_back(c);
  std::size_t b = 0, e = ascii.size();
  while (b < e && is_ascii_space(ascii[b])) ++b;
  while (e > b && is_ascii_space(ascii[e - 1])) --e;
  std::string_view t(ascii.data() + b, e - b);
  if (t.empty()) return 0;
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return 0;
  // A status past the int range keeps its sign at the range's end: a failure
  // stays a failure, whatever its length.
  const long long limit =
      negative ? -static_cast<long long>(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
  long long value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    value = std::min(limit, value * 10 + (c - '0'));
  }
  return static_cast<int>(negative ? -value : value);
}

double shell_wait_seconds(double timeout) { return timeout >= MIN_WAIT ? std::min(timeout, MAX_WAIT) : MIN_WAIT; }

}  // namespace detail

namespace {

#if !defined(_WIN32)
void set_cloexec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Writing to a shell that just died raises SIGPIPE, which would end the whole
// program; keep it blocked on this thread and swallow one we caused.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeGuard() {
    if (!already_pending_) {
      timespec zero{0, 0};
      while (sigtimedwait(&set_, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t set_, old_;
  bool already_pending_ = false;
};
#else
struct SigpipeGuard {};
#endif

}  // namespace

namespace detail {

// The command line as it is, then the line that echoes the marker and the
// command's status.
std::string shell_payload(const std::string& command, const std::string& marker) {
  return command + "\necho " + marker + "$?\n";
}

}  // namespace detail

std::string make_shell_marker() {
  std::array<unsigned char, 6> raw{};
  random_bytes(raw.data(), raw.size());
  std::string marker(MARKER_PREFIX);
  char hex[3];
  for (unsigned char b : raw) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    marker += hex;
  }
  marker += "__";
  return marker;
}

// The lines one child printed that no command has taken yet, filled by that
// child's reader alone; the null entry is the end mark. A new child gets a new
// queue, so the lines of a stopped child never reach a later command.
struct AdbShellSession::LineQueue {
  using Entry = std::optional<std::string>;

  void put(std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> lk(m);
    if (stopped) return;
    for (auto& line : lines) entries.emplace_back(std::move(line));
    lines.clear();
    cv.notify_all();
  }

  void put_end() {
    std::lock_guard<std::mutex> lk(m);
    entries.emplace_back(std::nullopt);
    cv.notify_all();
  }

  // Every entry that stands, or that arrives within `wait`; none when nothing did.
  bool take(steady::duration wait, std::deque<Entry>& out) {
    std::unique_lock<std::mutex> lk(m);
    if (!cv.wait_for(lk, wait, [&] { return !entries.empty(); })) return false;
    for (auto& e : entries) out.emplace_back(std::move(e));
    entries.clear();
    return true;
  }

  // Entries a command did not take go back in front, for the next one.
  void give_back(std::deque<Entry>& rest) {
    std::lock_guard<std::mutex> lk(m);
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) entries.emplace_front(std::move(*it));
    rest.clear();
  }

  void stop() {
    std::lock_guard<std::mutex> lk(m);
    stopped = true;
  }

  std::mutex m;
  std::condition_variable cv;
  std::deque<Entry> entries;
  bool stopped = false;
};

// The child's merged output and the thread that reads it into the queue. The
// reader owns it; the session only asks it to close.
struct AdbShellSession::Reader {
  explicit Reader(std::shared_ptr<LineQueue> queue_) : queue(std::move(queue_)) {}

  void pump() {
    std::array<char, 65536> chunk;
    std::vector<std::string> got;
    for (;;) {
      bool done = false, ended = false;
      std::size_t n = 0;
      out.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& ec, std::size_t count) {
        done = true;
        n = count;
        ended = static_cast<bool>(ec);
      });
      try {
        io.restart();
        while (!done) io.run_one();
        lines.feed(std::string_view(chunk.data(), n), got);
        if (!got.empty()) queue->put(got);
      } catch (...) {
        ended = true;
      }
      if (ended || n == 0) break;
    }
    try {
      if (auto last = lines.finish()) {
        got.assign(1, std::move(*last));
        queue->put(got);
      }
    } catch (...) {
    }
    queue->put_end();
    boost::system::error_code ec;
    out.close(ec);
  }

  // Closes the pipe on the reader's own thread, which ends its read.
  static void close(const std::shared_ptr<Reader>& reader) {
    reader->queue->stop();
    asio::post(reader->io, [weak = std::weak_ptr<Reader>(reader)] {
      if (auto r = weak.lock()) {
        boost::system::error_code ec;
        r->out.close(ec);
      }
    });
  }

  std::shared_ptr<LineQueue> queue;
  detail::LineSplitter lines;
  asio::io_context io;
  bp::async_pipe out{io};
};

struct AdbShellSession::Child {
  bp::pipe in;
  bp::child proc;

  bool write_all(const std::string& payload) {
    try {
      std::size_t sent = 0;
      while (sent < payload.size()) {
        const std::size_t part = std::min<std::size_t>(payload.size() - sent, 1 << 20);
        const int n = in.write(payload.data() + sent, static_cast<int>(part));
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
      }
      return true;
    } catch (...) {
      return false;
    }
  }

  bool alive() {
    std::error_code ec;
    return proc.valid() && proc.running(ec) && !ec;
  }

  // Terminates the child and closes its input; the output is the reader's to close.
  void stop() {
    std::error_code ec;
#if !defined(_WIN32)
    int pid = proc.valid() ? proc.id() : 0;
#endif
    if (proc.valid()) proc.terminate(ec);
#if !defined(_WIN32)
    // Reap the killed child if it goes at once, so killed shells leave no zombies.
    for (int i = 0; pid > 0 && i < 100; ++i) {
      int st = 0;
      if (::waitpid(pid, &st, WNOHANG) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
#endif
    proc.detach();
    try {
      in.close();
    } catch (...) {
    }
  }
};

AdbShellSession::AdbShellSession(std::string adb_exe_, std::string serial_)
    : adb_exe(std::move(adb_exe_)), serial(std::move(serial_)) {}

AdbShellSession::~AdbShellSession() { _kill(); }

void AdbShellSession::_start() {
  _kill();
  _queue = std::make_shared<LineQueue>();
  std::shared_ptr<Reader> reader;
  std::unique_ptr<Child> child;
  {
    // Pipes are made and the child started under the one start lock, so no
    // other child started meanwhile inherits an end of these pipes.
    std::lock_guard<std::mutex> start_lock(common::process_start_mutex());
    reader = std::make_shared<Reader>(_queue);
    child = std::make_unique<Child>();
    std::error_code ec;
#if defined(_WIN32)
    // Wide arguments: Boost.Process hands narrow ones to CreateProcessA, which
    // reads them in the ANSI code page.
    std::vector<std::wstring> args = {L"-s", to_wide(serial), L"shell"};
    child->proc = bp::child(bp::exe = common::utf8_path(adb_exe).wstring(), bp::args = args, (bp::std_in < child->in),
                            ((bp::std_out & bp::std_err) > reader->out), bp::windows::create_no_window, ec);
#else
    for (int fd :
         {child->in.native_source(), child->in.native_sink(), reader->out.native_source(), reader->out.native_sink()})
      set_cloexec(fd);
    std::vector<std::string> args = {"-s", serial, "shell"};
    child->proc = bp::child(bp::exe = adb_exe, bp::args = args, (bp::std_in < child->in),
                            ((bp::std_out & bp::std_err) > reader->out), ec);
#endif
    if (ec) throw std::system_error(ec, "cannot start " + adb_exe);
  }
  _proc = std::move(child);
  _reader = reader;
  // The reader does not keep the program alive at exit.
  std::thread([reader] { reader->pump(); }).detach();
}

void AdbShellSession::_kill() {
  std::unique_ptr<Child> child = std::move(_proc);
  if (!child) return;
  child->stop();
  if (auto reader = _reader.lock()) Reader::close(reader);
}

bool AdbShellSession::child_alive() const { return _proc && _proc->alive(); }

std::optional<int> AdbShellSession::child_pid() {
  std::lock_guard<std::mutex> guard(_lock);
  if (!child_alive()) return std::nullopt;
  return _proc->proc.id();
}

ShellResult AdbShellSession::run(const std::string& command, double timeout) {
  const ShellResult failed{std::nullopt, -1};
  std::lock_guard<std::mutex> guard(_lock);
  if (_closed) return failed;
  [[maybe_unused]] SigpipeGuard no_sigpipe;
  if (!child_alive()) {
    try {
      _start();
    } catch (const std::exception&) {
      return failed;
    }
  }
  const std::string marker = make_shell_marker();
  if (!_proc->write_all(detail::shell_payload(command, marker))) {
    _kill();
    return failed;
  }
  const auto deadline = steady::now() + std::chrono::duration_cast<steady::duration>(
                                            std::chrono::duration<double>(detail::shell_wait_seconds(timeout)));
  const auto slice = std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(SLICE));
  std::string output;
  std::deque<LineQueue::Entry> taken;
  for (;;) {
    const auto remaining = deadline - steady::now();
    if (remaining <= steady::duration::zero()) {
      _kill();
      return failed;
    }
    if (taken.empty() && !_queue->take(std::min(slice, remaining), taken)) {
      if (!child_alive()) {
        _kill();
        return failed;
      }
      continue;
    }
    while (!taken.empty()) {
      LineQueue::Entry entry = std::move(taken.front());
      taken.pop_front();
      if (!entry) {
        _kill();
        return failed;
      }
      const std::size_t at = entry->find(marker);
      if (at == std::string::npos) {
        output += *entry;
        continue;
      }
      // What the child printed after the marker's line belongs to the next command.
      _queue->give_back(taken);
      output.append(*entry, 0, at);
      // The command ran, whatever stands where its status belongs: failing it
      // here would have the caller send it once more.
      const int status = detail::parse_status(std::string_view(*entry).substr(at + marker.size()));
      return ShellResult{std::move(output), status};
    }
  }
}

void AdbShellSession::close() {
  std::lock_guard<std::mutex> guard(_lock);
  _closed = true;
  _kill();
}

namespace detail {

std::shared_ptr<AdbShellSession> _get_adb_shell(const std::string& adb_exe, const std::string& serial) {
  std::lock_guard<std::mutex> guard(_lock);
  auto& slot = _adb_shells[ShellKey{adb_exe, serial}];
  if (!slot) slot = std::make_shared<AdbShellSession>(adb_exe, serial);
  return slot;
}

void _drop_adb_shell(const std::string& adb_exe, const std::string& serial) {
  std::shared_ptr<AdbShellSession> removed;
  {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _adb_shells.find(ShellKey{adb_exe, serial});
    if (it == _adb_shells.end()) return;
    removed = std::move(it->second);
    _adb_shells.erase(it);
  }
  removed->close();
}

}  // namespace detail

}  // namespace emu_link
