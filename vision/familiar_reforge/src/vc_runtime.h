#pragma once
// ONNX Runtime's Windows library links Microsoft's C++ runtime, which a
// player's machine may lack: the fallback line names the files missing and
// what to install for the faster reading.

#include <string>
#include <vector>

namespace familiar_reforge::detail {

inline constexpr const char* VC_RUNTIME_FILES[] = {"msvcp140.dll", "msvcp140_1.dll", "vcruntime140.dll",
                                                   "vcruntime140_1.dll"};
inline constexpr const char* VC_RUNTIME_PACKAGE = "Microsoft Visual C++ 2015-2022 Redistributable (x64)";

// Whether the system loads `file` from where the library's own dependencies
// are looked for. Always true off Windows, where nothing needs these files.
bool system_loads_library(const std::string& file);

// The files of VC_RUNTIME_FILES that cannot be loaded, in that order.
std::vector<std::string> missing_vc_runtime();

// The one log line for a runtime that did not open for `why`.
std::string runtime_fallback_line(const std::string& why, const std::vector<std::string>& missing);

}  // namespace familiar_reforge::detail
