#pragma once
// A folder opened in the desktop's file manager and an address in its default
// web browser, without waiting for either: through the Windows shell where
// the Windows branches hold, the `open` tool on macOS, and elsewhere (a build
// without a simulated desktop) the desktop that Qt knows.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace os_bridge {

// The time the macOS `open` tool has to take a request.
inline constexpr double MAC_OPEN_TIMEOUT = 10.0;

// None once the system took the request; else the reason it gave for
// refusing it, empty where it gives none.
std::optional<std::string> open_folder(const std::filesystem::path& folder);
std::optional<std::string> open_address(std::string_view url);

}  // namespace os_bridge
