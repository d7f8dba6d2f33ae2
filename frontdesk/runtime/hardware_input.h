#pragma once
// Hardware-level input on Windows: a left click at an absolute point of the
// virtual desktop and a key press by scan code, each event in its own
// SendInput call, so the target sees them as the physical devices' own.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/geometry.h"
#include "os_bridge/win32_binding.h"

namespace frontdesk {

namespace wt = os_bridge::wt;

inline constexpr wt::DWORD MOUSEEVENTF_MOVE = wt::mouseeventf_move;
inline constexpr wt::DWORD MOUSEEVENTF_LEFTDOWN = wt::mouseeventf_leftdown;
inline constexpr wt::DWORD MOUSEEVENTF_LEFTUP = wt::mouseeventf_leftup;
inline constexpr wt::DWORD MOUSEEVENTF_ABSOLUTE = wt::mouseeventf_absolute;
inline constexpr wt::DWORD MOUSEEVENTF_VIRTUALDESK = wt::mouseeventf_virtualdesk;
inline constexpr wt::DWORD INPUT_MOUSE = wt::input_mouse;

// A code above 0xFF is an extended key: its low byte goes out with
// KEYEVENTF_EXTENDEDKEY. The arrows are the extended 0x48/0x50/0x4B/0x4D; as
// plain one-byte codes they would be other keys' release codes.
inline constexpr int EXTENDED = 0xE000;

// Key name (lower case) to scan code, 71 entries.
inline constexpr std::array<std::pair<std::string_view, int>, 71> SCANCODES = {{
    {"q", 16},
    {"w", 17},
    {"e", 18},
    {"r", 19},
    {"t", 20},
    {"y", 21},
    {"u", 22},
    {"i", 23},
    {"o", 24},
    {"p", 25},
    {"a", 30},
    {"s", 31},
    {"d", 32},
    {"f", 33},
    {"g", 34},
    {"h", 35},
    {"j", 36},
    {"k", 37},
    {"l", 38},
    {"z", 44},
    {"x", 45},
    {"c", 46},
    {"v", 47},
    {"b", 48},
    {"n", 49},
    {"m", 50},
    {"1", 2},
    {"2", 3},
    {"3", 4},
    {"4", 5},
    {"5", 6},
    {"6", 7},
    {"7", 8},
    {"8", 9},
    {"9", 10},
    {"0", 11},
    {"f1", 59},
    {"f2", 60},
    {"f3", 61},
    {"f4", 62},
    {"f5", 63},
    {"f6", 64},
    {"f7", 65},
    {"f8", 66},
    {"f9", 67},
    {"f10", 68},
    {"f11", 87},
    {"f12", 88},
    {"-", 12},
    {"=", 13},
    {"[", 26},
    {"]", 27},
    {";", 39},
    {"'", 40},
    {",", 51},
    {".", 52},
    {"/", 53},
    {"\\", 43},
    {"`", 41},
    {"tab", 15},
    {"space", 57},
    {"enter", 28},
    {"esc", 1},
    {"backspace", 14},
    {"shift", 42},
    {"ctrl", 29},
    {"alt", 56},
    {"up", EXTENDED | 0x48},
    {"down", EXTENDED | 0x50},
    {"left", EXTENDED | 0x4B},
    {"right", EXTENDED | 0x4D},
}};

// The scan code of a key name, matched without regard to case.
std::optional<int> scancode(std::string_view key_char);

// (left, top, width, height) of the virtual desktop, from the system metrics.
common::Rect virtual_screen_rect();

// One mouse record; the number of records the system inserted (1 or 0).
wt::UINT _send_mouse(wt::DWORD flags, int nx = 0, int ny = 0);

// A left click at the screen point: the cursor is clipped to the point for
// the click and put back afterwards, on every way out. True when both
// button records were inserted.
bool click_hardware(double px, double py, double hold = 0.055, double settle = 0.035);

// Presses and releases a key by scan code, `hold` seconds apart; a name the
// table lacks goes to the automation service. Always true: what the system
// made of the records is not looked at; an error of the input layer throws.
bool press_key_hardware(std::string_view key_char, double hold = 0.05);

}  // namespace frontdesk
