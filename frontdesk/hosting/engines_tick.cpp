// Windowless engines: their loop, which of them live, the merge of their
// state into the page and their closing.
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

std::string display_title(const AccountEntry& e) { return e.label.empty() ? e.title : e.label; }

// Re-arms on every way out, so one failed pass never ends a loop.
struct Rearm {
  std::function<void()> fn;
  ~Rearm() {
    if (fn) fn();
  }
};

}  // namespace

void HostingController::init_engine(const EngineSetup& setup) {
  _solo = true;
  {
    std::lock_guard guard(_state_guard());
    _hosting_accounts = setup.accounts;
    host_switches = setup.switches;
    set_host_options(setup.options);
  }
  for (const auto& entry : setup.accounts) _activate_account(entry);
  if (!setup.accounts.empty()) _activate_account(setup.accounts.front());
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
    reap_session_thread();
    _apply_role_changes();
    const bool busy = host_state_seen() == "running" || host_session() != nullptr || roles_probing_.load();
    if (host_enabled && !busy && !pause.host_paused.load()) _schedule_accounts();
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

std::vector<std::shared_ptr<HostingController>> HostingController::_live_engines() {
  std::lock_guard guard(_state_guard());
  std::vector<std::shared_ptr<HostingController>> kept;
  for (auto& e : _engines) {
    if (e && e->_exists())
      kept.push_back(e);
    else if (e)
      closing_engines_.push_back(e);  // kept until its session thread ends
  }
  _engines = kept;
  return kept;
}

std::vector<std::shared_ptr<HostingController>> HostingController::_live_engines_threadsafe() const {
  std::lock_guard guard(_state_guard());
  std::vector<std::shared_ptr<HostingController>> out;
  for (const auto& e : _engines)
    if (e && !e->_closed) out.push_back(e);
  return out;
}

std::shared_ptr<HostingController> HostingController::_engine_for(std::string_view title) {
  std::vector<std::shared_ptr<HostingController>> engines;
  {
    std::lock_guard guard(_state_guard());
    engines = _engines;
  }
  for (const auto& e : engines) {
    std::lock_guard guard(e->_state_guard());
    for (const auto& entry : e->_hosting_accounts)
      if (display_title(entry) == title) return e;
  }
  return nullptr;
}

std::shared_ptr<HostingController> HostingController::_engine_for_key(std::string_view ckey) {
  std::vector<std::shared_ptr<HostingController>> engines;
  {
    std::lock_guard guard(_state_guard());
    engines = _engines;
  }
  for (const auto& e : engines) {
    std::lock_guard guard(e->_state_guard());
    for (const auto& entry : e->_hosting_accounts)
      if (e->_ckey(entry) == ckey) return e;
  }
  return nullptr;
}

bool HostingController::_engine_paused(std::string_view title) {
  std::shared_ptr<HostingController> engine = _engine_for(title);
  HostingController& c = engine ? *engine : *this;
  std::lock_guard guard(c._state_guard());
  if (c.pause.host_paused.load()) return true;
  for (const auto& a : c._hosting_accounts)
    if (display_title(a) == title && c.pause._key_paused(c._ckey(a))) return true;
  return false;
}

void HostingController::_sync_engines() {
  const std::string focus = _hosting_title();
  for (const auto& engine : _live_engines()) {
    try {
      std::lock_guard guard(engine->_state_guard());
      const std::string current = engine->_hosting_title();
      engine->_save_account_context();
      const std::vector<AccountEntry> entries = engine->_hosting_accounts;
      for (const auto& entry : entries) {
        const std::string label = display_title(entry);
        if (label.empty()) throw std::runtime_error("账号条目没有名称");
        const std::string key = _ckey(entry);
        std::optional<AccountSnapshot> snap = engine->snapshot_of(key);
        const std::string ident = engine->hosted_entry(entry).game_account_id;
        std::lock_guard mine(_state_guard());
        if (snap) store_snapshot(key, std::move(*snap));
        if (ident.empty()) continue;
        for (const auto& own : _hosting_accounts) {
          if (_ckey(own) != key) continue;
          HostedEntry known = hosted_entry(own);
          if (known.game_account_id.empty()) set_entry_role(own, known.role, ident);
          break;
        }
      }
      if (current == focus) {
        auto from = engine->active_context();
        std::lock_guard mine(_state_guard());
        auto to = active_context();
        if (from && to && from != to) {
          to->host_profile = from->host_profile;
          to->host_resources = from->host_resources;
          to->host_town = from->host_town;
          to->host_wild = from->host_wild;
          to->host_daily_progress = from->host_daily_progress;
          to->host_daily_tasks = from->host_daily_tasks;
        }
      }
    } catch (...) {
      record("合并账号引擎状态", std::current_exception());
    }
  }
}

void HostingController::_close_controller() {
  if (_job && services.scheduler) services.scheduler->cancel(*_job);
  _job.reset();
  _closed = true;
}

bool HostingController::_close_finished_engines() {
  const auto live = _live_engines();
  if (live.empty()) return false;
  for (const auto& e : live)
    if (!e->_kicked.load() || e->host_enabled || e->host_session()) return false;
  {
    std::lock_guard guard(_state_guard());
    for (const auto& e : live) closing_engines_.push_back(e);
    _engines.clear();
  }
  for (const auto& e : live) {
    try {
      e->_on_close();
    } catch (...) {
      record("关闭账号引擎", std::current_exception());
    }
  }
  _reap_closing_engines();
  return true;
}

void HostingController::_reap_closing_engines() {
  std::vector<std::shared_ptr<HostingController>> gone;
  {
    std::lock_guard guard(_state_guard());
    std::vector<std::shared_ptr<HostingController>> still;
    for (auto& e : closing_engines_) {
      e->reap_session_thread();
      if (e->session_thread_alive())
        still.push_back(e);
      else
        gone.push_back(e);
    }
    closing_engines_ = std::move(still);
  }
  // Destroyed outside the lock; their threads have ended.
  gone.clear();
}

}  // namespace frontdesk::hosting
