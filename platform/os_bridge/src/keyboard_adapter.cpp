// Key names, registrations and the dispatch of one key press.
#include <algorithm>
#include <thread>

#include "common/clock.h"
#include "common/text.h"
#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/key_tables.h"
#include "os_bridge/keyboard.h"

namespace os_bridge {

namespace {

// Two reports of one press (tap and in-app binding) come this close together.
constexpr double DUPLICATE_WINDOW = 0.035;

std::string map_key(const std::string& piece) {
  auto it = TK_KEYSYM_MAP().find(piece);
  return it == TK_KEYSYM_MAP().end() ? piece : it->second;
}

}  // namespace

std::string MacKeyboardAdapter::_normalize_name(const std::optional<std::string>& name) {
  std::string s = common::to_lower(common::strip(name.value_or("")));
  if (s.empty()) return {};
  const auto& aliases = MODIFIER_ALIASES();
  if (s.find('+') != std::string::npos && s.size() > 1) {
    std::set<std::string> mods;
    std::vector<std::string> keys;
    for (const std::string& raw : common::split(s, "+")) {
      std::string piece = common::strip(raw);
      if (piece.empty()) continue;
      if (auto it = aliases.find(piece); it != aliases.end())
        mods.insert(it->second);
      else
        keys.push_back(map_key(piece));
    }
    std::vector<std::string> parts;
    for (const std::string& m : MODIFIER_ORDER())
      if (mods.count(m)) parts.push_back(m);
    parts.insert(parts.end(), keys.begin(), keys.end());
    return common::join(parts, "+");
  }
  if (auto it = aliases.find(s); it != aliases.end()) return it->second;
  return map_key(s);
}

void MacKeyboardAdapter::_dispatch_key_down(const std::string& key_name, bool allow_hotkeys,
                                            const std::optional<std::string>& raw_key) {
  std::string name = _normalize_name(key_name);
  if (name.empty()) return;
  std::string alternate = raw_key && !raw_key->empty() ? _normalize_name(raw_key) : std::string();
  double now = common::monotonic();
  std::vector<HookCallback> hooks;
  std::vector<std::shared_ptr<const HotkeyCallback>> hotkeys;
  {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    const auto& [prev_name, prev_time] = _last_dispatch;
    if (name == prev_name && now - prev_time < DUPLICATE_WINDOW) return;
    _last_dispatch = {name, now};
    for (const auto& [token, cb] : _hooks) hooks.push_back(cb);
    if (allow_hotkeys) {
      if (auto it = _hotkeys.find(name); it != _hotkeys.end()) hotkeys = it->second;
      if (hotkeys.empty() && !alternate.empty() && alternate != name)
        if (auto it = _hotkeys.find(alternate); it != _hotkeys.end()) hotkeys = it->second;
    }
  }
  const KeyEvent event{"down", name};
  for (const auto& cb : hooks) {
    try {
      cb(event);
    } catch (...) {
    }
  }
  for (const auto& cb : hotkeys) {
    try {
      (*cb)();
    } catch (...) {
    }
  }
}

std::optional<KeyHandle> MacKeyboardAdapter::add_hotkey(const std::string& hotkey, HotkeyCallback callback) {
  std::string key = _normalize_name(hotkey);
  if (key.empty()) return std::nullopt;
  _ensure_tk_binding();
  _ensure_event_tap();
  auto wrapped = std::make_shared<const HotkeyCallback>(std::move(callback));
  {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    _hotkeys[key].push_back(wrapped);
  }
  KeyHandle h;
  h.kind = KeyHandle::Kind::hotkey;
  h.name = key;
  h.wrapped = wrapped;
  return h;
}

KeyHandle MacKeyboardAdapter::hook(HookCallback callback) {
  _ensure_tk_binding();
  _ensure_event_tap();
  KeyHandle h;
  h.kind = KeyHandle::Kind::hook;
  std::lock_guard<std::recursive_mutex> lock(_lock);
  h.token = ++next_token_;
  _hooks[h.token] = std::move(callback);
  return h;
}

void MacKeyboardAdapter::unhook(const KeyHandle& handle) {
  std::lock_guard<std::recursive_mutex> lock(_lock);
  if (handle.kind == KeyHandle::Kind::hook) {
    _hooks.erase(handle.token);
    return;
  }
  if (handle.kind != KeyHandle::Kind::hotkey) return;
  auto it = _hotkeys.find(handle.name);
  if (it == _hotkeys.end()) return;
  auto& list = it->second;
  auto pos = std::find(list.begin(), list.end(), handle.wrapped);
  // The entry stays, also when its list is empty now.
  if (pos != list.end()) list.erase(pos);
}

void MacKeyboardAdapter::unhook_all() {
  std::lock_guard<std::recursive_mutex> lock(_lock);
  _hotkeys.clear();
  _hooks.clear();
}

void MacKeyboardAdapter::unhook_all_hotkeys() {
  std::lock_guard<std::recursive_mutex> lock(_lock);
  _hotkeys.clear();
}

namespace detail {

std::size_t AdapterRegistrations::hotkey_count(MacKeyboardAdapter& a, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(a._lock);
  auto it = a._hotkeys.find(name);
  return it == a._hotkeys.end() ? 0 : it->second.size();
}

bool AdapterRegistrations::has_hotkey_entry(MacKeyboardAdapter& a, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(a._lock);
  return a._hotkeys.count(name) > 0;
}

std::size_t AdapterRegistrations::hook_count(MacKeyboardAdapter& a) {
  std::lock_guard<std::recursive_mutex> lock(a._lock);
  return a._hooks.size();
}

bool AdapterRegistrations::lock_held(MacKeyboardAdapter& a) {
  bool free = false;
  std::thread([&] {
    if (a._lock.try_lock()) {
      free = true;
      a._lock.unlock();
    }
  }).join();
  return !free;
}

}  // namespace detail

}  // namespace os_bridge
