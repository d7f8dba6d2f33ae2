#include <algorithm>

#include "common/json_values.h"
#include "rota_engine/rota_engine.h"

namespace rota_engine {

namespace {

// A time the sessions recorded in the progress record; none when unset.
std::optional<double> progress_time(const Json& progress, const char* key) {
  auto it = progress.find(key);
  if (it == progress.end() || !it->is_number()) return std::nullopt;
  const double t = it->get<double>();
  if (t == 0) return std::nullopt;
  return t;
}

}  // namespace

bool RotaEngine::_task_held(const autopilot::TaskFacts& row, double now) {
  switch (row.hold) {
    case autopilot::Hold::lab_closed:
      return !_lab_applicable();
    case autopilot::Hold::autojoin_first:
      return _mining_blocked_by_autojoin();
    case autopilot::Hold::arena_spent:
      return _arena_cache_exhausted(now);
    case autopilot::Hold::none:
      break;
  }
  return false;
}

std::optional<std::string> RotaEngine::_plan_account_task(double now, bool offline) {
  std::lock_guard guard(state_guard_);
  AccountContext& c = active();
  auto& pending = c._pending_tasks;
  if (!c.host_daily_progress.is_object()) c.host_daily_progress = Json::object();
  Json& progress = c.host_daily_progress;

  auto is_pending = [&](std::string_view key) {
    return std::find(pending.begin(), pending.end(), key) != pending.end();
  };
  auto retry = [&](const std::string& key) {
    auto it = c._retry_at.find(key);
    return it == c._retry_at.end() ? 0.0 : it->second;
  };
  auto push_front = [&](std::string key) { pending.insert(pending.begin(), std::move(key)); };
  auto enabled = [&](std::string_view key) { return _task_enabled(key, nullptr); };

  std::optional<std::string> ready;
  std::optional<std::string> mode;

  if (c._needs_scan) {
    if (now >= retry("all")) mode = "all";
  } else {
    if (c._daily_refresh_deadline && now >= *c._daily_refresh_deadline) {
      c._daily_refresh_deadline.reset();
      c._daily_done_until = 0;
      c._daily_checked_at = 0;
      if (enabled("daily") && !is_pending("daily")) push_front("daily");
    }

    const auto petskill_next = progress_time(progress, "petskill_next");
    if (enabled("petskill") && petskill_next && now >= *petskill_next && !is_pending("petskill")) {
      progress.erase("petskill_next");
      push_front("petskill");
    }

    const bool sidebar_ready =
        progress.contains("explore_sidebar_ready") && common::json_truthy(progress["explore_sidebar_ready"]);
    if (enabled("explore") && now >= retry("claim") &&
        (sidebar_ready || (c._explore_claimed_at && now >= *c._explore_claimed_at + EXPLORE_CYCLE)) &&
        !is_pending("explore"))
      pending.push_back("explore");

    auto pet_deadline = progress_time(progress, "pet_deadline");
    if (pet_deadline && _sidebar_gone("宠物寻宝")) {
      progress.erase("pet_deadline");
      pet_deadline.reset();
    }
    if (enabled("pet") && pet_deadline && now >= *pet_deadline + 2 && !is_pending("pet")) {
      progress.erase("pet_deadline");
      push_front("pet");
    }

    const auto snow_deadline = progress_time(progress, "snow_deadline");
    if (enabled("snow") && snow_deadline && now >= *snow_deadline && !is_pending("snow")) {
      progress.erase("snow_deadline");
      push_front("snow");
    }

    // An account whose intel was never confirmed finished gets no intel here.
    const SlotKey intel_slot = _eval_slot("_intel_refresh_slot", now);
    if (enabled("intel") && !is_pending("intel") && !_stamina_blocked(now) && now >= retry("intel") &&
        (c._retry_at.count("intel") || (c.completed_in("intel") && !c.done_in("intel", intel_slot))))
      pending.push_back("intel");

    if (enabled("gifts") && !is_pending("gifts") && now >= std::max(c._gift_next, retry("gifts")))
      pending.push_back("gifts");

    if (enabled("beast") && !is_pending("beast") && _beast_due(now)) pending.push_back("beast");

    for (const autopilot::TaskFacts* row : autopilot::SWEEP_TASKS) {
      const std::string key(row->key);
      if (!enabled(key) || is_pending(key) || now < retry(key)) continue;
      if (!_task_done(key, now) && !_task_held(*row, now)) pending.push_back(key);
    }

    // Keys switched off, done for today or waiting for stamina leave the list.
    std::vector<std::string> kept;
    for (const auto& key : pending) {
      if (!enabled(key)) continue;
      if (key == "autojoin" && _task_done(key, now)) continue;
      if (key == "mining" && _mining_blocked_by_autojoin()) continue;
      const autopilot::TaskFacts* row = autopilot::task_facts(key);
      if (row && row->stamina_bound && _stamina_blocked(now)) continue;
      kept.push_back(key);
    }
    pending = std::move(kept);

    if (progress_time(progress, "stamina_wait_until")) {
      if (!_stamina_blocked(now)) {
        _stamina_release();
        log("体力够了或招待已刷新，情报/宠物派遣重新加入待办");
      } else if (_companion_due(now) && !is_pending("petskill")) {
        progress.erase("petskill_next");
        push_front("petskill");
        log("体力不足：宠物技能「心灵伴侣」已可用，先使用它");
      }
    }

    if (auto it = std::find(pending.begin(), pending.end(), "intel"); it != pending.end()) {
      pending.erase(it);
      push_front("intel");
    }

    // Troop training waits while the war call rewards can be claimed.
    const bool call_first = is_pending("call") && enabled("call") && now >= retry("call");
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      const std::string& key = *it;
      if (!enabled(key)) continue;
      if (now < retry(std::string(autopilot::mode_of_task(key)))) continue;
      if (key == "train" && call_first) continue;
      if (key == "daily" && (now < c._daily_done_until || now - c._daily_checked_at < 120)) continue;
      ready = key;
      pending.erase(it);
      break;
    }

    if (ready) {
      mode = std::string(autopilot::mode_of_task(*ready));
    } else if (now >= retry("sidebar") && (_countdown_recheck_due() || _sidebar_scan_due(now))) {
      mode = "sidebar";
    } else if (!offline) {
      // The first alliance help comes one interval after the account was first found idle.
      const double last = c._last_run.try_emplace("alliance_help", now).first->second;
      if (now >= last + ALLIANCE_HELP_INTERVAL) mode = "alliance_help";
    }

    if (!mode || *mode == "alliance_help") _note_standby(now);
  }

  if (mode) {
    if (*mode != "alliance_help") c._idle_until = 0;
    auto requeue = [&] {
      if (ready && !is_pending(*ready)) push_front(*ready);
    };
    const AccountEntry entry = _hosting_account.value_or(AccountEntry{});
    if (offline) {
      requeue();
      mode = "switch_role";
    } else if (!entry.role.empty() || !entry.app_slot.empty()) {
      auto v = _verified_at.find(entry.hwnd);
      const double verified = v == _verified_at.end() ? 0.0 : v->second;
      if (now - verified >= ROLE_VERIFY_INTERVAL) {
        requeue();
        mode = now >= retry("verify") ? std::optional<std::string>("verify") : std::nullopt;
      }
    }
  }
  return mode;
}

}  // namespace rota_engine
