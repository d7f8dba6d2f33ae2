#pragma once
// The per-account snapshots the account table and the detail panel read,
// built from the active context under the kernel's lock and handed out as
// copies, and the status strip over the page's controller and its engines.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosting/snapshots.h"
#include "hosting/windows_entries.h"
#include "hosting/windows_scan.h"

namespace frontdesk::hosting {

class HostingController;
class HostingKernel;
class IdentityOutcome;
class WindowRoster;

class SnapshotBook {
 public:
  using Alarm = std::pair<std::string, double>;
  // One controller whose session the strip shows: its kernel, the account
  // scan's session and the hosting session, and how it names the account.
  struct Reach {
    HostingKernel& kernel;
    std::function<std::shared_ptr<ScanSession>()> scan_session;
    std::function<std::optional<RunningSession>()> session;
    IdentityOutcome& identities;
    WindowRoster& roster;
    std::shared_ptr<void> keep;  // holds an engine while it is read
  };
  // What a snapshot and the strip read beyond the kernel.
  struct Host {
    // An engine of the page hosts the account (its snapshot is the engine's).
    std::function<bool(const std::string& ckey)> engine_hosts;
    std::function<std::vector<Alarm>(double now)> standby_alarms;
    std::function<std::string(double now, const std::vector<Alarm>& alarms)> next_text;
    std::function<std::optional<RunningSession>()> session;
    std::function<bool(std::string_view key, const AccountEntry& account)> task_enabled;
    // This controller, then its live engines.
    std::function<std::vector<Reach>()> reach;
    std::function<std::vector<HostedEntry>()> table_entries;
    // When hosting was seen running first; the strip's run time counts from it.
    std::optional<double>& started_at;
    const std::atomic<bool>& paused;
  };
  SnapshotBook(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  SnapshotBook(const SnapshotBook&) = delete;
  SnapshotBook& operator=(const SnapshotBook&) = delete;

  // Rebuilds the active account's snapshot; nothing for another account or
  // one an engine hosts. Returns a copy of the stored snapshot.
  AccountSnapshot _account_snapshot(const AccountEntry& account);
  AccountSnapshot _account_snapshot();
  // The same rebuild without the copy; true when the stored snapshot changed.
  bool _refresh_snapshot(const AccountEntry& account);
  // Moves each time the stored snapshot of `ckey` changes; 0 before the first.
  std::uint64_t version_of(const std::string& ckey) const;
  // Copies of the stored snapshots, by context key.
  std::optional<AccountSnapshot> snapshot_of(const std::string& ckey) const;
  void set_snapshot_online(const std::string& ckey, bool online);
  // The latest outcome of a task on a stored snapshot; nothing without one.
  void note_last_result(const std::string& ckey, const std::string& task, double at, const std::string& msg);
  // The page's merge of an engine's snapshot; the engine built it.
  void store_snapshot(const std::string& ckey, AccountSnapshot snapshot);
  // For a caller that holds the kernel's lock: forget every snapshot;
  // copy one to a new key under a new title (a role list changed its keys).
  void clear_held() { snapshots_.clear(); }
  void carry_held(const std::string& from, const std::string& to, const std::string& title) {
    auto it = snapshots_.find(from);
    AccountSnapshot moved = it != snapshots_.end() ? it->second : AccountSnapshot{};
    moved.title = title;
    snapshots_[to] = std::move(moved);
    ++versions_[to];
  }

  // ---- the status strip
  std::vector<std::pair<std::string, JobRecord>> _active_hosting_jobs();
  static std::string _clock(double seconds);
  NextItem _next_overview(const std::vector<HostedEntry>& entries, std::optional<double> now = std::nullopt);
  std::vector<StatusCellView> _status_view(const std::vector<std::pair<std::string, JobRecord>>& jobs,
                                           const std::vector<HostingController*>& engines);

 private:
  HostingKernel& kernel_;
  Host host_;
  std::map<std::string, AccountSnapshot> snapshots_;  // by context key
  std::map<std::string, std::uint64_t> versions_;     // by context key
  // When the job list first saw each running session; an entry is kept only
  // while its session lives.
  struct SeenSession {
    std::weak_ptr<const void> owner;
    double at = 0;
  };
  std::map<const void*, SeenSession> session_seen_at_;
  double _session_started(const void* id, const std::weak_ptr<const void>& owner);
};

}  // namespace frontdesk::hosting
