#pragma once
// Pure readers of what the device and MuMu's manager print about apps. They
// never throw on garbled text; the callers decode the bytes (UTF-8, bad bytes
// replaced) first.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emu_link {

// User numbers of "pm list users" ("UserInfo{N:"), ascending, no duplicates.
std::vector<long long> parse_users(std::string_view text);
// Names of "pm list packages" lines, in first-seen order, no duplicates.
std::vector<std::string> parse_packages(std::string_view text);
// The last line "package/activity" of a resolve-activity output, stripped.
std::optional<std::string> parse_component(std::string_view text, std::string_view package);
// App id -> the title the user gave its launcher icon (first title wins).
std::map<std::string, std::string> parse_desktop_labels(std::string_view text);
// Package -> name, from the JSON of MuMu's "app info" query; empty when not JSON.
std::map<std::string, std::string> parse_app_labels(std::string_view text);
// True when the package or its label holds one of GAME_HINTS.
bool looks_like_game(std::string_view package, std::string_view label);
// App id of the focused app in the window and activity dumps, or none.
std::optional<std::string> parse_foreground(std::string_view text);

namespace detail {

// The name unchanged when it is only letters and digits of any script, "."
// and "_", else std::invalid_argument "非法包名：" + the name quoted.
std::string _safe_pkg(std::string_view package);
// Lines split at every Unicode line break, as the device tools' output is
// read.
std::vector<std::string> split_lines(std::string_view text);
// %XX sequences decoded as UTF-8 bytes (bad sequences replaced); everything else kept.
std::string percent_decode(std::string_view text);

}  // namespace detail

}  // namespace emu_link
