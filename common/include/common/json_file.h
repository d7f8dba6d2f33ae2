#pragma once
// The one writer of the program's JSON files.

#include <string_view>

#include <nlohmann/json.hpp>

namespace common {

// Writes `data` (UTF-8, indent 2, non-ASCII kept) to the UTF-8 path `path`:
// a temporary file in the target's folder, flushed to the disk, then renamed
// over the target, all under one lock for the whole process. A reader sees
// the old file or the new one, never a part. Every failure throws after the
// temporary file is removed, and the target keeps its old content.
void save_json(std::string_view path, const nlohmann::ordered_json& data);

}  // namespace common
