// The dispatch policy's hooks of the bookkeeping: the session's state, the
// recovery settings, the stamina, sidebar and countdown reads (the intake's),
// the planning reads (the planner's) and the daily beast's outcome.
#include <algorithm>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting/hosting_controller.h"
#include "titan_muster/levels.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;
using rota_engine::SlotKey;

namespace {

double retry_of(const AccountContext& c, const std::string& key) {
  auto it = c._retry_at.find(key);
  return it == c._retry_at.end() ? 0.0 : it->second;
}

}  // namespace

void HostingController::on_state(autopilot::RunState state, std::string_view text) {
  if (seams.on_state) return seams.on_state(state, text);
  if (state == autopilot::RunState::error) {
    auto session = host_session();
    const bool verify_other = session && session->mode == autopilot::Mode::verify &&
                              text.find("当前档案属于同窗口的另一个角色") != std::string_view::npos;
    if (verify_other)
      log(text);
    else
      log("[错误] " + std::string(text));
  }
  std::lock_guard guard(_state_guard());
  _page_changed();
  AccountContext& c = active();
  c.host_state = state;
  c.host_msg = text;
}

bool HostingController::_setting_auto_recover() {
  if (seams.setting_auto_recover) return seams.setting_auto_recover();
  return services.setting && common::json_truthy(services.setting("hosting_auto_recover"));
}

Json HostingController::_setting_recover_minutes() {
  if (seams.setting_recover_minutes) return seams.setting_recover_minutes();
  return services.setting ? services.setting("hosting_recover_minutes") : Json();
}

// ---- the intake's readings ------------------------------------------------------------

bool HostingController::_sidebar_gone(std::string_view name) {
  return seams.sidebar_gone ? seams.sidebar_gone(name) : intake.sidebar_gone(name);
}
bool HostingController::_stamina_blocked(double now) {
  return seams.stamina_blocked ? seams.stamina_blocked(now) : intake.stamina_blocked(now);
}
bool HostingController::_companion_due(double now) {
  return seams.companion_due ? seams.companion_due(now) : intake.companion_due(now);
}
void HostingController::_stamina_release() {
  if (seams.stamina_release) return seams.stamina_release();
  intake.stamina_release();
}
bool HostingController::_countdown_recheck_due() {
  return seams.countdown_recheck_due ? seams.countdown_recheck_due() : intake.countdown_recheck_due();
}

// ---- the planner's readings and seams ----------------------------------------------------

bool HostingController::_beast_due(double now) {
  return seams.beast_due ? seams.beast_due(now) : planning._beast_due(now);
}
bool HostingController::_lab_applicable() {
  return seams.lab_applicable ? seams.lab_applicable() : planning.lab_applicable();
}
bool HostingController::_sidebar_scan_due(double now) {
  return seams.sidebar_scan_due ? seams.sidebar_scan_due(now) : planning._sidebar_scan_due(now);
}
void HostingController::_note_standby(double now) {
  if (seams.note_standby) return seams.note_standby(now);
  planning._note_standby(now);
}
std::vector<StandbyPlanner::Alarm> HostingController::_standby_alarms(double now) {
  return planning._standby_alarms(now);
}
std::vector<std::string> HostingController::_planned_tasks() { return planning._planned_tasks(); }

// ---- the daily beast's outcome --------------------------------------------------------------

void HostingController::_finish_beast(const autopilot::SessionResult& result, const SlotKey& call_day) {
  std::string line;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    const int launched = result.beast_result ? result.beast_result->launched : 0;
    const std::string reason = result.beast_result ? result.beast_result->reason : "";
    const bool done = c.host_state == autopilot::RunState::done;
    c._beast_last_reason = done ? reason : std::string("error");
    if (launched != 0) {
      c._beast_launched = Json{{"day", call_day}, {"count", planning._beast_today_count() + launched}};
      for (auto& item : c.host_daily_tasks)
        if (titan_muster::names_beast(item.name) && item.cur && item.total && *item.total != 0)
          // As min(total, cur + launched), without passing the largest count.
          item.cur = *item.cur > *item.total - launched ? *item.total : *item.cur + launched;
    }
    const double now = common::now();
    if (!done) {
      c._retry_at["beast"] = now + BEAST_RETRY_ERROR;
      return;
    }
    if (reason == "done" || reason == "limit" || planning._beast_need() <= 0) {
      c.completed["beast"] = call_day;
      const MiningLink::MinerFacts miner =
          mining.read_miner ? mining.read_miner(c._hosting_miner) : MiningLink::MinerFacts{};
      if (!(miner.all_exhausted && retry_of(c, "mining") > now)) c._retry_at.erase("mining");
      line = "每日巨兽：今天的集结次数已完成，明天0点后再做";
    } else if (reason == "stamina") {
      c._retry_at["beast"] = now + STAMINA_WAIT_BEAST;
      line = "每日巨兽：体力不足，2小时后再试";
    } else if (reason == "no_beast") {
      c._retry_at["beast"] = now + NO_BEAST_COOLDOWN;
      line = fmt::format("每日巨兽：主等级和备选等级都没搜到，{}分钟后再试",
                         static_cast<long long>(NO_BEAST_COOLDOWN) / 60);
    } else if (reason == "full") {
      c._retry_at["beast"] = now + BEAST_RETRY_FULL;
      line = "每日巨兽：行军队列已满，30分钟后再试";
    } else {
      c._retry_at["beast"] = now + BEAST_RETRY_ERROR;
    }
  }
  if (!line.empty()) log(line);
}

}  // namespace frontdesk::hosting
