#include "titan_runner/mouse_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "common/text.h"
#include "os_bridge/desktop.h"

namespace titan_runner {

namespace {

constexpr double ABS_MAX = 65535.0;

int normalise(double p, int origin, int size) {
  double n = common::round_half_even((p - origin) * ABS_MAX / (size - 1));
  return static_cast<int>(std::clamp(n, 0.0, ABS_MAX));
}

}  // namespace

std::optional<VirtualPoint> _virtual_xy(double px, double py) {
  common::Rect v = os_bridge::virtual_screen_rect();
  if (v.width <= 1 || v.height <= 1) return std::nullopt;
  if (!std::isfinite(px) || !std::isfinite(py)) throw std::invalid_argument("screen position is not a number");
  return VirtualPoint{normalise(px, v.left, v.width), normalise(py, v.top, v.height)};
}

bool _send_mouse_abs(wt::DWORD flags, int nx, int ny) {
  const os_bridge::Win32Binding* w = os_bridge::_w32();
  if (!w || !w->user32) return false;
  // The extra info is the address of a zero made for this one call.
  std::uint32_t extra = 0;
  Input record{};
  record.type = wt::input_mouse;
  record.ii.mi.dx = nx;
  record.ii.mi.dy = ny;
  record.ii.mi.mouseData = 0;
  record.ii.mi.dwFlags = flags;
  record.ii.mi.time = 0;
  record.ii.mi.dwExtraInfo = reinterpret_cast<std::uintptr_t>(&extra);
  return w->user32->SendInput(1, &record, static_cast<int>(sizeof(Input))) != 0;
}

}  // namespace titan_runner
