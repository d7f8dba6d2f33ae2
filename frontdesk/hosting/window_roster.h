#pragma once
// The emulator windows a controller hosts: the desktop's candidates, the
// saved choice (apps, role lists, windows) read under the store's lock, the
// entries made from it, restoring the saved windows and the choice's
// confirm. The hosted list itself stays with the controller.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/task_result.h"
#include "hosting/windows_entries.h"
#include "runtime/window_candidates.h"

namespace frontdesk::hosting {

class HostingKernel;

class WindowRoster {
 public:
  // What the choice asks of its controller: whether it is a windowless
  // engine, replacing the hosted entries, saving the active account's
  // snapshot, and what keeps the choice closed (a session or a scan, read
  // under the kernel's lock; a live engine).
  struct Host {
    std::function<bool()> solo;
    std::function<void(const std::vector<HostedEntry>&)> install_entries;
    std::function<void()> save_context;
    std::function<bool()> session_running;
    std::function<bool()> scan_running;
    std::function<bool()> engines_live;
  };
  WindowRoster(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  WindowRoster(const WindowRoster&) = delete;
  WindowRoster& operator=(const WindowRoster&) = delete;

  // The windows on the desktop and the emulator-window test; tests replace them.
  std::function<std::vector<CandidateWindow>()> list_windows_fn;
  std::function<bool(long long)> is_emulator_window_fn;
  std::function<int()> max_windows_fn;

  // A copy of the saved choice, taken under the store's lock.
  SavedChoice saved_choice() const;
  RoleList _saved_roles(const std::string& store_key) const;
  std::vector<SavedApp> _saved_apps(const std::string& title) const;
  std::vector<HostedEntry> _expand_roles(const WindowRecord& window) const;
  std::string _window_scan_summary(const std::string& title) const;
  // A window's app summary, for openers outside the page.
  std::string _app_summary(const std::string& title) const { return _window_scan_summary(title); }
  // What the account table's bar of a window hosting `hosted` entries says.
  // "显示所属游戏 App，不改变单 App 模式的配置键。"
  std::string _hosting_app_label(const rota_engine::AccountEntry& account) const;
  // The entries by window: windows in the order their first entry comes,
  // entries in the given order within each.
  using WindowGroups = std::vector<std::pair<long long, std::vector<HostedEntry>>>;
  static WindowGroups _group_hosting_accounts(const std::vector<HostedEntry>& accounts);

  // The emulator windows, plus hosted windows that are no emulator; every
  // window when no emulator is open.
  std::vector<CandidateWindow> _account_source();
  void _restore_saved_windows();
  int window_limit() const;
  // Why the window choice may not open now; empty when it may.
  std::string window_choice_refusal();
  // The window choice's confirm: checked first, then applied as a whole.
  common::TaskResult confirm_windows(const std::vector<WindowRecord>& chosen);

 private:
  HostingKernel& kernel_;
  Host host_;
};

}  // namespace frontdesk::hosting
