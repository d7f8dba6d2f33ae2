#pragma once
// The Windows shell's default action on a folder, a file or an address, and
// the system's own words for a Win32 error code, both through the Win32
// binding in force.

#include <optional>
#include <string>
#include <string_view>

#include "os_bridge/win32_binding.h"

namespace os_bridge {

// Asks the shell to open `target` (UTF-8) with its default action, shown
// normally, without waiting for the program that shows it. None once the
// shell took the request; else the system's reason for refusing it
// (win32_error_text of its code). Throws std::logic_error where no binding
// stands behind the Windows branches (_w32()).
std::optional<std::string> shell_execute_open(std::string_view target);

// The Win32 error code that ShellExecuteW's error answer stands for.
wt::DWORD shell_answer_code(wt::HINSTANCE answer);

// The system's message for a Win32 error code, in the user's language,
// followed by the code: "拒绝访问。（错误代码 5）"; the code alone
// ("错误代码 5") where the system has no message for it.
std::string win32_error_text(wt::DWORD code);

}  // namespace os_bridge
