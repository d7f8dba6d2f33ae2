// What a running session reports: state, profile, resources, daily tasks,
// sidebar queues, progress facts and claims, stored into the active account.
#include <algorithm>
#include <stdexcept>

#include "autopilot/queue_parse.h"
#include "autopilot/recognition.h"
#include "autopilot/sidebar_readiness.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting/hosting_controller.h"
#include "common/countdown.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

using common::number_of;

std::string title_of(const autopilot::QueueItem& item) { return item.group + item.name; }

}  // namespace

void HostingController::on_state(std::string_view state, std::string_view text) {
  if (state == "error") {
    auto session = host_session();
    const bool verify_other = session && session->kind == autopilot::Mode::verify &&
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

void SessionIntake::on_profile(const ProfileRecord& prof) {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  o._page_changed();
  const std::string identity = prof.account.value_or("");
  const std::optional<AccountEntry> account = o._hosting_account;
  const std::string bound = account ? o.identities.hosted_entry(*account).game_account_id : "";
  if (o.host_enabled && identity.empty()) {
    o._block_transient();
    throw std::runtime_error("未读到游戏账号ID，该账号暂停，避免任务进度串号");
  }
  if (!bound.empty() && !identity.empty() && bound != identity) {
    o.active()._account_blocked = true;
    throw std::runtime_error("窗口账号已变化：原账号" + bound + "，当前" + identity + "；请重新选择该窗口");
  }
  if (!identity.empty() && account) {
    o.identities._learn_account_id(*account, identity);
    o.identities._remember_role_identity(*account, prof);
    if (o.host_enabled) o.daily._restore_daily_state(identity);
  }
  o.active().host_profile = autopilot::profile_json(prof);
}

void SessionIntake::on_resources(const std::vector<autopilot::ResourceRecord>& resources) {
  HostingController& o = owner_;
  Json rows = Json::array();
  for (const auto& r : resources) rows.push_back(autopilot::resource_json(r));
  std::lock_guard guard(o._state_guard());
  o._page_changed();
  o.active().host_resources = std::move(rows);
}

void SessionIntake::on_tasks(const diurnal_board::DailyTaskItems& items) {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  o._page_changed();
  o.active().host_daily_tasks = items;
}

void SessionIntake::on_claim(const autopilot::ClaimRecord& record) {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  o._page_changed();
  // The account keeps its own count; the session's record brings the time and text.
  auto& claim = o.active().host_claim;
  claim.count += 1;
  claim.at = record.at;
  claim.msg = record.msg;
}

// ---- sidebar queues -----------------------------------------------------------------

void SessionIntake::on_queues(const std::optional<autopilot::QueueItems>& town, const autopilot::QueueItems& wild,
                              const autopilot::QueueCoverage& coverage) {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  o._page_changed();
  AccountContext& c = o.active();
  if (!c.host_daily_progress.is_object()) c.host_daily_progress = Json::object();
  Json& progress = c.host_daily_progress;

  auto stamp = [&](const autopilot::QueueItems& items) {
    autopilot::QueueItems out;
    const double now = common::now();
    for (const auto& item : items) {
      autopilot::QueueItem row = item;
      if (!row._observed_at) row._observed_at = now;
      const std::string title = title_of(row);
      std::optional<long long> seconds = common::_queue_seconds(row.status);
      if (autopilot::sidebar_full(row.status)) seconds.reset();
      if (common::contains(title, "联盟捐献")) seconds.reset();
      const bool counting = seconds && *seconds > 0;
      if (counting && !row._deadline) row._deadline = now + static_cast<double>(*seconds);
      std::vector<std::string> troops;
      for (const auto& [name, end] : c._training_timers) troops.push_back(name);
      for (const auto& troop : troops) {
        if (!common::contains(title, troop)) continue;
        if (counting && row._deadline)
          c._training_timers[troop] = *row._deadline;
        else if (common::contains_any(row.status, {"空闲", "完成", "领取"}))
          c._training_timers.erase(troop);
      }
      auto rt = progress.find("recruit_timers");
      if (rt != progress.end() && rt->is_object() && !rt->empty()) {
        std::vector<std::string> names;
        for (auto it = rt->begin(); it != rt->end(); ++it) names.push_back(it.key());
        for (const auto& name : names) {
          if (!common::contains(title, name)) continue;
          if (counting && row._deadline)
            (*rt)[name] = *row._deadline;
          else if (common::contains(row.status, "免费"))
            rt->erase(name);
        }
      }
      out.push_back(std::move(row));
    }
    return out;
  };

  // An incomplete reading only refreshes the pages it reached; the entries
  // of the rest stay as they were known.
  if (town) {
    autopilot::QueueItems fresh = stamp(*town);
    c.host_town = coverage.complete() ? std::move(fresh) : autopilot::merge_town_reading(c.host_town, fresh, coverage);
  }
  const double now = common::now();
  if (autopilot::sidebar_arena_exhausted(c.host_town)) {
    const double next_reset = StandbyPlanner::_next_boundary(now, {0}, o.REFRESH_GRACE_SECONDS);
    double& retry = c._retry_at["arena"];
    retry = std::max(retry, next_reset);
    std::erase(c._pending_tasks, "arena");
  }
  progress["explore_sidebar_ready"] = autopilot::sidebar_explore_ready(c.host_town);
  if (autopilot::sidebar_incentive_ready(c.host_town)) {
    auto it = c._retry_at.find("aincent");
    const double retry = it == c._retry_at.end() ? 0.0 : it->second;
    if (retry > now + 900 && !o.health._failure_paused("aincent", now)) c._retry_at.erase("aincent");
  }
  if (autopilot::sidebar_feast_ready(c.host_town)) {
    const rota_engine::SlotKey slot = o._feast_active_slot(now);
    const Json unlocked = progress.value("_feast_sidebar_unlocked", Json());
    if (!o.health._failure_paused("feast", now) && c.done_in("feast", slot) && unlocked != Json(slot)) {
      progress["_feast_sidebar_unlocked"] = slot;
      c.completed.erase("feast");
      c._retry_at.erase("feast");
      o.log("侧边栏检测到「丰盛的招待」可领取，重新加入待办");
    }
  }
  c.host_wild = stamp(wild);
}

bool HostingController::_sidebar_gone(std::string_view name) {
  std::lock_guard guard(_state_guard());
  const AccountContext& c = active();
  const Json& progress = c.host_daily_progress;
  if (progress.is_object() && progress.contains("sidebar_hide_completed") &&
      common::json_truthy(progress["sidebar_hide_completed"]))
    return false;
  if (c.host_town.empty() && c.host_wild.empty()) return false;
  auto holds = [&](const autopilot::QueueItem& item) { return common::contains(title_of(item), name); };
  return std::none_of(c.host_town.begin(), c.host_town.end(), holds) &&
         std::none_of(c.host_wild.begin(), c.host_wild.end(), holds);
}

// ---- progress facts ------------------------------------------------------------------

void SessionIntake::on_progress(const Json& values) {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  o._page_changed();
  AccountContext& c = o.active();
  if (!c.host_daily_progress.is_object()) c.host_daily_progress = Json::object();
  Json& stored = c.host_daily_progress;
  Json data = values.is_object() ? values : Json::object();
  const double now = common::now();

  if (data.contains("pet_deadline")) {
    auto old = number_of(stored, "pet_deadline");
    auto reported = number_of(data, "pet_deadline");
    if (old && *old > now && reported) data["pet_deadline"] = std::min(*old, *reported);
  }
  if (auto it = data.find("training_timers"); it != data.end()) {
    if (it->is_object())
      for (auto t = it->begin(); t != it->end(); ++t)
        if (t->is_number()) c._training_timers[t.key()] = t->get<double>();
    data.erase("training_timers");
  }
  Json recruits = stored.contains("recruit_timers") && stored["recruit_timers"].is_object() ? stored["recruit_timers"]
                                                                                            : Json::object();
  if (auto it = data.find("recruit_timers"); it != data.end()) {
    if (it->is_object()) recruits.update(*it);
    data.erase("recruit_timers");
  }
  if (auto it = data.find("refresh"); it != data.end()) {
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    const auto seconds = common::_queue_seconds(text);
    if (seconds) {
      data["_refresh_deadline"] = now + static_cast<double>(*seconds);
      c._daily_refresh_deadline = now + static_cast<double>(*seconds);
    } else {
      data["_refresh_deadline"] = nullptr;
      c._daily_refresh_deadline.reset();
    }
  }
  if (auto t = number_of(data, "daily_checked_at")) c._daily_checked_at = *t;
  if (auto t = number_of(data, "daily_done_until")) {
    c._daily_done_until = *t;
    if (*t > now) o.log("每日任务进度已满，本刷新周期不再扫描每日任务");
  }
  if (auto wait = number_of(data, "stamina_wait_until"); wait && *wait == 0) {
    const double held = number_of(stored, "stamina_wait_until").value_or(0);
    const long long target =
        stored.contains("stamina_resume_target") ? common::json_int(stored["stamina_resume_target"]).value_or(0) : 0;
    const auto reading = data.contains("stamina") ? common::json_int(data["stamina"]) : std::nullopt;
    if (reading && held > now && target > *reading)
      data.erase("stamina_wait_until");
    else
      data["stamina_resume_target"] = 0;
  }
  if (auto wait = number_of(data, "stamina_wait_until"); wait && *wait > now && o._task_enabled("mining", nullptr)) {
    const MiningLink::MinerFacts miner =
        o.mining.read_miner ? o.mining.read_miner(c._hosting_miner) : MiningLink::MinerFacts{};
    auto it = c._retry_at.find("mining");
    const double retry = it == c._retry_at.end() ? 0.0 : it->second;
    if (!(miner.all_exhausted && retry > now)) c._retry_at.erase("mining");
  }
  if (auto it = data.find("march_queue"); it != data.end()) {
    if (it->is_null())
      stored.erase("march_queue_at");
    else
      data["march_queue_at"] = now;
  }
  stored.update(data);
  if (!recruits.empty()) stored["recruit_timers"] = recruits;
}

}  // namespace frontdesk::hosting
