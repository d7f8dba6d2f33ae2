// The box MessageBoxW shows: a dialog of the system's dialog class whose
// labels are static controls, answered as a click on its OK button would.
#include <windows.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "system_box.h"

namespace programtest {

namespace {

std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  const int n = ::GetClassNameW(window, name, 64);
  return std::wstring(name, n > 0 ? n : 0);
}

// WM_GETTEXT, which the system carries across processes.
std::wstring text_of(HWND window) {
  std::vector<wchar_t> text(4096, L'\0');
  const LRESULT n = ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  return std::wstring(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

struct Search {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK look_at(HWND window, LPARAM state) {
  auto* search = reinterpret_cast<Search*>(state);
  if (::IsWindowVisible(window) && class_of(window) == L"#32770" && text_of(window) == search->caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK read_label(HWND child, LPARAM lines) {
  if (class_of(child) == L"Static") {
    const std::wstring text = text_of(child);
    if (!text.empty()) reinterpret_cast<std::vector<std::wstring>*>(lines)->push_back(text);
  }
  return TRUE;
}

}  // namespace

bool system_has_own_boxes() { return true; }

std::optional<std::string> answer_system_box(const std::string& caption, const std::function<bool()>& ended,
                                             std::chrono::milliseconds bound) {
  Search search{common::to_wide(caption)};
  testkit::wait_until(
      [&] {
        ::EnumWindows(&look_at, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr || ended();
      },
      bound);
  if (!search.found) return std::nullopt;
  std::vector<std::wstring> lines;
  ::EnumChildWindows(search.found, &read_label, reinterpret_cast<LPARAM>(&lines));
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += "\n";
    text += common::from_u16(std::u16string_view(reinterpret_cast<const char16_t*>(line.data()), line.size()));
  }
  ::PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(search.found, IDOK)));
  return text;
}

}  // namespace programtest
