// The Windows paths that need a real display, against a window of the test's
// own: the GDI capture reads back the pixels it paints, SendInput taps land
// on it at the point aimed at, and keys sent reach it while it is in front.
#include <windows.h>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os_bridge/screen_capture.h"
#include "os_bridge/win32_binding.h"
#include "titan_runner/mouse_input.h"

namespace {

constexpr int W = 240, H = 160;
// Painted areas: the left half red, the right half blue, a green square.
constexpr COLORREF RED = RGB(230, 20, 30), BLUE = RGB(20, 40, 210), GREEN = RGB(10, 200, 60);
constexpr RECT SQUARE{40, 30, 80, 70};

struct Seen {
  std::vector<POINT> downs, ups;
  std::vector<WPARAM> keys;
};
Seen* seen = nullptr;

LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      auto fill = [&](RECT r, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
      };
      fill({0, 0, W / 2, H}, RED);
      fill({W / 2, 0, W, H}, BLUE);
      fill(SQUARE, GREEN);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (seen) seen->downs.push_back({static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
      return 0;
    case WM_LBUTTONUP:
      if (seen) seen->ups.push_back({static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
      return 0;
    case WM_KEYDOWN:
      if (seen) seen->keys.push_back(wp);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// Runs the window's messages for `ms`, or until `done` holds.
template <class Done>
bool pump_until(Done done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MSG msg;
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

void pump(int ms = 200) {
  pump_until([] { return false; }, ms);
}

class WinOwnWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = &seen_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VexoDesktopTest";
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&wc);
    // A popup: no frame or caption, so the client area is the window.
    window_ = CreateWindowExW(WS_EX_TOPMOST, L"VexoDesktopTest", L"桌面测试", WS_POPUP | WS_VISIBLE, 200, 150, W, H,
                              nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    pump(400);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    origin_ = origin;
  }
  void TearDown() override {
    DestroyWindow(window_);
    pump(50);
    seen = nullptr;
  }

  // The pixel (BGR) at a client point of a capture of the whole client area.
  static cv::Vec3b bgr(COLORREF c) { return {GetBValue(c), GetGValue(c), GetRValue(c)}; }

  Seen seen_;
  HWND window_ = nullptr;
  POINT origin_{};
};

TEST_F(WinOwnWindow, GdiCaptureReadsThePaintedPixels) {
  ASSERT_TRUE(os_bridge::screen_capture_available());
  auto capture = os_bridge::open_screen_capture();
  const cv::Mat bgra = capture->grab({origin_.x, origin_.y, W, H});
  ASSERT_EQ(bgra.cols, W);
  ASSERT_EQ(bgra.rows, H);
  ASSERT_EQ(bgra.type(), CV_8UC4);
  cv::Mat got;
  cv::cvtColor(bgra, got, cv::COLOR_BGRA2BGR);
  cv::Mat want(H, W, CV_8UC3, cv::Scalar(0, 0, 0));
  want(cv::Rect(0, 0, W / 2, H)).setTo(cv::Scalar(bgr(RED)[0], bgr(RED)[1], bgr(RED)[2]));
  want(cv::Rect(W / 2, 0, W - W / 2, H)).setTo(cv::Scalar(bgr(BLUE)[0], bgr(BLUE)[1], bgr(BLUE)[2]));
  want(cv::Rect(SQUARE.left, SQUARE.top, SQUARE.right - SQUARE.left, SQUARE.bottom - SQUARE.top))
      .setTo(cv::Scalar(bgr(GREEN)[0], bgr(GREEN)[1], bgr(GREEN)[2]));
  cv::Mat diff;
  cv::absdiff(got, want, diff);
  cv::Mat off;
  cv::cvtColor(diff, off, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(cv::countNonZero(off), 0) << "pixels that differ from what the window painted";
  // A box that starts inside the square: its corner pixel is the square's.
  const cv::Mat box = capture->grab({origin_.x + SQUARE.left + 5, origin_.y + SQUARE.top + 5, 4, 4});
  EXPECT_EQ(box.at<cv::Vec4b>(0, 0),
            cv::Vec4b(bgr(GREEN)[0], bgr(GREEN)[1], bgr(GREEN)[2], box.at<cv::Vec4b>(0, 0)[3]));
  capture->close();
  // The one-shot grab gives the same pixels as RGB.
  const cv::Mat rgb =
      os_bridge::grab_screen_box(origin_.x + W / 2 + 10, origin_.y + 10, origin_.x + W / 2 + 14, origin_.y + 14);
  ASSERT_EQ(rgb.cols, 4);
  EXPECT_EQ(rgb.at<cv::Vec3b>(0, 0), cv::Vec3b(GetRValue(BLUE), GetGValue(BLUE), GetBValue(BLUE)));
}

TEST_F(WinOwnWindow, SendInputTapLandsWhereItAims) {
  // The product's absolute mouse records, as the beast rally's clicks send them.
  const struct { int x, y; } aims[] = {{12, 9}, {W / 2, H / 2}, {W - 7, H - 5}};
  for (const auto& aim : aims) {
    const auto p = titan_runner::_virtual_xy(origin_.x + aim.x, origin_.y + aim.y);
    ASSERT_TRUE(p.has_value());
    const std::size_t before = seen_.ups.size();
    ASSERT_TRUE(titan_runner::_send_mouse_abs(titan_runner::MOUSE_MOVE_ABS, *p));
    ASSERT_TRUE(titan_runner::_send_mouse_abs(titan_runner::MOUSE_LEFT_DOWN, *p));
    ASSERT_TRUE(titan_runner::_send_mouse_abs(titan_runner::MOUSE_LEFT_UP, *p));
    ASSERT_TRUE(pump_until([&] { return seen_.ups.size() > before; })) << "no click reached the window";
    const POINT down = seen_.downs.back(), up = seen_.ups.back();
    EXPECT_NEAR(down.x, aim.x, 1);
    EXPECT_NEAR(down.y, aim.y, 1);
    EXPECT_EQ(up.x, down.x);
    EXPECT_EQ(up.y, down.y);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_NEAR(cursor.x, origin_.x + aim.x, 1);
    EXPECT_NEAR(cursor.y, origin_.y + aim.y, 1);
  }
}

TEST_F(WinOwnWindow, SendInputKeysReachTheWindowInFront) {
  ASSERT_EQ(GetForegroundWindow(), window_);
  const os_bridge::Win32Binding* w = os_bridge::_w32();
  ASSERT_NE(w, nullptr);
  for (WORD vk : {static_cast<WORD>('A'), static_cast<WORD>(VK_F9), static_cast<WORD>(VK_SPACE)}) {
    os_bridge::wt::INPUT in[2]{};
    for (int i = 0; i < 2; ++i) {
      in[i].type = os_bridge::wt::input_keyboard;
      in[i].ii.ki.wVk = vk;
      in[i].ii.ki.dwFlags = i == 0 ? 0 : os_bridge::wt::keyeventf_keyup;
    }
    const std::size_t before = seen_.keys.size();
    ASSERT_EQ(w->user32->SendInput(2, in, static_cast<int>(sizeof(os_bridge::wt::INPUT))), 2u);
    ASSERT_TRUE(pump_until([&] { return seen_.keys.size() > before; })) << "key " << vk << " never arrived";
    EXPECT_EQ(seen_.keys.back(), vk);
  }
}

}  // namespace
