#pragma once
// Where template pictures are read from.

#include <filesystem>

namespace matcher {

// The "assets" folder beside the library file that holds the matcher; when
// that file cannot be told, "assets" under the working folder.
std::filesystem::path assets_dir();

}  // namespace matcher
