#pragma once
// Where a test stands its own answer in for one of the controller's hooks:
// each hook asks its seam first when it is set. The program sets none.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/session_link.h"
#include "hosting/standby_planner.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingController;

struct ControllerSeams {
  std::function<bool(std::string_view key, const AccountEntry* account)> task_enabled;
  std::function<bool(const AccountEntry& account)> title_paused;
  std::function<bool(const std::vector<AccountEntry>& accounts, double now)> schedule_bear;
  std::function<std::optional<int>(double now)> take_manual_switch;
  std::function<std::set<std::string>()> skipped_tasks;
  std::function<bool(const AccountEntry& account, double now)> window_free;
  std::function<void(autopilot::RunState state, std::string_view text)> on_state;
  std::function<bool()> setting_auto_recover;
  std::function<Json()> setting_recover_minutes;
  std::function<bool(std::string_view name)> sidebar_gone;
  std::function<bool(double now)> stamina_blocked;
  std::function<void()> stamina_release;
  std::function<bool(double now)> companion_due;
  std::function<bool(double now)> beast_due;
  std::function<bool()> lab_applicable;
  std::function<bool()> countdown_recheck_due;
  std::function<bool(double now)> sidebar_scan_due;
  std::function<void(double now)> note_standby;
  std::function<std::string(double now, const std::vector<StandbyPlanner::Alarm>& alarms)> next_text;
  std::function<void()> apply_role_changes;
  // Called from any thread, as the controller's own list is.
  std::function<std::shared_ptr<HostedSession>()> host_session;
  // Both engine lists, the UI thread's and any thread's.
  std::function<std::vector<std::shared_ptr<HostingController>>()> live_engines;
  std::function<Json()> shield_settings;
  std::function<bool(autopilot::Mode mode, bool silent)> start;
};

}  // namespace frontdesk::hosting
