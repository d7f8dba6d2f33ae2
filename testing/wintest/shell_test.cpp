// The shell's default action and the system's own words for its errors:
// ShellExecuteW, GetLastError and FormatMessageW through the Win32 binding,
// and the system's codes told in UTF-8 by the process runner and the
// update's hand-over.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/paths.h"
#include "common/process.h"
#include "common/system_error.h"
#include "common/text.h"
#include "os_bridge/shell_open.h"
#include "os_bridge/win32_binding.h"
#include "testing/temp_dir.h"
// The update's hand-over, linked here with the other Windows-only sources.
#include "../../update/updater/src/platform/launch.h"

namespace {

namespace fs = std::filesystem;
namespace wt = os_bridge::wt;

std::string utf8(std::wstring_view w) {
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.remove_suffix(1);
  return common::from_u16(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

// The system's wide text of a code, as a Windows program reads it.
std::string system_text(DWORD code) {
  wchar_t buffer[2048];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                 2048, nullptr);
  return utf8(std::wstring_view(buffer, n));
}

bool valid_utf8(const std::string& s) {
  return s.empty() ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0) > 0;
}

TEST(WinShell, TheBindingsNamesHoldTheSystemsValues) {
  EXPECT_EQ(wt::sw_shownormal, SW_SHOWNORMAL);
  EXPECT_EQ(wt::se_err_share, SE_ERR_SHARE);
  EXPECT_EQ(wt::se_err_associncomplete, SE_ERR_ASSOCINCOMPLETE);
  EXPECT_EQ(wt::se_err_ddetimeout, SE_ERR_DDETIMEOUT);
  EXPECT_EQ(wt::se_err_ddefail, SE_ERR_DDEFAIL);
  EXPECT_EQ(wt::se_err_ddebusy, SE_ERR_DDEBUSY);
  EXPECT_EQ(wt::se_err_noassoc, SE_ERR_NOASSOC);
  EXPECT_EQ(wt::se_err_dllnotfound, SE_ERR_DLLNOTFOUND);
  EXPECT_EQ(wt::error_not_enough_memory, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(wt::error_sharing_violation, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(wt::error_no_association, static_cast<DWORD>(ERROR_NO_ASSOCIATION));
  EXPECT_EQ(wt::error_dde_fail, static_cast<DWORD>(ERROR_DDE_FAIL));
  EXPECT_EQ(wt::error_dll_not_found, static_cast<DWORD>(ERROR_DLL_NOT_FOUND));
  EXPECT_EQ(wt::format_message_from_system, static_cast<DWORD>(FORMAT_MESSAGE_FROM_SYSTEM));
  EXPECT_EQ(wt::format_message_ignore_inserts, static_cast<DWORD>(FORMAT_MESSAGE_IGNORE_INSERTS));
  // Its own answers read as the shell's: the folder or file not found.
  EXPECT_EQ(os_bridge::shell_answer_code(SE_ERR_FNF), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(os_bridge::shell_answer_code(SE_ERR_PNF), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// The shell asked to open a folder that is not there refuses with its code,
// told in the system's words.
TEST(WinShell, AFolderThatIsNotThereIsRefusedWithTheSystemsReason) {
  testkit::TempDir tmp;
  const fs::path missing = tmp.path() / common::utf8_path("没有 这个") / common::utf8_path("日志");
  const auto why = os_bridge::shell_execute_open(common::path_utf8(missing));
  ASSERT_TRUE(why) << "a folder that is not there opened";
  EXPECT_TRUE(*why == os_bridge::win32_error_text(ERROR_FILE_NOT_FOUND) ||
              *why == os_bridge::win32_error_text(ERROR_PATH_NOT_FOUND))
      << *why;
  EXPECT_TRUE(valid_utf8(*why));
}

// The system's message in UTF-8: the wide text, the same words the library
// gives in the ANSI code page, without the line break at its end.
TEST(WinShell, TheSystemsMessagesAreItsWideTextInUtf8) {
  for (const DWORD code : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION}) {
    const std::string text = system_text(code);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_EQ(os_bridge::win32_error_text(code), text + "（错误代码 " + std::to_string(code) + "）");
    const std::error_code error(static_cast<int>(code), std::system_category());
    EXPECT_EQ(common::error_message(error), text);
    EXPECT_EQ(std::error_code(static_cast<int>(code), common::system_utf8_category()).message(), text);
    const std::string ansi = error.message();
    std::wstring wide(ansi.size() + 1, L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
    // The library leaves out a full stop before the line break.
    std::string same = text;
    if (same.ends_with(".")) same.pop_back();
    std::string theirs = utf8(wide);
    if (theirs.ends_with(".")) theirs.pop_back();
    EXPECT_EQ(theirs, same) << code;
  }
  // A code the system has no message for: the code alone.
  EXPECT_EQ(os_bridge::win32_error_text(0x2000ABCD), "错误代码 536914893");
}

// A program the system cannot start: the runner's refusal says why in UTF-8.
TEST(WinShell, AProgramThatCannotStartSaysWhyInUtf8) {
  testkit::TempDir tmp;
  const fs::path fake = tmp.path() / common::utf8_path("不是程序.exe");
  std::ofstream(fake) << "no program";
  try {
    common::run_process({common::path_utf8(fake)});
    ADD_FAILURE() << "a text file ran";
  } catch (const common::ProcessStartError& e) {
    const std::string what = e.what();
    EXPECT_TRUE(valid_utf8(what)) << what;
    // The system's message, its "%1" as written: the library's own text has
    // none for a message that takes a value.
    EXPECT_EQ(what, "cannot start " + common::path_utf8(fake) + ": " + system_text(ERROR_BAD_EXE_FORMAT));
  }
}

// The update's hand-over that cannot start its program says the system's
// reason with its code.
TEST(WinShell, AHandOverThatCannotStartSaysTheSystemsReason) {
  testkit::TempDir tmp;
  const fs::path missing = tmp.path() / common::utf8_path("没有 这个.exe");
  try {
    updater::platform::start_detached({common::path_utf8(missing)}, std::nullopt, 0);
    ADD_FAILURE() << "a program that is not there started";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "CreateProcessW failed: " + system_text(ERROR_FILE_NOT_FOUND) + "（错误代码 2）");
  }
}

}  // namespace
