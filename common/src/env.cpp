#include "common/env.h"

#include <cstdlib>

#if defined(_WIN32)
#include <cwchar>
#include <unicode/unistr.h>
#endif

namespace common {

std::optional<std::string> env_utf8(const char* name) {
#if defined(_WIN32)
  std::wstring wide(name, name + std::char_traits<char>::length(name));
  const wchar_t* v = _wgetenv(wide.c_str());
  if (!v || !*v) return std::nullopt;
  std::string out;
  icu::UnicodeString(reinterpret_cast<const char16_t*>(v)).toUTF8String(out);
  return out;
#else
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
#endif
}

}  // namespace common
