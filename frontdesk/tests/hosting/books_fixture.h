#pragma once
// A hosting controller with its neighbours' hooks answered by the test: the
// switched-on tasks, the skipped tasks, the running session, the engines and
// the session starts. Used by the books, planning and guard tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "hosting/hosting_controller.h"
#include "testing/fake_clock.h"

namespace frontdesk::hosting::test {

// A bare session core seen through the controller's session interface.
class CoreSession : public HostedSession {
 public:
  explicit CoreSession(std::shared_ptr<autopilot::SessionCore> core)
      : HostedSession(core->mode), core(std::move(core)) {
    options = this->core->options;
  }
  void run(const std::string&) override {}
  void stop() override { core->stop(); }
  bool cancelled() const override { return core->cancelled.load(); }
  std::shared_ptr<humanize::HumanChannel> channel() override { return core->ch; }
  std::optional<autopilot::ErrorSnapshot> take_error_snapshot() override {
    std::optional<autopilot::ErrorSnapshot> kept;
    kept.swap(core->result._error_snapshot);
    return kept;
  }
  std::optional<common::Frame> grab() override { return core->ch ? core->ch->grab() : std::nullopt; }
  std::optional<autopilot::OcrLines> ocr() override { return core->ocr(); }
  std::shared_ptr<autopilot::SessionCore> core;
};

// A controller the test owns elsewhere, handed out without ownership.
inline std::shared_ptr<HostingController> unowned(HostingController* c) {
  return std::shared_ptr<HostingController>(std::shared_ptr<void>(), c);
}

class Books : public HostingController {
 public:
  using HostingController::_account_contexts;
  using HostingController::_beast_due;
  using HostingController::_ckey;
  using HostingController::_companion_due;
  using HostingController::_countdown_recheck_due;
  using HostingController::_home_hint;
  using HostingController::_hosting_account;
  using HostingController::_hosting_accounts;
  using HostingController::_is_offline;
  using HostingController::_lab_applicable;
  using HostingController::_manual_recover;
  using HostingController::_note_standby;
  using HostingController::_round_robin_index;
  using HostingController::_schedule_bear;
  using HostingController::_shield_alerts;
  using HostingController::_sidebar_gone;
  using HostingController::_sidebar_scan_due;
  using HostingController::_stamina_blocked;
  using HostingController::_stamina_release;
  using HostingController::_take_manual_switch;
  using HostingController::_title_paused;
  using HostingController::_verified_at;
  using HostingController::_window_role;
  using HostingController::active;
  using HostingController::host_enabled;
  using HostingController::log;
  using HostingController::on_state;

  std::set<std::string> enabled;
  std::set<std::string> skipped;
  std::shared_ptr<autopilot::SessionCore> session;
  std::vector<HostingController*> engines;
  std::vector<std::string> starts;
  bool start_ok = true;
  Json shield = Json{{"enabled", true}, {"interval", 2}};
  mutable std::mutex hooks_lock;

  // The guard calls hooks of this class: it ends before they go.
  ~Books() override { shield_guard._stop_guard_watch(); }

  bool _task_enabled(std::string_view key, const AccountEntry*) override { return enabled.count(std::string(key)) > 0; }
  // One a build of the full plan facts.
  int stamina_checks = 0;
  bool _stamina_blocked(double now) override {
    ++stamina_checks;
    return HostingController::_stamina_blocked(now);
  }
  std::set<std::string> _skipped_tasks() override { return skipped; }
  std::shared_ptr<HostedSession> host_session() const override {
    std::lock_guard lock(hooks_lock);
    if (!session) return nullptr;
    if (!seen_ || seen_->core != session || autopilot::mode_named(seen_->mode) != autopilot::mode_named(session->mode))
      seen_ = std::make_shared<CoreSession>(session);
    seen_->options = session->options;
    return seen_;
  }
  std::vector<std::shared_ptr<HostingController>> _live_engines() override { return held(); }
  std::vector<std::shared_ptr<HostingController>> _live_engines_threadsafe() const override { return held(); }
  Json _shield_settings() const override {
    std::lock_guard lock(hooks_lock);
    return shield;
  }
  bool _setting_auto_recover() override { return true; }
  Json _setting_recover_minutes() override { return nullptr; }
  bool _start(std::string_view mode, bool) override {
    starts.emplace_back(mode);
    return start_ok;
  }

  std::vector<std::shared_ptr<HostingController>> held() const {
    std::vector<std::shared_ptr<HostingController>> out;
    for (HostingController* e : engines) out.push_back(unowned(e));
    return out;
  }
  mutable std::shared_ptr<CoreSession> seen_;

  // Makes `a` the hosted and active account.
  void host(const AccountEntry& a) {
    if (std::find(_hosting_accounts.begin(), _hosting_accounts.end(), a) == _hosting_accounts.end())
      _hosting_accounts.push_back(a);
    _activate_account(a);
  }
  rota_engine::AccountContext& ctx() { return active(); }
  std::vector<std::string> lines() const { return journal.log_lines(); }
  bool logged(std::string_view part) const {
    for (const auto& l : journal.log_lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  int count_logged(std::string_view part) const {
    int n = 0;
    for (const auto& l : journal.log_lines())
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
};

inline AccountEntry window(long long hwnd, const std::string& title, const std::string& label = "") {
  AccountEntry a;
  a.hwnd = hwnd;
  a.title = title;
  a.label = label;
  return a;
}

inline AccountEntry role_of(long long hwnd, const std::string& title, const std::string& role,
                            const std::string& label) {
  AccountEntry a = window(hwnd, title, label);
  a.role = role;
  return a;
}

inline autopilot::QueueItem item(const std::string& group, const std::string& name, const std::string& status) {
  autopilot::QueueItem i;
  i.group = group;
  i.name = name;
  i.status = status;
  return i;
}

// A fixed zone, a fake clock at a given local time and one hosted account.
struct BooksTest : ::testing::Test {
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{testkit::local_at(2025, 3, 10, 12)};
  Books c;
  AccountEntry acc = window(11, "MuMu-1", "青龙");

  void SetUp() override { c.host(acc); }
  void at(int h, int m = 0, int s = 0, int day = 10) { clock->set_now(testkit::local_at(2025, 3, day, h, m, s)); }
  double now() const { return common::now(); }
};

}  // namespace frontdesk::hosting::test
