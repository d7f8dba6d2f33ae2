#pragma once
// Test seam: whether the program folder can be written. Tests run as a user
// who may write everywhere, so they say which folder is read-only.

#include <filesystem>
#include <functional>

namespace frontdesk::detail {

using WritableProbe = std::function<bool(const std::filesystem::path& folder)>;

// Installs `probe` (none: a file is made and removed there); returns the one
// it replaces.
WritableProbe set_writable_probe(WritableProbe probe);

}  // namespace frontdesk::detail
