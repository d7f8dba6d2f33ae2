#pragma once
// A test that needs a fresh start of the program (its logs, its data folder
// and its heap are set once a process) runs in a process of its own: the
// test starts this executable again for itself alone and takes its outcome.
//
//   TEST(Suite, Name) {
//     if (!testkit::in_a_process_of_its_own()) return;
//     ...
//   }

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// The variable that names the test a run of this executable was started for.
inline constexpr const char* OWN_PROCESS_TEST = "VEXO_OWN_PROCESS_TEST";

// True in the run started for the current test: its body runs there.
// Elsewhere starts that run with `env` set (none: removed), waits for it at
// most `limit_s` seconds and fails the current test unless the run passed the
// test, then returns false.
// `cwd`, when given, is the run's working folder.
bool in_a_process_of_its_own(const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {},
                             double limit_s = 1500, const std::optional<std::filesystem::path>& cwd = std::nullopt);

}  // namespace testkit
