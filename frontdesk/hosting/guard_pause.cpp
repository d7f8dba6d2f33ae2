// Mining settings of an account, the home hint between sessions, keeping the
// computer awake, the two pauses and manual role switches.
#include <algorithm>

#include "common/clock.h"
#include "common/json_values.h"
#include "hosting/hosting_controller.h"
#include "mining/mining_params.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

// ---- home hint ---------------------------------------------------------------------

void HostingController::_remember_home(HostedSession& session) {
  const auto ch = session.channel();
  if (!ch) return;
  const long long hwnd = ch->hwnd();
  if (!hwnd) return;
  const auto home_at = session.options._home_at;
  const double last_input = ch->last_input();
  std::lock_guard guard(_state_guard());
  if (home_at && *home_at && last_input <= *home_at) {
    Json lines = Json::array();
    for (const auto& l : session.options._home_lines.value_or(common::OcrLines{}))
      lines.push_back(Json::array({l.text, l.x, l.y}));
    _home_hint[hwnd] = Json{{"at", *home_at}, {"lines", std::move(lines)}};
  } else {
    _home_hint.erase(hwnd);
  }
}

// ---- keep-awake -----------------------------------------------------------------------

void HostingController::_keep_awake() {
  const bool beast_on = books_root.beast_active && books_root.beast_active();
  const bool busy = host_enabled || host_session() != nullptr || !_live_engines().empty() || beast_on;
  awake._keep_awake(busy, common::monotonic());
}

// ---- pause ----------------------------------------------------------------------------

void PauseBook::_toggle_pause() {
  HostingController& c = owner_;
  const auto engines = c._live_engines();
  if (!engines.empty()) {
    const bool target = !host_paused.load();
    for (const auto& engine : engines)
      if (engine && engine->pause.host_paused.load() != target) engine->pause._toggle_pause();
    host_paused = target;
    c._page_changed();
    return;
  }
  if (!c.host_enabled) return;
  const bool paused = !host_paused.load();
  host_paused = paused;
  c._page_changed();
  if (paused) {
    if (auto session = c.host_session()) {
      {
        std::lock_guard guard(c._state_guard());
        if (c._hosting_account) c.active()._resume_task = c._task_key_for_mode(session->mode);
      }
      session->stop();
    }
    std::lock_guard guard(c._state_guard());
    for (auto& [key, ctx] : c._account_contexts)
      if (ctx) ctx->_needs_scan = true;
    if (c._hosting_account) c.active()._needs_scan = true;
    c._verified_at.clear();
    c._home_hint.clear();
  }
  c.log(paused ? "托管已暂停，继续时将重新扫描" : "托管继续执行");
}

// Paused accounts are kept by context key: two roles of one window may show
// the same name, and pausing one must not pause the other.
void PauseBook::_toggle_engine_pause(const AccountEntry& account) {
  const std::string title = account.label.empty() ? account.title : account.label;
  const auto engine_held = owner_.pool._engine_for_key(account_ckey(account));
  HostingController* engine = engine_held.get();
  if (!engine) engine = &owner_;
  PauseBook& book = engine->pause;
  const std::string key = engine->_ckey(account);
  auto session = engine->host_session();
  const bool running = session && engine->_account_key() == key;
  auto ctx = engine->stored_context(account);
  {
    std::unique_lock guard(engine->_state_guard());
    const bool paused = book.paused_keys_.count(key) > 0;
    if (!paused && engine->host_enabled && ctx && ctx->_account_blocked && ctx->_recover_at) {
      engine->_manual_recover.insert(key);
      guard.unlock();
      engine->_log_for_window(title, "已请求恢复，等待当前操作结束后重新扫描");
      return;
    }
    if (paused) {
      book.paused_keys_.erase(key);
      guard.unlock();
      engine->_log_for_window(title, "单独继续：该账号重新加入轮流");
    } else {
      book.paused_keys_.insert(key);
      if (running) {
        engine->active()._resume_task = engine->_task_key_for_mode(session->mode);
        engine->active()._needs_scan = true;
      }
      if (ctx) ctx->_needs_scan = true;
      if (running || !engine->_is_offline(account)) {
        engine->_shield_alerts.erase(account.hwnd);
        engine->_verified_at.erase(account.hwnd);
        engine->_home_hint.erase(account.hwnd);
      }
      guard.unlock();
      if (running) session->stop();
      engine->_log_for_window(title, "已暂停本号（含自动开罩），其他账号继续");
    }
  }
  owner_._page_changed();
}

bool PauseBook::_key_paused(const std::string& ckey) const {
  std::lock_guard guard(owner_._state_guard());
  return paused_keys_.count(ckey) > 0;
}

bool HostingController::_title_paused(const AccountEntry& account) { return pause._key_paused(_ckey(account)); }

// ---- manual role switch -------------------------------------------------------------------

std::vector<PauseBook::SwitchMenuItem> PauseBook::_switch_menu_items(const AccountEntry& account) {
  HostingController& c = owner_;
  const auto dispatcher_held = c.pool._engine_for_key(account_ckey(account));
  HostingController* dispatcher = dispatcher_held.get();
  if (!dispatcher) dispatcher = &c;
  std::optional<std::string> online;
  {
    std::lock_guard guard(dispatcher->_state_guard());
    if (auto it = dispatcher->_window_role.find(account.hwnd); it != dispatcher->_window_role.end())
      online = it->second;
  }
  std::vector<SwitchMenuItem> items;
  std::lock_guard guard(c._state_guard());
  for (const auto& entry : c._hosting_accounts) {
    if (entry.hwnd != account.hwnd || !account_multi(entry)) continue;
    const HostedEntry known = c.identities.hosted_entry(entry);
    std::string name = known.role ? known.role->name.value_or("") : "";
    if (!entry.app_slot.empty()) {
      const std::string app = !entry.label.empty() ? entry.label : entry.package;
      name = name.empty() ? app : app + " · " + name;
    }
    const std::string key = c._ckey(entry);
    const bool is_online = online && *online == key;
    items.push_back({is_online ? name + "（当前在线）" : name, !is_online, key});
  }
  return items;
}

void PauseBook::_request_switch(long long hwnd, const std::string& key) {
  HostingController& c = owner_;
  std::optional<AccountEntry> entry;
  {
    std::lock_guard guard(c._state_guard());
    for (const auto& a : c._hosting_accounts)
      if (c._ckey(a) == key) {
        entry = a;
        break;
      }
  }
  if (!entry) return;
  const std::string window = entry->label.empty() ? entry->title : entry->label;
  const auto target_held = c.pool._engine_for_key(account_ckey(*entry));
  HostingController* target = target_held.get();
  if (!target) target = &c;
  if (!target->host_enabled) {
    c.log("请先开始托管，再手动切号");
    return;
  }
  const HostedEntry known = c.identities.hosted_entry(*entry);
  std::string name = known.role ? known.role->name.value_or("") : "";
  if (name.empty()) name = entry->label.empty() ? entry->package : entry->label;
  {
    std::lock_guard guard(target->_state_guard());
    auto& table = target->pause.manual_switch_;
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.first == hwnd; });
    if (it != table.end())
      it->second = key;
    else
      table.emplace_back(hwnd, key);
  }
  target->_log_for_window(window, "手动切号：当前任务结束后切换到「" + name + "」");
}

std::optional<std::pair<long long, std::string>> PauseBook::take_switch() {
  std::lock_guard guard(owner_._state_guard());
  if (manual_switch_.empty()) return std::nullopt;
  auto first = manual_switch_.front();
  manual_switch_.erase(manual_switch_.begin());
  return first;
}

std::optional<int> HostingController::_take_manual_switch(double) {
  while (auto wanted = pause.take_switch()) {
    const std::string& key = wanted->second;
    std::optional<std::size_t> index;
    AccountEntry entry;
    {
      std::lock_guard guard(_state_guard());
      for (std::size_t i = 0; i < _hosting_accounts.size(); ++i)
        if (_ckey(_hosting_accounts[i]) == key) {
          index = i;
          entry = _hosting_accounts[i];
          break;
        }
    }
    if (!index || _title_paused(entry) || _context_blocked(entry) || !_is_offline(entry)) continue;
    _activate_account(entry);
    return static_cast<int>(*index);
  }
  return std::nullopt;
}

}  // namespace frontdesk::hosting
