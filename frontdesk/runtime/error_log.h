#pragma once
// error.log: every error the program does not handle, every caught error code
// wants on record, and the dump of a fatal fault. Rotated by size with two
// backups, at start and also while the program runs. Writing never fails
// towards the caller: a record that cannot be written is lost.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QtGlobal>

namespace frontdesk {

inline constexpr std::int64_t ERROR_LOG_MAX_BYTES = 5242880;
inline constexpr int ERROR_LOG_BACKUPS = 2;

#if defined(_WIN32)
inline constexpr std::string_view LINE_END = "\r\n";
#else
inline constexpr std::string_view LINE_END = "\n";
#endif

class ErrorLog {
 public:
  explicit ErrorLog(std::filesystem::path path, std::int64_t max_bytes = ERROR_LOG_MAX_BYTES);
  ~ErrorLog();
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Rotates when due, opens the file for the life of the object and hands it
  // to the fault handler. A second call after a successful one does nothing;
  // after a failed open the next call tries again. True while a file is held.
  bool hold_open();
  bool holding() const;

  // One record: an empty line, "[local time]", then the report's lines.
  void record(std::string_view report);
  // The report of a caught exception (report_exception) with the chain of
  // calls that reached the reporter.
  void record_exception(std::string_view doing, const std::exception_ptr& error);

 private:
  void rotate_if_due();
  bool open_held();
  void close_held();

  std::filesystem::path path_;
  std::int64_t max_bytes_;
  mutable std::mutex lock_;
  std::FILE* held_ = nullptr;
};

// "2025-01-31T08:05:09.120345", without the fraction when it is zero.
std::string error_log_time(double unix_seconds);
// The text of an exception for the log: "<type>: <message>", after the
// errors it was thrown from (std::throw_with_nested), the earliest first.
std::string describe_exception(const std::exception_ptr& error);
struct CallFrame;
// The chain of calls, outermost first (without the log's own reporting
// frames), then describe_exception with "<what it was doing>: " before the
// last error's line. Only that line without frames.
std::string report_exception(std::string_view doing, const std::exception_ptr& error,
                             const std::vector<CallFrame>& frames);

// ---- the program's error log ----------------------------------------------
// "VexoAssistant/logs/error.log" in the per-user folder.
std::filesystem::path default_error_log_path();
// The log the program writes to; created on first use at the default path
// unless one was installed (tests install one in a temporary folder).
ErrorLog& error_log();
void install_error_log(std::unique_ptr<ErrorLog> log);

// Where a message of Qt goes: its warnings, criticals and fatal messages to
// the error log, never to the player's run log; its debug and info lines to
// the console (a Windows program has none).
enum class QtMessageGoes { error_log, console };
QtMessageGoes qt_message_goes(QtMsgType type);

// Routes std::terminate, Qt's messages (qt_message_goes) and the trace
// lines to the error log, holds the file open and arms the fatal-fault dump.
// Safe to call more than once.
void install_error_logging();

// Writes a caught exception (the current one when none is given) to the
// program's error log; never throws.
void _record_gui_error(std::string_view doing, std::exception_ptr error = std::current_exception());

// Runs `body` and writes anything it throws to the error log: the top of
// every thread body, timer callback and job.
void run_guarded(std::string_view doing, const std::function<void()>& body) noexcept;

}  // namespace frontdesk
