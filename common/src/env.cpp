#include "common/env.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>

#include <cwchar>

#include "common/text.h"
#else
extern char** environ;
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

std::vector<std::string> env_names_utf8() {
  std::vector<std::string> names;
#if defined(_WIN32)
  // The process's own wide block, as env_utf8 reads it: "name=value\0" each,
  // an empty one at the end. A name may begin with "=" (a drive's folder).
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return names;
  for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
    const std::wstring entry(p);
    const std::size_t eq = entry.find(L'=', 1);
    const std::wstring name = entry.substr(0, eq);
    names.push_back(from_u16(std::u16string(name.begin(), name.end())));
  }
  FreeEnvironmentStringsW(block);
#else
  for (char** p = environ; p && *p; ++p) {
    const std::string entry(*p);
    names.push_back(entry.substr(0, entry.find('=')));
  }
#endif
  return names;
}

}  // namespace common
