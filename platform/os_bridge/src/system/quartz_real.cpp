// The macOS services on macOS: CoreGraphics linked, AppKit through the
// Objective-C runtime at the call, libproc loaded by name once.

// Our declarations first: the system headers then define some of the same
// names (kCGNullWindowID) as macros.
#include "mac_services.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <dlfcn.h>
#include <unistd.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <stdexcept>

#include <string>
#include <unordered_map>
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

  // Functions are looked up in the running system, so calls newer than it
  // count as absent. AXIsProcessTrusted belongs to ApplicationServices.
  bool has(std::string_view name) override {
    if (name == "AXIsProcessTrusted") return false;
    if (name.rfind("kCG", 0) == 0) return constant(name).has_value();
    return dlsym(RTLD_DEFAULT, std::string(name).c_str()) != nullptr;
  }
  std::optional<std::uint64_t> constant(std::string_view name) override {
    static const std::unordered_map<std::string, std::uint64_t> values{
        {"kCGEventTapDisabledByTimeout", ::kCGEventTapDisabledByTimeout},
        {"kCGEventTapDisabledByUserInput", ::kCGEventTapDisabledByUserInput},
        {"kCGEventFlagMaskControl", ::kCGEventFlagMaskControl},
        {"kCGEventFlagMaskAlternate", ::kCGEventFlagMaskAlternate},
        {"kCGEventFlagMaskShift", ::kCGEventFlagMaskShift},
        {"kCGEventFlagMaskCommand", ::kCGEventFlagMaskCommand},
    };
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }

  CGEventRef CGEventCreate(void*) override { return owned(::CGEventCreate(nullptr)); }
  os_bridge::CGPoint CGEventGetLocation(const CGEventRef& event) override {
    ::CGPoint p = ::CGEventGetLocation(ev(event));
    return {p.x, p.y};
  }
  CGEventRef CGEventCreateMouseEvent(void*, os_bridge::CGEventType type, os_bridge::CGPoint point,
                                     std::uint32_t button) override {
    return owned(::CGEventCreateMouseEvent(nullptr, static_cast<::CGEventType>(type), ::CGPointMake(point.x, point.y),
                                           static_cast<::CGMouseButton>(button)));
  }
  CGEventRef CGEventCreateKeyboardEvent(void*, std::uint16_t code, bool down) override {
    return owned(::CGEventCreateKeyboardEvent(nullptr, static_cast<::CGKeyCode>(code), down));
  }
  void CGEventPost(std::uint32_t tap, const CGEventRef& event) override {
    ::CGEventPost(static_cast<::CGEventTapLocation>(tap), ev(event));
  }
  std::int64_t CGEventGetIntegerValueField(const CGEventRef& event, std::uint32_t field) override {
    return ::CGEventGetIntegerValueField(ev(event), static_cast<::CGEventField>(field));
  }
  os_bridge::CGEventFlags CGEventGetFlags(const CGEventRef& event) override { return ::CGEventGetFlags(ev(event)); }

  bool AXIsProcessTrusted() override { throw std::runtime_error("not in Quartz"); }
  bool CGPreflightListenEventAccess() override { return call_bool("CGPreflightListenEventAccess"); }
  bool CGPreflightScreenCaptureAccess() override { return call_bool("CGPreflightScreenCaptureAccess"); }
  bool CGRequestListenEventAccess() override { return call_bool("CGRequestListenEventAccess"); }
  bool CGRequestScreenCaptureAccess() override { return call_bool("CGRequestScreenCaptureAccess"); }

  CGEventMask CGEventMaskBit(os_bridge::CGEventType type) override { return CGEventMask{1} << type; }
  CFMachPortRef CGEventTapCreate(std::uint32_t tap, std::uint32_t place, std::uint32_t options, CGEventMask mask,
                                 CGEventTapCallBack callback, void*) override {
    auto* holder = new CGEventTapCallBack(std::move(callback));
    ::CFMachPortRef port =
        ::CGEventTapCreate(static_cast<::CGEventTapLocation>(tap), static_cast<::CGEventTapPlacement>(place),
                           static_cast<::CGEventTapOptions>(options), mask, &tap_trampoline, holder);
    if (!port) {
      delete holder;
      return nullptr;
    }
    // The callback lives as long as the port.
    return CFMachPortRef(port, [holder](void* p) {
      ::CFMachPortInvalidate(static_cast<::CFMachPortRef>(p));
      CFRelease(p);
      delete holder;
    });
  }
  void CGEventTapEnable(const CFMachPortRef& tap, bool enable) override {
    ::CGEventTapEnable(static_cast<::CFMachPortRef>(tap.get()), enable);
  }
  CFRunLoopSourceRef CFMachPortCreateRunLoopSource(void*, const CFMachPortRef& port, long order) override {
    return owned(::CFMachPortCreateRunLoopSource(nullptr, static_cast<::CFMachPortRef>(port.get()), order));
  }
  CFRunLoopRef CFRunLoopGetCurrent() override {
    ::CFRunLoopRef loop = ::CFRunLoopGetCurrent();
    if (!loop) return nullptr;
    CFRetain(loop);
    return owned(loop);
  }
  void CFRunLoopAddSource(const CFRunLoopRef& loop, const CFRunLoopSourceRef& source) override {
    ::CFRunLoopAddSource(static_cast<::CFRunLoopRef>(loop.get()), static_cast<::CFRunLoopSourceRef>(source.get()),
                         kCFRunLoopCommonModes);
  }
  void CFRunLoopRun() override { ::CFRunLoopRun(); }
  void CFRunLoopStop(const CFRunLoopRef& loop) override { ::CFRunLoopStop(static_cast<::CFRunLoopRef>(loop.get())); }

 private:
  static std::shared_ptr<void> owned(CFTypeRef p) {
    if (!p) return nullptr;
    return std::shared_ptr<void>(const_cast<void*>(p), [](void* q) { CFRelease(q); });
  }
  static ::CGEventRef ev(const CGEventRef& e) {
    if (!e) throw std::runtime_error("null event");
    return static_cast<::CGEventRef>(e.get());
  }
  static bool call_bool(const char* name) {
    auto fn = reinterpret_cast<bool (*)()>(dlsym(RTLD_DEFAULT, name));
    if (!fn) throw std::runtime_error(std::string(name) + " missing");
    return fn();
  }
  static ::CGEventRef tap_trampoline(::CGEventTapProxy proxy, ::CGEventType type, ::CGEventRef event, void* refcon) {
    auto* cb = static_cast<CGEventTapCallBack*>(refcon);
    // The system owns the event it hands in; it is handed back unchanged.
    CGEventRef in(event, [](void*) {});
    try {
      (*cb)(proxy, static_cast<os_bridge::CGEventType>(type), in, nullptr);
    } catch (...) {
    }
    return event;
  }
};

class RealApplicationServices : public ApplicationServices {
 public:
  bool has(std::string_view name) override {
    return name == "AXIsProcessTrusted" && dlsym(RTLD_DEFAULT, "AXIsProcessTrusted") != nullptr;
  }
  bool AXIsProcessTrusted() override {
    auto fn = reinterpret_cast<unsigned char (*)()>(dlsym(RTLD_DEFAULT, "AXIsProcessTrusted"));
    if (!fn) throw std::runtime_error("AXIsProcessTrusted missing");
    return fn() != 0;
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
  return reinterpret_cast<::CGRect (*)(Id, SEL)>(objc_msgSend)(target, sel(name));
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
  bool useDarkAquaAppearance() override {
    AutoreleasePool pool;
    Id app = send(cls("NSApplication"), "sharedApplication");
    auto* name = static_cast<Id*>(dlsym(RTLD_DEFAULT, "NSAppearanceNameDarkAqua"));
    if (!app || !name || !*name) return false;
    Id appearance =
        reinterpret_cast<Id (*)(Id, SEL, Id)>(objc_msgSend)(cls("NSAppearance"), sel("appearanceNamed:"), *name);
    if (!appearance) return false;
    reinterpret_cast<void (*)(Id, SEL, Id)>(objc_msgSend)(app, sel("setAppearance:"), appearance);
    return true;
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

AppKit* real_appkit() {
  static const bool loaded = dlopen("/System/Library/Frameworks/AppKit.framework/AppKit", RTLD_LAZY) != nullptr;
  if (!loaded || !objc_getClass("NSWorkspace")) return nullptr;
  static RealAppKit appkit;
  return &appkit;
}

class RealMacSystem : public MacSystem {
 public:
  Quartz* quartz() override {
    static RealQuartz quartz;
    return &quartz;
  }
  AppKit* appkit() override { return real_appkit(); }
  ApplicationServices* application_services() override {
    static RealApplicationServices services;
    return &services;
  }
  std::function<bool()> load_ax_framework(const std::string& path) override {
    void* lib = dlopen(path.c_str(), RTLD_LAZY);
    if (!lib) return {};
    auto fn = reinterpret_cast<unsigned char (*)()>(dlsym(lib, "AXIsProcessTrusted"));
    if (!fn) return {};
    return [fn] { return fn() != 0; };
  }
  LibProc* load_libproc() override {
    void* lib = dlopen("/usr/lib/libproc.dylib", RTLD_NOW);
    if (!lib) return nullptr;
    auto fn = reinterpret_cast<RealLibProc::Fn>(dlsym(lib, "proc_pidpath"));
    if (!fn) return nullptr;
    static RealLibProc libproc(fn);
    return &libproc;
  }
  long long own_pid() override { return getpid(); }
  std::string ps_program() override { return "ps"; }
  std::string caffeinate_program() override { return "/usr/bin/caffeinate"; }
  std::string open_program() override { return "/usr/bin/open"; }
};

}  // namespace

MacSystem* system_mac() {
  static RealMacSystem system;
  return &system;
}

}  // namespace os_bridge::detail
