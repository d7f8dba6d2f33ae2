#pragma once
// A zip package unpacked into a staging folder inside the updates folder,
// every entry checked before anything is written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "updater/records.h"

namespace updater {

struct StagingLimits {
  std::uint64_t max_total_bytes = 4ull << 30;  // unpacked, all entries together
  std::uint64_t max_entries = 50000;
};

// The refusal text for one entry name, or empty when it may be unpacked.
std::string refuse_entry_name(std::string_view name);

// Empties `stage_dir` (it must lie inside updates_dir()), checks and unpacks
// the package, and returns the folder holding `exe_name`. UpdateError on
// any refusal or failure.
std::string prepare_zip_staging(const std::filesystem::path& zip_path, const std::filesystem::path& stage_dir,
                                std::string_view exe_name = DEFAULT_EXE_NAME, const StagingLimits& limits = {});

// The staging folder of a version: updates_dir()/stage_<safe version>.
std::filesystem::path stage_dir_for(std::string_view version);

// Removes `path` with everything in it only when its real path lies strictly
// inside the real path of `root`; false when it refused or failed.
bool remove_tree_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// The removal list of a macOS patch, filtered to safe relative paths.
std::vector<std::string> safe_mac_patch_removals(const std::filesystem::path& manifest_path,
                                                 const std::filesystem::path& dst_app);

}  // namespace updater
