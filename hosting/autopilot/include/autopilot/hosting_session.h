#pragma once
// The composed hosting session: the session core with the chore mixins, and
// its one entry point `run`, which performs one hosting action chosen by a
// mode.
//
// A run reports "running" any number of times and then exactly one final
// state: "done", "error" or "waiting". Whoever waits for the final state must also watch the
// session's thread end. The channel is closed once at the end of every run.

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
#include "borough_chores/borough_mixin.h"
#include "bounty_chores/bounty_mixin.h"
#include "guild_chores/alliance_mixin.h"
#include "legion_chores/legion_mixin.h"
#include "scout_chores/intel_mixin.h"

namespace autopilot {

struct TaskFacts;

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

  // Performs one action; none runs the session's own mode.
  void run(std::optional<Mode> mode_arg = std::nullopt);

  // Runs one task: its progress text, its chore, the chore's message, its
  // follow-up and the final report. The row need not be the task table's.
  // `kicked_text`: a failure of an account logged in elsewhere says so in
  // place of the chore's message.
  void run_task(const TaskFacts& row, bool kicked_text = true);
  // The row a run of a task's mode runs; none: the task table's row of the mode.
  const TaskFacts* task = nullptr;

  // Set by the hosting controller for the mining mode.
  std::shared_ptr<MiningWorker> mining_worker;
  std::function<bool()> mining_allowed;
  std::function<int()> mining_reserve;
  // The bear hunt runner of the last bear mode run on this session.
  std::shared_ptr<BearRunner> ursa_raider;

  // The runs and follow-ups the task table's rows name.
  void run_bear(bool prep);
  void run_mining();
  void claim_after_donation();
  void stamina_after_pets(const common::TaskResult& r);
  void marches_after_beast();
  void home_after_intel(const common::TaskResult& r);

 protected:
  // A task's chore on this session. Virtual so that tests can stand in for
  // chores built elsewhere.
  virtual ChoreOutcome _do_chore(const TaskFacts& row);

 private:
  void dispatch(Mode kind);
  // The final report: "done" or "error" with the message, logged first
  // (finish) or not (finish_quiet). A failure that came back once the
  // session was stopped is no error: the run then reports no final state.
  // `cut`: so it was when the result came back, where steps ran since.
  void finish(const common::TaskResult& r);
  void finish_quiet(const common::TaskResult& r);
  void finish_quiet(const common::TaskResult& r, bool cut);
  bool cut_by_stop(const common::TaskResult& r) const;
  void run_alliance_help();
  void run_roles();
  void run_verify(std::string_view running, std::string_view home_failure, std::string_view empty_ok);
  void run_switch_role();
  void run_sidebar();
  // The daily beast rallies launched some this run.
  bool _beast_launched() const;

  // This run has sent its final state.
  bool final_reported_ = false;
};

}  // namespace autopilot
