// Stamina waits, countdowns and their rechecks, the mining interlocks, the
// daily beast and the daily task summary of the active account.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "autopilot/feature_pages_intel.h"
#include "autopilot/queue_parse.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting/hosting_controller.h"
#include "common/countdown.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;
using rota_engine::SlotKey;

namespace {

using common::number_of;

double retry_of(const AccountContext& c, const std::string& key) {
  auto it = c._retry_at.find(key);
  return it == c._retry_at.end() ? 0.0 : it->second;
}

using common::clock_text;

std::string countdown_key(const SessionIntake::Countdown& c) {
  return fmt::format("{}\x1f{}\x1f{:.3f}", c.kind, c.name, c.deadline);
}

}  // namespace

// ---- stamina ---------------------------------------------------------------------

std::optional<long long> SessionIntake::_stamina_now(const Json* progress) {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  const Json& p = progress ? *progress : o.active().host_daily_progress;
  if (!p.is_object() || !p.contains("stamina") || !p.contains("stamina_at")) return std::nullopt;
  const auto stamina = common::json_int(p["stamina"]);
  const auto at = number_of(p, "stamina_at");
  if (!stamina || !at) return std::nullopt;
  const double elapsed = std::max(0.0, common::now() - *at);
  return static_cast<long long>(
      std::floor(static_cast<double>(*stamina) + elapsed / 3600.0 * autopilot::STAMINA_REGEN_PER_HOUR));
}

bool HostingController::_stamina_blocked(double now) {
  std::lock_guard guard(_state_guard());
  const Json& p = active().host_daily_progress;
  const double until = number_of(p, "stamina_wait_until").value_or(0);
  if (until == 0) return false;
  if ((now ? now : common::now()) >= until) return false;
  const auto estimate = intake._stamina_now();
  const long long target = std::max<long long>(
      autopilot::STAMINA_RESUME,
      p.contains("stamina_resume_target") ? common::json_int(p["stamina_resume_target"]).value_or(0) : 0);
  return !estimate || *estimate < target;
}

bool HostingController::_companion_due(double now) {
  if (!_task_enabled("petskill", nullptr)) return false;
  std::lock_guard guard(_state_guard());
  const Json& p = active().host_daily_progress;
  if (!p.is_object() || !p.contains("petskill") || !p["petskill"].is_object()) return false;
  const auto ready = number_of(p["petskill"], "心灵伴侣");
  return ready && (now ? now : common::now()) >= *ready;
}

void HostingController::_stamina_release() {
  std::lock_guard guard(_state_guard());
  AccountContext& c = active();
  if (!c.host_daily_progress.is_object()) c.host_daily_progress = Json::object();
  c.host_daily_progress["stamina_wait_until"] = 0;
  c.host_daily_progress.erase("stamina_resume_target");
  c._retry_at.erase("intel");
  auto& pending = c._pending_tasks;
  auto has = [&](std::string_view k) { return std::find(pending.begin(), pending.end(), k) != pending.end(); };
  if (_task_enabled("intel", nullptr) && !has("intel") && !c.done_in("intel", _intel_refresh_slot(std::nullopt)))
    pending.insert(pending.begin(), "intel");
  if (_task_enabled("pet", nullptr) && !has("pet") && !_sidebar_gone("宠物寻宝")) pending.push_back("pet");
}

std::string SessionIntake::_stamina_text(const Json* progress) {
  const auto estimate = _stamina_now(progress);
  return estimate ? std::to_string(*estimate) : "?";
}

void SessionIntake::_log_stamina_skip(std::string_view key) {
  HostingController& o = owner_;
  double until = 0;
  {
    std::lock_guard guard(o._state_guard());
    until = number_of(o.active().host_daily_progress, "stamina_wait_until").value_or(0);
    if (until == 0) return;
    auto ident = std::make_tuple(o._hosting_title(), std::string(key), static_cast<long long>(until));
    if (!stamina_warned_.insert(ident).second) return;
  }
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  const std::string name(row && !row->stamina_name.empty() ? row->stamina_name : key);
  o.log("体力不足，" + name + "等到 " + clock_text(until) + " 再做");
}

// ---- countdowns --------------------------------------------------------------------

std::vector<SessionIntake::Countdown> SessionIntake::_countdown_queue() {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  const AccountContext& c = o.active();
  const Json& p = c.host_daily_progress;
  std::vector<Countdown> out;
  for (const TaskRow* row : autopilot::COUNTDOWN_TASKS) {
    if (!o._task_enabled(row->key, nullptr)) continue;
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
  for (const auto& item : o.planning._timed_sidebar_items())
    if (item._deadline) out.push_back({"queue", autopilot::queue_title(item), *item._deadline});
  std::stable_sort(out.begin(), out.end(),
                   [](const Countdown& a, const Countdown& b) { return a.deadline < b.deadline; });
  return out;
}

bool HostingController::_countdown_recheck_due() {
  std::vector<SessionIntake::Countdown> fresh;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    const double now = common::now();
    intake._recheck_pages.reset();
    for (const auto& cd : intake._countdown_queue())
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
    if (!full) intake._recheck_pages = pages;
    for (const auto& cd : fresh) c._timer_rechecks.insert(countdown_key(cd));
  }
  std::set<std::string> names;
  for (const auto& cd : fresh) names.insert(cd.name);
  log("后台倒计时到期，复查侧栏状态：" + common::join({names.begin(), names.end()}, "、"));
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

// ---- daily beast --------------------------------------------------------------------

int StandbyPlanner::_beast_today_count() {
  HostingController& o = owner_;
  std::lock_guard guard(o._state_guard());
  const Json& rec = o.active()._beast_launched;
  if (!rec.is_object() || !rec.contains("day") || !rec["day"].is_array()) return 0;
  if (rec["day"] != Json(o._eval_slot("_call_day"))) return 0;
  return static_cast<int>(rec.contains("count") ? common::json_int(rec["count"]).value_or(0) : 0);
}

int StandbyPlanner::_beast_need() {
  std::lock_guard guard(owner_._state_guard());
  for (const auto& item : owner_.active().host_daily_tasks) {
    if (!common::contains(item.name, "巨兽")) continue;
    if (item.state == "已完成" || item.state == "可领取") return 0;
    if (item.cur && item.total && *item.total != 0) return static_cast<int>(std::max(0LL, *item.total - *item.cur));
    return 1;
  }
  return std::max(0, 1 - _beast_today_count());
}

bool HostingController::_beast_due(double now) { return planning._beast_due(now); }

bool StandbyPlanner::_beast_due(double now) {
  HostingController& o = owner_;
  const double t = now ? now : common::now();
  {
    std::lock_guard guard(o._state_guard());
    const AccountContext& c = o.active();
    if (c.done_in("beast", o._eval_slot("_call_day", t))) return false;
    if (t < retry_of(c, "beast")) return false;
  }
  if (o._mining_blocked_by_autojoin()) return false;
  const auto stamina = o.intake._stamina_now();
  if (stamina && *stamina < HostingController::STAMINA_PER_RALLY) return false;
  return _beast_need() > 0;
}

bool StandbyPlanner::_beast_reserves_mining(std::optional<double> now) {
  HostingController& o = owner_;
  if (!o._task_enabled("beast", nullptr)) return false;
  const double t = now.value_or(common::now());
  std::lock_guard guard(o._state_guard());
  const AccountContext& c = o.active();
  if (c.done_in("beast", o._eval_slot("_call_day", t))) return false;
  if (o._mining_blocked_by_autojoin()) return false;
  if (o.health._failure_paused("beast", t)) return false;
  const auto stamina = o.intake._stamina_now();
  if (stamina && *stamina < HostingController::STAMINA_PER_RALLY) return false;
  if (t < retry_of(c, "beast") && c._beast_last_reason != "full") return false;
  return _beast_need() > 0;
}

void HostingController::_finish_beast(const autopilot::SessionResult& result, const SlotKey& call_day) {
  std::string line;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    const int launched = result.beast_result ? result.beast_result->launched : 0;
    const std::string reason = result.beast_result ? result.beast_result->reason : "";
    const bool done = c.host_state == "done";
    c._beast_last_reason = done ? reason : std::string("error");
    if (launched != 0) {
      c._beast_launched = Json{{"day", call_day}, {"count", planning._beast_today_count() + launched}};
      for (auto& item : c.host_daily_tasks)
        if (common::contains(item.name, "巨兽") && item.cur && item.total && *item.total != 0)
          item.cur = std::min(*item.total, *item.cur + launched);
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

// ---- daily task summary, fire crystal ---------------------------------------------------

void StandbyPlanner::_summarize_daily_tasks(const diurnal_board::DailyTaskItems& items) {
  HostingController& o = owner_;
  static const common::Regex mark(R"([（(]\s*\d+\s*/\s*\d+\s*[)）])");
  std::vector<std::string> covered, off, skipped, manual;
  const std::set<std::string> skip = o._skipped_tasks();
  for (const auto& item : items) {
    if (item.state != "未完成") continue;
    const std::string name = common::strip(mark.sub("", item.name));
    std::string shown = name;
    if (item.total && *item.total != 0) shown += fmt::format("({}/{})", item.cur.value_or(0), *item.total);
    const autopilot::TaskFacts* task = autopilot::task_of_daily_item(name);
    const std::optional<std::string_view> key = task ? std::optional(task->key) : std::nullopt;
    if (!key) {
      manual.push_back(shown);
      continue;
    }
    const std::string label = o.health._task_label(*key);
    if (skip.count(std::string(*key)))
      skipped.push_back(shown + "→" + label);
    else if (o._task_enabled(*key, nullptr))
      covered.push_back(shown + "→" + label);
    else
      off.push_back(shown + "(需开启「" + label + "」)");
  }
  if (covered.empty() && off.empty() && skipped.empty() && manual.empty()) {
    o.log("每日任务：列表里没有未完成的任务");
    return;
  }
  std::vector<std::string> parts;
  if (!covered.empty()) parts.push_back("托管会做：" + common::join(covered, "、"));
  if (!off.empty()) parts.push_back("开关没开：" + common::join(off, "、"));
  if (!skipped.empty()) parts.push_back("此角色跳过：" + common::join(skipped, "、"));
  if (!manual.empty()) parts.push_back("暂无自动化：" + common::join(manual, "、"));
  o.log("每日任务未完成 · " + common::join(parts, "；"));
}

std::optional<long long> StandbyPlanner::_fire_crystal_level() {
  std::lock_guard guard(owner_._state_guard());
  const Json& prof = owner_.active().host_profile;
  if (!prof.is_object() || !prof.contains("fire_crystal")) return std::nullopt;
  const Json& v = prof["fire_crystal"];
  if (v.is_null()) return std::nullopt;
  if (v.is_number()) return common::json_int(v);
  const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
  if (text.empty()) return std::nullopt;
  if (text == "无") return 0;
  static const common::Regex digits(R"(\d+)");
  auto m = digits.search(text);
  if (!m) return std::nullopt;
  return common::parse_int(common::ascii_digits(m->group()));
}

bool HostingController::_lab_applicable() {
  const auto level = planning._fire_crystal_level();
  return !level || *level >= 1;
}

}  // namespace frontdesk::hosting
