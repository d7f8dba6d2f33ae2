// Placeholders until the built-in chores land.
#include <stdexcept>

#include "autopilot/session.h"

namespace autopilot {

common::TaskResult SessionCore::read_daily(bool, bool) { throw std::logic_error("每日任务扫描尚未接入"); }
common::TaskResult SessionCore::claim_daily_rewards() { throw std::logic_error("每日奖励领取尚未接入"); }
common::TaskResult SessionCore::claim_explore() { throw std::logic_error("探险收益领取尚未接入"); }
common::TaskResult SessionCore::use_pet_skills() { throw std::logic_error("宠物技能尚未接入"); }
common::TaskResult SessionCore::market_runner_daily() { throw std::logic_error("游荡商人购买尚未接入"); }
common::TaskResult SessionCore::daily_beast() { throw std::logic_error("每日巨兽尚未接入"); }

}  // namespace autopilot
