// What one finished run means for its account: scan failures, a forced
// logout, the plan after a good scan, and the task's own rule from its row
// kept in the account's book.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "common/clock.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;
using rota_engine::SlotKey;

namespace {

using common::clock_text;

void mark_status(autopilot::QueueItems& items, const std::vector<std::string_view>& words, std::string_view status,
                 bool name_only = false) {
  for (auto& item : items) {
    const std::string text = name_only ? item.name : item.group + item.name;
    for (auto w : words)
      if (text.find(w) != std::string::npos) {
        item.status = status;
        break;
      }
  }
}

std::string recheck_tail(int n) { return fmt::format("{}/{} 次）", n, rota_engine::RotaEngine::EMPTY_RECHECK_MAX); }

}  // namespace

bool HostingController::auto_recover_setting() {
  try {
    return _setting_auto_recover();
  } catch (...) {
    return false;
  }
}

void HostingController::kicked_offline() {
  engine_->_block_transient();
  long long delay = 0;
  double recover_at = 0;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._pending_kicked_reconnect = true;
    c._switch_failures = 0;
    delay = c._recovery_delay;
    recover_at = c._recover_at;
  }
  const long long mins = std::max<long long>(1, std::llround(static_cast<double>(delay) / 60.0));
  if (auto_recover_setting())
    log(fmt::format("账号在其他设备登录已被强制下线，该角色已暂停，约 {} 分钟后({})自动重连；其他角色继续", mins,
                    clock_text(recover_at, "%H:%M")));
  else
    log("账号在其他设备登录已被强制下线，该角色已暂停（开启「故障自动恢复」可按设定时间自动重连）；其他角色继续");
}

void HostingController::scan_failed(autopilot::Mode mode) {
  bool blocked = false;
  int failures = 0;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._last_run["scan"] = common::now();
    failures = ++c._scan_failures;
  }
  if (failures >= 3) engine_->_block_transient();
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._needs_scan = true;
    if (auto it = c._retry_at.find(std::string(autopilot::mode_name(mode))); it != c._retry_at.end())
      c._retry_at["all"] = it->second;
    blocked = c._account_blocked;
  }
  if (blocked) {
    const std::string next = _next_text();
    log("该账号扫描已暂停；" + (next == "—" ? std::string("请检查") : next));
  } else {
    log("该账号扫描失败，两分钟后重新扫描；其他账号继续");
  }
}

void HostingController::scan_planned(HostedSession& session, autopilot::Mode mode) {
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._scan_failures = 0;
    c._recovery_delay = 0;
    c._needs_scan = false;
    c._timer_rechecks.clear();
  }
  planning._drop_expired_item_deadlines();
  std::vector<std::string> plan;
  diurnal_board::DailyTaskItems daily;
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    c._last_run["scan"] = common::now();
    c._last_run["startup"] = common::now();
    if (session.options.check_town_opportunities.value_or(true)) c._last_run["alliance_help"] = c._last_run["startup"];
  }
  plan = _planned_tasks();
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    if (!c._resume_task.empty()) {
      auto it = std::find(plan.begin(), plan.end(), c._resume_task);
      if (it != plan.end()) {
        plan.erase(it);
        plan.insert(plan.begin(), c._resume_task);
      }
    }
    c._resume_task.clear();
    c._pending_tasks = plan;
    daily = c.host_daily_tasks;
  }
  if (mode == autopilot::Mode::all) planning._summarize_daily_tasks(daily);
  std::string names;
  for (const auto& key : plan) {
    if (!names.empty()) names += " → ";
    auto label = task_label(key);
    names += label ? std::string(*label) : key;
  }
  if (plan.empty())
    log("本轮待办：无，下次：" + _next_text());
  else
    log("本轮待办：" + names);
}

// The book a task's outcome rule writes in: the active account, under the
// state lock for each change.
struct HostingController::RowBook final : autopilot::OutcomeBook {
  HostingController& h;
  HostedSession& session;
  const autopilot::TaskFacts& row;
  const std::string mode;
  const std::optional<SlotKey> day_read;
  const SlotKey day;
  const SlotKey period;
  const bool slot_read;

  RowBook(HostingController& host, HostedSession& s, const autopilot::TaskFacts& r,
          const std::optional<SlotKey>& call_day, const std::optional<SlotKey>& slot)
      : h(host),
        session(s),
        row(r),
        mode(autopilot::task_mode(r)),
        day_read(call_day),
        day(call_day.value_or(SlotKey{})),
        period(slot.value_or(SlotKey{})),
        slot_read(slot.has_value()) {}

  bool by_slot() const { return autopilot::done_by_slot(row.done); }
  std::string key() const { return std::string(row.key); }
  AccountContext& c() { return h.active(); }

  void log(std::string_view line) override { h.log(line); }
  void retry_at(double at) override {
    std::lock_guard guard(h._state_guard());
    c()._retry_at[mode] = at;
  }
  void drop_retry() override {
    std::lock_guard guard(h._state_guard());
    c()._retry_at.erase(mode);
  }
  double retry_time() override {
    std::lock_guard guard(h._state_guard());
    return c()._retry_at[mode];
  }
  bool recheck(std::string_view prefix, const std::vector<int>& hours) override {
    std::lock_guard guard(h._state_guard());
    const std::vector<double> at(hours.begin(), hours.end());
    const int n = h.engine()._defer_empty_near_boundary(key(), by_slot() ? period : day, at);
    if (n) h.log(std::string(prefix) + recheck_tail(n));
    return n != 0;
  }
  void clear_recheck() override {
    std::lock_guard guard(h._state_guard());
    h.engine()._clear_empty_recheck(key());
  }
  void mark_done() override {
    if (row.done == autopilot::DoneBy::never) return;
    std::lock_guard guard(h._state_guard());
    if (by_slot() && !slot_read)
      c().completed.erase(key());
    else
      c().completed[key()] = by_slot() ? period : day;
  }
  double next_refresh(const std::vector<int>& hours) override {
    return StandbyPlanner::_next_boundary(common::now(), hours, REFRESH_GRACE_SECONDS);
  }
  void mark_board(autopilot::Board board, const std::vector<std::string_view>& words, std::string_view status,
                  bool name_only) override {
    std::lock_guard guard(h._state_guard());
    mark_status(board == autopilot::Board::town ? c().host_town : c().host_wild, words, status, name_only);
  }
  void drop_pending(std::string_view task) override {
    std::lock_guard guard(h._state_guard());
    auto& pending = c()._pending_tasks;
    if (auto it = std::find(pending.begin(), pending.end(), task); it != pending.end()) pending.erase(it);
  }
  void release_mining() override { h.mining.release_mining_retry(); }
  bool release_stamina() override {
    Json wait;
    {
      std::lock_guard guard(h._state_guard());
      const Json& p = c().host_daily_progress;
      if (p.is_object() && p.contains("stamina_wait_until")) wait = p["stamina_wait_until"];
    }
    const bool waiting =
        !wait.is_null() && !(wait.is_boolean() && !wait.get<bool>()) && !(wait.is_number() && wait.get<double>() == 0);
    if (!waiting || h._companion_due(common::now())) return false;
    h._stamina_release();
    return true;
  }
  void note_explore_claimed() override {
    std::lock_guard guard(h._state_guard());
    c()._explore_claimed_at = common::now();
    if (!c().host_daily_progress.is_object()) c().host_daily_progress = Json::object();
    c().host_daily_progress["explore_sidebar_ready"] = false;
    mark_status(c().host_town, {"探险挂机收益"}, "已领取", true);
  }
  void gift_time(double at) override {
    std::lock_guard guard(h._state_guard());
    c()._gift_next = at;
  }
  void block_account() override {
    std::lock_guard guard(h._state_guard());
    c()._account_blocked = true;
    c()._pending_tasks.clear();
  }
  void keep_bear_slot() override {
    std::lock_guard guard(h._state_guard());
    c()._bear_done_slot = h._bear_slot_running.empty() ? Json() : Json(h._bear_slot_running);
  }
  void finish_beast() override {
    h._finish_beast(session.result, day.empty() ? h.engine()._call_day(common::now()) : day);
  }
  void finish_mining() override { h.mining.mining_outcome(session); }
  void keep_beast_cleared(const nlohmann::json& cleared) override {
    std::lock_guard guard(h._state_guard());
    h.beast_cleared_[h.kernel().state().active_account ? h._ckey(*h.kernel().state().active_account) : std::string()] =
        cleared;
  }
  void keep_donate_tech(const nlohmann::ordered_json& tech) override { h.daily._set_persisted_donate_tech(tech); }
  void keep_shopbuy(const nlohmann::json& stats) override {
    h.page_options._record_shopbuy_result(Json(stats), day_read);
  }
};

void HostingController::apply_task_rule(HostedSession& session, const autopilot::TaskFacts& row,
                                        autopilot::TaskOutcome rule, const std::optional<SlotKey>& call_day,
                                        const std::optional<SlotKey>& slot) {
  if (!rule) return;
  RowBook book(*this, session, row, call_day, slot);
  const autopilot::OutcomeFacts facts{.row = row,
                                      .done = run_state_seen() == autopilot::RunState::done,
                                      .cancelled = session.cancelled(),
                                      .hosting = kernel_->state().enabled,
                                      .report = session.result.chore_report,
                                      .options = session.options,
                                      .result = session.result,
                                      .now = common::now()};
  rule(facts, book);
}

void HostingController::finish_bear_prep() {
  const bool done = run_state_seen() == autopilot::RunState::done;
  std::lock_guard guard(_state_guard());
  if (done) {
    active()._bear_prep_slot = (_bear_slot_running.empty() ? Json() : Json(_bear_slot_running));
    active()._retry_at.erase("bear_prep");
  } else {
    active()._retry_at["bear_prep"] = common::now() + 60;
  }
}

}  // namespace frontdesk::hosting
