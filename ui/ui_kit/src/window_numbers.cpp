#include "ui_kit/window_numbers.h"

#include <cstdio>

namespace ui_kit {

int WindowNumbers::number(long long hwnd) {
  return numbers_.try_emplace(hwnd, static_cast<int>(numbers_.size()) + 1).first->second;
}

std::string window_label(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "窗口 %02d", number);
  return text;
}

}  // namespace ui_kit
