#include "common/system_error.h"

#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "common/text.h"

namespace common {

namespace {

#if defined(_WIN32)
// The system's text in the first language it has it in, the user's before
// English; without the line break it ends with.
std::string system_text(int code) {
  wchar_t buffer[2048];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring_view text(buffer, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'\t'))
    text.remove_suffix(1);
  if (text.empty()) return "错误代码 " + std::to_string(code);
  return from_u16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
#endif

class SystemUtf8Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "system"; }
  std::string message(int code) const override {
#if defined(_WIN32)
    return system_text(code);
#else
    return std::system_category().message(code);
#endif
  }
  std::error_condition default_error_condition(int code) const noexcept override {
    return std::system_category().default_error_condition(code);
  }
};

}  // namespace

const std::error_category& system_utf8_category() {
  static const SystemUtf8Category category;
  return category;
}

std::string error_message(const std::error_code& error) {
  if (error.category() == std::system_category()) return system_utf8_category().message(error.value());
  return error.message();
}

}  // namespace common
