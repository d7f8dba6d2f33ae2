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
    kernel_->state().home_hint[hwnd] = Json{{"at", *home_at}, {"lines", std::move(lines)}};
  } else {
    kernel_->state().home_hint.erase(hwnd);
  }
}

// ---- keep-awake -----------------------------------------------------------------------

void HostingController::_keep_awake() {
  const bool beast_on = books_root.beast_active && books_root.beast_active();
  const bool busy = kernel_->state().enabled || session_or_scan() || !_live_engines().empty() || beast_on;
  awake._keep_awake(busy, common::monotonic());
}

// ---- pause ----------------------------------------------------------------------------

PauseBook::Reach HostingController::pause_reach(std::shared_ptr<void> keep) {
  return {*kernel_,
          pause,
          [this] { return host_session(); },
          [this](std::string_view title, std::string_view msg) { _log_for_window(title, msg); },
          [this](const AccountEntry& account) { return _is_offline(account); },
          std::move(keep),
          [this] { return scan.scan_session() != nullptr; },
          [this] { scan.stop_scan_session(); }};
}

PauseBook::Host HostingController::pause_host() {
  return {[this] { return pause_reach(nullptr); },
          [this](std::string_view title) {
            const auto pool = page_pool();
            const auto engine = pool ? pool->_engine_for(title) : nullptr;
            return engine ? engine->pause_reach(engine) : pause_reach(nullptr);
          },
          [this] {
            std::vector<PauseBook::Reach> out;
            for (const auto& e : _live_engines())
              if (e) out.push_back(e->pause_reach(e));
            return out;
          },
          identities, [this](const AccountEntry& account) { return roster._hosting_app_label(account); }};
}

void PauseBook::_toggle_pause() {
  const auto engines = host_.engines();
  if (!engines.empty()) {
    const bool target = !host_paused.load();
    for (const Reach& engine : engines)
      if (engine.pause.host_paused.load() != target) engine.pause._toggle_pause();
    host_paused = target;
    kernel_.changed();
    return;
  }
  if (!kernel_.enabled()) return;
  const bool paused = !host_paused.load();
  host_paused = paused;
  kernel_.changed();
  if (paused) {
    if (auto session = host_.self().session()) {
      {
        std::lock_guard guard(kernel_.lock());
        if (kernel_.active_account()) kernel_.active()._resume_task = task_key_for_mode(session->mode);
      }
      session->stop();
    }
    std::lock_guard guard(kernel_.lock());
    for (const auto& [key, ctx] : kernel_.contexts())
      if (ctx) ctx->_needs_scan = true;
    if (kernel_.active_account()) kernel_.active()._needs_scan = true;
    kernel_.forget_confirmations();
  }
  kernel_.log(paused ? "托管已暂停，继续时将重新扫描" : "托管继续执行");
}

// Paused accounts are kept by display title: entries that share one are
// paused and resumed together.
void PauseBook::_toggle_engine_pause(std::string_view title) {
  const Reach engine = host_.engine_for(title);
  PauseBook& book = engine.pause;
  HostingKernel& k = engine.kernel;
  auto session = engine.session();
  const bool scanning = !session && engine.scanning();
  {
    std::unique_lock guard(k.lock());
    const bool active_here = k.active_account() && k.active_title() == title;
    const bool running = (session || scanning) && active_here;
    std::optional<AccountEntry> account;
    for (const auto& e : k.accounts())
      if (display_title(e) == title) {
        account = e;
        break;
      }
    const auto ctx = account ? k.stored_context(*account) : nullptr;
    const auto held = book.paused_titles_.find(title);
    if (held == book.paused_titles_.end() && k.enabled() && ctx && ctx->_account_blocked && ctx->_recover_at) {
      k.request_recover(account_ckey(*account));
      guard.unlock();
      engine.log_for_window(title, "已请求恢复，等待当前操作结束后重新扫描");
      return;
    }
    if (held != book.paused_titles_.end()) {
      book.paused_titles_.erase(held);
      guard.unlock();
      engine.log_for_window(title, "单独继续：该账号重新加入轮流");
    } else {
      book.paused_titles_.emplace(title);
      if (running) {
        k.active()._resume_task = task_key_for_mode(session ? session->mode : autopilot::Mode::roles);
        k.active()._needs_scan = true;
      }
      if (account) {
        if (ctx) ctx->_needs_scan = true;
        if (active_here) k.active()._needs_scan = true;
        if (running || !engine.is_offline(*account)) {
          k.forget_shield_alert(account->hwnd);
          k.forget_verified(account->hwnd);
          k.forget_home_hint(account->hwnd);
        }
      }
      guard.unlock();
      if (running && session) session->stop();
      if (running && !session) engine.stop_scan();
      engine.log_for_window(title, "已暂停本号（含自动开罩），其他账号继续");
    }
  }
  kernel_.changed();
}

bool PauseBook::holds_title(std::string_view title) const {
  std::lock_guard guard(kernel_.lock());
  return paused_titles_.count(title) > 0;
}

bool HostingController::_title_paused(const AccountEntry& account) {
  return seams.title_paused ? seams.title_paused(account) : pause.holds_title(display_title(account));
}

// ---- manual role switch -------------------------------------------------------------------

std::vector<PauseBook::SwitchMenuItem> PauseBook::_switch_menu_items(const AccountEntry& account) {
  const Reach dispatcher = host_.engine_for(display_title(account));
  std::optional<std::string> online;
  {
    std::lock_guard guard(dispatcher.kernel.lock());
    const auto& roles = dispatcher.kernel.window_roles();
    if (auto it = roles.find(account.hwnd); it != roles.end()) online = it->second;
  }
  std::vector<SwitchMenuItem> items;
  std::lock_guard guard(kernel_.lock());
  for (const auto& entry : kernel_.accounts()) {
    if (entry.hwnd != account.hwnd || !account_multi(entry)) continue;
    const HostedEntry known = host_.identities.hosted_entry(entry);
    std::string name = known.role ? known.role->name.value_or("") : "";
    // An app slot's entry carries its app's display name.
    if (!entry.app_slot.empty()) {
      const std::string& app = entry.app_slot;
      name = name.empty() ? app : app + " · " + name;
    }
    const std::string key = account_ckey(entry);
    const bool is_online = online && *online == key;
    items.push_back({is_online ? name + "（当前在线）" : name, !is_online, key});
  }
  return items;
}

void PauseBook::_request_switch(long long hwnd, const std::string& key) {
  std::optional<AccountEntry> entry;
  for (const auto& a : kernel_.accounts())
    if (account_ckey(a) == key) {
      entry = a;
      break;
    }
  if (!entry) return;
  const std::string window = display_title(*entry);
  const Reach target = host_.engine_for(window);
  if (!target.kernel.enabled()) {
    kernel_.log("请先开始托管，再手动切号");
    return;
  }
  const HostedEntry known = host_.identities.hosted_entry(*entry);
  std::string name = known.role ? known.role->name.value_or("") : "";
  if (name.empty()) name = host_.app_label ? host_.app_label(*entry) : entry->package;
  {
    std::lock_guard guard(target.kernel.lock());
    auto& table = target.pause.manual_switch_;
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.first == hwnd; });
    if (it != table.end())
      it->second = key;
    else
      table.emplace_back(hwnd, key);
  }
  target.log_for_window(window, "手动切号：当前任务结束后切换到「" + name + "」");
}

std::optional<std::pair<long long, std::string>> PauseBook::take_switch() {
  std::lock_guard guard(kernel_.lock());
  if (manual_switch_.empty()) return std::nullopt;
  auto first = manual_switch_.front();
  manual_switch_.erase(manual_switch_.begin());
  return first;
}

std::optional<int> HostingController::_take_manual_switch(double now) {
  if (seams.take_manual_switch) return seams.take_manual_switch(now);
  while (auto wanted = pause.take_switch()) {
    const std::string& key = wanted->second;
    std::optional<std::size_t> index;
    AccountEntry entry;
    {
      std::lock_guard guard(_state_guard());
      for (std::size_t i = 0; i < kernel_->state().accounts.size(); ++i)
        if (_ckey(kernel_->state().accounts[i]) == key) {
          index = i;
          entry = kernel_->state().accounts[i];
          break;
        }
    }
    if (!index || _title_paused(entry) || engine_->_context_blocked(entry) || !_is_offline(entry)) continue;
    _activate_account(entry);
    return static_cast<int>(*index);
  }
  return std::nullopt;
}

}  // namespace frontdesk::hosting
