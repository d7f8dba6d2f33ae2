#pragma once
// A composed hosting session over a scripted sidebar and lord profile, with
// fake chores in place of the ones built elsewhere, recording every state
// report and log line in one sequence.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autopilot/hosting_session.h"
#include "autopilot/task_table.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/sidebar_model.h"

namespace autopilot::test {

// Counts closes and offers app control, so the app check can fail.
class RunChannel : public testkit::ScriptedChannel, public common::AppControl {
 public:
  int closes = 0;
  std::optional<std::string> front;
  bool launch_ok = true;
  void close() override {
    ++closes;
    ScriptedChannel::close();
  }
  std::optional<std::string> foreground_package() override { return front; }
  bool launch_app(const std::string&) override { return launch_ok; }
  bool stop_app(const std::string&) override { return true; }
};

// One report: a state ("running", "done", ...) or, with state "log", a log line.
struct Report {
  std::string state;
  std::string text;
  bool operator==(const Report&) const = default;
};

// Chores built by other work are answered here: each returns its entry in
// `answers` (a failure naming the chore when none) and notes the call.
class FakeSession : public HostingSession {
 public:
  // The core is a virtual base: the most derived class builds it.
  explicit FakeSession(const SessionArgs& a) : SessionCore(a), HostingSession(a) {}
  std::map<std::string, std::function<common::TaskResult()>> answers;
  std::vector<std::string> calls;
  std::optional<ShieldOptions> shield_seen;
  std::vector<std::pair<bool, bool>> daily_args;

  common::TaskResult answer(const std::string& name) {
    calls.push_back(name);
    auto it = answers.find(name);
    if (it == answers.end()) return {false, name + " 未设置"};
    return it->second();
  }
  common::TaskResult auto_shield(const ShieldOptions& o) override {
    shield_seen = o;
    return answer("auto_shield");
  }
  common::TaskResult read_daily(bool claim, bool force) override {
    daily_args.emplace_back(claim, force);
    return answer("read_daily");
  }
  common::TaskResult claim_daily_rewards() override { return answer("claim_daily_rewards"); }
  common::TaskResult claim_explore() override { return answer("claim_explore"); }
  common::TaskResult use_pet_skills() override { return answer("use_pet_skills"); }
  common::TaskResult market_runner_daily() override { return answer("market_runner_daily"); }
  common::TaskResult daily_beast() override { return answer("daily_beast"); }
  common::TaskResult _scan_account() override { return answer("_scan_account"); }
  // Runs inside the stamina read, a follow-up's last step.
  std::function<void()> on_stamina;
  void read_home_stamina() override {
    calls.push_back("read_home_stamina");
    if (on_stamina) on_stamina();
  }

  // Stand-ins for the chores of the table's rows, by task key.
  std::map<std::string, std::function<ChoreOutcome()>> chores;

 protected:
  ChoreOutcome _do_chore(const TaskFacts& row) override {
    auto it = chores.find(std::string(row.key));
    if (it == chores.end()) return HostingSession::_do_chore(row);
    calls.emplace_back(row.key);
    return it->second();
  }
};

inline common::OcrLines profile_rows() {
  return {{"领主档案", 0.5, 0.05},
          {"小明同学", 0.5, 0.3},
          {"账号：12345678", 0.5, 0.36},
          {"所在王国：825", 0.5, 0.42},
          {"770.0万", 0.3, 0.75}};
}

struct RunRig {
  testkit::ScopedFakeClock clock;
  std::shared_ptr<RunChannel> channel = std::make_shared<RunChannel>();
  testkit::ScreenScript script{&*clock, 540, 960, channel};
  std::vector<Report> reports;
  std::vector<nlohmann::json> progress;
  std::vector<nlohmann::json> tasks;
  std::unique_ptr<FakeSession> s;

  // The sidebar has one town and one wild row; the avatar opens the lord profile.
  static testkit::SidebarModel one_row_each() {
    testkit::SidebarModel m;
    m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"空闲", 0.3, 0.32}}};
    m.wild = {{"行军队列 1/3", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"采集中 00:10:00", 0.3, 0.32}};
    return m;
  }
  explicit RunRig(const std::string& mode = "all", const testkit::SidebarModel& m = one_row_each()) {
    script.screen("profile", profile_rows());
    script.on_tap("home", {0.04, 0.0, 0.09, 0.06}, "profile");
    script.on_key("profile", "esc", "home");
    m.install(script);
    script.start("home");
    SessionArgs a;
    a.channel = channel;
    a.mode = mode_named(mode);
    a.log = [this](const std::string& l) { reports.push_back({"log", l}); };
    a.on_state = [this](RunState st, const std::string& t) { reports.push_back({std::string(run_state_name(st)), t}); };
    a.on_progress = [this](const nlohmann::json& p) { progress.push_back(p); };
    a.on_tasks = [this](const nlohmann::json& t) { tasks.push_back(t); };
    s = std::make_unique<FakeSession>(std::move(a));
  }

  std::vector<Report> states() const {
    std::vector<Report> out;
    for (const auto& r : reports)
      if (r.state != "log") out.push_back(r);
    return out;
  }
  std::vector<std::string> logs() const {
    std::vector<std::string> out;
    for (const auto& r : reports)
      if (r.state == "log") out.push_back(r.text);
    return out;
  }
  int finals() const {
    int n = 0;
    for (const auto& r : states()) n += r.state != "running";
    return n;
  }
  std::optional<Report> final_state() const {
    const auto st = states();
    if (st.empty() || st.back().state == "running") return std::nullopt;
    return st.back();
  }
  int called(const std::string& name) const {
    int n = 0;
    for (const auto& c : s->calls) n += c == name;
    return n;
  }
};

}  // namespace autopilot::test
