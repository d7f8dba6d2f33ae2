#include "runtime/error_log.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cmath>
#include <ctime>
#include <system_error>
#include <typeinfo>
#include <vector>

#include <boost/core/demangle.hpp>
#include <fmt/format.h>

#include "common/clock.h"
#include "common/paths.h"
#include "common/trace.h"
#include "duty_health/diag_writers.h"
#include "os_bridge/ui_fonts.h"
#include "runtime/call_chain.h"
#include "runtime/fault_handler.h"

namespace frontdesk {

namespace {

std::FILE* open_append(const std::filesystem::path& path) {
#if defined(_WIN32)
  return _wfopen(path.c_str(), L"ab");
#else
  return std::fopen(path.c_str(), "ab");
#endif
}

// The report with the platform's line ends.
std::string with_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n')
      out += LINE_END;
    else if (c != '\r')
      out += c;
  }
  return out;
}

}  // namespace

std::string error_log_time(double unix_seconds) {
  double whole = std::floor(unix_seconds);
  long long micros = std::llround((unix_seconds - whole) * 1e6);
  if (micros >= 1000000) {
    whole += 1;
    micros -= 1000000;
  }
  std::tm tm = common::local_tm(whole);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (micros != 0) out += fmt::format(".{:06}", micros);
  return out;
}

namespace {

std::string type_and_message(const std::exception& e) {
  std::string type = boost::core::demangle(typeid(e).name());
  // std::throw_with_nested wraps the thrown type in a library class.
  constexpr std::string_view wrapper = "std::_Nested_exception<";
  if (type.rfind(wrapper, 0) == 0 && type.back() == '>')
    type = type.substr(wrapper.size(), type.size() - wrapper.size() - 1);
  return type + ": " + e.what();
}

// The errors of a chain, the earliest first: an error thrown with
// std::throw_with_nested while an earlier one was handled holds that one.
void collect_chain(const std::exception_ptr& error, std::vector<std::string>& out, int depth) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (depth < 16) {
      if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr())
        collect_chain(nested->nested_ptr(), out, depth + 1);
    }
    out.push_back(type_and_message(e));
  } catch (...) {
    out.push_back("未知错误: a value that is not an exception");
  }
}

// The frames of the log's own reporting functions are not part of what led
// to the error.
bool is_reporting_frame(const CallFrame& f) {
  for (std::string_view own : {"frontdesk::call_chain_here", "frontdesk::ErrorLog::record_exception",
                               "frontdesk::_record_gui_error", "frontdesk::(anonymous namespace)::on_terminate"})
    if (f.function.rfind(own, 0) == 0) return true;
  return false;
}

}  // namespace

std::string describe_exception(const std::exception_ptr& error) {
  if (!error) return "未知错误: no exception";
  std::vector<std::string> chain;
  collect_chain(error, chain, 0);
  std::string out;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) out += "\n\nThe above exception was the direct cause of the following exception:\n\n";
    out += chain[i];
  }
  return out;
}

std::string report_exception(std::string_view doing, const std::exception_ptr& error,
                             const std::vector<CallFrame>& frames) {
  std::vector<CallFrame> own = frames;
  while (!own.empty() && is_reporting_frame(own.back())) own.pop_back();
  std::string report = describe_exception(error);
  if (!doing.empty()) {
    // The label goes on the error's own line, the last one.
    const std::size_t last = report.rfind('\n');
    report.insert(last == std::string::npos ? 0 : last + 1, std::string(doing) + ": ");
  }
  return format_call_chain(own) + report;
}

ErrorLog::ErrorLog(std::filesystem::path path, std::int64_t max_bytes)
    : path_(std::move(path)), max_bytes_(max_bytes) {}

ErrorLog::~ErrorLog() {
  std::lock_guard guard(lock_);
  close_held();
}

bool ErrorLog::holding() const {
  std::lock_guard guard(lock_);
  return held_ != nullptr;
}

bool ErrorLog::hold_open() {
  std::lock_guard guard(lock_);
  if (held_) return true;
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  rotate_if_due();
  return open_held();
}

void ErrorLog::rotate_if_due() {
  try {
    duty_health::rotate_log_file(path_, {max_bytes_, ERROR_LOG_BACKUPS});
  } catch (...) {
    // A rotation that fails leaves the file growing; the record still goes in.
  }
}

bool ErrorLog::open_held() {
  held_ = open_append(path_);
  if (held_) arm_fault_handler(held_);
  return held_ != nullptr;
}

void ErrorLog::close_held() {
  if (!held_) return;
  arm_fault_handler(nullptr);
  std::fclose(held_);
  held_ = nullptr;
}

void ErrorLog::record(std::string_view report) {
  try {
    const std::string text = with_line_ends("\n[" + error_log_time(common::now()) + "]\n" + std::string(report) + "\n");
    std::lock_guard guard(lock_);
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    // While the file is held for the fault dump it only grows: it is
    // rotated at the next start.
    if (!held_) rotate_if_due();
    std::FILE* f = open_append(path_);
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  } catch (...) {
    // Logging never fails towards its caller.
  }
}

void ErrorLog::record_exception(std::string_view doing, const std::exception_ptr& error) {
  std::vector<CallFrame> frames;
  try {
    frames = call_chain_here();
  } catch (...) {
    // Without the chain the error's own line still goes in.
  }
  record(report_exception(doing, error, frames));
}

// ---- the program's error log ------------------------------------------------

QtMessageGoes qt_message_goes(QtMsgType type) {
  switch (type) {
    case QtFatalMsg:
    case QtCriticalMsg:
    case QtWarningMsg:
      // The player's run log holds the program's own lines; what the
      // toolkit reports (under Wine, a system call that failed for every
      // window) is the developer's.
      return QtMessageGoes::error_log;
    default:
      return QtMessageGoes::console;
  }
}

namespace {

std::mutex program_log_lock;
std::unique_ptr<ErrorLog> program_log;

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  switch (qt_message_goes(type)) {
    case QtMessageGoes::error_log: {
      std::string where = context.file ? fmt::format("{}:{}: ", context.file, context.line) : std::string();
      error_log().record("Qt: " + where + message.toStdString());
      break;
    }
    case QtMessageGoes::console:
      std::fputs((message.toStdString() + "\n").c_str(), stderr);
      break;
  }
}

[[noreturn]] void on_terminate() {
  std::exception_ptr error = std::current_exception();
  error_log().record_exception("未捕获的异常，程序终止", error);
  std::abort();
}

}  // namespace

std::filesystem::path default_error_log_path() {
  return common::utf8_path(os_bridge::user_support_dir("VexoAssistant")) / "logs" / "error.log";
}

ErrorLog& error_log() {
  std::lock_guard guard(program_log_lock);
  if (!program_log) program_log = std::make_unique<ErrorLog>(default_error_log_path());
  return *program_log;
}

void install_error_log(std::unique_ptr<ErrorLog> log) {
  std::lock_guard guard(program_log_lock);
  program_log = std::move(log);
}

void install_error_logging() {
  std::set_terminate(&on_terminate);
  qInstallMessageHandler(&on_qt_message);
  common::set_trace_sink([](const std::string& line) { error_log().record(line); });
  error_log().hold_open();
}

void _record_gui_error(std::string_view doing, std::exception_ptr error) {
  try {
    error_log().record_exception(doing, error);
  } catch (...) {
  }
}

void run_guarded(std::string_view doing, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    _record_gui_error(doing, std::current_exception());
  }
}

}  // namespace frontdesk
