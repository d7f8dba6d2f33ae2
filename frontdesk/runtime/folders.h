#pragma once
// Where the program finds its read-only assets and keeps its settings files.
// Nothing is cached: each call works the path out again.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontdesk {

// The folder of the program file. The program records it at start; until then
// (and in tests that record none) it is the working folder.
std::filesystem::path app_dir();
void set_program_folder(std::optional<std::filesystem::path> folder);

// The folder of settings.json, auto_targets.json, quick_claim_defaults.json
// and the daily state file: the folder chosen at start (choose_data_folder);
// before that, the program folder, or on macOS "VexoAssistant" in the user's
// application-support folder, so nothing inside the signed bundle is written.
std::filesystem::path data_dir();

// The files data_dir holds, by name.
inline constexpr std::string_view DATA_FILES[] = {"settings.json", "auto_targets.json", "quick_claim_defaults.json",
                                                  "hosting_daily_state.json"};

struct DataFolderChoice {
  std::filesystem::path folder;
  // The per-user folder rather than the program folder.
  bool per_user = false;
  // Files brought over from the program folder: moved, copied (the original
  // could not be removed and is no longer used), and those that could not be.
  std::vector<std::string> moved;
  std::vector<std::string> copied;
  std::vector<std::string> not_moved;
  // The line the run log gets when files came over from the program folder:
  // where they went and which; empty otherwise.
  std::string log_line;
};

// Decides, once at start, where this run keeps its files: beside the program
// while the program folder can be written (a portable copy), otherwise (an
// installed copy, a read-only folder) and always on macOS the per-user folder
// "VexoAssistant", into which the files still beside the program are moved
// once; where that folder cannot be written either, where the files are: in
// it once they were moved there, else beside the program. data_dir() answers
// the choice from then on.
DataFolderChoice choose_data_folder();
// The choice of this run; none before choose_data_folder.
std::optional<DataFolderChoice> data_folder_choice();
// Forgets the choice (tests).
void reset_data_folder();

// The asset `relative_path` (UTF-8, "/" or the platform's separator) joined
// to the program folder; an absolute path stays as it is. Nothing is checked:
// a missing asset is met when it is opened.
std::filesystem::path resource_path(std::string_view relative_path);

}  // namespace frontdesk
