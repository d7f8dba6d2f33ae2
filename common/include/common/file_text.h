#pragma once
// Whole small files (settings, calibration tables, pictures a user records)
// read and written as bytes.

#include <filesystem>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>

namespace common {

// The file's bytes, or none when it is no regular file or cannot be opened
// or read. On Windows it shares deletion (a writer's rename over the file
// never fails the read) and waits briefly for a holder that shares nothing.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

// Creates the missing folders, then writes through write_file_atomic. Throws
// std::runtime_error "写入失败：<path>" when the bytes cannot be written.
void write_file_with_folders(const std::filesystem::path& path, std::string_view bytes);

// What stopped a write of `file`, in the user's words and with its path:
// "无法写入 <file>（<cause>）", the cause no access, a read-only or full
// disk, a missing folder or a file another program holds, else the system's
// own message of the error.
std::string write_failure_text(const std::filesystem::path& file, const std::error_code& error);

// Renames a file that cannot be read to "<name>.bad-<local time>[-n]" beside
// it, so what it held is kept and the next save cannot overwrite it. The new
// path, or none when the file could not be moved (it stays in place).
std::optional<std::filesystem::path> keep_file_aside(const std::filesystem::path& path);

// `p` unless it is unset or empty.
std::filesystem::path path_or(const std::optional<std::filesystem::path>& p, const std::filesystem::path& fallback);

// A file name's part made from free text: each run of blanks or of the
// characters no file name may hold ("\/:*?"<>|") becomes one "_".
std::string file_name_part(std::string_view text);

}  // namespace common
