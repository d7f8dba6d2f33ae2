#pragma once
// One long-lived `adb -s SERIAL shell` per device, fed one command after
// another; each command ends with an echo of a fresh marker and its status, so
// no process is started per tap, key or probe.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emu_link {

// Output bytes (undecoded) up to the marker, and the command's exit status.
// Every failure is (no output, -1).
struct ShellResult {
  std::optional<std::string> output;
  int status = -1;
};

class AdbShellSession {
 public:
  AdbShellSession(std::string adb_exe, std::string serial);
  ~AdbShellSession();
  AdbShellSession(const AdbShellSession&) = delete;
  AdbShellSession& operator=(const AdbShellSession&) = delete;

  // Runs one command; waits at least 0.5 s however small the time-out. The
  // command text goes to the shell as it is, its lines run in turn.
  ShellResult run(const std::string& command, double timeout = 10.0);
  // Marks the session closed for good and stops its child; waits for a
  // command in progress.
  void close();

  const std::string adb_exe;
  const std::string serial;

  // Process id of the current child, or none (tests use it to kill it from outside).
  std::optional<int> child_pid();

 private:
  struct LineQueue;
  struct Reader;
  struct Child;
  void _start();
  void _kill();
  bool child_alive() const;

  std::mutex _lock;
  std::unique_ptr<Child> _proc;
  // The current child's output lines, filled by its reader thread.
  std::shared_ptr<LineQueue> _queue;
  std::weak_ptr<Reader> _reader;
  bool _closed = false;
};

// Random end marker: "__VEXO_DONE_" + 12 lowercase hex digits + "__".
std::string make_shell_marker();

namespace detail {

// Cuts a child's output, read in pieces of any size, into lines with their
// line feed.
class LineSplitter {
 public:
  void feed(std::string_view chunk, std::vector<std::string>& lines);
  // The last line, without a line feed, once the output has ended.
  std::optional<std::string> finish();

 private:
  std::string partial_;
};

// The status a marker line carries after the marker; 0 when it is not a
// decimal integer, the int range's end when it lies beyond it.
int parse_status(std::string_view rest);
// How long a command waits for its marker: never less than half a second,
// and an endless time-out only as long as the clock can hold.
double shell_wait_seconds(double timeout);
// What is written to the shell for one command: the command's line, then the
// marker echo on a line of its own.
std::string shell_payload(const std::string& command, const std::string& marker);

// The cached session of (adb program, serial), created without a child when missing.
std::shared_ptr<AdbShellSession> _get_adb_shell(const std::string& adb_exe, const std::string& serial);
// Removes the pair's session, if any, and closes it after releasing the module lock.
void _drop_adb_shell(const std::string& adb_exe, const std::string& serial);

}  // namespace detail

}  // namespace emu_link
