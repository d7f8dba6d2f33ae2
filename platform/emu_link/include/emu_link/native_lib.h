#pragma once
// MuMu's native screen and touch library, loaded once per path and never
// unloaded. Its functions are called outside the module lock, per instance
// under detail::ipc_lock.

#include <memory>
#include <stdexcept>
#include <string>

#include "common/text.h"

namespace emu_link {

// The loader's failure, or a required function the library lacks.
class NativeLibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NativeLib {
  // Install folder (wide text: UTF-16 on Windows) and instance index; a
  // connection handle, 0 on failure.
  using ConnectFn = int (*)(const wchar_t* root, int index);
  using DisconnectFn = void (*)(int handle);
  // With buf_size 0 and no buffer it reports the display size; with a buffer
  // of width*height*4 it fills bottom-up RGBA rows. 0 on success.
  using CaptureFn = int (*)(int handle, int display, int buf_size, int* width, int* height, void* pixels);
  using TouchDownFn = int (*)(int handle, int display, int x, int y);
  using TouchUpFn = int (*)(int handle, int display);

  std::string path;
  void* handle = nullptr;  // the loader's handle
  ConnectFn nemu_connect = nullptr;
  DisconnectFn nemu_disconnect = nullptr;
  CaptureFn nemu_capture_display = nullptr;
  TouchDownFn nemu_input_event_touch_down = nullptr;  // optional
  TouchUpFn nemu_input_event_touch_up = nullptr;      // optional

  bool has_touch() const { return nemu_input_event_touch_down && nemu_input_event_touch_up; }
  // Any other exported symbol, or null (tests reach their fake's controls so).
  void* symbol(const char* name) const;
};

using NativeLibPtr = std::shared_ptr<const NativeLib>;

// Text for nemu_connect's install folder from UTF-8.
using common::to_wide;

namespace detail {

// The library at `path` (cached by the path text); throws NativeLibError.
NativeLibPtr _load_dll(const std::string& path);

}  // namespace detail

}  // namespace emu_link
