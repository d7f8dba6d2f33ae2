#pragma once
// What the controller knows of each hosted entry (its role record and game
// account id) and what it does after a role switch or a verification. The
// session thread and the UI thread both reach these, so each call takes the
// kernel's lock.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autopilot/session.h"
#include "hosting/role_identity.h"

namespace frontdesk::hosting {

class HostingKernel;

class IdentityOutcome {
 public:
  // What a verdict does beyond the kernel: marks the account online in the
  // snapshots, and whether the user paused an account.
  struct Host {
    std::function<void(const AccountEntry&)> set_online;
    std::function<bool(const AccountEntry&)> title_paused;
  };
  IdentityOutcome(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  IdentityOutcome(const IdentityOutcome&) = delete;
  IdentityOutcome& operator=(const IdentityOutcome&) = delete;

  HostedEntry hosted_entry(const AccountEntry& account) const;
  std::vector<HostedEntry> hosted_entries() const;
  void set_entry_role(const AccountEntry& account, std::optional<RoleRecord> role, std::string game_account_id = "");
  RoleTarget _role_target(const AccountEntry& account) const;
  void _on_verify_profile(const ProfileRecord& prof);
  // Judges a finished switch or verify session of the active account and
  // applies the verdict: true confirmed, none the online role corrected, false failed.
  std::optional<bool> _resolve_identity(IdentityReadings readings, double now);
  void _remember_role_identity(const AccountEntry& account, const ProfileRecord& prof);
  // Stores a game account id read for the entry and promotes its slot preset.
  void _learn_account_id(const AccountEntry& account, const std::string& id);
  // The outcome of a finished switch or verify session, on the session thread.
  void _finish_identity_mode(autopilot::Mode mode, const autopilot::SessionResult& result, bool session_done);

  // Whether the entry's saved daily state was read back; `mark` sets it and
  // says whether it was unset, `forget` clears it for a new start.
  bool daily_restored(const AccountEntry& account) const;
  bool mark_daily_restored(const AccountEntry& account);
  void forget_daily_restored(const AccountEntry& account);

  // Whether the account may take its window now: no role of it is online, or
  // the online one is idle, blocked or paused (its last saved state counts).
  bool window_free(const AccountEntry& account, double now) const;

 private:
  RoleList saved_roles_of(const std::string& store_key) const;

  HostingKernel& kernel_;
  Host host_;
  std::map<std::string, HostedEntry> hosted_info_;  // by context key
  // The last profile a switch or verify session reported.
  std::optional<ProfileRecord> _verify_seen;
};

}  // namespace frontdesk::hosting
