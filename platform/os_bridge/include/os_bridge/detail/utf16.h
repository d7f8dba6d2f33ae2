#pragma once
// UTF-16 at the Win32 boundary; UTF-8 everywhere else.

#include <string>
#include <string_view>

namespace os_bridge::detail {

std::u16string utf8_to_utf16(std::string_view s);
// Up to the first NUL; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(const char16_t* s, std::size_t max_len);

}  // namespace os_bridge::detail
