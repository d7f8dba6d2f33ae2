#pragma once
// One emulator window goes by one number on every page (the hosting, mining
// and beast tables): the number it got when the program first showed it,
// kept while the program runs, so "窗口 02" is the same emulator everywhere.
// The main window holds the numbering; every page under it finds it.

#include <map>
#include <string>

class QObject;

namespace ui_kit {

class WindowNumbers {
 public:
  // The window's number; a window asked for the first time gets the next
  // free one (1, 2, ...). UI thread only.
  int number(long long hwnd);

 private:
  std::map<long long, int> numbers_;
};

// The numbering of every page under `owner`, made on first use as its child.
WindowNumbers& share_window_numbers(QObject& owner);
// The numbering shared by `object` or its nearest ancestor; none outside one.
WindowNumbers* window_numbers_near(const QObject* object);

// "窗口 " and the number with at least two digits: 窗口 01, 窗口 100.
std::string window_label(int number);

}  // namespace ui_kit
