#pragma once
// The one way files are written whole: into a temporary file beside the
// target (".tmp-<hex>-<hex>" after its name), forced to the disk, then put in
// the target's place, so a reader or a crash never leaves half a file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::string_view ATOMIC_TEMP_MARK = ".tmp-";

// Throws std::filesystem::error on failure; the temporary file does not
// outlive a failure unless the process dies during the write.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same, false on any failure instead of throwing.
bool try_write_file_atomic(const std::filesystem::path& path, std::string_view bytes) noexcept;

// The name of the file a temporary file of write_file_atomic was written
// for ("a.png" for "a.png.tmp-3f2a-7"); none for any other name.
std::optional<std::string> atomic_write_target(std::string_view file_name);

}  // namespace common
