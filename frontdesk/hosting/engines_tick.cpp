// Windowless engines: their loop, which of them live, the merge of their
// state into the page and their closing.
#include <algorithm>

#include "common/on_exit.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

using Rearm = common::OnExit;

}  // namespace

void HostingController::init_engine(const EngineSetup& setup) {
  _solo = true;
  {
    std::lock_guard guard(_state_guard());
    kernel_->state().accounts = setup.accounts;
    kernel_->state().switches = setup.switches;
    set_host_options(setup.options);
  }
  for (const auto& entry : setup.accounts) _activate_account(entry);
  if (!setup.accounts.empty()) _activate_account(setup.accounts.front());
  // Until hosting starts and looks, the role saved as current is taken as the
  // one online, so the page's marks are right from the first tick.
  const bool takes_turns =
      std::any_of(setup.accounts.begin(), setup.accounts.end(), [](const AccountEntry& e) { return account_multi(e); });
  if (takes_turns) {
    std::string online(OTHER_ROLE);
    for (const auto& e : setup.accounts) {
      if (!e.app_slot.empty()) continue;
      const HostedEntry known = identities.hosted_entry(e);
      if (known.role && known.role->current.value_or(false)) {
        online = _ckey(e);
        break;
      }
    }
    std::lock_guard guard(_state_guard());
    kernel_->state().window_role[setup.accounts.front().hwnd] = online;
  }
  _engine_tick();
}

void HostingController::arm_tick() {
  if (_closed || !services.scheduler) return;
  std::weak_ptr<int> life = life_;
  _job = services.scheduler->after(400, [this, life] {
    if (life.lock()) _engine_tick();
  });
}

void HostingController::_engine_tick() {
  Rearm rearm{[this] { arm_tick(); }};
  try {
    runner.reap_session_thread();
    daily._retry_daily_state();
    _apply_role_changes();
    const bool busy = run_state_seen() == autopilot::RunState::running || host_session() != nullptr;
    if (kernel_->state().enabled && !busy && !pause.host_paused.load()) engine_->_schedule_accounts();
  } catch (...) {
    record("账号引擎调度", std::current_exception());
  }
}

bool HostingController::_exists() const {
  if (_solo) return !_closed;
  if (_closed) return false;
  try {
    return window_exists ? window_exists() : true;
  } catch (...) {
    return false;
  }
}

void HostingController::_close_controller() {
  if (_job && services.scheduler) services.scheduler->cancel(*_job);
  _job.reset();
  _closed = true;
}

}  // namespace frontdesk::hosting
