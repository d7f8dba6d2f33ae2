#pragma once
// Version texts such as "v2.0.1" as integer sequences, and their order.

#include <cstdint>
#include <string_view>
#include <vector>

namespace updater {

using VersionTuple = std::vector<std::uint64_t>;

// Empty for a text that is no version; never throws. Digits of any script
// count by their value; a component past the 64-bit range makes the text no
// version.
VersionTuple parse_version(std::string_view text);
// Both valid and remote strictly higher, shorter padded with zeros.
bool is_newer_version(std::string_view remote_ver, std::string_view current_ver);
// -1, 0 or 1 after padding both with zeros.
int compare_versions(const VersionTuple& a, const VersionTuple& b);

}  // namespace updater
