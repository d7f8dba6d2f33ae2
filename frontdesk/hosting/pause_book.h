#pragma once
// The two pauses (the whole controller, one account) and the manual role
// switches waiting for the current task to end. Its state is guarded by the
// owner's state lock; what it changes beyond that (sessions, engines, scan
// marks) it reaches through the owner.

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingController;

class PauseBook {
 public:
  explicit PauseBook(HostingController& owner) : owner_(owner) {}
  PauseBook(const PauseBook&) = delete;
  PauseBook& operator=(const PauseBook&) = delete;

  std::atomic<bool> host_paused{false};

  // The page's pause: every engine follows; a running session stops and
  // each account is rescanned on resume.
  void _toggle_pause();
  // One account's pause on the engine that hosts it; a blocked account asks
  // for recovery instead.
  void _toggle_engine_pause(const rota_engine::AccountEntry& account);
  bool _key_paused(const std::string& ckey) const;

  struct SwitchMenuItem {
    std::string label;
    bool enabled = true;
    std::string key;
  };
  // The items of the window's role menu, in account-list order.
  std::vector<SwitchMenuItem> _switch_menu_items(const rota_engine::AccountEntry& account);
  void _request_switch(long long hwnd, const std::string& key);
  // The waiting switches, oldest first; each is taken once.
  std::optional<std::pair<long long, std::string>> take_switch();

 private:
  HostingController& owner_;
  std::set<std::string> paused_keys_;  // context keys paused by the user
  std::vector<std::pair<long long, std::string>> manual_switch_;
};

}  // namespace frontdesk::hosting
