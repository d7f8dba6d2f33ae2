#pragma once
// The two pauses (the whole controller, one account) and the manual role
// switches waiting for the current task to end. Its state is guarded by the
// kernel's lock; the sessions and engines it reaches through `Host`.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosting/page_values.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingKernel;
class HostedSession;
class IdentityOutcome;

class PauseBook {
 public:
  // One controller a pause reaches: its kernel and pause book, its running
  // session, its window log and its offline test.
  struct Reach {
    HostingKernel& kernel;
    PauseBook& pause;
    std::function<std::shared_ptr<HostedSession>()> session;
    std::function<void(std::string_view title, std::string_view msg)> log_for_window;
    std::function<bool(const rota_engine::AccountEntry&)> is_offline;
    std::shared_ptr<void> keep;  // holds an engine while it is reached
    // An account scan runs as the controller's session: whether one runs,
    // and its stop.
    std::function<bool()> scanning = [] { return false; };
    std::function<void()> stop_scan = [] {};
  };
  // This controller, the engine that hosts an account of a display title
  // (this controller when none does), the live engines, and the identities
  // that name the roles.
  struct Host {
    std::function<Reach()> self;
    std::function<Reach(std::string_view title)> engine_for;
    std::function<std::vector<Reach>()> engines;
    IdentityOutcome& identities;
    // The display name of an entry's game app.
    std::function<std::string(const rota_engine::AccountEntry&)> app_label;
  };
  PauseBook(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  PauseBook(const PauseBook&) = delete;
  PauseBook& operator=(const PauseBook&) = delete;

  std::atomic<bool> host_paused{false};

  // The page's pause: every engine follows; a running session stops and
  // each account is rescanned on resume.
  void _toggle_pause();
  // The pause of the accounts of one display title, on the engine that
  // hosts them; a blocked account asks for recovery instead.
  void _toggle_engine_pause(std::string_view title);
  // Whether the user paused the accounts of this display title here.
  bool holds_title(std::string_view title) const;

  using SwitchMenuItem = hosting::SwitchMenuItem;
  // The items of the window's role menu, in account-list order.
  std::vector<SwitchMenuItem> _switch_menu_items(const rota_engine::AccountEntry& account);
  void _request_switch(long long hwnd, const std::string& key);
  // The waiting switches, oldest first; each is taken once.
  std::optional<std::pair<long long, std::string>> take_switch();

 private:
  HostingKernel& kernel_;
  Host host_;
  std::set<std::string, std::less<>> paused_titles_;  // display titles paused by the user
  std::vector<std::pair<long long, std::string>> manual_switch_;
};

}  // namespace frontdesk::hosting
