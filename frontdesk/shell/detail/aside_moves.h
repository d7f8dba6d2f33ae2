#pragma once
// Test seam: how a refused settings or target file is moved aside.
// Tests put a mover in that fails, as a locked file or a full disk would make
// it.

#include <filesystem>
#include <functional>
#include <system_error>

namespace frontdesk::shell::detail {

using AsideMover = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Installs `mover` (none: the file system's rename); returns the one it
// replaces.
AsideMover set_aside_mover(AsideMover mover);

// Moves `from` to `to` through the mover in force.
std::error_code move_aside(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace frontdesk::shell::detail
