#pragma once
// A program folder and a per-user folder of their own for each test, with
// the program's error log in the latter.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/paths.h"
#include "common/trace.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace frontdesk::test {

// Text as the program writes its files here: Windows' line ends on Windows.
inline std::string written(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += LINE_END;
    else
      out += c;
  }
  return out;
}

struct Sandbox {
  testkit::TempDir dir;
  testkit::ScopedEnv local_app_data{"LOCALAPPDATA", common::path_utf8(dir.path() / "user")};
  std::filesystem::path app = dir.path() / "app";
  std::filesystem::path logs = dir.path() / "user" / "VexoAssistant" / "logs";
  ErrorLog* errors = nullptr;

  Sandbox() {
    std::filesystem::create_directories(app);
    auto log = std::make_unique<ErrorLog>(logs / "error.log");
    errors = log.get();
    install_error_log(std::move(log));
    set_program_folder(app);
    // As the program's start points it.
    common::reset_trace_limits();
    common::set_trace_sink([](const std::string& line) { error_log().record(line); });
  }
  ~Sandbox() {
    common::set_trace_sink({});
    reset_data_folder();
    set_program_folder(std::nullopt);
    install_error_log(nullptr);
  }

  std::string error_text() const {
    std::error_code ec;
    if (!std::filesystem::exists(logs / "error.log", ec)) return {};
    return testkit::read_file(logs / "error.log");
  }
  // Records in the error log (each begins with an empty line and "[").
  int error_records() const {
    const std::string text = error_text();
    int n = 0;
    for (std::size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) ++n;
    return n;
  }
};

}  // namespace frontdesk::test
