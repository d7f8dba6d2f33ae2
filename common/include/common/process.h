#pragma once
// Runs an outside program to completion with its output captured and a time
// limit. The one way every deliverable starts a child tool (ps, the emulator
// managers, adb one-shot commands).

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace common {

struct CompletedProcess {
  int returncode = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// The program could not be started (missing, not executable).
class ProcessStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The time limit passed; the child has been killed.
class ProcessTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProcessOptions {
  double timeout = 10.0;             // seconds; <= 0 waits without limit
  std::optional<std::string> input;  // written to the child's standard input
  std::optional<std::string> cwd;
};

// argv[0] is the program: a path, or a name looked up on PATH. Without input
// the child's standard input is the null device. On Linux and macOS it
// inherits no other descriptor; on Windows it gets no console window.
// Any exit status is returned, never thrown; a child ended by a signal gives
// minus the signal's number. A child that has exited while a child of its own
// still holds its output open is waited for up to the limit.
CompletedProcess run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Held by every start of a child process, here and in the persistent shells:
// on Windows a child inherits every inheritable pipe end open at its start, so
// two children started at once can hold each other's output open.
std::mutex& process_start_mutex();

}  // namespace common
