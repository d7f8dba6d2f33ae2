#pragma once
// Test seam of the town HUD icons: the folder their templates are read from.

#include <filesystem>
#include <optional>

namespace side_chores::detail {

// None: the matcher's assets folder.
void set_town_assets_dir(std::optional<std::filesystem::path> dir);
std::filesystem::path town_assets_dir();

}  // namespace side_chores::detail
