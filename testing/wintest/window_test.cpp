// The Win32 binding of the window layer against a real window of this
// process: enumeration by title, rectangles, foreground, minimise and restore.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "common/paths.h"
#include "common/text.h"
#include "os_bridge/win32_binding.h"
#include "support.h"

namespace {

namespace wt = os_bridge::wt;

void pump() {
  MSG msg;
  for (int i = 0; i < 20; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

wt::HWND h_out(HWND h) { return static_cast<wt::HWND>(reinterpret_cast<INT_PTR>(h)); }

class WinWindow : public ::testing::Test {
 protected:
  static constexpr int CLIENT_W = 320, CLIENT_H = 240, X = 120, Y = 90;

  static void SetUpTestSuite() {
    // The program sets its awareness before it makes a window; so does this.
    const os_bridge::Win32Binding* w = os_bridge::_w32();
    ASSERT_NE(w, nullptr);
    const auto hr = w->user32->SetProcessDpiAwareness(wt::process_per_monitor_dpi_aware);
    if (!hr) w->user32->SetProcessDPIAware();
  }

  void SetUp() override {
    title_ = "模拟器 窗口 " + std::to_string(std::random_device{}());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VexoWinTest";
    RegisterClassW(&wc);
    RECT r{0, 0, CLIENT_W, CLIENT_H};
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    outer_ = {X, Y, X + (r.right - r.left), Y + (r.bottom - r.top)};
    window_ = CreateWindowExW(0, L"VexoWinTest", common::to_wide(title_).c_str(), WS_OVERLAPPEDWINDOW, X, Y,
                              outer_.right - outer_.left, outer_.bottom - outer_.top, nullptr, nullptr, wc.hInstance,
                              nullptr);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    pump();
    user32_ = os_bridge::_w32()->user32;
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    pump();
  }

  struct Found {
    std::string title;
    wt::HWND hwnd = 0;
    os_bridge::User32* user32 = nullptr;
  };
  static wt::BOOL by_title(wt::HWND h, wt::LPARAM lparam) {
    auto* f = reinterpret_cast<Found*>(lparam);
    const int n = f->user32->GetWindowTextLengthW(h);
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    text.resize(static_cast<std::size_t>(f->user32->GetWindowTextW(h, text.data(), n + 1)));
    if (common::from_u16(text) != f->title) return 1;
    f->hwnd = h;
    return 0;
  }

  std::string title_;
  HWND window_ = nullptr;
  RECT outer_{};
  os_bridge::User32* user32_ = nullptr;
};

TEST_F(WinWindow, FoundByItsChineseTitle) {
  Found f{title_, 0, user32_};
  user32_->EnumWindows(&WinWindow::by_title, reinterpret_cast<wt::LPARAM>(&f));
  EXPECT_EQ(f.hwnd, h_out(window_));
  wt::DWORD pid = 0;
  EXPECT_EQ(user32_->GetWindowThreadProcessId(f.hwnd, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  // The window's process path, as the emulator-window test reads it.
  os_bridge::Kernel32* k = os_bridge::_w32()->kernel32;
  const wt::HANDLE process = k->OpenProcess(wt::process_query_limited_information, 0, pid);
  ASSERT_NE(process, 0);
  std::u16string path(32768, u'\0');
  wt::DWORD size = static_cast<wt::DWORD>(path.size());
  ASSERT_TRUE(k->QueryFullProcessImageNameW(process, 0, path.data(), &size));
  path.resize(size);
  k->CloseHandle(process);
  EXPECT_TRUE(std::filesystem::equivalent(common::utf8_path(common::from_u16(path)), wintest::own_program()));
}

TEST_F(WinWindow, WindowAndClientRectangles) {
  const wt::HWND h = h_out(window_);
  wt::RECT r{};
  ASSERT_TRUE(user32_->GetWindowRect(h, &r));
  EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}),
            (std::array<std::int32_t, 4>{outer_.left, outer_.top, outer_.right, outer_.bottom}));
  wt::RECT c{};
  ASSERT_TRUE(user32_->GetClientRect(h, &c));
  EXPECT_EQ((std::array{c.left, c.top, c.right, c.bottom}), (std::array<std::int32_t, 4>{0, 0, CLIENT_W, CLIENT_H}));
  // The client area's corner on the screen lies inside the frame, below the caption.
  wt::POINT p{0, 0};
  ASSERT_TRUE(user32_->ClientToScreen(h, &p));
  EXPECT_GT(p.x, r.left);
  EXPECT_GT(p.y, r.top);
  EXPECT_EQ(p.x + CLIENT_W, r.right - (p.x - r.left));
  // Moved through the binding, read back through it.
  ASSERT_TRUE(user32_->SetWindowPos(h, 0, 40, 30, 0, 0, wt::swp_nosize | wt::swp_nozorder | wt::swp_noactivate));
  ASSERT_TRUE(user32_->GetWindowRect(h, &r));
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, outer_.right - outer_.left);
}

TEST_F(WinWindow, ForegroundAndVisibility) {
  const wt::HWND h = h_out(window_);
  EXPECT_TRUE(user32_->IsWindow(h));
  EXPECT_TRUE(user32_->IsWindowVisible(h));
  EXPECT_EQ(user32_->GetAncestor(h, wt::ga_root), h);
  user32_->SetForegroundWindow(h);
  pump();
  EXPECT_EQ(user32_->GetForegroundWindow(), h);
  user32_->ShowWindow(h, wt::sw_hide);
  pump();
  EXPECT_FALSE(user32_->IsWindowVisible(h));
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_FALSE(user32_->IsWindow(h));
}

TEST_F(WinWindow, MinimiseAndRestore) {
  const wt::HWND h = h_out(window_);
  EXPECT_FALSE(user32_->IsIconic(h));
  user32_->ShowWindow(h, wt::sw_minimize);
  pump();
  EXPECT_TRUE(user32_->IsIconic(h));
  user32_->ShowWindow(h, wt::sw_restore);
  pump();
  EXPECT_FALSE(user32_->IsIconic(h));
  wt::RECT r{};
  ASSERT_TRUE(user32_->GetWindowRect(h, &r));
  EXPECT_EQ(r.left, outer_.left);
  EXPECT_EQ(r.bottom, outer_.bottom);
}

TEST(WinDesktop, ScreenAndWorkArea) {
  os_bridge::User32* u = os_bridge::_w32()->user32;
  EXPECT_GT(u->GetSystemMetrics(wt::sm_cxscreen), 0);
  EXPECT_GE(u->GetSystemMetrics(wt::sm_cxvirtualscreen), u->GetSystemMetrics(wt::sm_cxscreen));
  wt::RECT work{};
  ASSERT_TRUE(u->SystemParametersInfoW(wt::spi_getworkarea, 0, &work, 0));
  EXPECT_GT(work.right - work.left, 0);
  EXPECT_LE(work.bottom, u->GetSystemMetrics(wt::sm_cyscreen));
}

}  // namespace
