// A MuMu emulator for the package's tests under Wine, found the way the
// program finds a real one: a top-level window titled as MuMu's, owned by a
// process whose file lies in MuMu's "shell" folder beside MuMuManager.exe and
// adb.exe; the manager's instance list names that window and the device's
// adb port, and the device behind adb is the simulated game. The test copies
// this program into such a folder as MuMuPlayer.exe; it puts the rest there
// itself, next to its own file:
//   MuMuManager.exe, info.out   the fake manager and its answer to `info`
//   adb.exe, device_bin\, sim_socket   the simulated device's fake adb
//   sim\                        the simulated device's own folder
//   ready                       written last, with the window's title
// The window shows the device's screen; closing it ends the program.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "common/paths.h"
#include "sim_world.h"
#include "testing/fake_tools.h"
#include "win_fake_text.h"

namespace fs = std::filesystem;

namespace {

using fake_tools::self_dir;
using fake_tools::wide;

constexpr int ADB_PORT = 16384;
constexpr UINT_PTR REPAINT_TIMER = 1;

devsim::SimWindow* shown = nullptr;

// Written beside and renamed, so the manager never answers half a list.
void write_file(const fs::path& path, const std::string& text) {
  const fs::path part = path.parent_path() / (path.filename().wstring() + L".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
  }
  fs::rename(part, path);
}

// Whether two files hold the same bytes.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code ec_a, ec_b;
  const auto size_a = fs::file_size(a, ec_a);
  const auto size_b = fs::file_size(b, ec_b);
  if (ec_a || ec_b || size_a != size_b) return false;
  std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
  if (!in_a || !in_b) return false;
  return std::equal(std::istreambuf_iterator<char>(in_a), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(in_b), std::istreambuf_iterator<char>());
}

// Puts a copy of `from` at `to`. A second start finds its programs from the
// first and keeps them where they hold the same bytes: one may still be
// running (a real adb server stays, and Windows keeps a running program's
// file from being replaced). A file that differs is replaced by Windows' own
// copy: MinGW's copy_file cannot replace a file on the same drive (its stat
// has no file ids, so any two files there look like one: "File exists").
void place(const fs::path& from, const fs::path& to) {
  if (same_bytes(from, to)) return;
  if (CopyFileW(from.wstring().c_str(), to.wstring().c_str(), FALSE)) return;
  const DWORD error = GetLastError();
  std::string why = "cannot put " + common::path_utf8(to) + " in place (Windows error " + std::to_string(error) + ")";
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION)
    why += "; it differs from " + common::path_utf8(from) + ", and a process of an earlier start may still run it";
  throw std::runtime_error(why);
}

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  cv::Mat bgr;
  try {
    if (shown) bgr = shown->device->frame_of(shown->device->current());
  } catch (const std::exception&) {
    // Between two screens: the last picture stays.
  }
  {
    // A negative height keeps the rows top-down, as the frame holds them.
    if (!bgr.empty() && bgr.type() == CV_8UC3 && bgr.isContinuous() && bgr.cols % 4 == 0) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = bgr.cols;
      info.bmiHeader.biHeight = -bgr.rows;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 24;
      info.bmiHeader.biCompression = BI_RGB;
      RECT r;
      GetClientRect(hwnd, &r);
      StretchDIBits(dc, 0, 0, r.right, r.bottom, 0, 0, bgr.cols, bgr.rows, bgr.data, &info, DIB_RGB_COLORS, SRCCOPY);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      paint(hwnd);
      return 0;
    case WM_TIMER:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

HWND open_window(const std::string& title, int width, int height) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = L"VexoFakeEmulator";
  if (!RegisterClassW(&wc)) return nullptr;
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, wide(title).c_str(), WS_OVERLAPPEDWINDOW, 20, 20, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  if (hwnd) {
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
  }
  return hwnd;
}

// MuMu 12's `MuMuManager.exe info -v all` for one started instance.
std::string instance_list(const std::string& title, HWND hwnd) {
  char handle[32];
  std::snprintf(handle, sizeof handle, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)));
  nlohmann::ordered_json inst = {{"adb_host_ip", "127.0.0.1"},
                                 {"adb_port", ADB_PORT},
                                 {"created_timestamp", 1767139200000000LL},
                                 {"disk_size_bytes", 0},
                                 {"error_code", 0},
                                 {"index", "0"},
                                 {"is_android_started", true},
                                 {"is_main", true},
                                 {"is_process_started", true},
                                 {"launch_err_code", 0},
                                 {"main_wnd", handle},
                                 {"name", title},
                                 {"pid", static_cast<long long>(GetCurrentProcessId())},
                                 {"player_state", "start_finished"},
                                 {"render_wnd", handle}};
  return inst.dump(2) + "\n";
}

int run() {
  const fs::path here = self_dir();
  fs::remove(here / "ready");
  devsim::SimWorld world(here / "sim", 1, 1, true);
  devsim::SimWindow& w = world.windows().front();
  // The fake adb reads its device programs and the link's address from its
  // own folder: the copies go beside this program, where MuMu keeps adb.exe.
  const fs::path device = w.device->adb().parent_path();
  // Only the link's address is new on each start.
  place(w.device->adb(), here / "adb.exe");
  fs::create_directories(here / "device_bin");
  for (const auto& program : fs::directory_iterator(device / "device_bin"))
    place(program.path(), here / "device_bin" / program.path().filename());
  std::ifstream link(device / "sim_socket", std::ios::binary);
  write_file(here / "sim_socket", std::string(std::istreambuf_iterator<char>(link), {}));
  place(testkit::fake_tool("fake_manager"), here / "MuMuManager.exe");

  HWND hwnd = open_window(w.title, w.device->width(), w.device->height());
  if (!hwnd) {
    std::fprintf(stderr, "fake emulator: no window (error %lu)\n", GetLastError());
    return 1;
  }
  shown = &w;
  SetTimer(hwnd, REPAINT_TIMER, 1000, nullptr);
  write_file(here / "info.out", instance_list(w.title, hwnd));
  write_file(here / "ready", w.title + "\n");
  std::printf("fake emulator: window %s, device in %s\n", w.title.c_str(), device.string().c_str());
  std::fflush(stdout);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  shown = nullptr;
  std::error_code ec;
  fs::remove(here / "ready", ec);
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake emulator: %s\n", e.what());
    return 1;
  }
}
