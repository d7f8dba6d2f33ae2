#pragma once
// Absolute mouse input over the whole virtual desktop (all monitors), one
// SendInput record at a time. Callers hold INPUT_LOCK for a whole sequence.

#include <cstdint>
#include <optional>

#include "os_bridge/win32_binding.h"

namespace titan_runner {

namespace wt = os_bridge::wt;

// SendInput's records as this library fills them.
using PUL = std::uint32_t*;
using MouseInput = wt::MOUSEINPUT;
using InputUnion = wt::INPUTUNION;
using Input = wt::INPUT;

// Move to (dx, dy) read as 0..65535 over the whole virtual desktop.
inline constexpr wt::DWORD MOUSE_MOVE_ABS =
    wt::mouseeventf_move | wt::mouseeventf_virtualdesk | wt::mouseeventf_absolute;
inline constexpr wt::DWORD MOUSE_LEFT_DOWN = wt::mouseeventf_leftdown;
inline constexpr wt::DWORD MOUSE_LEFT_UP = wt::mouseeventf_leftup;

// A point of the virtual desktop in the 0..65535 units absolute moves take.
struct VirtualPoint {
  int nx = 0;
  int ny = 0;
  bool operator==(const VirtualPoint&) const = default;
};

// The normalised point of a screen position (fractional pixels allowed),
// clamped to the desktop's edges; none when the virtual desktop is 1 pixel
// wide or high or less, whatever the position; else throws
// std::invalid_argument for a non-finite position.
std::optional<VirtualPoint> _virtual_xy(double px, double py);

// Sends one mouse record with these flags; true when the system inserted it.
bool _send_mouse_abs(wt::DWORD flags, int nx, int ny);
inline bool _send_mouse_abs(wt::DWORD flags, VirtualPoint p) { return _send_mouse_abs(flags, p.nx, p.ny); }

}  // namespace titan_runner
