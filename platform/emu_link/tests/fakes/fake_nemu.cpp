// Stands in for MuMu's native screen and touch library. It serves a synthetic
// frame, bottom row first, RGBA: the pixel at screen (x, y) is
// (x % 256, y % 256, 128, 255). Touches are recorded; fake_nemu_* controls
// let tests shape it. Built with FAKE_NEMU_NO_TOUCH it lacks the two touch
// calls, with FAKE_NEMU_NO_CAPTURE it lacks the capture call. fake_nemu_fail
// makes chosen calls fail; a hook set with fake_nemu_set_hook runs first in
// every touch and capture call (outside the fake's lock) and may throw. With
// fake_nemu_fill_what_fits a buffer too small for the display gets the rows
// that fit and the call still succeeds, reporting the display's size.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Touch {
  int kind;  // 1 down, 0 up
  int handle;
  int x;
  int y;
};

std::mutex mu;
int width = 64;
int height = 48;
bool fail_connect = false;
int next_handle = 7;
std::wstring last_root;
int last_index = -1;
std::vector<int> disconnected;
std::vector<Touch> touches;
int connects = 0;

// Call kinds: 1 touch-down, 2 touch-up, 3 capture (size query or pixels).
struct Failure {
  int skip = 0;
  int count = 0;
};
Failure failures[4];
using Hook = void (*)(int kind, int x, int y);
Hook hook = nullptr;
bool fill_what_fits = false;

// Under mu: whether this call of the kind is one to fail.
bool should_fail(int kind) {
  Failure& f = failures[kind];
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  if (f.count > 0) {
    --f.count;
    return true;
  }
  return false;
}

void run_hook(int kind, int x, int y) {
  Hook h;
  {
    std::lock_guard<std::mutex> g(mu);
    h = hook;
  }
  if (h) h(kind, x, y);
}

bool valid(int handle) {
  for (int d : disconnected)
    if (d == handle) return false;
  return handle >= 7 && handle < next_handle;
}

}  // namespace

FAKE_EXPORT int nemu_connect(const wchar_t* root, int index) {
  std::lock_guard<std::mutex> g(mu);
  last_root = root ? root : L"";
  last_index = index;
  ++connects;
  if (fail_connect || !root || index < 0) return 0;
  return next_handle++;
}

FAKE_EXPORT void nemu_disconnect(int handle) {
  std::lock_guard<std::mutex> g(mu);
  disconnected.push_back(handle);
}

#if !defined(FAKE_NEMU_NO_CAPTURE)
FAKE_EXPORT int nemu_capture_display(int handle, int display, int buf_size, int* w, int* h, void* pixels) {
  run_hook(3, buf_size, 0);
  std::lock_guard<std::mutex> g(mu);
  if (!valid(handle) || display != 0) return -2;
  if (should_fail(3)) return -1;
  if (w) *w = width;
  if (h) *h = height;
  if (buf_size == 0 && !pixels) return 0;
  if (!pixels || (buf_size < width * height * 4 && !fill_what_fits)) return -1;
  auto* out = static_cast<unsigned char*>(pixels);
  const int rows = width > 0 ? std::min(height, buf_size / (width * 4)) : 0;
  for (int row = 0; row < rows; ++row) {
    int y = height - 1 - row;  // bottom row first
    for (int x = 0; x < width; ++x) {
      unsigned char* p = out + (row * width + x) * 4;
      p[0] = static_cast<unsigned char>(x % 256);
      p[1] = static_cast<unsigned char>(y % 256);
      p[2] = 128;
      p[3] = 255;
    }
  }
  return 0;
}
#endif

#if !defined(FAKE_NEMU_NO_TOUCH)
FAKE_EXPORT int nemu_input_event_touch_down(int handle, int display, int x, int y) {
  run_hook(1, x, y);
  std::lock_guard<std::mutex> g(mu);
  if (!valid(handle) || display != 0) return -2;
  if (should_fail(1)) return -1;
  touches.push_back({1, handle, x, y});
  return 0;
}

FAKE_EXPORT int nemu_input_event_touch_up(int handle, int display) {
  run_hook(2, 0, 0);
  std::lock_guard<std::mutex> g(mu);
  if (!valid(handle) || display != 0) return -2;
  if (should_fail(2)) return -1;
  touches.push_back({0, handle, 0, 0});
  return 0;
}
#endif

// ---- controls for tests ----

FAKE_EXPORT void fake_nemu_reset() {
  std::lock_guard<std::mutex> g(mu);
  width = 64;
  height = 48;
  fail_connect = false;
  last_root.clear();
  last_index = -1;
  disconnected.clear();
  touches.clear();
  connects = 0;
  for (auto& f : failures) f = Failure{};
  hook = nullptr;
  fill_what_fits = false;
}

// After `skip` good calls of the kind (1 down, 2 up, 3 capture), `count` fail with -1.
FAKE_EXPORT void fake_nemu_fail(int kind, int skip, int count) {
  std::lock_guard<std::mutex> g(mu);
  if (kind >= 1 && kind <= 3) failures[kind] = Failure{skip, count};
}

FAKE_EXPORT void fake_nemu_set_hook(Hook h) {
  std::lock_guard<std::mutex> g(mu);
  hook = h;
}

FAKE_EXPORT void fake_nemu_fill_what_fits(int on) {
  std::lock_guard<std::mutex> g(mu);
  fill_what_fits = on != 0;
}

FAKE_EXPORT int fake_nemu_connect_count() {
  std::lock_guard<std::mutex> g(mu);
  return connects;
}

FAKE_EXPORT void fake_nemu_set_size(int w, int h) {
  std::lock_guard<std::mutex> g(mu);
  width = w;
  height = h;
}

FAKE_EXPORT void fake_nemu_set_fail_connect(int fail) {
  std::lock_guard<std::mutex> g(mu);
  fail_connect = fail != 0;
}

// Copies the install folder of the last connect into buf (UTF-32/UTF-16 units); its length.
FAKE_EXPORT int fake_nemu_last_root(wchar_t* buf, int cap) {
  std::lock_guard<std::mutex> g(mu);
  int n = static_cast<int>(last_root.size());
  if (buf && cap > n) std::wmemcpy(buf, last_root.c_str(), static_cast<std::size_t>(n) + 1);
  return n;
}

FAKE_EXPORT int fake_nemu_last_index() {
  std::lock_guard<std::mutex> g(mu);
  return last_index;
}

FAKE_EXPORT int fake_nemu_disconnect_count() {
  std::lock_guard<std::mutex> g(mu);
  return static_cast<int>(disconnected.size());
}

FAKE_EXPORT int fake_nemu_touch_count() {
  std::lock_guard<std::mutex> g(mu);
  return static_cast<int>(touches.size());
}

// Touch i: returns its kind (1 down, 0 up) and fills x and y; -1 when out of range.
FAKE_EXPORT int fake_nemu_touch(int i, int* x, int* y) {
  std::lock_guard<std::mutex> g(mu);
  if (i < 0 || i >= static_cast<int>(touches.size())) return -1;
  if (x) *x = touches[static_cast<std::size_t>(i)].x;
  if (y) *y = touches[static_cast<std::size_t>(i)].y;
  return touches[static_cast<std::size_t>(i)].kind;
}
