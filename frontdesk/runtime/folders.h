#pragma once
// Where the program finds its read-only assets and keeps its settings files.
// Nothing is cached: each call works the path out again.

#include <filesystem>
#include <optional>
#include <string_view>

namespace frontdesk {

// The folder of the program file. The program records it at start; until then
// (and in tests that record none) it is the working folder.
std::filesystem::path app_dir();
void set_program_folder(std::optional<std::filesystem::path> folder);

// The folder of settings.json, auto_targets.json, quick_claim_defaults.json
// and the daily state file: the program folder.
std::filesystem::path data_dir();

// The asset `relative_path` (UTF-8, "/" or the platform's separator) under
// the program folder. None, with one line in the error log, for a path that
// is absolute or leaves the "assets" folder ("..", a link pointing out):
// asset names come from targets files and imported presets.
std::optional<std::filesystem::path> resource_path(std::string_view relative_path);

}  // namespace frontdesk
