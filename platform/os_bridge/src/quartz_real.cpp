// The macOS services on macOS: CoreGraphics linked, AppKit through the
// Objective-C runtime at the call, libproc loaded by name once.
#if defined(__APPLE__)

// Our declarations first: the system headers then define some of the same
// names (kCGNullWindowID) as macros.
#include "mac_services.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <dlfcn.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <string>
#include <vector>

extern "C" void* objc_autoreleasePoolPush(void);
extern "C" void objc_autoreleasePoolPop(void* pool);

namespace os_bridge::detail {

namespace {

nlohmann::json from_cf(CFTypeRef v);

std::string string_of(CFStringRef s) {
  CFIndex len = CFStringGetLength(s);
  CFIndex max = CFStringGetMaximumSizeForEncoding(len, kCFStringEncodingUTF8) + 1;
  std::vector<char> buf(static_cast<std::size_t>(max), 0);
  if (!CFStringGetCString(s, buf.data(), max, kCFStringEncodingUTF8)) return {};
  return std::string(buf.data());
}

void add_member(const void* key, const void* value, void* context) {
  auto* obj = static_cast<nlohmann::json*>(context);
  if (CFGetTypeID(key) != CFStringGetTypeID()) return;
  (*obj)[string_of(static_cast<CFStringRef>(key))] = from_cf(static_cast<CFTypeRef>(value));
}

nlohmann::json from_cf(CFTypeRef v) {
  if (!v) return nullptr;
  CFTypeID t = CFGetTypeID(v);
  if (t == CFBooleanGetTypeID()) return CFBooleanGetValue(static_cast<CFBooleanRef>(v)) != 0;
  if (t == CFNumberGetTypeID()) {
    auto n = static_cast<CFNumberRef>(v);
    if (CFNumberIsFloatType(n)) {
      double d = 0;
      CFNumberGetValue(n, kCFNumberDoubleType, &d);
      return d;
    }
    long long i = 0;
    CFNumberGetValue(n, kCFNumberLongLongType, &i);
    return i;
  }
  if (t == CFStringGetTypeID()) return string_of(static_cast<CFStringRef>(v));
  if (t == CFDictionaryGetTypeID()) {
    nlohmann::json obj = nlohmann::json::object();
    CFDictionaryApplyFunction(static_cast<CFDictionaryRef>(v), &add_member, &obj);
    return obj;
  }
  if (t == CFArrayGetTypeID()) {
    nlohmann::json arr = nlohmann::json::array();
    auto a = static_cast<CFArrayRef>(v);
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) arr.push_back(from_cf(CFArrayGetValueAtIndex(a, i)));
    return arr;
  }
  return nullptr;
}

os_bridge::CGRect rect_of(::CGRect r) { return {{r.origin.x, r.origin.y}, {r.size.width, r.size.height}}; }

class RealQuartz : public Quartz {
 public:
  std::optional<nlohmann::json> CGWindowListCopyWindowInfo(std::uint32_t option, CGWindowID relative) override {
    CFArrayRef list = ::CGWindowListCopyWindowInfo(static_cast<CGWindowListOption>(option), relative);
    if (!list) return std::nullopt;
    nlohmann::json out = from_cf(list);
    CFRelease(list);
    return out;
  }
  CGDirectDisplayID CGMainDisplayID() override { return ::CGMainDisplayID(); }
  os_bridge::CGRect CGDisplayBounds(CGDirectDisplayID display) override { return rect_of(::CGDisplayBounds(display)); }
  CGError CGGetActiveDisplayList(std::uint32_t max_displays, CGDirectDisplayID* displays,
                                 std::uint32_t* count) override {
    return ::CGGetActiveDisplayList(max_displays, displays, count);
  }
};

// Objective-C messages through the runtime; AppKit is loaded on first use.
using Id = void*;
Id cls(const char* name) { return reinterpret_cast<Id>(objc_getClass(name)); }
SEL sel(const char* name) { return sel_registerName(name); }
Id send(Id target, const char* name) { return reinterpret_cast<Id (*)(Id, SEL)>(objc_msgSend)(target, sel(name)); }

::CGRect send_rect(Id target, const char* name) {
#if defined(__x86_64__)
  ::CGRect r;
  reinterpret_cast<void (*)(::CGRect*, Id, SEL)>(objc_msgSend_stret)(&r, target, sel(name));
  return r;
#else
  return reinterpret_cast< ::CGRect (*)(Id, SEL)>(objc_msgSend)(target, sel(name));
#endif
}

class AutoreleasePool {
 public:
  AutoreleasePool() : pool_(objc_autoreleasePoolPush()) {}
  ~AutoreleasePool() { objc_autoreleasePoolPop(pool_); }
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  void* pool_;
};

class RealApp : public NSRunningApplication {
 public:
  explicit RealApp(Id app) : app_(send(app, "retain")) {}
  ~RealApp() override {
    AutoreleasePool pool;
    send(app_, "release");
  }
  int processIdentifier() override {
    AutoreleasePool pool;
    return reinterpret_cast<int (*)(Id, SEL)>(objc_msgSend)(app_, sel("processIdentifier"));
  }
  bool isActive() override {
    AutoreleasePool pool;
    return reinterpret_cast<signed char (*)(Id, SEL)>(objc_msgSend)(app_, sel("isActive")) != 0;
  }
  bool activateWithOptions(unsigned long options) override {
    AutoreleasePool pool;
    return reinterpret_cast<signed char (*)(Id, SEL, unsigned long)>(objc_msgSend)(app_, sel("activateWithOptions:"),
                                                                                   options) != 0;
  }

 private:
  Id app_;
};

class RealAppKit : public AppKit {
 public:
  std::shared_ptr<NSRunningApplication> frontmostApplication() override {
    AutoreleasePool pool;
    Id workspace = send(cls("NSWorkspace"), "sharedWorkspace");
    Id app = workspace ? send(workspace, "frontmostApplication") : nullptr;
    if (!app) return nullptr;
    return std::make_shared<RealApp>(app);
  }
  std::shared_ptr<NSRunningApplication> runningApplicationWithProcessIdentifier(int pid) override {
    AutoreleasePool pool;
    Id app = reinterpret_cast<Id (*)(Id, SEL, int)>(objc_msgSend)(cls("NSRunningApplication"),
                                                                  sel("runningApplicationWithProcessIdentifier:"), pid);
    if (!app) return nullptr;
    return std::make_shared<RealApp>(app);
  }
  std::optional<unsigned long> NSApplicationActivateIgnoringOtherApps() override { return 1ul << 1; }
  std::optional<NSScreenFrames> mainScreen() override {
    AutoreleasePool pool;
    Id screen = send(cls("NSScreen"), "mainScreen");
    if (!screen) return std::nullopt;
    return NSScreenFrames{rect_of(send_rect(screen, "frame")), rect_of(send_rect(screen, "visibleFrame"))};
  }
};

class RealLibProc : public LibProc {
 public:
  using Fn = int (*)(int, void*, std::uint32_t);
  explicit RealLibProc(Fn fn) : fn_(fn) {}
  int proc_pidpath(int pid, void* buffer, std::uint32_t buffer_size) override { return fn_(pid, buffer, buffer_size); }

 private:
  Fn fn_;
};

}  // namespace

Quartz* real_quartz() {
  static RealQuartz quartz;
  return &quartz;
}

AppKit* real_appkit() {
  static const bool loaded = dlopen("/System/Library/Frameworks/AppKit.framework/AppKit", RTLD_LAZY) != nullptr;
  if (!loaded || !objc_getClass("NSWorkspace")) return nullptr;
  static RealAppKit appkit;
  return &appkit;
}

LibProc* real_libproc() {
  void* lib = dlopen("/usr/lib/libproc.dylib", RTLD_NOW);
  if (!lib) return nullptr;
  auto fn = reinterpret_cast<RealLibProc::Fn>(dlsym(lib, "proc_pidpath"));
  if (!fn) return nullptr;
  static RealLibProc libproc(fn);
  return &libproc;
}

}  // namespace os_bridge::detail

#endif
