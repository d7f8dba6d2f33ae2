#pragma once
// The run log: the main window's log lines, one file "run_<%Y%m%d>.log" per
// local day in the logs folder, files older than 14 days pruned at each day
// switch. A line that cannot be written is dropped without a word anywhere;
// opening is retried on the next line.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace frontdesk {

inline constexpr int RUN_LOG_KEEP_DAYS = 14;

class RunLog {
 public:
  explicit RunLog(std::filesystem::path dir);
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Writes `line` as it is and a line end to the day's file; never throws.
  void append(std::string_view line);
  // Deletes "run_*.log" files last modified more than 14 days ago, in the
  // folder's own order; the first failure ends the pass.
  void prune();

  // The day text of the open file; none while no file is open.
  std::optional<std::string> open_day() const;
  // Closes the open file (Windows removes no open file); the next line
  // opens it again.
  void close();

 private:
  bool switch_to(const std::string& day);
  void open_file(const std::string& day);

  std::filesystem::path dir_;
  mutable std::mutex lock_;
  std::optional<std::string> day_;
  std::ofstream stream_;
};

// The day text of a Unix time: local "%Y%m%d".
std::string run_log_day(double unix_seconds);

// "[HH:MM:SS] ", the local time a line of the run log starts with.
std::string run_log_stamp();

// The program's run log, in the folder of the error log.
RunLog& run_log();
void _append_run_log(std::string_view line);

}  // namespace frontdesk
