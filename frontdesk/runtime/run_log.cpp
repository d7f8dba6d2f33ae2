#include "runtime/run_log.h"

#include <chrono>
#include <ctime>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/paths.h"
#include "runtime/error_log.h"

namespace frontdesk {

namespace {

double modified_at(const std::filesystem::path& path) {
  auto t = std::filesystem::last_write_time(path);
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

}  // namespace

std::string run_log_day(double unix_seconds) {
  std::tm tm = common::local_tm(unix_seconds);
  return fmt::format("{:04}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

RunLog::RunLog(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::optional<std::string> RunLog::open_day() const {
  std::lock_guard guard(lock_);
  return day_;
}

void RunLog::open_file(const std::string& day) {
  stream_.open(dir_ / ("run_" + day + ".log"), std::ios::out | std::ios::app | std::ios::binary);
}

void RunLog::close() {
  std::lock_guard guard(lock_);
  stream_.close();
}

bool RunLog::switch_to(const std::string& day) {
  if (stream_.is_open()) stream_.close();
  day_.reset();
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  stream_.clear();
  open_file(day);
  if (!stream_.is_open()) return false;
  day_ = day;
  prune();
  return true;
}

void RunLog::append(std::string_view line) {
  try {
    // The day the call began, taken before the lock.
    const std::string day = run_log_day(common::now());
    std::lock_guard guard(lock_);
    // A failed switch leaves no day: the next line tries the switch again.
    if (day_ != day) {
      if (!switch_to(day)) return;
    } else if (!stream_.is_open()) {
      // A write failed before: the day's file again, with no day switch.
      stream_.clear();
      open_file(day);
      if (!stream_.is_open()) return;
    }
    stream_ << line << LINE_END;
    stream_.flush();
    // The line is lost. A stream that failed once refuses every later line,
    // so the next line opens the day's file afresh.
    if (!stream_) stream_.close();
  } catch (...) {
    // Logging never fails towards its caller.
  }
}

void RunLog::prune() {
  try {
    const double cutoff = common::now() - RUN_LOG_KEEP_DAYS * 86400.0;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) entries.push_back(entry.path());
    // The first failure ends the pass; the files not yet visited wait for
    // the next day switch.
    for (const auto& p : entries) {
      const std::string name = common::path_utf8(p.filename());
      if (!name.starts_with("run_") || !name.ends_with(".log")) continue;
      if (modified_at(p) < cutoff) std::filesystem::remove(p);
    }
  } catch (...) {
  }
}

std::string run_log_stamp() {
  std::tm tm = common::local_tm(common::now());
  return fmt::format("[{:02}:{:02}:{:02}] ", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

RunLog& run_log() {
  static RunLog log(default_error_log_path().parent_path());
  return log;
}

void _append_run_log(std::string_view line) { run_log().append(line); }

}  // namespace frontdesk
