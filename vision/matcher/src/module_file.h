#pragma once
// The platform part of finding the assets folder.

#include <filesystem>
#include <optional>

namespace matcher::detail {

// The library or program file that holds `address`, or none.
std::optional<std::filesystem::path> module_file(const void* address);

}  // namespace matcher::detail
