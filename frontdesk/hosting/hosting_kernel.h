#pragma once
// What every part of one hosting controller shares: the hosted accounts and
// the active one's context, the task switches, the option values, the presets
// store and the state lock that guards them. The parts are given the kernel
// and reach this state through its operations only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/hosting_tables.h"
#include "hosting/presets.h"
#include "rota_engine/account_context.h"
#include "rota_engine/hosting_logs.h"
#include "rota_engine/rota_engine.h"

namespace aegis_widget {
class ShieldRoot;
}

namespace frontdesk::hosting {

using rota_engine::AccountEntry;

// The main window's presets and saved role lists, which every controller of
// the program reads. Session threads and the UI thread both use them, so
// each use takes `lock`; `save_settings` posts the save to the UI thread.
struct SharedPresets {
  std::mutex lock;
  PresetStore store;
  Json hosting_roles = Json::object();
  Json hosting_apps = Json::object();
  Json hosting_windows = Json::array();
  Json hosting_task_exceptions = Json::object();
  Json auto_shield = Json::object();
  std::function<void()> save_settings;
};

// Attack protection's record in `presets` ("auto_shield"), as its controls
// and dialog read and save it; none: a record of its own that is never written.
std::shared_ptr<aegis_widget::ShieldRoot> shield_root_of(std::shared_ptr<SharedPresets> presets);

class HostingKernel {
 public:
  static constexpr std::string_view NO_WINDOW_TITLE = "未选窗口";

  HostingKernel();
  HostingKernel(const HostingKernel&) = delete;
  HostingKernel& operator=(const HostingKernel&) = delete;

  // The raw state the dispatch policy works on (the window marks among it);
  // read and written under lock() only.
  rota_engine::EngineState& state() const { return state_; }

  // Taken around every read and write of the state below; recursive, and
  // the daily state file's lock is only ever taken after it.
  std::recursive_mutex& lock() const { return state_.lock; }

  // ---- accounts (each a copy, read under the lock)
  std::vector<AccountEntry> accounts() const;
  std::optional<AccountEntry> active_account() const;
  // None before an account was activated.
  std::shared_ptr<rota_engine::AccountContext> active_context() const;
  // The active context; throws std::logic_error when no account is active.
  rota_engine::AccountContext& active() const;
  // The stored context of an account; none when it was never activated.
  std::shared_ptr<rota_engine::AccountContext> stored_context(const AccountEntry& account) const;
  // The active account's context key; "未选窗口" without one.
  std::string active_key() const;
  // The active account's label, else its window title; empty without one.
  std::string active_title() const;
  // Whether another role than the account's is online in its window.
  bool offline(const AccountEntry& account) const;
  // The user asked a blocked account to recover; the next dispatch pass retries it.
  void request_recover(const std::string& ckey);

  // ---- window marks (each a copy, or one mark set, under the lock)
  // The role last seen online in each window, by context key.
  std::map<long long, std::string> window_roles() const;
  void set_window_role(long long hwnd, const std::string& ckey);
  // When each window's online role was last confirmed.
  std::map<long long, double> verified_times() const;
  void mark_verified(long long hwnd, double at);
  void forget_verified(long long hwnd);
  // The app last seen running in a window.
  void set_window_package(long long hwnd, const std::string& package);
  void forget_home_hint(long long hwnd);
  // Every window's online role and home screen are confirmed afresh.
  void forget_confirmations();
  // Pending attack alerts by window: the time of the latest detection.
  std::map<long long, double> shield_alert_times() const;
  void forget_shield_alert(long long hwnd);
  // The hosted accounts' contexts by context key (the pointers shared).
  std::map<std::string, std::shared_ptr<rota_engine::AccountContext>> contexts() const;
  void set_accounts(const std::vector<AccountEntry>& accounts);

  // ---- switches and options
  bool switch_on(std::string_view key) const;
  std::map<std::string, bool> switches() const;
  // Whether hosting is switched on.
  bool enabled() const;
  // The switches and option values a preset sets (apply_preset's rules).
  void take_preset(const Json& preset);
  // Each controller's own option values; the defaults are copied, never
  // shared. Read and written under the lock.
  PresetOptions options;

  // The presets store the controller reads; none for a controller without a main window.
  std::shared_ptr<SharedPresets> presets;
  // The page's log buffer, which its engines write into too.
  std::shared_ptr<rota_engine::HostingLogs> logs = std::make_shared<rota_engine::HostingLogs>();

  // ---- log and changes
  // A hosting log line of the active account's window (none installed: dropped).
  void log(std::string_view msg) const;
  void set_log(std::function<void(std::string_view)> log) { log_ = std::move(log); }
  // Bumped whenever what the page shows changes; any thread may bump it.
  void changed() { revision_.fetch_add(1); }
  std::uint64_t revision() const { return revision_.load(); }

 private:
  mutable rota_engine::EngineState state_;
  std::function<void(std::string_view)> log_;
  std::atomic<std::uint64_t> revision_{0};
};

}  // namespace frontdesk::hosting
