#pragma once
// What a running session reports (profile, resources, daily tasks, sidebar
// queues, progress facts, claims), stored into the active account, and the
// readings asked of it later: the stamina estimate and the countdowns. It
// writes the active context through its owner, under the owner's state lock.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "autopilot/session.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingController;

class SessionIntake {
 public:
  using Json = rota_engine::Json;

  explicit SessionIntake(HostingController& owner) : owner_(owner) {}
  SessionIntake(const SessionIntake&) = delete;
  SessionIntake& operator=(const SessionIntake&) = delete;

  // ---- the session's callbacks
  void on_profile(const autopilot::ProfileRecord& prof);
  void on_resources(const std::vector<autopilot::ResourceRecord>& resources);
  void on_tasks(const diurnal_board::DailyTaskItems& items);
  void on_queues(const std::optional<autopilot::QueueItems>& town, const autopilot::QueueItems& wild,
                 const autopilot::QueueCoverage& coverage);
  void on_progress(const Json& values);
  void on_claim(const autopilot::ClaimRecord& record);

  // ---- stamina: the last reading grown by the regeneration since
  std::optional<long long> _stamina_now(const Json* progress = nullptr);
  std::string _stamina_text(const Json* progress = nullptr);
  // Once per wait and task: why the task waits for stamina.
  void _log_stamina_skip(std::string_view key);

  // ---- countdowns
  struct Countdown {
    std::string kind;
    std::string name;
    double deadline = 0;
    bool operator==(const Countdown&) const = default;
  };
  std::vector<Countdown> _countdown_queue();
  static std::string _countdown_text(double deadline);
  static autopilot::QueueItems _live_queue_items(const autopilot::QueueItems& items);
  // Pages the next sidebar rescan may limit itself to; none: all of them.
  std::optional<std::set<autopilot::PageTag>> _recheck_pages;

 private:
  HostingController& owner_;
  std::set<std::tuple<std::string, std::string, long long>> stamina_warned_;
};

}  // namespace frontdesk::hosting
