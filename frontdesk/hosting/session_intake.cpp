// What a running session reports: profile, resources, daily tasks, sidebar
// queues, progress facts and claims, stored into the active account; the
// stamina waits, the sidebar and the countdowns read back from it.
#include "hosting/session_intake.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "autopilot/feature_pages_intel.h"
#include "autopilot/queue_parse.h"
#include "autopilot/recognition.h"
#include "autopilot/sidebar_readiness.h"
#include "common/clock.h"
#include "common/countdown.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting/daily_state_store.h"
#include "hosting/hosting_kernel.h"
#include "hosting/identity_outcome.h"
#include "hosting/mining_link.h"
#include "hosting/standby_planner.h"
#include "hosting/task_health.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

using common::clock_text;
using common::number_of;

std::string title_of(const autopilot::QueueItem& item) { return item.group + item.name; }

std::string countdown_key(const SessionIntake::Countdown& c) {
  return fmt::format("{}\x1f{}\x1f{:.3f}", c.kind, c.name, c.deadline);
}

}  // namespace

void SessionIntake::on_profile(const ProfileRecord& prof) {
  std::lock_guard guard(kernel_.lock());
  kernel_.changed();
  const std::string identity = prof.account.value_or("");
  const std::optional<AccountEntry> account = kernel_.active_account();
  const std::string bound = account ? host_.identities.hosted_entry(*account).game_account_id : "";
  if (kernel_.enabled() && identity.empty()) {
    host_.block_transient();
    throw std::runtime_error("未读到游戏账号ID，该账号暂停，避免任务进度串号");
  }
  if (!bound.empty() && !identity.empty() && bound != identity) {
    kernel_.active()._account_blocked = true;
    throw std::runtime_error("窗口账号已变化：原账号" + bound + "，当前" + identity + "；请重新选择该窗口");
  }
  if (!identity.empty() && account) {
    host_.identities._learn_account_id(*account, identity);
    host_.identities._remember_role_identity(*account, prof);
    if (kernel_.enabled()) host_.daily._restore_daily_state(identity);
  }
  kernel_.active().host_profile = autopilot::profile_json(prof);
}

void SessionIntake::on_resources(const std::vector<autopilot::ResourceRecord>& resources) {
  Json rows = Json::array();
  for (const auto& r : resources) rows.push_back(autopilot::resource_json(r));
  std::lock_guard guard(kernel_.lock());
  kernel_.changed();
  kernel_.active().host_resources = std::move(rows);
}

void SessionIntake::on_tasks(const diurnal_board::DailyTaskItems& items) {
  std::lock_guard guard(kernel_.lock());
  kernel_.changed();
  kernel_.active().host_daily_tasks = items;
}

void SessionIntake::on_claim(const autopilot::ClaimRecord& record) {
  std::lock_guard guard(kernel_.lock());
  kernel_.changed();
  // The account keeps its own count; the session's record brings the time and text.
  auto& claim = kernel_.active().host_claim;
  claim.count += 1;
  claim.at = record.at;
  claim.msg = record.msg;
}

// ---- sidebar queues -----------------------------------------------------------------

void SessionIntake::on_queues(const std::optional<autopilot::QueueItems>& town, const autopilot::QueueItems& wild) {
  std::lock_guard guard(kernel_.lock());
  kernel_.changed();
  AccountContext& c = kernel_.active();
  if (!c.host_daily_progress.is_object()) c.host_daily_progress = Json::object();
  Json& progress = c.host_daily_progress;

  auto stamp = [&](const autopilot::QueueItems& items) {
    autopilot::QueueItems out;
    const double now = common::now();
    for (const auto& item : items) {
      autopilot::QueueItem row = item;
      if (!row._observed_at) row._observed_at = now;
      const std::string title = title_of(row);
      // A full sidebar entry and the alliance donation count nothing down.
      const bool timed = !autopilot::sidebar_full(row.status) && !common::contains(title, "联盟捐献");
      const long long seconds = timed ? common::_queue_seconds(row.status).value_or(0) : 0;
      const bool counting = seconds > 0;
      if (counting && !row._deadline) row._deadline = now + static_cast<double>(seconds);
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

  if (town) c.host_town = stamp(*town);
  const double now = common::now();
  if (autopilot::sidebar_arena_exhausted(c.host_town)) {
    const double next_reset = StandbyPlanner::_next_boundary(now, {0}, rota_engine::RotaEngine::REFRESH_GRACE_SECONDS);
    double& retry = c._retry_at["arena"];
    retry = std::max(retry, next_reset);
    std::erase(c._pending_tasks, "arena");
  }
  progress["explore_sidebar_ready"] = autopilot::sidebar_explore_ready(c.host_town);
  if (autopilot::sidebar_incentive_ready(c.host_town)) {
    auto it = c._retry_at.find("aincent");
    const double retry = it == c._retry_at.end() ? 0.0 : it->second;
    if (retry > now + 900 && !host_.health._failure_paused("aincent", now)) c._retry_at.erase("aincent");
  }
  if (autopilot::sidebar_feast_ready(c.host_town)) {
    const rota_engine::SlotKey slot =
        rota_engine::RotaEngine::feast_slot_at(now - rota_engine::RotaEngine::REFRESH_GRACE_SECONDS);
    const Json unlocked = progress.value("_feast_sidebar_unlocked", Json());
    if (!host_.health._failure_paused("feast", now) && c.done_in("feast", slot) && unlocked != Json(slot)) {
      progress["_feast_sidebar_unlocked"] = slot;
      c.completed.erase("feast");
      c._retry_at.erase("feast");
      kernel_.log("侧边栏检测到「丰盛的招待」可领取，重新加入待办");
    }
  }
  c.host_wild = stamp(wild);
}

// ---- progress facts ------------------------------------------------------------------

void SessionIntake::on_progress(const Json& values) {
  std::lock_guard guard(kernel_.lock());
  kernel_.changed();
  AccountContext& c = kernel_.active();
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
    if (*t > now) kernel_.log("每日任务进度已满，本刷新周期不再扫描每日任务");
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
  if (auto wait = number_of(data, "stamina_wait_until"); wait && *wait > now && host_.task_enabled("mining", nullptr)) {
    const MiningLink::MinerFacts miner =
        host_.mining.read_miner ? host_.mining.read_miner(c._hosting_miner) : MiningLink::MinerFacts{};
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

bool SessionIntake::sidebar_gone(std::string_view name) {
  std::lock_guard guard(kernel_.lock());
  const AccountContext& c = kernel_.active();
  const Json& progress = c.host_daily_progress;
  if (progress.is_object() && progress.contains("sidebar_hide_completed") &&
      common::json_truthy(progress["sidebar_hide_completed"]))
    return false;
  if (c.host_town.empty() && c.host_wild.empty()) return false;
  auto holds = [&](const autopilot::QueueItem& item) { return common::contains(title_of(item), name); };
  return std::none_of(c.host_town.begin(), c.host_town.end(), holds) &&
         std::none_of(c.host_wild.begin(), c.host_wild.end(), holds);
}

// ---- stamina ---------------------------------------------------------------------

std::optional<long long> SessionIntake::_stamina_now(const Json* progress) {
  std::lock_guard guard(kernel_.lock());
  const Json& p = progress ? *progress : kernel_.active().host_daily_progress;
  if (!p.is_object() || !p.contains("stamina") || !p.contains("stamina_at")) return std::nullopt;
  const auto stamina = common::json_int(p["stamina"]);
  const auto at = number_of(p, "stamina_at");
  if (!stamina || !at) return std::nullopt;
  const double elapsed = std::max(0.0, common::now() - *at);
  return static_cast<long long>(
      std::floor(static_cast<double>(*stamina) + elapsed / 3600.0 * autopilot::STAMINA_REGEN_PER_HOUR));
}

bool SessionIntake::stamina_blocked(double now) {
  std::lock_guard guard(kernel_.lock());
  const Json& p = kernel_.active().host_daily_progress;
  const double until = number_of(p, "stamina_wait_until").value_or(0);
  if (until == 0) return false;
  if ((now ? now : common::now()) >= until) return false;
  const auto estimate = _stamina_now();
  const long long target = std::max<long long>(
      autopilot::STAMINA_RESUME,
      p.contains("stamina_resume_target") ? common::json_int(p["stamina_resume_target"]).value_or(0) : 0);
  return !estimate || *estimate < target;
}

bool SessionIntake::companion_due(double now) {
  if (!host_.task_enabled("petskill", nullptr)) return false;
  std::lock_guard guard(kernel_.lock());
  const Json& p = kernel_.active().host_daily_progress;
  if (!p.is_object() || !p.contains("petskill") || !p["petskill"].is_object()) return false;
  const auto ready = number_of(p["petskill"], "心灵伴侣");
  return ready && (now ? now : common::now()) >= *ready;
}

void SessionIntake::stamina_release() {
  std::lock_guard guard(kernel_.lock());
  AccountContext& c = kernel_.active();
  if (!c.host_daily_progress.is_object()) c.host_daily_progress = Json::object();
  c.host_daily_progress["stamina_wait_until"] = 0;
  c.host_daily_progress.erase("stamina_resume_target");
  c._retry_at.erase("intel");
  auto& pending = c._pending_tasks;
  auto has = [&](std::string_view k) { return std::find(pending.begin(), pending.end(), k) != pending.end(); };
  if (host_.task_enabled("intel", nullptr) && !has("intel") &&
      !c.done_in("intel", rota_engine::RotaEngine::intel_slot_at(common::now())))
    pending.insert(pending.begin(), "intel");
  if (host_.task_enabled("pet", nullptr) && !has("pet") && !sidebar_gone("宠物寻宝")) pending.push_back("pet");
}

std::string SessionIntake::_stamina_text(const Json* progress) {
  const auto estimate = _stamina_now(progress);
  return estimate ? std::to_string(*estimate) : "?";
}

void SessionIntake::_log_stamina_skip(std::string_view key) {
  double until = 0;
  {
    std::lock_guard guard(kernel_.lock());
    until = number_of(kernel_.active().host_daily_progress, "stamina_wait_until").value_or(0);
    if (until == 0) return;
    auto ident = std::make_tuple(kernel_.active_title(), std::string(key), static_cast<long long>(until));
    if (!stamina_warned_.insert(ident).second) return;
  }
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  const std::string name(row && !row->stamina_name.empty() ? row->stamina_name : key);
  kernel_.log("体力不足，" + name + "等到 " + clock_text(until) + " 再做");
}

// ---- countdowns --------------------------------------------------------------------

std::vector<SessionIntake::Countdown> SessionIntake::_countdown_queue() {
  std::lock_guard guard(kernel_.lock());
  const AccountContext& c = kernel_.active();
  const Json& p = c.host_daily_progress;
  std::vector<Countdown> out;
  for (const TaskRow* row : autopilot::COUNTDOWN_TASKS) {
    if (!host_.task_enabled(row->key, nullptr)) continue;
    const std::string kind(row->countdown_kind);
    const std::string field(row->progress_key);
    switch (row->own_time) {
      case autopilot::OwnTime::training_timers:
        for (const auto& [name, end] : c._training_timers) out.push_back({kind, name, end});
        break;
      case autopilot::OwnTime::progress_timers:
        if (p.is_object() && p.contains(field) && p[field].is_object())
          for (auto it = p[field].begin(); it != p[field].end(); ++it)
            if (it->is_number()) out.push_back({kind, it.key(), it->get<double>()});
        break;
      case autopilot::OwnTime::progress:
        if (auto t = number_of(p, field.c_str())) out.push_back({kind, std::string(row->countdown_name), *t});
        break;
      default:
        break;
    }
  }
  for (const auto& item : host_.timed_sidebar_items())
    if (item._deadline) out.push_back({"queue", autopilot::queue_title(item), *item._deadline});
  std::stable_sort(out.begin(), out.end(),
                   [](const Countdown& a, const Countdown& b) { return a.deadline < b.deadline; });
  return out;
}

bool SessionIntake::countdown_recheck_due() {
  std::vector<Countdown> fresh;
  {
    std::lock_guard guard(kernel_.lock());
    AccountContext& c = kernel_.active();
    const double now = common::now();
    _recheck_pages.reset();
    for (const auto& cd : _countdown_queue())
      if (cd.deadline + 2 <= now && !c._timer_rechecks.count(countdown_key(cd)) &&
          std::find(fresh.begin(), fresh.end(), cd) == fresh.end())
        fresh.push_back(cd);
    if (fresh.empty()) return false;
    std::set<autopilot::PageTag> pages;
    bool full = false;
    for (const auto& cd : fresh) {
      if (cd.kind != "queue") {
        full = true;
        break;
      }
      auto it = std::find_if(c.host_town.begin(), c.host_town.end(),
                             [&](const autopilot::QueueItem& i) { return autopilot::queue_title(i) == cd.name; });
      if (it == c.host_town.end()) continue;
      if (!it->_page) {
        full = true;
        break;
      }
      pages.insert(*it->_page);
    }
    if (!full) _recheck_pages = pages;
    for (const auto& cd : fresh) c._timer_rechecks.insert(countdown_key(cd));
  }
  std::set<std::string> names;
  for (const auto& cd : fresh) names.insert(cd.name);
  kernel_.log("后台倒计时到期，复查侧栏状态：" + common::join({names.begin(), names.end()}, "、"));
  return true;
}

std::string SessionIntake::_countdown_text(double deadline) {
  long long left = static_cast<long long>(std::max(0.0, std::trunc(deadline - common::now())));
  const long long days = left / 86400;
  left %= 86400;
  std::string text = fmt::format("{:02}:{:02}:{:02}", left / 3600, left % 3600 / 60, left % 60);
  return days > 0 ? fmt::format("{}天{}", days, text) : text;
}

autopilot::QueueItems SessionIntake::_live_queue_items(const autopilot::QueueItems& items) {
  static const common::Regex clock(R"((?:(\d+)天)?\d{1,3}[:：]\d{2}(?:[:：]\d{2})?)");
  autopilot::QueueItems out = items;
  for (auto& item : out)
    if (item._deadline) item.status = clock.sub(_countdown_text(*item._deadline), item.status);
  return out;
}

}  // namespace frontdesk::hosting
