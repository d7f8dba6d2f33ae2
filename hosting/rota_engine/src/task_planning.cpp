#include <algorithm>

#include "autopilot/task_table.h"
#include "rota_engine/rota_engine.h"

namespace rota_engine {

namespace {

// A time the sessions recorded in the progress record; none when unset.
std::optional<double> progress_time(const Json& progress, std::string_view key) {
  auto it = progress.find(std::string(key));
  if (it == progress.end() || !it->is_number()) return std::nullopt;
  const double t = it->get<double>();
  if (t == 0) return std::nullopt;
  return t;
}

}  // namespace

// Installs a pass for the hooks and takes it away on every way out, the
// state lock still held.
class RotaEngine::PassScope {
 public:
  PassScope(RotaEngine& e, PlanPass& pass) : e_(e), was_(e.pass_) { e_.pass_ = &pass; }
  ~PassScope() { e_.pass_ = was_; }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  RotaEngine& e_;
  PlanPass* was_;
};

const PlanFacts& RotaEngine::_pass_plan_facts(double now) {
  std::lock_guard guard(state_guard_);
  if (pass_ && pass_->now == now) {
    if (pass_->facts) return *pass_->facts;
    pass_->rebuilt = _plan_facts(now);
    pass_->facts = &*pass_->rebuilt;
    return *pass_->facts;
  }
  loose_facts_ = _plan_facts(now);
  return *loose_facts_;
}

std::optional<bool>* RotaEngine::_pass_standby(double now) {
  std::lock_guard guard(state_guard_);
  return pass_ && pass_->now == now ? &pass_->standby : nullptr;
}

bool RotaEngine::_task_held(const autopilot::TaskFacts& row, double now) {
  switch (row.hold) {
    case autopilot::Hold::lab_closed:
      return !hooks_._lab_applicable();
    case autopilot::Hold::autojoin_first:
      return _mining_blocked_by_autojoin();
    case autopilot::Hold::arena_spent:
      return _arena_cache_exhausted(now);
    case autopilot::Hold::none:
      break;
  }
  return false;
}

PlanFacts RotaEngine::_plan_facts(double now, bool full) {
  std::lock_guard guard(state_guard_);
  const AccountContext& c = active();
  PlanFacts f;
  f.now = now;
  f.retry_at = c._retry_at;
  f.pending = c._pending_tasks;
  if (!full) {
    for (const auto& key : c._pending_tasks)
      if (hooks_._task_enabled(key, nullptr)) f.enabled.insert(key);
    return f;
  }
  for (const auto& row : autopilot::TASK_TABLE) {
    const std::string key(row.key);
    if (hooks_._task_enabled(key, nullptr)) f.enabled.insert(key);
    if (row.done != autopilot::DoneBy::never && _task_done(key, now)) f.done.insert(key);
    if (row.hold != autopilot::Hold::none && _task_held(row, now)) f.held.insert(key);
  }
  for (const auto& key : c._pending_tasks)
    if (!autopilot::task_facts(key) && hooks_._task_enabled(key, nullptr)) f.enabled.insert(key);
  f.progress = c.host_daily_progress.is_object() ? c.host_daily_progress : Json::object();
  f.stamina_blocked = hooks_._stamina_blocked(now);
  f.daily_refresh_deadline = c._daily_refresh_deadline;
  f.daily_done_until = c._daily_done_until;
  f.daily_checked_at = c._daily_checked_at;
  f.gift_next = c._gift_next;
  f.explore_claimed_at = c._explore_claimed_at;
  f.explore_cycle = EXPLORE_CYCLE;
  f.town = c.host_town;
  f.wild = c.host_wild;
  f.daily_tasks = c.host_daily_tasks;
  f.training_timers = c._training_timers;
  f.needs_scan = c._needs_scan;
  f.account_blocked = c._account_blocked;
  return f;
}

std::optional<autopilot::Mode> RotaEngine::_plan_account_task(double now, bool offline) {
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

  using autopilot::Mode;
  std::optional<std::string> ready;
  std::optional<Mode> mode;
  // The retry times are kept under the modes' names.
  auto retry_of = [&](Mode m) { return retry(std::string(autopilot::mode_name(m))); };

  if (c._needs_scan) {
    if (now >= retry_of(Mode::all)) mode = Mode::all;
  } else {
    PlanFacts f = _plan_facts(now);
    const std::vector<std::string> listed = pending;
    f.beast_due = plan_on(f, "beast") && !is_pending("beast") && hooks_._beast_due(now);
    for (const auto& row : autopilot::TASK_TABLE) {
      if (row.time_ends_with_entry && progress_time(progress, row.progress_key) &&
          hooks_._sidebar_gone(row.sidebar_words[0]))
        f.gone.emplace(row.key);
      if (row.back_each_slot && c.completed_in(row.key)) f.finished.emplace(row.key);
    }
    f.companion_due = f.stamina_blocked && progress_time(progress, "stamina_wait_until") && hooks_._companion_due(now);
    const PendingPass pass = pass_pending(f);
    pending = pass.pending;
    for (const auto& key : pass.consumed) progress.erase(key);
    if (pass.daily_reset) {
      c._daily_refresh_deadline.reset();
      c._daily_done_until = 0;
      c._daily_checked_at = 0;
    }
    if (pass.release_stamina) {
      hooks_._stamina_release();
      hooks_.log("体力够了或招待已刷新，情报/宠物派遣重新加入待办");
    } else if (pass.companion_first) {
      hooks_.log("体力不足：宠物技能「心灵伴侣」已可用，先使用它");
    }

    // The release may have queued and cleared retries: the pick reads the context again.
    f.pending = pending;
    f.retry_at = c._retry_at;
    f.daily_done_until = c._daily_done_until;
    f.daily_checked_at = c._daily_checked_at;
    ReadyPick pick = pick_ready(f);
    pending = std::move(pick.pending);
    ready = std::move(pick.ready);
    // The hooks below judge standby on these facts while the pass left the
    // account as it found it; otherwise they build them once more.
    PlanPass plan_pass;
    plan_pass.now = now;
    if (pass.consumed.empty() && !pass.daily_reset && !pass.release_stamina && pending == listed) plan_pass.facts = &f;
    const PassScope scope(*this, plan_pass);

    if (ready) {
      const autopilot::TaskFacts* row = autopilot::task_facts(*ready);
      mode = row ? autopilot::run_mode(*row) : Mode::none;
    } else if (now >= retry_of(Mode::sidebar) && (hooks_._countdown_recheck_due() || hooks_._sidebar_scan_due(now))) {
      mode = Mode::sidebar;
    } else if (!offline) {
      // The first alliance help comes one interval after the account was first found idle.
      const double last = c._last_run.try_emplace("alliance_help", now).first->second;
      if (now >= last + ALLIANCE_HELP_INTERVAL) mode = Mode::alliance_help;
    }

    if (!mode || *mode == Mode::alliance_help) hooks_._note_standby(now);
  }

  if (mode) {
    if (*mode != Mode::alliance_help) c._idle_until = 0;
    auto requeue = [&] {
      if (ready && !is_pending(*ready)) push_front(*ready);
    };
    const AccountEntry entry = _hosting_account.value_or(AccountEntry{});
    if (offline) {
      requeue();
      mode = Mode::switch_role;
    } else if (!entry.role.empty() || !entry.app_slot.empty()) {
      auto v = _verified_at.find(entry.hwnd);
      const double verified = v == _verified_at.end() ? 0.0 : v->second;
      if (now - verified >= ROLE_VERIFY_INTERVAL) {
        requeue();
        mode = now >= retry_of(Mode::verify) ? std::optional(Mode::verify) : std::nullopt;
      }
    }
  }
  return mode;
}

}  // namespace rota_engine
