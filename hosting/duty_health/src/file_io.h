#pragma once
// File input and output of the diagnostics helpers: whole files as bytes
// through std::filesystem paths (wide-character on Windows), atomic writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace duty_health::detail {

// The whole file, or none when it cannot be opened or read.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// Writes into a temporary file beside `path`, then renames it over `path`, so
// a reader never sees half a file. False on any failure; the temporary file
// does not outlive a failure.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// UTF-8 text of a path.
std::string path_utf8(const std::filesystem::path& path);

}  // namespace duty_health::detail
