#pragma once
// Writers that turn a moment of trouble into files for later inspection
// without ever disturbing the caller: size-based log rotation, single
// diagnostic frames and error snapshots (picture plus OCR lines).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "common/ocr_line.h"

namespace duty_health {

struct RotateOptions {
  std::int64_t max_bytes = 5242880;
  int backups = 2;
};

// Once the file has reached `max_bytes`, drops the oldest backup, shifts
// "path.1".."path.(n-1)" up by one and renames the file to "path.1" (with no
// backups it is deleted). Never creates the new log. True when rotated or
// deleted; false when there was nothing to do or a file-system step failed.
// Callers serialise it against their own appends.
bool rotate_log_file(const std::filesystem::path& path, const RotateOptions& options = {});

struct DiagnosticFrameOptions {
  std::int64_t max_files = 100;
  std::int64_t max_bytes = 41943040;
};

// The tag made usable in a file name: `fallback` when empty, each run of
// \ / : * ? " < > | or white space as one "_", cut to 40 characters.
std::string safe_name(std::string_view tag, std::string_view fallback);

// Writes encoded PNG bytes as "<stem>_<unix nanoseconds>.png" into
// diagnostics_dir(subdir), the stem as given (the caller made it safe), and
// prunes the folder's PNGs like save_diagnostic_frame. Throws on failure, so
// a caller can say what went wrong.
std::filesystem::path write_diagnostic_png(std::string_view png, std::string_view stem,
                                           std::string_view subdir = "diagnostics",
                                           const DiagnosticFrameOptions& options = {});

// Writes `frame` as "<safe prefix>_<unix nanoseconds>.png" into
// diagnostics_dir(subdir) and prunes the folder's PNGs (14 days and the given
// budget). The written path, or none for an empty frame or any failure.
std::optional<std::filesystem::path> save_diagnostic_frame(const cv::Mat& frame, std::string_view prefix,
                                                           std::string_view subdir = "diagnostics",
                                                           const DiagnosticFrameOptions& options = {});

// Writes "<directory>/<local %Y%m%d_%H%M%S>_<safe task>" + ".png" (when there
// is a frame) and + ".txt" (one "text\tx\ty" line per OCR line, three
// decimals), then prunes the folder. The base without extension, or none on
// any failure; a picture already written stays.
std::optional<std::filesystem::path> save_error_snapshot(const cv::Mat& frame, const common::OcrLines& lines,
                                                         std::string_view task, const std::filesystem::path& directory);

}  // namespace duty_health
