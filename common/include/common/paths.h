#pragma once
// Paths are UTF-8 text in this program. std::filesystem::path(std::string) and
// path::string() go through the ANSI code page on Windows and lose Chinese
// folder names, so every path made from text and every path turned back into
// text goes through these two.

#include <filesystem>
#include <string>
#include <string_view>

namespace common {

std::filesystem::path utf8_path(std::string_view utf8);
std::string path_utf8(const std::filesystem::path& path);

// Per-user base folder: LOCALAPPDATA, or the user's home folder when it is
// missing or empty. Throws std::filesystem::filesystem_error when there is none.
std::filesystem::path user_base_dir();

}  // namespace common
