// <windows.h> defines the upper-case names of the Win32 constants as macros.
// The binding's header must still compile after them, as it does in any
// Windows file that includes the system header first.
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define CREATE_NO_WINDOW 0x08000000
#define ES_CONTINUOUS 0x80000000
#define ES_SYSTEM_REQUIRED 0x00000001
#define ES_DISPLAY_REQUIRED 0x00000002
#define SW_HIDE 0
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#define SWP_NOSIZE 0x0001
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define GA_ROOT 2
#define SPI_GETWORKAREA 0x0030
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_SCANCODE 0x0008
#define PROCESS_PER_MONITOR_DPI_AWARE 2
#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
#define MOUSEEVENTF_VIRTUALDESK 0x4000
#define MOUSEEVENTF_ABSOLUTE 0x8000

#include "os_bridge/win32_binding.h"

#include <gtest/gtest.h>

namespace {

using namespace os_bridge;

TEST(Win32Names, TheBindingCompilesUnderTheSystemMacrosWithTheSystemValues) {
  EXPECT_EQ(wt::sw_restore, SW_RESTORE);
  EXPECT_EQ(wt::spi_getworkarea, static_cast<wt::UINT>(SPI_GETWORKAREA));
  EXPECT_EQ(wt::sm_cxvirtualscreen, SM_CXVIRTUALSCREEN);
  EXPECT_EQ(wt::mouseeventf_absolute | wt::mouseeventf_virtualdesk | wt::mouseeventf_move,
            static_cast<wt::DWORD>(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_MOVE));
  EXPECT_EQ(wt::es_continuous, static_cast<wt::DWORD>(ES_CONTINUOUS));
  EXPECT_EQ(sizeof(wt::MOUSEINPUT::dwExtraInfo), sizeof(void*));  // ULONG_PTR
  EXPECT_EQ(sizeof(wt::KEYBDINPUT::dwExtraInfo), sizeof(void*));
  EXPECT_EQ(wt::input_keyboard, static_cast<wt::DWORD>(INPUT_KEYBOARD));
  EXPECT_EQ(wt::keyeventf_scancode | wt::keyeventf_extendedkey | wt::keyeventf_keyup,
            static_cast<wt::DWORD>(KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP));
  EXPECT_EQ(wt::process_per_monitor_dpi_aware, PROCESS_PER_MONITOR_DPI_AWARE);
  // The system's INPUT on 64-bit Windows: 4 bytes of type, 4 of padding, 32 of union.
  EXPECT_EQ(sizeof(wt::INPUT), 8 + sizeof(wt::MOUSEINPUT));
}

}  // namespace
