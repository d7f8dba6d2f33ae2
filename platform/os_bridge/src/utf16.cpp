#include "os_bridge/detail/utf16.h"

#include "common/text.h"

namespace os_bridge::detail {

std::u16string utf8_to_utf16(std::string_view s) { return common::to_u16(s); }

std::string utf16_to_utf8(const char16_t* s, std::size_t max_len) {
  std::size_t n = 0;
  while (n < max_len && s[n] != 0) ++n;
  return common::from_u16(std::u16string_view(s, n));
}

}  // namespace os_bridge::detail
