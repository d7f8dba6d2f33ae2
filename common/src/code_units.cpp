// UTF-8, UTF-16 and code points converted with ICU's header macros only, so
// the Windows boundary (paths, arguments, environment) needs no ICU library.
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "common/text.h"

namespace common {

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

std::string from_code_point(char32_t c) {
  char buf[4];
  int32_t len = 0;
  UBool err = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, static_cast<UChar32>(c), err);
  if (err) return "\xEF\xBF\xBD";
  return std::string(buf, static_cast<size_t>(len));
}

// Appends in place: a string per code point made megabyte texts slow.
std::string from_u32(std::u32string_view s) {
  std::string out(s.size() * 4, '\0');
  int32_t len = 0;
  const int32_t cap = static_cast<int32_t>(out.size());
  for (char32_t c : s) {
    UBool err = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(out.data()), len, cap, static_cast<UChar32>(c), err);
    if (err) {
      // The replacement character, as from_code_point gives.
      for (unsigned char b : {0xEF, 0xBF, 0xBD}) out[static_cast<std::size_t>(len++)] = static_cast<char>(b);
    }
  }
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::u16string to_u16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (char32_t c : to_u32(utf8)) {
    if (c > 0xFFFF) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::wstring to_wide(std::string_view utf8) {
  if constexpr (sizeof(wchar_t) == 2) {
    const std::u16string u = to_u16(utf8);
    return std::wstring(u.begin(), u.end());
  } else {
    const std::u32string u = to_u32(utf8);
    return std::wstring(u.begin(), u.end());
  }
}

std::string from_u16(std::u16string_view utf16) {
  std::u32string cps;
  cps.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (U16_IS_LEAD(c) && i + 1 < utf16.size() && U16_IS_TRAIL(utf16[i + 1])) {
      c = U16_GET_SUPPLEMENTARY(c, utf16[++i]);
    } else if (U16_IS_SURROGATE(c)) {
      c = 0xFFFD;
    }
    cps.push_back(c);
  }
  return from_u32(cps);
}

}  // namespace common
