#pragma once
// The composed hosting session: the session core with the chore mixins, and
// its one entry point `run`, which performs one hosting action chosen by a
// mode.
//
// A run reports "running" any number of times and then exactly one final
// state ("done", "error" or "waiting"), except that a failure of a session
// that was stopped reports no final state at all: whoever waits for the
// final state must also watch the session's thread end. The channel is
// closed once at the end of every run.

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/bear_runner.h"
#include "autopilot/mining_worker.h"
#include "autopilot/session.h"
#include "autopilot/task_table.h"
#include "borough_chores/borough_mixin.h"
#include "bounty_chores/bounty_mixin.h"
#include "guild_chores/alliance_mixin.h"
#include "legion_chores/legion_mixin.h"
#include "scout_chores/intel_mixin.h"

namespace autopilot {

// A one-chore task of the task table as the run reads it: the task key,
// the label of its progress text and the chore that does it ("extras." and
// a name: an add-on step).
struct SimpleTask {
  std::string_view key;
  std::string_view label;
  std::string_view method;
};

inline constexpr std::string_view EXTRAS_PREFIX = "extras.";

inline constexpr auto SIMPLE_TASKS = [] {
  constexpr std::size_t n =
      std::count_if(TASK_TABLE.begin(), TASK_TABLE.end(), [](const TaskFacts& row) { return !row.chore.empty(); });
  std::array<SimpleTask, n> out{};
  std::size_t i = 0;
  for (const auto& row : TASK_TABLE)
    if (!row.chore.empty()) out[i++] = {row.key, row.run_label, row.chore};
  return out;
}();

// The row of a task key; none when the key is not in the table.
const SimpleTask* find_simple_task(std::string_view key);

inline constexpr std::string_view KICKED_OFFLINE_TEXT = "账号在其他设备登录，已被强制下线";

class HostingSession : public scout_chores::HostingIntelMixin,
                       public guild_chores::HostingAllianceMixin,
                       public borough_chores::BoroughChoresMixin,
                       public bounty_chores::BountyChoresMixin,
                       public legion_chores::LegionChoresMixin {
 public:
  // The core is a virtual base: a class derived from this one builds it too,
  // as `SessionCore(args), HostingSession(args)`.
  explicit HostingSession(const SessionArgs& args);

  // Performs one action; none or an empty mode runs the session's own mode.
  void run(const std::optional<std::string>& mode_arg = std::nullopt);

  // Chores without arguments, by the names the task table and the run use.
  using Chore = common::TaskResult (*)(HostingSession&);
  // Every name the chore table knows, built or not.
  static std::vector<std::string_view> chore_names();

  // Set by the hosting controller for the mining mode.
  std::shared_ptr<MiningWorker> mining_worker;
  std::function<bool()> mining_allowed;
  std::function<int()> mining_reserve;
  // The bear hunt runner of the last bear mode run on this session.
  std::shared_ptr<BearRunner> ursa_raider;

 protected:
  // The chore of that name bound to this session; throws std::runtime_error,
  // naming it, when the session has none (not built yet, or unknown).
  // Virtual so that tests can stand in for chores built elsewhere.
  virtual std::function<common::TaskResult()> _chore(std::string_view name);

 private:
  void dispatch(const std::string& m);
  // The final report: "done" or "error" with the message, logged first
  // (finish) or not (finish_quiet).
  void finish(const common::TaskResult& r);
  void finish_quiet(const common::TaskResult& r);
  // A failure that came of the session's own stop.
  bool stopped_short(const common::TaskResult& r) const;
  void run_chore(std::string_view running, std::string_view method);
  void run_simple_task(const SimpleTask& task);
  void run_alliance_help();
  void run_roles();
  // `app_only`: a target with no name and no account passes once the
  // profile online was read (the check after an app switch).
  void run_verify(std::string_view running, std::string_view home_failure, std::string_view empty_ok, bool app_only);
  void run_switch_role();
  void run_bear(bool prep);
  void run_mining();
  void run_beast();
  void run_sidebar();
  void run_intel();
  void run_donate();
  // The daily beast rallies launched some this run.
  bool _beast_launched() const;

  // This run has sent its final state.
  bool final_reported_ = false;
};

}  // namespace autopilot
