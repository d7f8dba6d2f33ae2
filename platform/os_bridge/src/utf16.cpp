#include "os_bridge/detail/utf16.h"

#include "common/text.h"

namespace os_bridge::detail {

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  for (char32_t c : common::to_u32(s)) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string utf16_to_utf8(const char16_t* s, std::size_t max_len) {
  std::u32string cps;
  for (std::size_t i = 0; i < max_len && s[i] != 0; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < max_len && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    cps.push_back(c);
  }
  return common::from_u32(cps);
}

}  // namespace os_bridge::detail
