#pragma once
// The window record and the visible-window list (macOS only; empty elsewhere).

#include <string>
#include <vector>

#include "os_bridge/platform.h"

namespace os_bridge {

struct WinInfo {
  Hwnd _hWnd = 0;
  std::string title;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int pid = 0;
  std::string owner;

  WinInfo() = default;
  WinInfo(Hwnd hwnd, std::string title, int left = 0, int top = 0, int width = 0, int height = 0, int pid = 0,
          std::string owner = {})
      : _hWnd(hwnd),
        title(std::move(title)),
        left(left),
        top(top),
        width(width),
        height(height),
        pid(pid),
        owner(std::move(owner)) {}

  Hwnd hwnd() const { return _hWnd; }
};

// On macOS: the on-screen windows of other processes, then every running MuMu
// instance without a window under its virtual handle. Pairs MuMu windows with
// their instances in the handle map as it goes.
std::vector<WinInfo> enum_visible_windows();

}  // namespace os_bridge
