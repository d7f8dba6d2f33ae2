#pragma once
// The one way files are written whole: into a temporary file beside the
// target (".tmp-<hex>-<hex>" after its name, or a fixed suffix its caller
// names), forced to the disk, then put in the target's place, so a reader or
// a crash never leaves half a file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::string_view ATOMIC_TEMP_MARK = ".tmp-";

// The temporary file a write goes through.
struct AtomicTemp {
  // Empty: a name of its own for each write, and the file does not outlive a
  // failure unless the process dies during the write. Otherwise the target's
  // name with this appended (".tmp"): one left over is emptied and written
  // again, and a failed write leaves it with what it got. Writes of one
  // target through such a name must not overlap.
  std::string_view fixed_suffix;
};

// Throws std::filesystem::error on failure.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicTemp& temp = {});
// The bytes are what `fill` appends, called once the temporary file is open.
// When it throws, what it appended so far is written to the temporary file
// and its error reaches the caller; the target stays as it was.
void write_file_atomic(const std::filesystem::path& path, const std::function<void(std::string&)>& fill,
                       const AtomicTemp& temp);
// The same, false on any failure instead of throwing.
bool try_write_file_atomic(const std::filesystem::path& path, std::string_view bytes) noexcept;

// The name of the file a temporary file of write_file_atomic was written
// for ("a.png" for "a.png.tmp-3f2a-7"); none for any other name.
std::optional<std::string> atomic_write_target(std::string_view file_name);

}  // namespace common
