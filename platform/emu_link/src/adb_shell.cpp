#include "emu_link/adb_shell.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/process.hpp>
#if defined(_WIN32)
#include <boost/process/windows.hpp>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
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
constexpr double MAX_WAIT = 86400.0;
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

bool MarkerScan::look(std::string_view pending, bool eof) {
  constexpr auto npos = std::string_view::npos;
  if (at_ == npos) {
    at_ = pending.find(marker_, searched_ >= marker_.size() ? searched_ - marker_.size() + 1 : 0);
    searched_ = pending.size();
    if (at_ == npos) return false;
    nl_from_ = at_ + marker_.size();
  }
  const std::size_t nl = pending.find('\n', nl_from_);
  nl_from_ = pending.size();
  if (nl != npos) {
    line_end_ = nl + 1;
    return true;
  }
  // The last line of a child that ended may lack its line feed.
  if (eof) {
    line_end_ = pending.size();
    return true;
  }
  return false;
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
  if (t.empty() || t.size() > 9) return 0;
  int value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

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

// One shell child with its pipes and the output it printed that no command has
// taken yet. A new child starts with nothing pending, so the lines of a stopped
// child never reach a later command.
struct AdbShellSession::Child {
  asio::io_context io;
  bp::async_pipe in{io};
  bp::async_pipe out{io};
  bp::child proc;
  std::string pending;
  bool eof = false;

  // Runs the io context until `done` or the deadline; false on time-out (the
  // operation is then cancelled and its handler has run).
  bool run_until(const bool& done, steady::time_point deadline) {
    io.restart();
    while (!done && steady::now() < deadline) io.run_one_until(deadline);
    if (done) return true;
    in.cancel();
    out.cancel();
    io.restart();
    io.run();
    return done;
  }

  // Reads what arrives until then; false when nothing did.
  bool read_some(steady::time_point until) {
    std::array<char, 65536> chunk;
    bool done = false, got = false;
    out.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& ec, std::size_t n) {
      done = true;
      if (n > 0) {
        pending.append(chunk.data(), n);
        got = true;
      }
      if (ec && ec != asio::error::operation_aborted) eof = true;
    });
    run_until(done, until);
    return got;
  }

  bool write_all(const std::string& payload, steady::time_point deadline) {
    bool done = false;
    boost::system::error_code result;
    asio::async_write(in, asio::buffer(payload), [&](const boost::system::error_code& ec, std::size_t) {
      done = true;
      result = ec;
    });
    if (!run_until(done, deadline)) return false;
    return !result;
  }

  bool alive() {
    std::error_code ec;
    return proc.valid() && proc.running(ec) && !ec;
  }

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
    boost::system::error_code bec;
    in.close(bec);
    out.close(bec);
  }
};

AdbShellSession::AdbShellSession(std::string adb_exe_, std::string serial_, std::size_t max_output_)
    : adb_exe(std::move(adb_exe_)), serial(std::move(serial_)), max_output(max_output_) {}

AdbShellSession::~AdbShellSession() { _kill(); }

void AdbShellSession::_start() {
  _kill();
  // Pipes are made and the child started under the one start lock, so no
  // other child started meanwhile inherits an end of these pipes.
  std::lock_guard<std::mutex> start_lock(common::process_start_mutex());
  auto child = std::make_unique<Child>();
  std::error_code ec;
#if defined(_WIN32)
  // Wide arguments: Boost.Process hands narrow ones to CreateProcessA, which
  // reads them in the ANSI code page.
  std::vector<std::wstring> args = {L"-s", to_wide(serial), L"shell"};
  child->proc = bp::child(bp::exe = common::utf8_path(adb_exe).wstring(), bp::args = args, (bp::std_in < child->in),
                          ((bp::std_out & bp::std_err) > child->out), bp::windows::create_no_window, ec);
#else
  for (int fd :
       {child->in.native_source(), child->in.native_sink(), child->out.native_source(), child->out.native_sink()})
    set_cloexec(fd);
  std::vector<std::string> args = {"-s", serial, "shell"};
  child->proc = bp::child(bp::exe = adb_exe, bp::args = args, (bp::std_in < child->in),
                          ((bp::std_out & bp::std_err) > child->out), ec);
#endif
  if (ec) throw std::system_error(ec, "cannot start " + adb_exe);
  _proc = std::move(child);
}

void AdbShellSession::_kill() {
  std::unique_ptr<Child> child = std::move(_proc);
  if (!child) return;
  child->stop();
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
  const double seconds = timeout >= MIN_WAIT ? std::min(timeout, MAX_WAIT) : MIN_WAIT;  // NaN too
  const auto wait = std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));

  if (!_proc->write_all(detail::shell_payload(command, marker), steady::now() + wait)) {
    _kill();
    return failed;
  }
  const auto deadline = steady::now() + wait;
  const auto slice = std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(SLICE));
  // The output is everything before the marker; its line ends the command.
  std::string& pending = _proc->pending;
  detail::MarkerScan scan(marker);
  while (!scan.look(pending, _proc->eof)) {
    if (_proc->eof || pending.size() > max_output || steady::now() >= deadline) {
      _kill();
      return failed;
    }
    if (!_proc->read_some(std::min(deadline, steady::now() + slice)) && !_proc->eof && !_proc->alive()) {
      _kill();
      return failed;
    }
  }
  const std::size_t at = scan.marker_at();
  const std::size_t line_end = scan.line_end();
  if (at > max_output) {
    _kill();
    return failed;
  }
  // The command ran, whatever stands where its status belongs: failing it here
  // would have the caller send it once more.
  const int status =
      detail::parse_status(std::string_view(pending).substr(at + marker.size(), line_end - at - marker.size()));
  // What follows the marker line belongs to the next command.
  std::string rest = pending.substr(line_end);
  pending.resize(at);
  std::string output = std::move(pending);
  pending = std::move(rest);
  return ShellResult{std::move(output), status};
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
