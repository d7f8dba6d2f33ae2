#include "os_bridge/sim_event_system.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/clock.h"

namespace os_bridge {

namespace {

struct SimEvent {
  CGEventType type = 0;
  CGPoint point;
  int code = -1;
  bool down = false;
  CGEventFlags flags = 0;
  bool autorepeat = false;
};

struct SimTap {
  CGEventTapCallBack callback;
  bool enabled = false;
};

struct Delivery {
  std::function<void()> run;
  bool done = false;
  bool delivered = false;
};

struct SimLoop {
  std::deque<std::shared_ptr<Delivery>> tasks;
  std::vector<std::shared_ptr<SimTap>> sources;
  bool stop = false;
  bool running = false;
};

std::shared_ptr<SimEvent> event_of(const CGEventRef& e) {
  if (!e) throw std::runtime_error("null event");
  return std::static_pointer_cast<SimEvent>(e);
}

}  // namespace

struct SimEventSystem::State {
  mutable std::mutex mu;
  std::condition_variable cv;
  std::set<std::string, std::less<>> missing{"AXIsProcessTrusted"};
  std::map<std::string, std::uint64_t, std::less<>> constants;
  std::map<std::string, int, std::less<>> fails;
  std::map<std::string, int, std::less<>> calls;
  CGPoint cursor{0, 0};
  bool create_null = false;
  std::vector<SimPostedEvent> posted;
  bool ax = false;
  bool listen = false;
  bool screen = false;
  bool request_grants = false;
  bool as_available = true;
  bool as_has_ax = true;
  bool ax_loadable = true;
  int ax_loads = 0;
  bool tap_refused = false;
  bool gate_closed = false;
  bool run_at_once = false;
  std::map<std::thread::id, std::shared_ptr<SimLoop>> loops;
  std::string caffeinate = "/usr/bin/caffeinate";
  std::string open = "/usr/bin/open";

  // Counts the call and throws when a failure was asked for it. Lock held.
  void enter(std::string_view name) {
    ++calls[std::string(name)];
    auto it = fails.find(name);
    if (it != fails.end() && it->second > 0 && --it->second == 0) {
      fails.erase(it);
      throw std::runtime_error("simulated failure of " + std::string(name));
    }
  }

  std::shared_ptr<SimLoop> loop_with_tap(bool need_enabled) {
    for (auto& [id, loop] : loops) {
      if (!loop->running) continue;
      for (auto& tap : loop->sources)
        if (!need_enabled || tap->enabled) return loop;
    }
    return nullptr;
  }
};

namespace {

class SimApplicationServices : public ApplicationServices {
 public:
  explicit SimApplicationServices(std::shared_ptr<SimEventSystem::State> s) : s_(std::move(s)) {}
  bool has(std::string_view name) override {
    std::lock_guard<std::mutex> lock(s_->mu);
    return name == "AXIsProcessTrusted" && s_->as_has_ax;
  }
  bool AXIsProcessTrusted() override {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->enter("ApplicationServices.AXIsProcessTrusted");
    return s_->ax;
  }

 private:
  std::shared_ptr<SimEventSystem::State> s_;
};

}  // namespace

SimEventSystem::SimEventSystem() : state_(std::make_shared<State>()) {}

SimEventSystem::~SimEventSystem() {
  // Let a tap thread that is still inside CGEventTapCreate go.
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->gate_closed = false;
  state_->cv.notify_all();
}

void SimEventSystem::set_missing(const std::string& name, bool missing) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (missing)
    state_->missing.insert(name);
  else
    state_->missing.erase(name);
}

bool SimEventSystem::has(std::string_view name) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return !state_->missing.count(name);
}

void SimEventSystem::set_constant(const std::string& name, std::uint64_t value) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->constants[name] = value;
}

std::optional<std::uint64_t> SimEventSystem::constant(std::string_view name) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->constants.find(name);
  if (it == state_->constants.end()) return std::nullopt;
  return it->second;
}

void SimEventSystem::fail_call(const std::string& name, int nth) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->fails[name] = nth;
}

void SimEventSystem::set_cursor(double x, double y) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->cursor = {x, y};
}

CGPoint SimEventSystem::cursor() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->cursor;
}

void SimEventSystem::set_event_create_null(bool null_answer) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->create_null = null_answer;
}

std::vector<SimPostedEvent> SimEventSystem::posted() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->posted;
}

void SimEventSystem::clear_posted() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->posted.clear();
}

void SimEventSystem::set_accessibility(bool granted) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->ax = granted;
}

void SimEventSystem::set_listen_access(bool granted) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->listen = granted;
}

void SimEventSystem::set_screen_capture(bool granted) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->screen = granted;
}

void SimEventSystem::set_request_grants(bool grants) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->request_grants = grants;
}

void SimEventSystem::set_application_services(bool available, bool has_ax) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->as_available = available;
  state_->as_has_ax = has_ax;
}

void SimEventSystem::set_ax_framework_loadable(bool loadable) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->ax_loadable = loadable;
}

int SimEventSystem::ax_framework_loads() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->ax_loads;
}

void SimEventSystem::set_tap_refused(bool refused) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->tap_refused = refused;
}

void SimEventSystem::set_tap_create_gate(bool closed) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->gate_closed = closed;
  state_->cv.notify_all();
}

void SimEventSystem::set_run_loop_returns_at_once(bool at_once) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->run_at_once = at_once;
}

bool SimEventSystem::tap_enabled() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->loop_with_tap(true) != nullptr;
}

bool SimEventSystem::deliver(CGEventType type, int code, CGEventFlags flags, bool autorepeat) {
  auto d = std::make_shared<Delivery>();
  std::unique_lock<std::mutex> lock(state_->mu);
  bool disabling = type == kSimTapDisabledByTimeout || type == kSimTapDisabledByUserInput;
  // A tap thread that has just published its tap may not be running its loop yet.
  std::shared_ptr<SimLoop> loop;
  state_->cv.wait_for(lock, std::chrono::seconds(1),
                      [&] { return (loop = state_->loop_with_tap(!disabling)) != nullptr; });
  if (!loop) return false;
  std::shared_ptr<SimTap> tap;
  for (auto& t : loop->sources)
    if (disabling || t->enabled) tap = t;
  auto ev = std::make_shared<SimEvent>();
  ev->type = type;
  ev->code = code;
  ev->flags = flags;
  ev->autorepeat = autorepeat;
  ev->down = type == kCGEventKeyDown;
  auto cb = tap->callback;
  d->run = [cb, type, ev] { cb(nullptr, type, ev, nullptr); };
  loop->tasks.push_back(d);
  state_->cv.notify_all();
  // Real time, bounded: the callback runs on the tap thread.
  state_->cv.wait_for(lock, std::chrono::seconds(5), [&] { return d->done; });
  return d->delivered;
}

bool SimEventSystem::disable_tap(CGEventType reason) {
  {
    std::unique_lock<std::mutex> lock(state_->mu);
    std::shared_ptr<SimLoop> loop;
    state_->cv.wait_for(lock, std::chrono::seconds(1), [&] { return (loop = state_->loop_with_tap(true)) != nullptr; });
    if (!loop) return false;
    for (auto& t : loop->sources) t->enabled = false;
  }
  return deliver(reason);
}

int SimEventSystem::running_loops() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  int n = 0;
  for (auto& [id, loop] : state_->loops) n += loop->running ? 1 : 0;
  return n;
}

void SimEventSystem::set_caffeinate_program(std::string path) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->caffeinate = std::move(path);
}

std::string SimEventSystem::caffeinate_program() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->caffeinate;
}

void SimEventSystem::set_open_program(std::string path) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->open = std::move(path);
}

std::string SimEventSystem::open_program() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->open;
}

int SimEventSystem::count(std::string_view call) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->calls.find(call);
  return it == state_->calls.end() ? 0 : it->second;
}

ApplicationServices* SimEventSystem::application_services() {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (!state_->as_available) return nullptr;
  if (!as_) as_ = std::make_unique<SimApplicationServices>(state_);
  return as_.get();
}

std::function<bool()> SimEventSystem::load_ax_framework(const std::string& path) {
  std::lock_guard<std::mutex> lock(state_->mu);
  ++state_->ax_loads;
  ++state_->calls["load:" + path];
  if (!state_->ax_loadable) return {};
  std::weak_ptr<State> weak = state_;
  return [weak] {
    auto s = weak.lock();
    if (!s) throw std::runtime_error("framework unloaded");
    std::lock_guard<std::mutex> lock(s->mu);
    s->enter("framework.AXIsProcessTrusted");
    return s->ax;
  };
}

CGEventRef SimEventSystem::CGEventCreate(void*) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGEventCreate");
  if (state_->create_null) return nullptr;
  auto ev = std::make_shared<SimEvent>();
  ev->point = state_->cursor;
  return ev;
}

CGPoint SimEventSystem::CGEventGetLocation(const CGEventRef& event) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGEventGetLocation");
  return event_of(event)->point;
}

CGEventRef SimEventSystem::CGEventCreateMouseEvent(void*, CGEventType type, CGPoint point, std::uint32_t) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGEventCreateMouseEvent");
  auto ev = std::make_shared<SimEvent>();
  ev->type = type;
  ev->point = point;
  return ev;
}

CGEventRef SimEventSystem::CGEventCreateKeyboardEvent(void*, std::uint16_t code, bool down) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGEventCreateKeyboardEvent");
  auto ev = std::make_shared<SimEvent>();
  ev->type = down ? kCGEventKeyDown : kCGEventKeyUp;
  ev->code = code;
  ev->down = down;
  return ev;
}

void SimEventSystem::CGEventPost(std::uint32_t, const CGEventRef& event) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGEventPost");
  auto ev = event_of(event);
  state_->posted.push_back({ev->type, ev->point, ev->code, ev->down, common::monotonic()});
  if (ev->type == kCGEventMouseMoved || ev->type == kCGEventLeftMouseDragged || ev->type == kCGEventLeftMouseDown ||
      ev->type == kCGEventLeftMouseUp)
    state_->cursor = ev->point;
}

std::int64_t SimEventSystem::CGEventGetIntegerValueField(const CGEventRef& event, std::uint32_t field) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGEventGetIntegerValueField");
  auto ev = event_of(event);
  if (field == kCGKeyboardEventAutorepeat) return ev->autorepeat ? 1 : 0;
  if (field == kCGKeyboardEventKeycode) return ev->code;
  return 0;
}

CGEventFlags SimEventSystem::CGEventGetFlags(const CGEventRef& event) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGEventGetFlags");
  return event_of(event)->flags;
}

bool SimEventSystem::AXIsProcessTrusted() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("AXIsProcessTrusted");
  return state_->ax;
}

bool SimEventSystem::CGPreflightListenEventAccess() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGPreflightListenEventAccess");
  return state_->listen;
}

bool SimEventSystem::CGPreflightScreenCaptureAccess() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGPreflightScreenCaptureAccess");
  return state_->screen;
}

bool SimEventSystem::CGRequestListenEventAccess() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGRequestListenEventAccess");
  if (state_->request_grants) state_->listen = true;
  return state_->listen;
}

bool SimEventSystem::CGRequestScreenCaptureAccess() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGRequestScreenCaptureAccess");
  if (state_->request_grants) state_->screen = true;
  return state_->screen;
}

CGEventMask SimEventSystem::CGEventMaskBit(CGEventType type) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CGEventMaskBit");
  return CGEventMask{1} << type;
}

CFMachPortRef SimEventSystem::CGEventTapCreate(std::uint32_t, std::uint32_t, std::uint32_t, CGEventMask,
                                               CGEventTapCallBack callback, void*) {
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->enter("CGEventTapCreate");
  state_->cv.wait(lock, [&] { return !state_->gate_closed; });
  if (state_->tap_refused) return nullptr;
  auto tap = std::make_shared<SimTap>();
  tap->callback = std::move(callback);
  return tap;
}

void SimEventSystem::CGEventTapEnable(const CFMachPortRef& tap, bool enable) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter(enable ? "CGEventTapEnable:on" : "CGEventTapEnable:off");
  if (!tap) throw std::runtime_error("null tap");
  std::static_pointer_cast<SimTap>(tap)->enabled = enable;
}

CFRunLoopSourceRef SimEventSystem::CFMachPortCreateRunLoopSource(void*, const CFMachPortRef& port, long) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CFMachPortCreateRunLoopSource");
  return port;
}

CFRunLoopRef SimEventSystem::CFRunLoopGetCurrent() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CFRunLoopGetCurrent");
  auto& loop = state_->loops[std::this_thread::get_id()];
  if (!loop) loop = std::make_shared<SimLoop>();
  return loop;
}

void SimEventSystem::CFRunLoopAddSource(const CFRunLoopRef& loop, const CFRunLoopSourceRef& source) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CFRunLoopAddSource");
  std::static_pointer_cast<SimLoop>(loop)->sources.push_back(std::static_pointer_cast<SimTap>(source));
}

void SimEventSystem::CFRunLoopRun() {
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->enter("CFRunLoopRun");
  auto& slot = state_->loops[std::this_thread::get_id()];
  if (!slot) slot = std::make_shared<SimLoop>();
  auto loop = slot;
  if (state_->run_at_once) return;
  loop->running = true;
  state_->cv.notify_all();
  while (!loop->stop) {
    state_->cv.wait(lock, [&] { return loop->stop || !loop->tasks.empty(); });
    while (!loop->stop && !loop->tasks.empty()) {
      auto d = loop->tasks.front();
      loop->tasks.pop_front();
      lock.unlock();
      try {
        d->run();
      } catch (...) {
      }
      lock.lock();
      d->done = true;
      d->delivered = true;
      state_->cv.notify_all();
    }
  }
  for (auto& d : loop->tasks) d->done = true;
  loop->tasks.clear();
  loop->stop = false;
  loop->running = false;
  loop->sources.clear();
  state_->loops.erase(std::this_thread::get_id());
  state_->cv.notify_all();
}

void SimEventSystem::CFRunLoopStop(const CFRunLoopRef& loop) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enter("CFRunLoopStop");
  if (!loop) throw std::runtime_error("null run loop");
  std::static_pointer_cast<SimLoop>(loop)->stop = true;
  state_->cv.notify_all();
}

}  // namespace os_bridge
