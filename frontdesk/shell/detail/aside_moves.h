#pragma once
// Test seam: how a refused settings or target file is moved or copied aside.
// Tests put a mover in that fails, as a locked file or a full disk would make
// it.

#include <filesystem>
#include <functional>
#include <system_error>

namespace frontdesk::shell::detail {

enum class AsideStep { move, copy };
using AsideMover =
    std::function<std::error_code(AsideStep step, const std::filesystem::path& from, const std::filesystem::path& to)>;

// Installs `mover` (none: the file system's rename and copy); returns the one
// it replaces.
AsideMover set_aside_mover(AsideMover mover);

// Moves or copies `from` to `to` through the mover in force.
std::error_code move_aside(AsideStep step, const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace frontdesk::shell::detail
