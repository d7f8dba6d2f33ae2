#include "hosting/hosting_controller.h"

#include <stdexcept>

#include "autopilot/roles.h"

#include "hosting/presets.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

std::optional<std::string_view> task_label(std::string_view key) {
  for (const auto& row : TASKS) {
    if (row.key == key) return row.label;
  }
  return std::nullopt;
}

// ---- account context --------------------------------------------------------

std::string HostingController::_ckey(const AccountEntry& account) const { return account_ckey(account); }

bool HostingController::_is_offline(const AccountEntry& account) { return kernel_->offline(account); }

bool HostingController::_session_running() const { return host_session_running.load(); }

bool HostingController::session_or_scan() const {
  if (host_session()) return true;
  std::lock_guard guard(_state_guard());
  return scan.running_held();
}

void HostingController::_on_account_activated() {
  std::lock_guard guard(_state_guard());
  const std::string key =
      kernel_->state().active_account ? account_ckey(*kernel_->state().active_account) : std::string();
  // An engine's dispatch activates its account again every tick: only a
  // change is a change of the page.
  bool changed = key != activated_key_;
  activated_key_ = key;
  // Only a windowless engine holds one account's options at a time; the
  // page's controller keeps what its editor shows.
  if (_solo && kernel_->state().active_account) {
    if (auto preset = binding._preset_for_account(&*kernel_->state().active_account)) {
      const std::map<std::string, bool> switches = kernel_->state().switches;
      const PresetOptions options = host_options();
      binding._apply_preset_to_host(*preset);
      changed = changed || kernel_->state().switches != switches || !(host_options() == options);
    }
  }
  if (changed) _page_changed();
}

std::shared_ptr<EnginePool> HostingController::page_pool() const {
  std::lock_guard guard(page_pool_lock_);
  return page_pool_.lock();
}

void HostingController::attach_page_pool(const std::shared_ptr<EnginePool>& pool) {
  std::lock_guard guard(page_pool_lock_);
  if (!page_pool_.expired()) throw std::logic_error("a controller is the page of one coordinator only");
  page_pool_ = pool;
}

void HostingController::detach_page_pool() {
  std::lock_guard guard(page_pool_lock_);
  page_pool_.reset();
}

std::shared_ptr<HostingController> HostingController::page_engine(std::string_view ckey) const {
  const auto pool = page_pool();
  return pool ? pool->_engine_for_key(ckey) : nullptr;
}

// The context is shared with its map entry, so saving has nothing to copy;
// only the account's snapshot follows. An engine's is built once a tick, by
// the page's merge (`EnginePool::_sync_engines`), and when it hands its account over.
void HostingController::_save_account_context() {
  if (!_solo) _hand_over_account();
}

void HostingController::_hand_over_account() {
  std::optional<AccountEntry> account;
  {
    std::lock_guard guard(_state_guard());
    account = kernel_->state().active_account;
  }
  // The fields live in the context already; the table and the detail panel
  // read the snapshot, so it follows each save.
  if (!account) return;
  // The page's own builds are drawn as they are made; a save's is a change.
  if (snapshots._refresh_snapshot(*account)) _page_changed();
}

std::string HostingController::_hosting_title() const { return kernel_->active_title(); }

// ---- presets ------------------------------------------------------------------

PresetOptions HostingController::host_options() const { return kernel_->options; }

void HostingController::set_host_options(const PresetOptions& o) { kernel_->options = o; }

Json HostingController::_effective_options(const AccountEntry* account) { return binding.effective_options(account); }

// ---- app binding ----------------------------------------------------------------

void bind_app(autopilot::SessionOptions& session, const AccountEntry& account,
              const std::vector<std::string>& saved_packages) {
  if (account.package.empty()) return;
  session.expect_package = account.package;
  if (account.app_slot.empty()) return;
  session.close_packages.clear();
  for (const auto& p : saved_packages)
    if (p != account.package) session.close_packages.push_back(p);
}

void HostingController::_note_app_switch(const autopilot::SessionResult& result, autopilot::Mode mode) {
  std::lock_guard guard(_state_guard());
  if (!result.app_switched || !kernel_->state().active_account || kernel_->state().active_account->app_slot.empty())
    return;
  const AccountEntry entry = *kernel_->state().active_account;
  if (!entry.package.empty()) kernel_->state().window_pkg[entry.hwnd] = entry.package;
  // The identity check after these runs decides the online role.
  if (autopilot::checks_role(mode)) return;
  kernel_->state().window_role[entry.hwnd] = entry.role.empty() ? account_ckey(entry) : std::string(OTHER_ROLE);
  kernel_->state().verified_at.erase(entry.hwnd);
  _set_online(entry);
}

// ---- what the parts are given ---------------------------------------------------------

SessionIntake::Host HostingController::intake_host() {
  return {[this](std::string_view key, const AccountEntry* account) { return _task_enabled(key, account); },
          [this] { engine_->_block_transient(); },
          [this] { return planning._timed_sidebar_items(); },
          identities,
          daily,
          health,
          mining};
}

StandbyPlanner::Host HostingController::planning_host() {
  return {*engine_,
          [this](std::string_view key, const AccountEntry* account) { return _task_enabled(key, account); },
          [this](const AccountEntry& account) { return _title_paused(account); },
          [this] { return _skipped_tasks(); },
          [this](const AccountEntry* account) { return binding.session_options(account); },
          [this](double now) { return _beast_due(now); },
          intake,
          health,
          mining,
          books_root};
}

PageOptions::Reach HostingController::page_options_reach(std::shared_ptr<void> keep) {
  return {*kernel_, [this](const std::vector<std::string>& keys) { _wake_enabled_switches(*this, keys); },
          std::move(keep)};
}

PageOptions::Host HostingController::page_options_host() {
  return {[this] { return page_options_reach(nullptr); },
          [this] {
            std::vector<PageOptions::Reach> out;
            for (const auto& e : _live_engines())
              if (e) out.push_back(e->page_options_reach(e));
            return out;
          },
          binding,
          [this] { _sync_engine_options(); },
          [this](const std::vector<std::string>& keys, bool on) { _apply_switches(keys, on); },
          [this](std::string_view key) { return services.setting ? services.setting(key) : Json(); }};
}

}  // namespace frontdesk::hosting
