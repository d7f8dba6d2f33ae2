#pragma once
// The sub-account scan of one emulator window's apps and the saving of the
// scan dialog's result: the values they exchange and the seams (channel and
// session factories) through which tests drive them without an emulator.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autopilot/role_record.h"
#include "autopilot/run_state.h"
#include "common/input_channel.h"
#include "hosting/presets.h"
#include "hosting/windows_entries.h"

namespace frontdesk::hosting {

// One app of a scan; an empty package stands for whatever game is in front.
struct ScanApp {
  std::string package;
  std::string label;
  bool game = false;
  bool operator==(const ScanApp&) const = default;
};
inline constexpr const char* CURRENT_GAME_APP = "当前游戏 App";

struct ScanResult {
  bool ok = false;
  RoleList roles;
  std::string msg;
};
// Keyed by package (empty for the app in front), in scan order.
using ScanResults = std::vector<std::pair<std::string, ScanResult>>;

// How the job list names a scan while it runs.
struct DisplayAccount {
  long long hwnd = 0;
  std::string title;
  std::optional<std::string> package;
  bool app_slot = false;
  std::string app_label;
};

using StateFn = std::function<void(autopilot::RunState state, const std::string& msg)>;

// What the scan needs of a role-scan session. The real one wraps a hosting
// session run in the "roles" mode.
class ScanSession {
 public:
  virtual ~ScanSession() = default;
  // Installs the state callback; a session that reports no states ignores it.
  virtual void set_on_state(StateFn on_state) = 0;
  // The state callback the session holds; none when it holds none.
  virtual StateFn on_state() const { return {}; }
  virtual void set_app(std::optional<std::string> expect_package, std::vector<std::string> close_packages) = 0;
  virtual void run_roles() = 0;
  virtual RoleList roles_result() const = 0;
  // Any thread.
  virtual void stop() = 0;
  virtual bool cancelled() const = 0;
  std::atomic<bool> cooperative{false};
  DisplayAccount hosting_display_account;
};

using ScanChannelFactory =
    std::function<std::shared_ptr<common::InputChannel>(long long hwnd, std::function<void(const std::string&)> log)>;
using ScanSessionFactory =
    std::function<std::shared_ptr<ScanSession>(long long hwnd, std::shared_ptr<common::InputChannel> channel)>;
using ScanProgressFn = std::function<void(int idx, int total, const ScanApp& app, const std::string& msg)>;
using ScanAppDoneFn =
    std::function<void(const std::optional<std::string>& pkg, bool ok, const RoleList& roles, const std::string& msg)>;

// A failure's kind for messages: the class name without its namespaces.
std::string error_kind(const std::exception& e);

// The scan dialog's ticks as the save reads them.
struct ScanSelection {
  WindowRecord window;
  std::vector<ScanApp> apps;                                   // the dialog's list, display order
  std::vector<std::string> saved_packages;                     // apps saved for the window when it opened
  std::vector<std::pair<std::string, RoleList>> roles_by_pkg;  // "" for roles of no app
  std::map<std::string, bool> picked_apps;
  // package -> role key (kingdom text, reduced name) -> tick
  std::map<std::string, std::map<std::pair<std::string, std::string>, bool>> role_picked;
  bool has_on_saved = false;
};

struct ScanSaveOutcome {
  std::string msg;
  bool queued = false;      // the hosted window takes the new list when idle
  bool added = false;       // the window was taken into hosting
  bool over_limit = false;  // it was not, because the window limit is reached
};

// The dialog's role key: (kingdom as text, empty for none; reduced name).
std::pair<std::string, std::string> scan_role_key(const RoleRecord& role);

}  // namespace frontdesk::hosting
