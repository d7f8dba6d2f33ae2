#include "os_bridge/shell_open.h"

#include <iterator>
#include <stdexcept>

#include "common/text.h"

namespace os_bridge {

namespace {

const Win32Binding& shell_binding() {
  const Win32Binding* w = _w32();
  if (!w || !w->shell32 || !w->kernel32) throw std::logic_error("no Windows shell in force");
  return *w;
}

// The system's text of `code` in the first language it has it in, the
// user's before English; empty where it has none.
std::string system_message(Kernel32& k, wt::DWORD code) {
  char16_t buffer[2048];
  const wt::DWORD n = k.FormatMessageW(wt::format_message_from_system | wt::format_message_ignore_inserts, nullptr,
                                       code, 0, buffer, static_cast<wt::DWORD>(std::size(buffer)), nullptr);
  std::u16string_view text(buffer, n);
  // The system ends its messages with a line break.
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ' || text.back() == u'\t'))
    text.remove_suffix(1);
  return common::from_u16(text);
}

}  // namespace

std::optional<std::string> shell_execute_open(std::string_view target) {
  const Win32Binding& w = shell_binding();
  const std::u16string file = common::to_u16(target);
  // Cleared first, so that a code read after a refusal is the shell's own.
  w.kernel32->SetLastError(0);
  const wt::HINSTANCE answer = w.shell32->ShellExecuteW(0, nullptr, file.c_str(), nullptr, nullptr, wt::sw_shownormal);
  if (answer > 32) return std::nullopt;
  const wt::DWORD left = w.kernel32->GetLastError();
  return win32_error_text(left ? left : shell_answer_code(answer));
}

wt::DWORD shell_answer_code(wt::HINSTANCE answer) {
  switch (answer) {
    case 0:
      return wt::error_not_enough_memory;
    case wt::se_err_share:
      return wt::error_sharing_violation;
    case wt::se_err_associncomplete:
    case wt::se_err_noassoc:
      return wt::error_no_association;
    case wt::se_err_ddetimeout:
    case wt::se_err_ddefail:
    case wt::se_err_ddebusy:
      return wt::error_dde_fail;
    case wt::se_err_dllnotfound:
      return wt::error_dll_not_found;
    default:
      // The file and path not found, access denied, out of memory and a bad
      // format answer with the error code of their own number.
      return static_cast<wt::DWORD>(answer);
  }
}

std::string win32_error_text(wt::DWORD code) {
  std::string text;
  try {
    if (const Win32Binding* w = _w32(); w && w->kernel32) text = system_message(*w->kernel32, code);
  } catch (const std::logic_error&) {
    // No binding: the code alone.
  }
  const std::string tag = "错误代码 " + std::to_string(code);
  return text.empty() ? tag : text + "（" + tag + "）";
}

}  // namespace os_bridge
