#pragma once
// Test seam of the navigator's calibration data: the folder the routes file
// and the reference pictures are read from.

#include <filesystem>
#include <optional>

namespace borough_route::detail {

// None: the matcher's assets folder.
void set_assets_dir(std::optional<std::filesystem::path> dir);

}  // namespace borough_route::detail
