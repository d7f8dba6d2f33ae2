#include <windows.h>

#include "../vc_runtime.h"
#include "common/paths.h"

namespace familiar_reforge::detail {

// The search ONNX Runtime's library gets (its own folder is the program's).
bool system_loads_library(const std::string& file) {
  HMODULE h = ::LoadLibraryExW(common::utf8_path(file).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!h) return false;
  ::FreeLibrary(h);
  return true;
}

}  // namespace familiar_reforge::detail
