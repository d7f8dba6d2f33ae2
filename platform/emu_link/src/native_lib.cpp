#include "emu_link/native_lib.h"

#include <filesystem>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "common/paths.h"
#include "common/text.h"
#include "emu_link/module_state.h"

namespace emu_link {

namespace {

#if defined(_WIN32)
void* open_library(const std::string& path) {
  const std::filesystem::path file = common::utf8_path(path);
  // Its own dependencies are looked for beside it and in the system folders.
  HMODULE h =
      ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!h) {
    // Read before anything else runs: building the message may reset it.
    const DWORD error = ::GetLastError();
    throw NativeLibError("cannot load " + path + ": error " + std::to_string(error));
  }
  return reinterpret_cast<void*>(h);
}
void* find_symbol(void* lib, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(lib), name));
}
void close_library(void* lib) { ::FreeLibrary(static_cast<HMODULE>(lib)); }
#else
void* open_library(const std::string& path) {
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = ::dlerror();
    throw NativeLibError("cannot load " + path + ": " + (why ? why : "unknown error"));
  }
  return h;
}
void* find_symbol(void* lib, const char* name) { return ::dlsym(lib, name); }
void close_library(void* lib) { ::dlclose(lib); }
#endif

template <typename Fn>
Fn bind(void* lib, const char* name, bool required, const std::string& path) {
  void* p = find_symbol(lib, name);
  if (!p && required) throw NativeLibError(path + " lacks the function " + name);
  return reinterpret_cast<Fn>(p);
}

}  // namespace

void* NativeLib::symbol(const char* name) const { return handle ? find_symbol(handle, name) : nullptr; }

namespace detail {

NativeLibPtr _load_dll(const std::string& path) {
  std::lock_guard<std::mutex> guard(_lock);
  if (auto it = _dlls.find(path); it != _dlls.end()) return it->second;
  auto lib = std::make_shared<NativeLib>();
  lib->path = path;
  lib->handle = open_library(path);
  try {
    lib->nemu_connect = bind<NativeLib::ConnectFn>(lib->handle, "nemu_connect", true, path);
    lib->nemu_disconnect = bind<NativeLib::DisconnectFn>(lib->handle, "nemu_disconnect", true, path);
    lib->nemu_capture_display = bind<NativeLib::CaptureFn>(lib->handle, "nemu_capture_display", true, path);
  } catch (...) {
    close_library(lib->handle);  // a failed load leaves no trace
    throw;
  }
  lib->nemu_input_event_touch_down =
      bind<NativeLib::TouchDownFn>(lib->handle, "nemu_input_event_touch_down", false, path);
  lib->nemu_input_event_touch_up = bind<NativeLib::TouchUpFn>(lib->handle, "nemu_input_event_touch_up", false, path);
  _dlls.emplace(path, lib);
  return lib;
}

}  // namespace detail

}  // namespace emu_link
