#pragma once
// The program's own view of the top-level windows: the candidate emulator
// windows that window pickers offer, the search by title, the validity test
// and the hosting window limit. Every call enumerates afresh.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geometry.h"
#include "os_bridge/window_list.h"

namespace frontdesk {

using os_bridge::Hwnd;
using os_bridge::WinInfo;

// A window picker's row.
struct CandidateWindow {
  std::string title;  // trimmed
  int width = 0;
  int height = 0;
  Hwnd hwnd = 0;
  bool operator==(const CandidateWindow&) const = default;
};

// Visible top-level windows with a title that is not only white space, in the
// system's order; a window whose rectangle cannot be read has zero geometry.
// Without the Win32 binding: the macOS window list (unfiltered), else none.
std::vector<WinInfo> _enum_visible_windows();

// Windows whose title contains `title`, ignoring case (full Unicode upper
// case); none for an empty text.
std::vector<WinInfo> _find_windows_by_title(std::string_view title);

// The handle of the first of those windows; none for an empty title, no
// match or a failed enumeration. Any thread may ask.
std::optional<Hwnd> _beast_hwnd_for_title(std::string_view title);

// The whole window (frame included) of the first of those windows; none for
// an empty title, no match, a failed enumeration or a first match without
// size (a later match is no fallback).
std::optional<common::Rect> first_window_rect(std::string_view title);

// The client area, and the game picture (the largest visible descendant of at
// least half that area, else the client area), of the first of those windows
// only: a later match is no fallback. None for an empty title, no match, a
// failed enumeration or a first match without a client area.
std::optional<common::Rect> first_client_rect(std::string_view title);
std::optional<common::Rect> first_game_rect(std::string_view title);

bool _is_window_valid(Hwnd hwnd);

// Windows larger than 200 x 300 that are not system or overlay windows, not
// the program's own (by title or by process), with trimmed titles.
std::vector<CandidateWindow> list_windows();

// The most emulator windows hosting drives at once.
int _hosting_max_windows();

}  // namespace frontdesk
