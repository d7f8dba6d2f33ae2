#include <windows.h>

#include <string>

#include "../module_file.h"

namespace matcher::detail {

std::optional<std::filesystem::path> module_file(const void* address) {
  HMODULE module = nullptr;
  // No reference taken: the module holds this code, so it stays loaded while we run.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return std::nullopt;
  }
  // A name longer than the buffer comes back cut to its size: grow until it fits.
  std::wstring name(MAX_PATH, L'\0');
  for (int i = 0; i < 8; ++i) {
    const DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return std::nullopt;
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
  return std::nullopt;
}

}  // namespace matcher::detail
