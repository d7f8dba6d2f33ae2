#include "hosting/hosting_kernel.h"

#include <stdexcept>

#include "autopilot/shield_settings.h"

namespace frontdesk::hosting {

namespace {

class PresetsShieldRoot final : public aegis_widget::ShieldRoot {
 public:
  explicit PresetsShieldRoot(std::shared_ptr<SharedPresets> p) : presets_(std::move(p)) {}
  Json auto_shield() const override {
    std::lock_guard lock(presets_->lock);
    return presets_->auto_shield;
  }
  void set_auto_shield(Json value) override {
    std::lock_guard lock(presets_->lock);
    presets_->auto_shield = std::move(value);
  }
  void _save_settings() override {
    if (presets_->save_settings) presets_->save_settings();
  }

 private:
  std::shared_ptr<SharedPresets> presets_;
};

}  // namespace

std::shared_ptr<aegis_widget::ShieldRoot> shield_root_of(std::shared_ptr<SharedPresets> presets) {
  return std::make_shared<PresetsShieldRoot>(presets ? std::move(presets) : std::make_shared<SharedPresets>());
}

HostingKernel::HostingKernel() {
  options.train_troops.assign(TRAIN_DEFAULT.begin(), TRAIN_DEFAULT.end());
  // Every task before any preset: the built-in ones and the default switches on.
  for (const auto& row : TASKS) state_.switches[std::string(row.key)] = !row.is_switch || row.default_on;
}

std::vector<AccountEntry> HostingKernel::accounts() const {
  std::lock_guard guard(lock());
  return state_.accounts;
}

std::optional<AccountEntry> HostingKernel::active_account() const {
  std::lock_guard guard(lock());
  return state_.active_account;
}

std::shared_ptr<rota_engine::AccountContext> HostingKernel::active_context() const {
  std::lock_guard guard(lock());
  return state_.active;
}

rota_engine::AccountContext& HostingKernel::active() const {
  std::lock_guard guard(lock());
  if (!state_.active) throw std::logic_error("no hosted account is active");
  return *state_.active;
}

std::shared_ptr<rota_engine::AccountContext> HostingKernel::stored_context(const AccountEntry& account) const {
  std::lock_guard guard(lock());
  auto it = state_.contexts.find(account_ckey(account));
  return it == state_.contexts.end() ? nullptr : it->second;
}

std::string HostingKernel::active_key() const {
  std::lock_guard guard(lock());
  if (!state_.active_account) return std::string(NO_WINDOW_TITLE);
  return account_ckey(*state_.active_account);
}

std::string HostingKernel::active_title() const {
  std::lock_guard guard(lock());
  if (!state_.active_account) return "";
  return state_.active_account->label.empty() ? state_.active_account->title : state_.active_account->label;
}

bool HostingKernel::offline(const AccountEntry& account) const {
  std::lock_guard guard(lock());
  return account_offline(account, state_.window_role);
}

void HostingKernel::request_recover(const std::string& ckey) {
  std::lock_guard guard(lock());
  state_.manual_recover.insert(ckey);
}

std::map<long long, std::string> HostingKernel::window_roles() const {
  std::lock_guard guard(lock());
  return state_.window_role;
}

void HostingKernel::set_window_role(long long hwnd, const std::string& ckey) {
  std::lock_guard guard(lock());
  state_.window_role[hwnd] = ckey;
}

std::map<long long, double> HostingKernel::verified_times() const {
  std::lock_guard guard(lock());
  return state_.verified_at;
}

void HostingKernel::mark_verified(long long hwnd, double at) {
  std::lock_guard guard(lock());
  state_.verified_at[hwnd] = at;
}

void HostingKernel::forget_verified(long long hwnd) {
  std::lock_guard guard(lock());
  state_.verified_at.erase(hwnd);
}

void HostingKernel::set_window_package(long long hwnd, const std::string& package) {
  std::lock_guard guard(lock());
  state_.window_pkg[hwnd] = package;
}

void HostingKernel::forget_home_hint(long long hwnd) {
  std::lock_guard guard(lock());
  state_.home_hint.erase(hwnd);
}

void HostingKernel::forget_confirmations() {
  std::lock_guard guard(lock());
  state_.verified_at.clear();
  state_.home_hint.clear();
}

std::map<long long, double> HostingKernel::shield_alert_times() const {
  std::lock_guard guard(lock());
  std::map<long long, double> out;
  for (const auto& [hwnd, at] : state_.shield_alerts) out[hwnd] = at.is_number() ? at.get<double>() : 0.0;
  return out;
}

void HostingKernel::forget_shield_alert(long long hwnd) {
  std::lock_guard guard(lock());
  state_.shield_alerts.erase(hwnd);
}

std::map<std::string, std::shared_ptr<rota_engine::AccountContext>> HostingKernel::contexts() const {
  std::lock_guard guard(lock());
  return state_.contexts;
}

void HostingKernel::set_accounts(const std::vector<AccountEntry>& accounts) {
  std::lock_guard guard(lock());
  state_.accounts = accounts;
}

bool HostingKernel::switch_on(std::string_view key) const {
  std::lock_guard guard(lock());
  auto it = state_.switches.find(std::string(key));
  return it != state_.switches.end() && it->second;
}

std::map<std::string, bool> HostingKernel::switches() const {
  std::lock_guard guard(lock());
  return state_.switches;
}

bool HostingKernel::enabled() const {
  std::lock_guard guard(lock());
  return state_.enabled;
}

void HostingKernel::take_preset(const Json& preset) {
  std::lock_guard guard(lock());
  apply_preset(preset, state_.switches, options);
}

void HostingKernel::log(std::string_view msg) const {
  if (log_) log_(msg);
}

}  // namespace frontdesk::hosting
