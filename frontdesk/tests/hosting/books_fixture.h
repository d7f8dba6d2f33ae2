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
#include "tests/hosting/held_controller.h"
#include "testing/fake_clock.h"

namespace frontdesk::hosting::test {

// A bare session core seen through the controller's session interface.
class CoreSession : public HostedSession {
 public:
  explicit CoreSession(std::shared_ptr<autopilot::SessionCore> core)
      : HostedSession(core->mode), core(std::move(core)) {
    options = this->core->options;
  }
  void run(autopilot::Mode) override {}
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

// A controller built as the program builds one, with the switched-on tasks,
// the skipped tasks, the running session, the engines, the shield settings
// and the session starts answered by the test through its seams.
class Books : public fdtest::HeldController {
 public:
  std::set<std::string> enabled;
  std::set<std::string> skipped;
  std::shared_ptr<autopilot::SessionCore> session;
  std::vector<Books*> engines;
  std::vector<std::string> starts;
  bool start_ok = true;
  Json shield = Json{{"enabled", true}, {"interval", 2}};
  mutable std::mutex hooks_lock;
  // One a build of the full plan facts.
  int stamina_checks = 0;

  Books() {
    auto& s = controller.seams;
    s.task_enabled = [this](std::string_view key, const AccountEntry*) { return enabled.count(std::string(key)) > 0; };
    s.stamina_blocked = [this](double now) { return _stamina_blocked(now); };
    s.skipped_tasks = [this] { return skipped; };
    s.host_session = [this] { return held_session(); };
    s.live_engines = [this] { return held(); };
    s.shield_settings = [this] {
      std::lock_guard lock(hooks_lock);
      return shield;
    };
    s.setting_auto_recover = [] { return true; };
    s.setting_recover_minutes = [] { return Json(nullptr); };
    s.start = [this](autopilot::Mode mode, bool) {
      starts.emplace_back(autopilot::mode_name(mode));
      return start_ok;
    };
  }
  // The guard and the sessions read the fakes: the controller ends first.
  ~Books() override { end_controller(); }

  // The intake's reading, counted.
  bool _stamina_blocked(double now) {
    ++stamina_checks;
    return intake.stamina_blocked(now);
  }
  std::shared_ptr<HostedSession> held_session() const {
    std::lock_guard lock(hooks_lock);
    if (!session) return nullptr;
    if (!seen_ || seen_->core != session || seen_->mode != session->mode)
      seen_ = std::make_shared<CoreSession>(session);
    seen_->options = session->options;
    return seen_;
  }
  std::vector<std::shared_ptr<HostingController>> held() const {
    std::vector<std::shared_ptr<HostingController>> out;
    for (Books* e : engines) out.push_back(unowned(&e->controller));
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
