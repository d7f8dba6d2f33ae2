#include "common/env.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>

#include "common/text.h"
#endif

namespace common {

std::optional<std::string> env_utf8(const char* name) {
#if defined(_WIN32)
  // Read from the process's own wide block: the CRT's copies (getenv, and
  // _wgetenv in a main() program) are built from the ANSI code page and have
  // lost what it cannot hold.
  const std::u16string u = to_u16(name);
  const std::wstring wname(u.begin(), u.end());
  std::wstring value(64, L'\0');
  while (true) {
    DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (got == 0) return std::nullopt;  // unset or empty
    if (got < value.size()) {
      value.resize(got);
      break;
    }
    value.resize(got);  // too small: `got` is the size needed, the NUL included
  }
  return from_u16(std::u16string(value.begin(), value.end()));
#else
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
#endif
}

}  // namespace common
