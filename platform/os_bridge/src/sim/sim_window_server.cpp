#include "os_bridge/sim_window_server.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace os_bridge {

using nlohmann::json;

struct SimWindowServer::State {
  struct App {
    bool active = false;
    int activate_after = 0;
    int reads_left = -1;  // counting down after an activation request
  };
  struct Proc {
    std::string exe;
    bool libproc_answers = true;
  };

  mutable std::mutex mu;
  std::vector<json> entries;
  CGWindowID next_id = 100;
  bool list_null = false;
  bool list_throws = false;
  std::map<int, Proc> procs;
  std::optional<int> front_pid;
  std::map<int, App> apps;
  std::optional<unsigned long> activation_constant = 1ul << 1;
  std::vector<CGRect> displays{{{0, 0}, {1440, 900}}};
  CGError display_error = 0;
  std::optional<NSScreenFrames> main_screen;
  bool quartz = true;
  bool appkit = true;
  bool libproc_loadable = true;
  bool libproc_held = false;
  std::condition_variable libproc_let_go;  // with mu
  int libproc_loads = 0;
  std::string ps = "ps";
  std::map<std::string, int> calls;

  json* find(CGWindowID id) {
    for (auto& e : entries)
      if (e.is_object() && e.value("kCGWindowNumber", json()).is_number() && e["kCGWindowNumber"] == id) return &e;
    return nullptr;
  }
};

class SimWindowServer::SimQuartz : public Quartz {
 public:
  SimQuartz(std::shared_ptr<State> s, SimEventSystem& ev) : s_(std::move(s)), ev_(ev) {}
  std::optional<json> CGWindowListCopyWindowInfo(std::uint32_t option, CGWindowID relative) override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["CGWindowListCopyWindowInfo"];
    if (s_->list_throws) throw std::runtime_error("window server");
    if (s_->list_null) return std::nullopt;
    json out = json::array();
    for (const auto& e : s_->entries) {
      const json& number = e.is_object() && e.contains("kCGWindowNumber") ? e["kCGWindowNumber"] : json();
      if (option & kCGWindowListOptionIncludingWindow) {
        if (number.is_number() && number.get<double>() == relative) out.push_back(e);
        continue;
      }
      if ((option & kCGWindowListOptionOnScreenOnly) && e.is_object() && e.contains("kCGWindowIsOnscreen") &&
          e["kCGWindowIsOnscreen"] == false)
        continue;
      out.push_back(e);
    }
    return out;
  }
  CGDirectDisplayID CGMainDisplayID() override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["CGMainDisplayID"];
    return 1;
  }
  CGRect CGDisplayBounds(CGDirectDisplayID display) override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["CGDisplayBounds"];
    if (display == 0 || display > s_->displays.size()) return {};
    return s_->displays[display - 1];
  }
  CGError CGGetActiveDisplayList(std::uint32_t max_displays, CGDirectDisplayID* displays,
                                 std::uint32_t* count) override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["CGGetActiveDisplayList"];
    if (s_->display_error) {
      *count = 0;
      return s_->display_error;
    }
    auto n = std::min<std::uint32_t>(max_displays, static_cast<std::uint32_t>(s_->displays.size()));
    for (std::uint32_t i = 0; i < n; ++i) displays[i] = i + 1;
    *count = n;
    return 0;
  }

  bool has(std::string_view name) override { return ev_.has(name); }
  std::optional<std::uint64_t> constant(std::string_view name) override { return ev_.constant(name); }
  CGEventRef CGEventCreate(void* source) override { return ev_.CGEventCreate(source); }
  CGPoint CGEventGetLocation(const CGEventRef& event) override { return ev_.CGEventGetLocation(event); }
  CGEventRef CGEventCreateMouseEvent(void* source, CGEventType type, CGPoint point, std::uint32_t button) override {
    return ev_.CGEventCreateMouseEvent(source, type, point, button);
  }
  CGEventRef CGEventCreateKeyboardEvent(void* source, std::uint16_t code, bool down) override {
    return ev_.CGEventCreateKeyboardEvent(source, code, down);
  }
  void CGEventPost(std::uint32_t tap, const CGEventRef& event) override { ev_.CGEventPost(tap, event); }
  std::int64_t CGEventGetIntegerValueField(const CGEventRef& event, std::uint32_t field) override {
    return ev_.CGEventGetIntegerValueField(event, field);
  }
  CGEventFlags CGEventGetFlags(const CGEventRef& event) override { return ev_.CGEventGetFlags(event); }
  bool AXIsProcessTrusted() override { return ev_.AXIsProcessTrusted(); }
  bool CGPreflightListenEventAccess() override { return ev_.CGPreflightListenEventAccess(); }
  bool CGPreflightScreenCaptureAccess() override { return ev_.CGPreflightScreenCaptureAccess(); }
  bool CGRequestListenEventAccess() override { return ev_.CGRequestListenEventAccess(); }
  bool CGRequestScreenCaptureAccess() override { return ev_.CGRequestScreenCaptureAccess(); }
  CGEventMask CGEventMaskBit(CGEventType type) override { return ev_.CGEventMaskBit(type); }
  CFMachPortRef CGEventTapCreate(std::uint32_t tap, std::uint32_t place, std::uint32_t options, CGEventMask mask,
                                 CGEventTapCallBack callback, void* user_info) override {
    return ev_.CGEventTapCreate(tap, place, options, mask, std::move(callback), user_info);
  }
  void CGEventTapEnable(const CFMachPortRef& tap, bool enable) override { ev_.CGEventTapEnable(tap, enable); }
  CFRunLoopSourceRef CFMachPortCreateRunLoopSource(void* allocator, const CFMachPortRef& port, long order) override {
    return ev_.CFMachPortCreateRunLoopSource(allocator, port, order);
  }
  CFRunLoopRef CFRunLoopGetCurrent() override { return ev_.CFRunLoopGetCurrent(); }
  void CFRunLoopAddSource(const CFRunLoopRef& loop, const CFRunLoopSourceRef& source) override {
    ev_.CFRunLoopAddSource(loop, source);
  }
  void CFRunLoopRun() override { ev_.CFRunLoopRun(); }
  void CFRunLoopStop(const CFRunLoopRef& loop) override { ev_.CFRunLoopStop(loop); }

 private:
  std::shared_ptr<State> s_;
  SimEventSystem& ev_;
};

class SimWindowServer::SimApp : public NSRunningApplication {
 public:
  SimApp(std::shared_ptr<State> s, int pid) : s_(std::move(s)), pid_(pid) {}
  int processIdentifier() override { return pid_; }
  bool isActive() override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["isActive"];
    auto it = s_->apps.find(pid_);
    if (it == s_->apps.end()) return false;
    auto& app = it->second;
    if (!app.active && app.reads_left > 0 && --app.reads_left == 0) {
      app.active = true;
      s_->front_pid = pid_;
    }
    return app.active;
  }
  bool activateWithOptions(unsigned long options) override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["activateWithOptions"];
    s_->calls["activateWithOptions:" + std::to_string(options)]++;
    auto it = s_->apps.find(pid_);
    if (it == s_->apps.end()) return false;
    auto& app = it->second;
    if (app.activate_after < 0) return false;
    if (app.activate_after == 0) {
      app.active = true;
      s_->front_pid = pid_;
    } else {
      app.reads_left = app.activate_after;
    }
    return true;
  }

 private:
  std::shared_ptr<State> s_;
  int pid_;
};

class SimWindowServer::SimAppKit : public AppKit {
 public:
  explicit SimAppKit(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<NSRunningApplication> frontmostApplication() override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["frontmostApplication"];
    if (!s_->front_pid) return nullptr;
    return std::make_shared<SimApp>(s_, *s_->front_pid);
  }
  std::shared_ptr<NSRunningApplication> runningApplicationWithProcessIdentifier(int pid) override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["runningApplicationWithProcessIdentifier"];
    if (!s_->apps.count(pid)) return nullptr;
    return std::make_shared<SimApp>(s_, pid);
  }
  std::optional<unsigned long> NSApplicationActivateIgnoringOtherApps() override {
    std::lock_guard<std::mutex> lock(s_->mu);
    return s_->activation_constant;
  }
  std::optional<NSScreenFrames> mainScreen() override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["mainScreen"];
    return s_->main_screen;
  }
  bool useDarkAquaAppearance() override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["useDarkAquaAppearance"];
    return true;
  }

 private:
  std::shared_ptr<State> s_;
};

class SimWindowServer::SimLibProc : public LibProc {
 public:
  explicit SimLibProc(std::shared_ptr<State> s) : s_(std::move(s)) {}
  int proc_pidpath(int pid, void* buffer, std::uint32_t buffer_size) override {
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->calls["proc_pidpath"];
    auto it = s_->procs.find(pid);
    if (it == s_->procs.end() || !it->second.libproc_answers) return 0;
    const std::string& exe = it->second.exe;
    if (exe.size() + 1 > buffer_size) return 0;
    std::memcpy(buffer, exe.data(), exe.size());
    static_cast<char*>(buffer)[exe.size()] = 0;
    return static_cast<int>(exe.size());
  }

 private:
  std::shared_ptr<State> s_;
};

// The server and its input side as the macOS branches reach them.
class SimWindowServer::SimSystem : public detail::MacSystem {
 public:
  explicit SimSystem(SimWindowServer& server) : server_(server) {}
  Quartz* quartz() override { return server_.quartz(); }
  AppKit* appkit() override { return server_.appkit(); }
  ApplicationServices* application_services() override { return server_.events().application_services(); }
  std::function<bool()> load_ax_framework(const std::string& path) override {
    return server_.events().load_ax_framework(path);
  }
  LibProc* load_libproc() override { return server_.load_libproc(); }
  long long own_pid() override { return SimWindowServer::OWN_PID; }
  std::string ps_program() override { return server_.ps_program(); }
  std::string caffeinate_program() override { return server_.events().caffeinate_program(); }
  std::string open_program() override { return server_.events().open_program(); }

 private:
  SimWindowServer& server_;
};

SimWindowServer::SimWindowServer()
    : state_(std::make_shared<State>()),
      events_(std::make_unique<SimEventSystem>()),
      quartz_(std::make_unique<SimQuartz>(state_, *events_)),
      appkit_(std::make_unique<SimAppKit>(state_)),
      libproc_(std::make_unique<SimLibProc>(state_)),
      system_(std::make_unique<SimSystem>(*this)) {}

SimWindowServer::~SimWindowServer() = default;

CGWindowID SimWindowServer::add_window(int pid, std::string owner, std::string title, common::Rect bounds,
                                       bool on_screen, int layer) {
  std::lock_guard<std::mutex> lock(state_->mu);
  CGWindowID id = state_->next_id++;
  json e = {
      {"kCGWindowNumber", id},
      {"kCGWindowOwnerPID", pid},
      {"kCGWindowOwnerName", owner},
      {"kCGWindowLayer", layer},
      {"kCGWindowIsOnscreen", on_screen},
      {"kCGWindowBounds", {{"X", bounds.left}, {"Y", bounds.top}, {"Width", bounds.width}, {"Height", bounds.height}}}};
  if (!title.empty()) e["kCGWindowName"] = title;
  state_->entries.push_back(std::move(e));
  return id;
}

void SimWindowServer::add_entry(json entry) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->entries.push_back(std::move(entry));
}

void SimWindowServer::set_on_screen(CGWindowID id, bool on_screen) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (json* e = state_->find(id)) (*e)["kCGWindowIsOnscreen"] = on_screen;
}

void SimWindowServer::remove_window(CGWindowID id) {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto& v = state_->entries;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const json& e) {
                           return e.is_object() && e.value("kCGWindowNumber", json()).is_number() &&
                                  e["kCGWindowNumber"] == id;
                         }),
          v.end());
}

void SimWindowServer::set_window_list_null(bool null_answer) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->list_null = null_answer;
}

void SimWindowServer::set_window_list_throws(bool throws) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->list_throws = throws;
}

void SimWindowServer::add_process(int pid, std::string exe_path, bool libproc_answers) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->procs[pid] = {std::move(exe_path), libproc_answers};
}

void SimWindowServer::set_frontmost_pid(std::optional<int> pid) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->front_pid = pid;
}

void SimWindowServer::add_application(int pid, bool active, int activate_after_reads) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->apps[pid] = {active, activate_after_reads, -1};
}

bool SimWindowServer::application_active(int pid) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->apps.find(pid);
  return it != state_->apps.end() && it->second.active;
}

void SimWindowServer::set_activation_constant(std::optional<unsigned long> value) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->activation_constant = value;
}

void SimWindowServer::set_displays(std::vector<CGRect> displays, CGError list_error) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->displays = std::move(displays);
  state_->display_error = list_error;
}

void SimWindowServer::set_main_screen(std::optional<NSScreenFrames> screen) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->main_screen = screen;
}

void SimWindowServer::set_quartz_available(bool available) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->quartz = available;
}

void SimWindowServer::set_appkit_available(bool available) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->appkit = available;
}

void SimWindowServer::set_libproc_loadable(bool loadable) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->libproc_loadable = loadable;
}

void SimWindowServer::hold_libproc_load(bool held) {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->libproc_held = held;
  }
  state_->libproc_let_go.notify_all();
}

int SimWindowServer::libproc_loads() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->libproc_loads;
}

void SimWindowServer::set_ps_program(std::string path) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->ps = std::move(path);
}

std::string SimWindowServer::ps_program() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->ps;
}

int SimWindowServer::count(std::string_view call) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->calls.find(std::string(call));
  return it == state_->calls.end() ? 0 : it->second;
}

Quartz* SimWindowServer::quartz() {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->quartz ? quartz_.get() : nullptr;
}

AppKit* SimWindowServer::appkit() {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->appkit ? appkit_.get() : nullptr;
}

LibProc* SimWindowServer::load_libproc() {
  std::unique_lock<std::mutex> lock(state_->mu);
  ++state_->libproc_loads;
  state_->libproc_let_go.wait(lock, [this] { return !state_->libproc_held; });
  return state_->libproc_loadable ? libproc_.get() : nullptr;
}

detail::MacSystem& SimWindowServer::system() { return *system_; }

ScopedSimMac::ScopedSimMac()
    : server_(std::make_unique<SimWindowServer>()), previous_(nullptr), platform_(SimPlatform::macos) {
  detail::reset_mac_module_state();
  previous_ = detail::install_mac_system(&server_->system());
}

ScopedSimMac::~ScopedSimMac() {
  detail::install_mac_system(previous_);
  detail::reset_mac_module_state();
}

}  // namespace os_bridge
