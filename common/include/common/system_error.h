#pragma once
// The messages of error codes in UTF-8. On Windows the standard library
// words the system's own codes (std::system_category) in the ANSI code page,
// which on a Chinese system is no UTF-8: these take the system's wide text.

#include <string>
#include <system_error>

namespace common {

// The message of `error`, as the system words it for the user where the code
// is the system's own.
std::string error_message(const std::error_code& error);

// The system's own codes (GetLastError on Windows), compared as
// std::system_category's and worded as error_message words them: an error
// made with it says its message in UTF-8 (filesystem_error::what()).
const std::error_category& system_utf8_category();

}  // namespace common
