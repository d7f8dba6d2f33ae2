#pragma once
// A zip package unpacked into a staging folder inside the updates folder,
// every entry checked before anything is written.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "updater/records.h"

namespace updater {

// Whether packages are unpacked by Windows' file system here.
#ifdef _WIN32
inline constexpr bool UNPACKS_ON_WINDOWS = true;
#else
inline constexpr bool UNPACKS_ON_WINDOWS = false;
#endif

// The refusal text for one entry name, or empty when it may be unpacked.
// A device name (CON, AUX, COM1 ...) is refused where Windows unpacks: there
// the name opens the device, never a file of the staging folder.
std::string refuse_entry_name(std::string_view name, bool windows = UNPACKS_ON_WINDOWS);

// Whether `p` is `root` or below it, by whole components of their normalised
// forms, a separator at the end of either left out; where Windows unpacks, in
// any case.
bool path_within(const std::filesystem::path& root, const std::filesystem::path& p, bool windows = UNPACKS_ON_WINDOWS);

// `p` without the separators at its end ("/a/App.app/" is "/a/App.app"), as a
// folder is compared; a root ("/", "C:\") stays as it is.
std::filesystem::path without_trailing_separator(std::filesystem::path p);

// Empties `stage_dir` (what cannot be deleted stays), checks and unpacks the
// package, and returns the folder holding `exe_name`. UpdateError on any
// refusal or failure of the package.
std::string prepare_zip_staging(const std::filesystem::path& zip_path, const std::filesystem::path& stage_dir,
                                std::string_view exe_name = DEFAULT_EXE_NAME);

// The staging folder of a version: updates_dir()/"stage_" + the version as
// written; the safe version instead when it holds a separator ('/', and where
// Windows unpacks '\\'), which would lead out of the updates folder.
std::filesystem::path stage_dir_for(std::string_view version, bool windows = UNPACKS_ON_WINDOWS);

// The removal list of a macOS patch, filtered to safe relative paths.
std::vector<std::string> safe_mac_patch_removals(const std::filesystem::path& manifest_path,
                                                 const std::filesystem::path& dst_app);

}  // namespace updater
