#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "autopilot/sidebar_readiness.h"
#include "autopilot/task_table.h"
#include "common/clock.h"
#include "rota_engine/rota_engine.h"

namespace rota_engine {

namespace {

SlotKey day_of(double t) {
  const std::tm tm = common::local_tm(t);
  return {tm.tm_year + 1900LL, tm.tm_yday + 1LL};
}

SlotKey with_hour(SlotKey day, long long hour) {
  day.push_back(hour);
  return day;
}

using SlotFn = SlotKey (RotaEngine::*)(std::optional<double>) const;

struct NamedSlot {
  std::string_view name;
  SlotFn fn;
};

constexpr NamedSlot SLOT_FUNCTIONS[] = {
    {"_call_day", &RotaEngine::_call_day},
    {"_intel_refresh_slot", &RotaEngine::_intel_refresh_slot},
    {"_journey_refresh_slot", &RotaEngine::_journey_refresh_slot},
    {"_feast_slot", &RotaEngine::_feast_slot},
};

}  // namespace

// ---- state -------------------------------------------------------------------

RotaEngine::RotaEngine(Hooks& hooks) : RotaEngine(std::make_unique<EngineState>(), hooks) {}

RotaEngine::RotaEngine(std::unique_ptr<EngineState> own, Hooks& hooks) : RotaEngine(*own, hooks) {
  own_state_ = std::move(own);
}

RotaEngine::RotaEngine(EngineState& state, Hooks& hooks)
    : _hosting_accounts(state.accounts),
      _round_robin_index(state.round_robin_index),
      _same_account_streak(state.same_account_streak),
      _shield_alerts(state.shield_alerts),
      _window_role(state.window_role),
      _window_pkg(state.window_pkg),
      _manual_recover(state.manual_recover),
      _verified_at(state.verified_at),
      _home_hint(state.home_hint),
      host_switches(state.switches),
      host_enabled(state.enabled),
      _hosting_account(state.active_account),
      _account_contexts(state.contexts),
      hooks_(hooks),
      state_(state),
      state_guard_(state.lock),
      ctx_(state.active) {}

RotaEngine::~RotaEngine() = default;

// ---- contexts ----------------------------------------------------------------

std::shared_ptr<AccountContext> RotaEngine::active_context() const {
  std::lock_guard guard(state_guard_);
  return ctx_;
}

AccountContext& RotaEngine::active() const {
  std::lock_guard guard(state_guard_);
  if (!ctx_) throw std::logic_error("no hosted account is active");
  return *ctx_;
}

std::shared_ptr<AccountContext> RotaEngine::stored_context(const AccountEntry& account) const {
  std::lock_guard guard(state_guard_);
  auto it = _account_contexts.find(hooks_._ckey(account));
  return it == _account_contexts.end() ? nullptr : it->second;
}

void RotaEngine::_activate_account(const AccountEntry& account) {
  std::lock_guard guard(state_guard_);
  if (hooks_._session_running()) throw std::runtime_error("当前账号操作尚未结束，不能切换账号");
  // The same account again has nothing to hand over: its snapshot follows its next save.
  if (_hosting_account && ctx_ && hooks_._ckey(*_hosting_account) != hooks_._ckey(account)) hooks_._hand_over_account();
  auto& slot = _account_contexts[hooks_._ckey(account)];
  if (!slot) slot = std::make_shared<AccountContext>();
  ctx_ = slot;
  _hosting_account = account;
  hooks_._on_account_activated();
}

bool RotaEngine::_context_blocked(const AccountEntry& account) const {
  std::lock_guard guard(state_guard_);
  auto stored = stored_context(account);
  return stored && stored->_account_blocked;
}

void RotaEngine::add_shield_alert(long long hwnd, Json alert) {
  std::lock_guard guard(state_guard_);
  _shield_alerts[hwnd] = std::move(alert);
}

// ---- slot keys -----------------------------------------------------------------

SlotKey RotaEngine::call_day_at(double now, double grace) { return day_of(now - grace); }

SlotKey RotaEngine::intel_slot_at(double now, double grace) {
  const double t = now - grace;
  return with_hour(day_of(t), common::local_tm(t).tm_hour / 8);
}

SlotKey RotaEngine::journey_slot_at(double now, double grace) {
  const double t = now - grace;
  const int hour = common::local_tm(t).tm_hour;
  // Before 08:00 the previous day's 16:00 supply is the current one.
  if (hour < 8) return with_hour(day_of(t - 86400), 16);
  return with_hour(day_of(t), hour >= 16 ? 16 : 8);
}

SlotKey RotaEngine::feast_slot_at(double now) {
  const int hour = common::local_tm(now).tm_hour;
  if (hour < 12) return with_hour(day_of(now - 86400), 19);
  return with_hour(day_of(now), hour >= 19 ? 19 : 12);
}

SlotKey RotaEngine::_call_day(std::optional<double> now) const { return call_day_at(now.value_or(common::now())); }
SlotKey RotaEngine::_intel_refresh_slot(std::optional<double> now) const {
  return intel_slot_at(now.value_or(common::now()));
}
SlotKey RotaEngine::_journey_refresh_slot(std::optional<double> now) const {
  return journey_slot_at(now.value_or(common::now()));
}
SlotKey RotaEngine::_feast_slot(std::optional<double> now) const { return feast_slot_at(now.value_or(common::now())); }

SlotKey RotaEngine::_eval_slot(std::string_view name, std::optional<double> now) const {
  for (const auto& slot : SLOT_FUNCTIONS)
    if (slot.name == name) return (this->*slot.fn)(now);
  throw std::invalid_argument("unknown slot function: " + std::string(name));
}

SlotKey RotaEngine::_feast_active_slot(std::optional<double> now) const {
  return _feast_slot(now.value_or(common::now()) - REFRESH_GRACE_SECONDS);
}

SlotKey RotaEngine::_done_slot(autopilot::DoneBy rule, double now) const {
  using autopilot::DoneBy;
  switch (rule) {
    case DoneBy::call_day:
      return _eval_slot("_call_day", now);
    case DoneBy::autojoin_day:
      return _autojoin_day(now);
    case DoneBy::feast_slot:
      return _feast_active_slot(now);
    case DoneBy::intel_slot:
      return _eval_slot("_intel_refresh_slot", now);
    case DoneBy::journey_slot:
      return _eval_slot("_journey_refresh_slot", now);
    case DoneBy::never:
      break;
  }
  return {};
}

bool RotaEngine::_task_done(std::string_view key, double now) const {
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  if (!row || row->done == autopilot::DoneBy::never) return false;
  const SlotKey current = _done_slot(row->done, now);
  std::lock_guard guard(state_guard_);
  return active().done_in(key, current);
}

bool RotaEngine::_arena_cache_exhausted(std::optional<double> now) const {
  std::lock_guard guard(state_guard_);
  const auto& town = active().host_town;
  if (town.empty()) return false;
  const double t = now.value_or(common::now());
  const SlotKey today = _eval_slot("_call_day", t);
  // A reading of an earlier call day says nothing about today's fights.
  autopilot::QueueItems fresh;
  for (const auto& item : town)
    if (!item._observed_at || _eval_slot("_call_day", *item._observed_at) == today) fresh.push_back(item);
  return autopilot::sidebar_arena_exhausted(fresh);
}

double RotaEngine::_since_last_boundary(double now, const std::vector<double>& hours) {
  const double midnight = common::local_day_start(now);
  std::optional<double> latest;
  for (int day : {-1, 0}) {
    for (double h : hours) {
      const double moment = midnight + day * 86400.0 + h * 3600.0;
      if (moment <= now && (!latest || moment > *latest)) latest = moment;
    }
  }
  return latest ? now - *latest : std::numeric_limits<double>::infinity();
}

int RotaEngine::_defer_empty_near_boundary(const std::string& key, const SlotKey& slot_id,
                                           const std::vector<double>& hours, std::optional<double> now) {
  std::lock_guard guard(state_guard_);
  AccountContext& c = active();
  if (!c.host_daily_progress.is_object()) return 0;
  const double t = now.value_or(common::now());
  Json& store = c.host_daily_progress["_empty_rechecks"];
  if (!store.is_object()) store = Json::object();
  if (_since_last_boundary(t, hours) > EMPTY_RECHECK_WINDOW) {
    store.erase(key);
    return 0;
  }
  long long count = 0;
  if (auto it = store.find(key); it != store.end() && it->is_array() && it->size() == 2 && (*it)[0] == Json(slot_id) &&
                                 (*it)[1].is_number_integer())
    count = (*it)[1].get<long long>();
  if (count >= EMPTY_RECHECK_MAX) {
    store.erase(key);
    return 0;
  }
  ++count;
  store[key] = Json::array({Json(slot_id), count});
  c._retry_at[key] = t + EMPTY_RECHECK_DELAY;
  return static_cast<int>(count);
}

void RotaEngine::_clear_empty_recheck(const std::string& key) {
  std::lock_guard guard(state_guard_);
  Json& progress = active().host_daily_progress;
  if (!progress.is_object()) return;
  auto it = progress.find("_empty_rechecks");
  if (it != progress.end() && it->is_object()) it->erase(key);
}

}  // namespace rota_engine
