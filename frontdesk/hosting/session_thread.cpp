// The session thread: one run, its outcome, and the release of the
// controller on every way out.
#include "common/clock.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;
using rota_engine::SlotKey;

namespace {

// The row a run runs: its own, or the table's row of its mode; none for a
// mode of no task.
const autopilot::TaskFacts* row_of_run(const autopilot::TaskFacts* own, autopilot::Mode mode) {
  return own ? own : autopilot::task_running(mode);
}

}  // namespace

SessionRunner::Sink HostingController::runner_sink() {
  SessionRunner::Sink k;
  k.current = [this] { return host_session(); };
  k.frame = [this](SessionRunner::RunFrame& f) {
    const autopilot::TaskFacts* row = row_of_run(f.task, f.mode);
    if (row && row->day_keyed) f.call_day = engine_->_eval_slot("_call_day", f.started);
    if (row && autopilot::done_by_slot(row->done)) {
      SlotKey s = engine_->_done_slot(row->done, f.started);
      if (!s.empty()) f.slot = std::move(s);
    }
    f.title = _hosting_title();
  };
  k.apply = [this](HostedSession& session, const SessionRunner::RunFrame& f) {
    apply_outcome(session, f.mode, f.started, f.call_day, f.slot);
  };
  k.failed = [this](const SessionRunner::RunFrame& f, std::exception_ptr error) {
    engine_->_block_transient();
    {
      std::lock_guard guard(_state_guard());
      if (auto c = active_context()) c->_pending_tasks.clear();
    }
    on_state(autopilot::RunState::error, "该账号执行异常已暂停，请查看错误日志");
    record("托管任务 " + run_name(f.mode, f.task), error);
    log("该账号暂停，其他账号继续；错误详情已写入错误日志");
  };
  k.release = [this](const std::shared_ptr<HostedSession>& session, const SessionRunner::RunFrame& f) {
    release_session(session, f.mode, f.title);
  };
  k.record = [this](const std::string& doing, std::exception_ptr error) { record(doing, error); };
  return k;
}

void HostingController::apply_outcome(HostedSession& session, autopilot::Mode kind, double started,
                                      const std::optional<SlotKey>& call_day, const std::optional<SlotKey>& slot) {
  session.run(kind);
  using autopilot::Mode;
  const autopilot::TaskFacts* row = row_of_run(session.task, kind);
  // The name the run's retry and failure records go under.
  const std::string mode = run_name(kind, session.task);
  {
    // What the run recorded in its copy of the recall record.
    std::lock_guard guard(_state_guard());
    if (auto c = active_context(); c && session.options.intel_recall_state.is_object()) {
      const Json mine = session.options.intel_recall_state;
      if (!c->_intel_recall_state.is_object() ||
          mine.value("slot", Json()) == c->_intel_recall_state.value("slot", Json()))
        c->_intel_recall_state = mine;
    }
  }
  _note_app_switch(session.result, kind);
  if (row) apply_task_rule(session, *row, row->keeps, call_day, slot);
  if (kind == Mode::alliance_help) {
    std::lock_guard guard(_state_guard());
    active()._last_run["alliance_help"] = common::now();
  } else {
    health._record_task_timing(_account_key(), mode, common::now() - started);
  }

  if (session.cancelled()) {
    if (_shield_interrupted.exchange(false)) {
      const std::string task_key = _task_key_for_mode(kind);
      const bool enabled = kind != Mode::all && _task_enabled(task_key, nullptr);
      {
        std::lock_guard guard(_state_guard());
        AccountContext& c = active();
        if (kind == Mode::all) {
          c._needs_scan = true;
        } else if (enabled && autopilot::task_facts(task_key) && autopilot::task_facts(task_key)->requeue_on_shield &&
                   std::find(c._pending_tasks.begin(), c._pending_tasks.end(), task_key) == c._pending_tasks.end()) {
          c._pending_tasks.insert(c._pending_tasks.begin(), task_key);
        }
        c._retry_at.erase(mode);
        c._retry_at.erase(task_key);
      }
      on_state(autopilot::RunState::idle, "被自动开罩打断，开罩后继续");
    } else {
      on_state(autopilot::RunState::idle, "当前操作已停止，进度已保留");
    }
    return;
  }
  if (kind == Mode::alliance_help) return;
  if (session.result.kicked_offline) {
    kicked_offline();
    return;
  }
  const autopilot::RunState state = run_state_seen();
  if (state == autopilot::RunState::done) {
    std::lock_guard guard(_state_guard());
    active()._pending_kicked_reconnect = false;
  }
  if (state == autopilot::RunState::waiting) {
    std::lock_guard guard(_state_guard());
    // A deferral is no failure; a run that left no time retries at once.
    active()._retry_at[mode] = session.result.deferred_until.value_or(common::now());
    return;
  }
  if (autopilot::checks_role(kind)) {
    identities._finish_identity_mode(kind, session.result, state == autopilot::RunState::done);
    return;
  }
  if (kind == Mode::shield) {
    _finish_shield(session.result);
    return;
  }
  const bool scan = autopilot::scans_account(kind);
  if (state == autopilot::RunState::error) {
    // Keyed by context key: same-named roles of one window count apart.
    const double delay = scan ? 120.0 : _record_task_result(_account_key(), mode, false);
    std::lock_guard guard(_state_guard());
    active()._retry_at[mode] = common::now() + delay;
  } else {
    if (!scan) _record_task_result(_account_key(), mode, true);
    std::lock_guard guard(_state_guard());
    active()._retry_at.erase(mode);
  }
  if (scan && kernel_->state().enabled) {
    if (state != autopilot::RunState::done)
      scan_failed(kind);
    else
      scan_planned(session, kind);
    return;
  }
  if (kind == Mode::bear_prep)
    finish_bear_prep();
  else if (row)
    apply_task_rule(session, *row, row->outcome, call_day, slot);
}

void HostingController::release_session(const std::shared_ptr<HostedSession>& session, autopilot::Mode kind,
                                        const std::string& title) {
  const bool cancelled = session->cancelled();
  try {
    if (!cancelled) _remember_home(*session);
  } catch (...) {
    record("记住主界面", std::current_exception());
  }
  try {
    std::lock_guard guard(_state_guard());
    auto c = active_context();
    if (c && kind != autopilot::Mode::alliance_help && !cancelled &&
        (c->host_state == autopilot::RunState::done || c->host_state == autopilot::RunState::error ||
         c->host_state == autopilot::RunState::waiting)) {
      // A row from outside the table runs under no mode and goes by its key.
      const std::string task =
          kind == autopilot::Mode::none ? run_name(kind, session->task) : std::string(autopilot::task_of_mode(kind));
      if (kernel_->state().active_account)
        snapshots.note_last_result(_ckey(*kernel_->state().active_account), task, common::now(), c->host_msg);
    }
  } catch (...) {
    record("记录最近结果", std::current_exception());
  }
  if (!autopilot::checks_role(kind) && kind != autopilot::Mode::shield && kind != autopilot::Mode::alliance_help) {
    try {
      _persist_daily_state();
    } catch (...) {
      record("保存每日状态", std::current_exception());
    }
  }
  bool mine = false;
  {
    std::lock_guard guard(_state_guard());
    mine = host_session_ == session;
  }
  if (!mine) return;
  std::exception_ptr save_error;
  try {
    _save_account_context();
  } catch (...) {
    save_error = std::current_exception();
  }
  bool alerts = false;
  {
    std::lock_guard guard(_state_guard());
    if (host_session_ == session) {
      host_session_.reset();
      host_session_running = false;
    }
    _page_changed();
    alerts = !kernel_->state().shield_alerts.empty();
  }
  if (services.closing) services.closing->remove(session.get());
  if (alerts && services.post_ui && services.scheduler) {
    try {
      std::weak_ptr<int> life = life_;
      auto scheduler = services.scheduler;
      services.post_ui([this, life, scheduler] {
        scheduler->after(10, [this, life] {
          if (!life.lock()) return;
          // A timer's failure goes to the error log, as the loops' do.
          try {
            _kick_shield_schedule();
          } catch (...) {
            record("自动开罩调度", std::current_exception());
          }
        });
      });
    } catch (...) {
    }
  }
  if (save_error) record("保存账号上下文：" + title, save_error);
}

}  // namespace frontdesk::hosting
