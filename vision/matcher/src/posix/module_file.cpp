#include <dlfcn.h>

#include "../module_file.h"

namespace matcher::detail {

std::optional<std::filesystem::path> module_file(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') return std::nullopt;
  // The loader's own bytes, not text: no conversion.
  return std::filesystem::path(info.dli_fname);
}

}  // namespace matcher::detail
