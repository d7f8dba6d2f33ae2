#pragma once
// A controller whose neighbours are recording fakes, scripted sessions, the
// manual scheduler and the fake clock: no device, no real waiting.

#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "emu_link/instances.h"
#include "humanize/human_channel.h"
#include "hosting/hosting_controller.h"
#include "tests/hosting/held_controller.h"
#include "tests/look/manual_scheduler.h"
#include "testing/fake_clock.h"
#include "testing/scripted_channel.h"

namespace fdtest {

using frontdesk::hosting::AccountEntry;
using frontdesk::hosting::HostedSession;
using frontdesk::hosting::HostingController;
using frontdesk::hosting::Json;

class FakeSession : public HostedSession {
 public:
  using Script = std::function<void(FakeSession&)>;
  FakeSession(autopilot::Mode mode, Script script) : HostedSession(mode), script_(std::move(script)) {}
  void run(autopilot::Mode m) override {
    ran_mode = autopilot::mode_name(m);
    if (script_) script_(*this);
  }
  void stop() override { cancelled_ = true; }
  bool cancelled() const override { return cancelled_.load(); }
  std::shared_ptr<humanize::HumanChannel> channel() override { return ch; }
  std::string ran_mode;
  std::shared_ptr<humanize::HumanChannel> ch;  // none unless a script gives one
  autopilot::StateFn report;                   // the controller's on_state, as the real session gets it
  frontdesk::hosting::SessionStart start;

 private:
  Script script_;
  std::atomic<bool> cancelled_{false};
};

// A controller built as the program builds one, its hooks answered by the
// fakes below through its seams.
class TestController : public HeldController {
 public:
  // What the fakes saw and answer.
  std::map<std::string, bool> enabled;  // task key -> on; missing: on
  std::vector<std::string> planned;
  std::vector<std::pair<std::string, bool>> results;
  std::vector<std::string> result_keys;  // the account key of each result
  double failure_wait = 300;
  int daily_saves = 0;
  bool auto_recover = true;
  Json recover_minutes = Json();
  bool companion_due = false;
  int stamina_releases = 0;
  std::string next_text = "—";
  std::atomic<int> next_text_calls{0};  // one per snapshot built
  int dispatches = 0;
  std::function<void()> on_dispatch;
  std::vector<std::string> states;
  std::function<void()> on_role_changes;

  // The back-off's record, the day's save and the to-do list stand in on
  // their parts, the dispatch hooks on the controller's seams.
  TestController() {
    health.record_fn = [this](std::string_view key, std::string_view mode, bool ok) {
      std::lock_guard guard(_state_guard());
      results.emplace_back(std::string(mode), ok);
      result_keys.emplace_back(key);
      return failure_wait;
    };
    daily.persist_fn = [this] { ++daily_saves; };
    planning.planned_fn = [this] { return planned; };
    auto& s = controller.seams;
    s.task_enabled = [this](std::string_view key, const AccountEntry*) {
      auto it = enabled.find(std::string(key));
      return it == enabled.end() || it->second;
    };
    s.title_paused = [](const AccountEntry&) { return false; };
    s.schedule_bear = [](const std::vector<AccountEntry>&, double) { return false; };
    s.take_manual_switch = [](double) -> std::optional<int> { return std::nullopt; };
    s.skipped_tasks = [] { return std::set<std::string>{}; };
    s.window_free = [](const AccountEntry&, double) { return true; };
    s.on_state = [this](autopilot::RunState state, std::string_view text) {
      std::lock_guard guard(_state_guard());
      states.push_back(std::string(autopilot::run_state_name(state)) + "|" + std::string(text));
      if (auto c = active_context()) {
        c->host_state = state;
        c->host_msg = text;
      }
    };
    s.setting_auto_recover = [this] { return auto_recover; };
    s.setting_recover_minutes = [this] { return recover_minutes; };
    s.sidebar_gone = [](std::string_view) { return false; };
    s.stamina_blocked = [](double) { return false; };
    s.stamina_release = [this] { ++stamina_releases; };
    s.companion_due = [this](double) { return companion_due; };
    s.beast_due = [](double) { return false; };
    s.lab_applicable = [] { return true; };
    s.countdown_recheck_due = [] { return false; };
    s.sidebar_scan_due = [](double) { return false; };
    s.note_standby = [](double) {};
    s.next_text = [this](double, const std::vector<frontdesk::hosting::StandbyPlanner::Alarm>&) {
      ++next_text_calls;
      return next_text;
    };
    s.apply_role_changes = [this] {
      if (on_role_changes) on_role_changes();
    };
  }
  ~TestController() override { end_controller(); }

  void set_enabled(bool on) { host_enabled = on; }
  bool enabled_flag() const { return host_enabled; }
  rota_engine::AccountContext& ctx() { return active(); }
  std::vector<AccountEntry>& accounts() { return _hosting_accounts; }
  std::map<std::string, bool>& switches() { return host_switches; }
  std::map<long long, std::string>& window_role() { return _window_role; }
  std::map<long long, std::string>& window_pkg() { return _window_pkg; }
  int& round_robin() { return _round_robin_index; }
  void add_account(const AccountEntry& a) {
    _hosting_accounts.push_back(a);
    _activate_account(a);
  }
};

// The services of one test: scripted sessions by mode, a manual scheduler,
// the fake clock, UI jobs queued until the test runs them.
struct HostingRig {
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<testkit::FakeClock> clock = std::make_shared<testkit::FakeClock>();
  std::shared_ptr<common::Clock> previous_clock;
  std::map<std::string, FakeSession::Script> scripts;  // by mode
  std::vector<std::shared_ptr<FakeSession>> sessions;
  std::set<long long> no_channel;  // windows whose channel fails
  std::set<long long> keptlive;    // windows with the keep-alive warning
  std::map<long long, std::optional<std::string>> foreground;
  std::vector<std::string> warnings;
  std::vector<std::string> toasts;
  std::vector<std::string> errors;
  std::mutex jobs_mutex;
  std::deque<std::function<void()>> jobs;
  std::mutex sessions_mutex;

  HostingRig() { previous_clock = common::set_clock(clock); }
  ~HostingRig() { common::set_clock(previous_clock); }

  frontdesk::hosting::HostingServices services() {
    frontdesk::hosting::HostingServices s;
    s.scheduler = scheduler;
    s.warn = [this](const std::string& t, bool) { warnings.push_back(t); };
    s.toast = [this](const std::string& t, const std::string& kind) { toasts.push_back(kind + "|" + t); };
    s.post_ui = [this](std::function<void()> fn) {
      std::lock_guard lock(jobs_mutex);
      jobs.push_back(std::move(fn));
    };
    s.record_error = [this](std::string_view doing, std::exception_ptr) {
      std::lock_guard lock(jobs_mutex);
      errors.emplace_back(doing);
    };
    s.is_window_valid = [](long long hwnd) { return hwnd != 0; };
    s.ocr_ready = [] { return true; };
    s.keptlive_warning = [this](long long hwnd) -> std::optional<std::string> {
      if (keptlive.count(hwnd)) return std::string("保活已开启");
      return std::nullopt;
    };
    s.open_channel = [this](long long hwnd, autopilot::LogFn) -> std::shared_ptr<common::InputChannel> {
      if (no_channel.count(hwnd)) throw emu_link::BackgroundUnavailable("找不到模拟器实例");
      return std::make_shared<testkit::ScriptedChannel>(hwnd);
    };
    s.foreground_package = [this](long long hwnd) -> std::optional<std::string> {
      auto it = foreground.find(hwnd);
      if (it == foreground.end()) throw std::runtime_error("adb");
      return it->second;
    };
    s.bear_cfg = [] { return frontdesk::hosting::BearConfig{Json::object(), false}; };
    s.beast_params = [](const Json&) { return Json::object(); };
    s.shield_options = [] { return autopilot::ShieldOptions{}; };
    s.make_session = [this](frontdesk::hosting::SessionStart start) -> std::shared_ptr<HostedSession> {
      auto it = scripts.find(std::string(autopilot::mode_name(start.mode)));
      auto session =
          std::make_shared<FakeSession>(start.mode, it == scripts.end() ? FakeSession::Script{} : it->second);
      session->report = start.callbacks.on_state;
      session->start = start;
      std::lock_guard lock(sessions_mutex);
      sessions.push_back(session);
      return session;
    };
    return s;
  }
  // Runs the queued UI jobs, as the UI thread would.
  void run_jobs() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(jobs_mutex);
        if (jobs.empty()) return;
        fn = std::move(jobs.front());
        jobs.pop_front();
      }
      fn();
    }
  }
  std::size_t session_count() {
    std::lock_guard lock(sessions_mutex);
    return sessions.size();
  }
};

// A session script that reports one final state.
inline FakeSession::Script ends(autopilot::RunState state, std::function<void(FakeSession&)> more = {}) {
  return [state, more](FakeSession& s) {
    if (more) more(s);
    s.report(state, state == autopilot::RunState::done ? "完成" : "未完成");
  };
}

}  // namespace fdtest
