#pragma once
// The system calls of the hand-over, one source per system.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace updater::platform {

// Starts argv detached with its standard streams on the null device and no
// other handle inherited; a bare program name is looked up on the system's
// search path. Throws std::runtime_error when it cannot start.
void start_detached(const std::vector<std::string>& argv, const std::optional<std::filesystem::path>& cwd,
                    unsigned windows_flags);
long long current_pid();
// The running program file.
std::filesystem::path running_exe();

}  // namespace updater::platform
