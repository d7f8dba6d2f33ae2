#pragma once
// What a running session reports (profile, resources, daily tasks, sidebar
// queues, progress facts, claims), stored into the active account, and the
// readings asked of it later: the stamina estimate and wait, the companion,
// the sidebar and the countdowns. It writes the active context through the
// kernel, under the kernel's lock; its neighbours it reaches through `Host`.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "autopilot/session.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingKernel;
class IdentityOutcome;
class DailyStateStore;
class TaskHealth;
class MiningLink;

class SessionIntake {
 public:
  using Json = rota_engine::Json;

  // The controller's switch test (its preset and exceptions count; `account`
  // none: the active one), the transient block of the active account, the
  // planner's timed sidebar entries, and the parts a profile and a reading reach.
  struct Host {
    std::function<bool(std::string_view key, const rota_engine::AccountEntry* account)> task_enabled;
    std::function<void()> block_transient;
    std::function<autopilot::QueueItems()> timed_sidebar_items;
    IdentityOutcome& identities;
    DailyStateStore& daily;
    TaskHealth& health;
    MiningLink& mining;
  };
  SessionIntake(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  SessionIntake(const SessionIntake&) = delete;
  SessionIntake& operator=(const SessionIntake&) = delete;

  // ---- the session's callbacks
  void on_profile(const autopilot::ProfileRecord& prof);
  void on_resources(const std::vector<autopilot::ResourceRecord>& resources);
  void on_tasks(const diurnal_board::DailyTaskItems& items);
  void on_queues(const std::optional<autopilot::QueueItems>& town, const autopilot::QueueItems& wild);
  void on_progress(const Json& values);
  void on_claim(const autopilot::ClaimRecord& record);
  // Whether the sidebar, read and not told to hide finished entries, lists nothing named `name`.
  bool sidebar_gone(std::string_view name);

  // ---- stamina: the last reading grown by the regeneration since
  std::optional<long long> _stamina_now(const Json* progress = nullptr);
  std::string _stamina_text(const Json* progress = nullptr);
  // Once per wait and task: why the task waits for stamina.
  void _log_stamina_skip(std::string_view key);
  // Whether a stamina wait still holds the stamina tasks back at `now` (0: the clock's now).
  bool stamina_blocked(double now);
  // Ends the wait: intel first again, the pet hunt while the sidebar lists it.
  void stamina_release();
  bool companion_due(double now);

  // ---- countdowns
  struct Countdown {
    std::string kind;
    std::string name;
    double deadline = 0;
    bool operator==(const Countdown&) const = default;
  };
  std::vector<Countdown> _countdown_queue();
  // Whether a countdown ran out that was not rechecked yet; books the recheck
  // (and the pages it may limit itself to) when one did.
  bool countdown_recheck_due();
  static std::string _countdown_text(double deadline);
  static autopilot::QueueItems _live_queue_items(const autopilot::QueueItems& items);
  // Pages the next sidebar rescan may limit itself to; none: all of them.
  std::optional<std::set<autopilot::PageTag>> _recheck_pages;

 private:
  HostingKernel& kernel_;
  Host host_;
  std::set<std::tuple<std::string, std::string, long long>> stamina_warned_;
};

}  // namespace frontdesk::hosting
