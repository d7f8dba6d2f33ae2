#pragma once
// File output of the diagnostics helpers: atomic writes through
// std::filesystem paths (wide-character on Windows).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace duty_health::detail {

// Writes into a temporary file beside `path`, then renames it over `path`, so
// a reader never sees half a file. False on any failure; the temporary file
// does not outlive a failure, unless the process dies during the write.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The name of the file a temporary file of write_file_atomic was written
// for ("a.png" for "a.png.tmp-3f2a-7"); none for any other name.
std::optional<std::string> atomic_write_target(std::string_view file_name);

}  // namespace duty_health::detail
