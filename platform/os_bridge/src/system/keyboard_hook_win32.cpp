// The Windows keyboard hook service: WH_KEYBOARD_LL on a thread that runs its
// own message loop, started by the first hotkey or hook. Names are the
// keyboard object's ("f8", "ctrl+z"); a hook hears each key's own name.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os_bridge/keyboard_hook.h"

namespace os_bridge {

namespace {

enum Mod : unsigned { CTRL = 1, ALT = 2, SHIFT = 4, WIN = 8 };

struct Chord {
  unsigned mods = 0;
  DWORD vk = 0;
  bool operator<(const Chord& o) const { return mods != o.mods ? mods < o.mods : vk < o.vk; }
};

std::string lower_trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r\n");
  std::string out = s.substr(a, b - a + 1);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

const std::map<char, DWORD>& mark_keys() {
  static const std::map<char, DWORD> marks = {
      {'-', VK_OEM_MINUS}, {'=', VK_OEM_PLUS},   {'[', VK_OEM_4}, {']', VK_OEM_6},  {';', VK_OEM_1}, {'\'', VK_OEM_7},
      {',', VK_OEM_COMMA}, {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2}, {'\\', VK_OEM_5}, {'`', VK_OEM_3}};
  return marks;
}

// The first name of a key is the one a hook reports ("esc", not "escape").
const std::vector<std::pair<std::string, DWORD>>& named_keys() {
  static const std::vector<std::pair<std::string, DWORD>> named = {
      {"space", VK_SPACE},   {"enter", VK_RETURN},     {"tab", VK_TAB},       {"esc", VK_ESCAPE},
      {"escape", VK_ESCAPE}, {"backspace", VK_BACK},   {"delete", VK_DELETE}, {"insert", VK_INSERT},
      {"home", VK_HOME},     {"end", VK_END},          {"page up", VK_PRIOR}, {"page down", VK_NEXT},
      {"up", VK_UP},         {"down", VK_DOWN},        {"left", VK_LEFT},     {"right", VK_RIGHT},
      {"pause", VK_PAUSE},   {"caps lock", VK_CAPITAL}};
  return named;
}

DWORD vk_of(const std::string& k) {
  if (k.size() == 1) {
    char c = k[0];
    if (c >= 'a' && c <= 'z') return static_cast<DWORD>('A' + (c - 'a'));
    if (c >= '0' && c <= '9') return static_cast<DWORD>(c);
    auto it = mark_keys().find(c);
    return it == mark_keys().end() ? 0 : it->second;
  }
  if (k.size() >= 2 && k[0] == 'f') {
    try {
      int n = std::stoi(k.substr(1));
      if (n >= 1 && n <= 24 && std::to_string(n) == k.substr(1)) return static_cast<DWORD>(VK_F1 + n - 1);
    } catch (...) {
    }
    return 0;
  }
  for (const auto& [name, vk] : named_keys())
    if (name == k) return vk;
  return 0;
}

// The name a hook hears for a key: what vk_of reads back, the modifiers as
// "ctrl", "alt", "shift" and "windows"; empty for keys that have none.
std::string name_of(DWORD vk) {
  if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>('a' + (vk - 'A')));
  if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
  if (vk >= VK_F1 && vk <= VK_F24) return "f" + std::to_string(vk - VK_F1 + 1);
  for (const auto& [c, code] : mark_keys())
    if (code == vk) return std::string(1, c);
  for (const auto& [name, code] : named_keys())
    if (code == vk) return name;
  switch (vk) {
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      return "ctrl";
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      return "alt";
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
      return "shift";
    case VK_LWIN:
    case VK_RWIN:
      return "windows";
    default:
      return "";
  }
}

// The chord a name stands for; none for the empty text, an error for a key
// this service cannot watch.
std::optional<Chord> parse_chord(const std::string& name) {
  std::string text = lower_trim(name);
  if (text.empty()) return std::nullopt;
  Chord c;
  std::size_t start = 0;
  std::vector<std::string> parts;
  while (true) {
    std::size_t plus = text.find('+', start);
    parts.push_back(lower_trim(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start)));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& m = parts[i];
    if (m == "ctrl" || m == "control") {
      c.mods |= CTRL;
    } else if (m == "alt") {
      c.mods |= ALT;
    } else if (m == "shift") {
      c.mods |= SHIFT;
    } else if (m == "win" || m == "windows") {
      c.mods |= WIN;
    } else {
      throw std::invalid_argument("无法识别的修饰键: " + m);
    }
  }
  c.vk = vk_of(parts.back());
  if (c.vk == 0) throw std::invalid_argument("无法识别的按键: " + parts.back());
  return c;
}

bool down(int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; }

unsigned mods_now() {
  unsigned m = 0;
  if (down(VK_CONTROL)) m |= CTRL;
  if (down(VK_MENU)) m |= ALT;
  if (down(VK_SHIFT)) m |= SHIFT;
  if (down(VK_LWIN) || down(VK_RWIN)) m |= WIN;
  return m;
}

bool is_modifier(DWORD vk) {
  switch (vk) {
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

class LowLevelKeyboard;
// The service whose hook this thread set: a low-level hook is called on the
// thread that set it, so each service hears its own hook, and one that ends
// leaves another's alone.
thread_local LowLevelKeyboard* HOOK_OWNER = nullptr;

class LowLevelKeyboard : public KeyboardModule {
 public:
  LowLevelKeyboard() = default;
  ~LowLevelKeyboard() override { stop_threads(); }
  LowLevelKeyboard(const LowLevelKeyboard&) = delete;
  LowLevelKeyboard& operator=(const LowLevelKeyboard&) = delete;

  using KeyboardModule::add_hotkey;
  std::optional<KeyHandle> add_hotkey(const std::string& hotkey, HotkeyCallback callback) override {
    std::optional<Chord> chord = parse_chord(hotkey);
    if (!chord) return std::nullopt;
    auto wrapped = std::make_shared<const HotkeyCallback>(std::move(callback));
    {
      std::lock_guard<std::mutex> lock(lock_);
      hotkeys_[*chord].push_back(wrapped);
    }
    start_threads();
    return KeyHandle{KeyHandle::Kind::hotkey, lower_trim(hotkey), wrapped, 0};
  }

  KeyHandle hook(HookCallback callback) override {
    std::uint64_t token = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      token = ++next_token_;
      hooks_[token] = std::make_shared<const HookCallback>(std::move(callback));
    }
    // A key recorder may be the only listener: the hook runs for it too.
    start_threads();
    return KeyHandle{KeyHandle::Kind::hook, "", nullptr, token};
  }

  void unhook(const KeyHandle& handle) override {
    std::lock_guard<std::mutex> lock(lock_);
    if (handle.kind == KeyHandle::Kind::hook) hooks_.erase(handle.token);
    if (handle.kind == KeyHandle::Kind::hotkey) {
      for (auto& [chord, list] : hotkeys_) std::erase_if(list, [&](const auto& cb) { return cb == handle.wrapped; });
    }
  }

  void unhook_all() override {
    {
      std::lock_guard<std::mutex> lock(lock_);
      hotkeys_.clear();
      hooks_.clear();
    }
    stop_threads();
  }

  // On the hook thread: queue the press, return at once.
  void on_key(DWORD vk, bool pressed) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!pressed) {
      held_.erase(vk);
      return;
    }
    if (!held_.insert(vk).second) return;  // auto-repeat fires once
    queue_.push_back(Press{Chord{is_modifier(vk) ? 0u : mods_now(), vk}, is_modifier(vk)});
    cv_.notify_one();
  }

 private:
  // Returns once the hook is in place (or could not be set): a key pressed
  // right after hook() or add_hotkey() is heard, however slowly the hook
  // thread got going.
  void start_threads() {
    std::unique_lock<std::mutex> lock(lock_);
    if (hook_thread_.joinable()) return;
    closing_ = false;
    hook_set_ = false;
    // Releases missed while no hook ran would leave their keys dead.
    held_.clear();
    queue_.clear();
    dispatch_thread_ = std::thread([this] { dispatch_loop(); });
    hook_thread_ = std::thread([this] { hook_loop(); });
    set_cv_.wait(lock, [this] { return hook_set_; });
  }

  void stop_threads() {
    std::thread hook, dispatch;
    {
      std::lock_guard<std::mutex> lock(lock_);
      closing_ = true;
      if (hook_thread_id_ != 0) ::PostThreadMessageW(hook_thread_id_, WM_QUIT, 0, 0);
      hook = std::move(hook_thread_);
      dispatch = std::move(dispatch_thread_);
      cv_.notify_all();
    }
    if (hook.joinable()) hook.join();
    if (dispatch.joinable()) dispatch.join();
  }

  static LRESULT CALLBACK hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION) {
      const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
      bool pressed = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
      bool released = wparam == WM_KEYUP || wparam == WM_SYSKEYUP;
      if (HOOK_OWNER && (pressed || released)) HOOK_OWNER->on_key(k->vkCode, pressed);
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }

  void hook_loop() {
    MSG msg;
    // Makes the thread's message queue before its id is published.
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    {
      std::lock_guard<std::mutex> lock(lock_);
      hook_thread_id_ = ::GetCurrentThreadId();
      if (closing_) {
        hook_thread_id_ = 0;
        hook_set_ = true;
        set_cv_.notify_all();
        return;
      }
    }
    HOOK_OWNER = this;
    HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, hook_proc, ::GetModuleHandleW(nullptr), 0);
    // Removed on every way out of the loop.
    struct Unhook {
      HHOOK h;
      ~Unhook() {
        if (h) ::UnhookWindowsHookEx(h);
        HOOK_OWNER = nullptr;
      }
    } unhook{hook};
    {
      std::lock_guard<std::mutex> lock(lock_);
      hook_set_ = true;
      set_cv_.notify_all();
    }
    if (hook) {
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    std::lock_guard<std::mutex> lock(lock_);
    hook_thread_id_ = 0;
  }

  void dispatch_loop() {
    std::unique_lock<std::mutex> lock(lock_);
    while (true) {
      cv_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (closing_) return;
      Press p = queue_.front();
      queue_.pop_front();
      std::vector<std::shared_ptr<const HookCallback>> hooks;
      for (const auto& [token, cb] : hooks_) hooks.push_back(cb);
      std::vector<std::shared_ptr<const HotkeyCallback>> calls;
      if (!p.modifier)
        if (auto it = hotkeys_.find(p.chord); it != hotkeys_.end()) calls = it->second;
      lock.unlock();
      // Called without the lock: a recorder unhooks itself from its callback.
      const KeyEvent event{"down", name_of(p.chord.vk)};
      if (!event.name.empty()) {
        for (const auto& cb : hooks) {
          try {
            (*cb)(event);
          } catch (...) {
            // A failing callback leaves the other keys working.
          }
        }
      }
      for (const auto& cb : calls) {
        try {
          (*cb)();
        } catch (...) {
        }
      }
      lock.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable cv_;
  // The hook thread has tried to set its hook.
  std::condition_variable set_cv_;
  bool hook_set_ = false;
  std::map<Chord, std::vector<std::shared_ptr<const HotkeyCallback>>> hotkeys_;
  std::map<std::uint64_t, std::shared_ptr<const HookCallback>> hooks_;
  std::uint64_t next_token_ = 0;
  std::set<DWORD> held_;
  struct Press {
    Chord chord;
    bool modifier = false;  // heard by hooks only
  };
  std::deque<Press> queue_;
  bool closing_ = false;
  DWORD hook_thread_id_ = 0;
  std::thread hook_thread_;
  std::thread dispatch_thread_;
};

}  // namespace

std::unique_ptr<KeyboardModule> make_keyboard_hook_service() { return std::make_unique<LowLevelKeyboard>(); }

}  // namespace os_bridge
