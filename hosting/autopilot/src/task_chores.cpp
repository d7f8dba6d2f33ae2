// The chores of the task table's rows and the steps after them, on the
// composed session.
#include <string>

#include "autopilot/hosting_session.h"
#include "autopilot/task_table.h"
#include "side_chores/steps.h"

namespace autopilot {
namespace task_chores {

ChoreOutcome petskill(HostingSession& s) { return s.use_pet_skills(); }

ChoreOutcome explore(HostingSession& s) { return s.claim_explore(); }

ChoreOutcome daily(HostingSession& s) { return s.claim_daily_rewards(); }

ChoreOutcome feast(HostingSession& s) { return s.claim_feast_can(); }

ChoreOutcome recruit(HostingSession& s) { return s.recruit_free(); }

ChoreOutcome supply(HostingSession& s) { return s.claim_supply(); }

ChoreOutcome tree(HostingSession& s) { return s.claim_life_tree(); }

ChoreOutcome dawn(HostingSession& s) { return s.claim_dawn_gift(); }

ChoreOutcome journey(HostingSession& s) { return s.claim_journey_supply(); }

ChoreOutcome achest(HostingSession& s) { return s.claim_alliance_chests(); }

ChoreOutcome academy(HostingSession& s) { return s.war_academy(); }

ChoreOutcome aincent(HostingSession& s) { return s.claim_alliance_incentive(); }

ChoreOutcome gifts(HostingSession& s) { return s.claim_daily_gifts(); }

ChoreOutcome bullseye(HostingSession& s) { return side_chores::bullseye_signin(s); }

ChoreOutcome logingift(HostingSession& s) { return side_chores::claim_login_gift(s); }

ChoreOutcome donate(HostingSession& s) { return s.donate_alliance(); }

ChoreOutcome autojoin(HostingSession& s) { return side_chores::auto_join_rally(s); }

ChoreOutcome pet(HostingSession& s) { return s.pet_treasure(); }

ChoreOutcome call(HostingSession& s) { return s.claim_war_call(); }

ChoreOutcome shop(HostingSession& s) { return s.claim_recharge_gifts(); }

ChoreOutcome shopbuy(HostingSession& s) { return s.market_runner_daily(); }

ChoreOutcome bank(HostingSession& s) { return side_chores::bank_deposit(s); }

ChoreOutcome snow(HostingSession& s) { return s.snow_journey(); }

ChoreOutcome arena(HostingSession& s) { return s.arena_daily(); }

ChoreOutcome bear(HostingSession& s) {
  s.run_bear(false);
  return ChoreOutcome::reported_itself();
}

ChoreOutcome beast(HostingSession& s) {
  s.on_state(RunState::running, "每日巨兽 · 集结冰原巨兽…");
  return s.daily_beast();
}

ChoreOutcome lab(HostingSession& s) { return s.refine_crystal_lab(); }

ChoreOutcome intel(HostingSession& s) { return s.auto_intel(); }

ChoreOutcome cave(HostingSession& s) { return side_chores::cave_sweep(s); }

ChoreOutcome mining(HostingSession& s) {
  s.run_mining();
  return ChoreOutcome::reported_itself();
}

ChoreOutcome train(HostingSession& s) { return s.train_idle_soldiers(); }

}  // namespace task_chores
namespace task_followups {

void donate(HostingSession& s, const common::TaskResult&) { s.claim_after_donation(); }

void pet(HostingSession& s, const common::TaskResult& r) { s.stamina_after_pets(r); }

void beast(HostingSession& s, const common::TaskResult&) { s.marches_after_beast(); }

void intel(HostingSession& s, const common::TaskResult& r) { s.home_after_intel(r); }

}  // namespace task_followups
}  // namespace autopilot
