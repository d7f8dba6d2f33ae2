#pragma once
// The per-user diagnostics folder and the file helpers that go with it:
// image reading and writing on non-ASCII paths, and pruning a folder to an
// age, count and size budget. None of them keeps state; all of them may be
// called from any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

namespace duty_health {

// "<base>/VexoAssistant/logs[/subdir]", created with its parents on every call.
// Throws std::filesystem::filesystem_error when it cannot be created; the only
// diagnostics operation that lets a file-system error through.
std::filesystem::path diagnostics_dir(std::string_view subdir = "");

// Decodes the file at `path` with common::read_image; `flags` are cv::imread
// flags, none meaning colour (BGR). None for any failure: missing, empty or
// not an image.
std::optional<cv::Mat> imread_unicode(const std::filesystem::path& path, std::optional<int> flags = std::nullopt);

// Encodes `frame` in the format `ext` names (".png", "jpg"; the path's own
// extension plays no part) and writes it, replacing the file atomically and
// creating missing folders. False for an empty frame (nothing is created) and
// for any failure.
bool imwrite_unicode(const std::filesystem::path& path, const cv::Mat& frame, std::string_view ext = ".png");

struct PruneOptions {
  // A zero or unset limit is switched off.
  std::optional<std::int64_t> max_files = 120;
  std::optional<std::int64_t> max_bytes = 52428800;
  std::optional<double> max_age_days = 14;
  // Lower-case name endings such as ".png"; unset or empty: every file counts.
  std::optional<std::vector<std::string>> suffixes = std::nullopt;
};

// Deletes the regular files of `directory` (not recursive) that are older than
// the age limit or, newest first, beyond the count or byte budget; the newest
// young file always stays. Temporary files that an interrupted imwrite_unicode
// left ("a.png.tmp-…", matched on the name they were written for) are
// deleted once they are a minute old and count in no budget. Returns the
// number deleted; 0 for a missing folder and on any error. Files that vanish
// or cannot be deleted are skipped.
int prune_directory(const std::filesystem::path& directory, const PruneOptions& options = {});

}  // namespace duty_health
