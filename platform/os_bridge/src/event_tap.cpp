// The listen-only key event tap on its own thread, and the adapter's
// construction and shutdown.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <pthread.h>
#endif

#include "child_process.h"
#include "common/clock.h"
#include "mac_services.h"
#include "os_bridge/key_tables.h"
#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/keyboard.h"
#include "os_bridge/mac_permissions.h"
#include "os_bridge/platform.h"
#include "tk_filter.h"

namespace os_bridge {

namespace {

constexpr double TAP_RETRY_INTERVAL = 2.0;
constexpr auto TAP_READY_WAIT = std::chrono::milliseconds(350);
constexpr auto TAP_STOP_WAIT = std::chrono::milliseconds(350);
const char* const TAP_THREAD_NAME = "vexo-mac-hotkey-tap";

std::atomic<bool> FAIL_NEXT_THREAD_START{false};
std::atomic<void (*)()> TAP_EXIT_HOOK{nullptr};

void name_this_thread() {
#if defined(__APPLE__)
  pthread_setname_np(TAP_THREAD_NAME);
#elif defined(__linux__)
  // Linux keeps 15 characters of a thread name.
  pthread_setname_np(pthread_self(), std::string(TAP_THREAD_NAME).substr(0, 15).c_str());
#endif
}

std::uint64_t value_or(Quartz* q, const char* name, std::uint64_t fallback) {
  try {
    if (auto v = q->constant(name)) return *v;
  } catch (...) {
  }
  return fallback;
}

}  // namespace

namespace detail {
void fail_next_tap_thread_start() { FAIL_NEXT_THREAD_START = true; }
void set_tap_exit_hook(void (*hook)()) { TAP_EXIT_HOOK = hook; }
}  // namespace detail

struct MacKeyboardAdapter::TapStart {
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  std::atomic<bool> ok{false};
  void signal() {
    std::lock_guard<std::mutex> lock(m);
    ready = true;
    cv.notify_all();
  }
};

struct MacKeyboardAdapter::TapThread {
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  bool wait_finished(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, limit, [&] { return finished; });
  }
};

// What the callback reads; written by the tap thread before its run loop runs.
struct MacKeyboardAdapter::TapContext {
  Quartz* q = nullptr;
  CFMachPortRef tap;
  std::uint64_t tap_timeout = 4294967294ull;
  std::uint64_t tap_user_disabled = 4294967295ull;
  std::uint64_t flag_ctrl = 0x40000;
  std::uint64_t flag_alt = 0x80000;
  std::uint64_t flag_shift = 0x20000;
  std::uint64_t flag_cmd = 0x100000;
};

MacKeyboardAdapter::MacKeyboardAdapter() = default;

MacKeyboardAdapter::~MacKeyboardAdapter() {
  CFMachPortRef port;
  CFRunLoopRef loop;
  std::vector<std::shared_ptr<TapThread>> threads;
  {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    closing_ = true;
    port = std::move(_tap_port);
    loop = std::move(_tap_loop_ref);
    if (_tap_thread) threads.push_back(std::move(_tap_thread));
    threads.insert(threads.end(), retired_.begin(), retired_.end());
    retired_.clear();
  }
  if (Quartz* q = _quartz(); q && loop) {
    try {
      q->CFRunLoopStop(loop);
    } catch (...) {
    }
  }
  // The threads use this adapter: they must be gone before it is.
  for (auto& t : threads)
    if (t->thread.joinable()) {
      if (t->thread.get_id() == std::this_thread::get_id())
        t->thread.detach();
      else
        t->thread.join();
    }
}

bool MacKeyboardAdapter::global_tap_active() {
  std::lock_guard<std::recursive_mutex> lock(_lock);
  return _tap_started && _tap_port != nullptr;
}

bool MacKeyboardAdapter::_ensure_event_tap(bool force) {
  double now = common::monotonic();
  Quartz* q = nullptr;
  std::uint64_t generation = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (_tap_started && _tap_port) return true;
    if (_tap_started || !is_mac() || closing_) return false;
    if (!force && now - _last_tap_try < TAP_RETRY_INTERVAL) return false;
    _last_tap_try = now;
    q = _quartz();
    if (!q) return false;
    if (!_has_global_listen_permission(q)) return false;
    _tap_started = true;
    generation = ++tap_generation_;
  }
  auto start = std::make_shared<TapStart>();
  auto th = std::make_shared<TapThread>();
  try {
    if (FAIL_NEXT_THREAD_START.exchange(false))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    th->thread = std::thread([this, q, start, th, generation] {
      name_this_thread();
      _tap_loop(q, start, generation);
      std::lock_guard<std::mutex> lock(th->m);
      th->finished = true;
      th->cv.notify_all();
    });
  } catch (...) {
    // Nothing runs: let a later attempt start the tap.
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (generation == tap_generation_) _tap_started = false;
    throw;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (_tap_thread) retired_.push_back(std::move(_tap_thread));
    _tap_thread = th;
    reap_retired();
  }
  std::unique_lock<std::mutex> lock(start->m);
  start->cv.wait_for(lock, TAP_READY_WAIT, [&] { return start->ready; });
  return start->ok.load();
}

bool MacKeyboardAdapter::retry_event_tap() { return _ensure_event_tap(true); }

void MacKeyboardAdapter::_tap_loop(Quartz* q, std::shared_ptr<TapStart> start, std::uint64_t generation) {
  auto ctx = std::make_shared<TapContext>();
  ctx->q = q;
  auto current = [&] { return generation == tap_generation_; };
  try {
    CGEventMask mask = q->CGEventMaskBit(kCGEventKeyDown);
    ctx->tap_timeout = value_or(q, "kCGEventTapDisabledByTimeout", ctx->tap_timeout);
    ctx->tap_user_disabled = value_or(q, "kCGEventTapDisabledByUserInput", ctx->tap_user_disabled);
    ctx->flag_ctrl = value_or(q, "kCGEventFlagMaskControl", ctx->flag_ctrl);
    ctx->flag_alt = value_or(q, "kCGEventFlagMaskAlternate", ctx->flag_alt);
    ctx->flag_shift = value_or(q, "kCGEventFlagMaskShift", ctx->flag_shift);
    ctx->flag_cmd = value_or(q, "kCGEventFlagMaskCommand", ctx->flag_cmd);
    ctx->tap = q->CGEventTapCreate(
        kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly, mask,
        // Weak: the tap keeps its callback, the callback must not keep the tap.
        [this, weak = std::weak_ptr<TapContext>(ctx)](void*, CGEventType type, CGEventRef event, void*) {
          auto c = weak.lock();
          return c ? _cb(c, type, event) : event;
        },
        nullptr);
    if (!ctx->tap) {
      {
        std::lock_guard<std::recursive_mutex> lock(_lock);
        if (current()) _tap_started = false;
      }
      start->signal();
    } else {
      CFRunLoopSourceRef src = q->CFMachPortCreateRunLoopSource(nullptr, ctx->tap, 0);
      CFRunLoopRef loop = q->CFRunLoopGetCurrent();
      {
        std::lock_guard<std::recursive_mutex> lock(_lock);
        if (closing_ || !current()) throw std::runtime_error("tap no longer wanted");
        _tap_port = ctx->tap;
        _tap_loop_ref = loop;
      }
      q->CFRunLoopAddSource(loop, src);
      q->CGEventTapEnable(ctx->tap, true);
      start->ok = true;
      start->signal();
      q->CFRunLoopRun();
    }
  } catch (...) {
    {
      std::lock_guard<std::recursive_mutex> lock(_lock);
      if (current()) _tap_started = false;
    }
    start->signal();
  }
  if (auto hook = TAP_EXIT_HOOK.load()) hook();
  std::lock_guard<std::recursive_mutex> lock(_lock);
  if (current()) {
    _tap_port = nullptr;
    _tap_loop_ref = nullptr;
    _tap_started = false;
  }
}

CGEventRef MacKeyboardAdapter::_cb(const std::shared_ptr<TapContext>& ctx, CGEventType ev_type,
                                   const CGEventRef& event) {
  Quartz* q = ctx->q;
  try {
    if (ev_type == ctx->tap_timeout || ev_type == ctx->tap_user_disabled) {
      if (ctx->tap) q->CGEventTapEnable(ctx->tap, true);
      return event;
    }
    if (ev_type != kCGEventKeyDown) return event;
    if (q->CGEventGetIntegerValueField(event, kCGKeyboardEventAutorepeat) != 0) return event;
    int code = static_cast<int>(q->CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
    auto it = MAC_CODE_TO_KEY().find(code);
    if (it == MAC_CODE_TO_KEY().end() || it->second.empty()) return event;
    const std::string& key_name = it->second;
    std::uint64_t flags = q->CGEventGetFlags(event);
    std::vector<std::string> mods;
    if (flags & ctx->flag_ctrl) mods.push_back("ctrl");
    if (flags & ctx->flag_alt) mods.push_back("alt");
    if (flags & ctx->flag_shift) mods.push_back("shift");
    if (flags & ctx->flag_cmd) mods.push_back("cmd");
    bool non_shift = std::any_of(mods.begin(), mods.end(), [](const std::string& m) { return m != "shift"; });
    if (non_shift) {
      std::string combo;
      for (const auto& m : mods) combo += m + "+";
      _dispatch_key_down(combo + key_name);
    } else if (!mods.empty()) {
      std::optional<std::string> bare;
      if (key_name.size() == 1) bare = key_name;
      _dispatch_key_down("shift+" + key_name, true, bare);
    } else {
      _dispatch_key_down(key_name);
    }
  } catch (...) {
  }
  return event;
}

bool MacKeyboardAdapter::request_global_hotkey_permission(bool open_settings) {
  if (!is_mac()) return true;
  Quartz* q = _quartz();
  if (q && !_has_global_listen_permission(q)) {
    try {
      if (q->has("CGRequestListenEventAccess")) q->CGRequestListenEventAccess();
    } catch (...) {
    }
    if (open_settings && !_has_global_listen_permission(q)) {
      try {
        detail::spawn_and_forget({detail::open_program(), MAC_PRIVACY_URLS().at("input_monitoring")});
      } catch (...) {
      }
    }
  }
  return retry_event_tap();
}

void MacKeyboardAdapter::retire(std::shared_ptr<TapThread> thread) {
  std::lock_guard<std::recursive_mutex> lock(_lock);
  retired_.push_back(std::move(thread));
  reap_retired();
}

void MacKeyboardAdapter::reap_retired() {
  auto done = [](const std::shared_ptr<TapThread>& t) {
    std::lock_guard<std::mutex> lock(t->m);
    return t->finished;
  };
  for (auto it = retired_.begin(); it != retired_.end();) {
    if (done(*it) && (*it)->thread.get_id() != std::this_thread::get_id()) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = retired_.erase(it);
    } else {
      ++it;
    }
  }
}

void MacKeyboardAdapter::shutdown() {
  unhook_all();
  CFMachPortRef port;
  CFRunLoopRef loop;
  std::shared_ptr<TapThread> th;
  {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    port = std::move(_tap_port);
    loop = std::move(_tap_loop_ref);
    th = std::move(_tap_thread);
    _tap_port = nullptr;
    _tap_loop_ref = nullptr;
    _tap_thread = nullptr;
  }
  // At process exit the bindings may be gone already: reach them only with a tap to stop.
  Quartz* q = port || loop ? _quartz() : nullptr;
  if (q) {
    if (port) {
      try {
        q->CGEventTapEnable(port, false);
      } catch (...) {
      }
    }
    if (loop) {
      try {
        q->CFRunLoopStop(loop);
      } catch (...) {
      }
    }
  }
  if (!th) return;
  try {
    if (th->thread.get_id() != std::this_thread::get_id() && th->wait_finished(TAP_STOP_WAIT)) {
      th->thread.join();
      return;
    }
  } catch (...) {
  }
  // Still running (or this is the tap thread itself): joined when the adapter goes.
  retire(std::move(th));
}

}  // namespace os_bridge
