#pragma once
// A beast rally worker over the scripted beast screens: a session stand-in
// that records its switches and protection runs, and a settings owner.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "autopilot/shield_settings.h"
#include "rally_fixture.h"
#include "titan_runner/titan_worker.h"
#include "testing/wait.h"

namespace worker_test {

using Json = nlohmann::json;

class FakeSession : public titan_runner::WorkerSession {
 public:
  explicit FakeSession(std::shared_ptr<humanize::HumanChannel> ch) : ch_(std::move(ch)) {}

  std::shared_ptr<humanize::HumanChannel> channel() override { return ch_; }
  void stop() override { cancelled_.store(true); }
  void resume() override { cancelled_.store(false); }
  bool cancelled() const override { return cancelled_.load(); }
  common::TaskResult ensure_app(const std::optional<std::string>& expect,
                                const std::vector<std::string>& close) override {
    std::string line = "app:" + expect.value_or("");
    for (const auto& c : close) line += " close:" + c;
    note(line);
    return app_answer;
  }
  bool back_home() override {
    note("home");
    return home_ok;
  }
  common::TaskResult switch_role(const Json& target) override {
    const std::string name = target.value("name", std::string());
    const auto others = target.value("other_roles", Json::array()).size();
    note("role:" + name + (others ? "+" + std::to_string(others) : ""));
    if (gate_name == name) {
      std::unique_lock lock(mutex_);
      gate_entered = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return gate_open; });
    }
    return switch_answer ? switch_answer(name) : common::TaskResult{true, "已切换到「" + name + "」，核对通过"};
  }
  common::TaskResult verify_role(const Json&) override {
    note("verify");
    return {true, ""};
  }
  titan_runner::ShieldRun auto_shield(const Json&, std::function<void(const std::string&)> log,
                                      std::function<bool()> alive) override {
    note("shield");
    shield_alive_seen = alive();
    if (shield_throws) throw std::runtime_error("截图失败");
    if (during_shield) during_shield();
    log("自动开罩：已处理");
    return shield_run;
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Holds the switch to role `name` until `open_gate`.
  void wait_at_gate() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return gate_entered; });
  }
  void open_gate() {
    std::lock_guard lock(mutex_);
    gate_open = true;
    cv_.notify_all();
  }

  common::TaskResult app_answer{true, ""};
  bool home_ok = true;
  std::function<common::TaskResult(const std::string&)> switch_answer;
  titan_runner::ShieldRun shield_run{{true, "已开罩"}, "shielded", false, 0};
  bool shield_alive_seen = false;
  bool shield_throws = false;
  // Runs inside the protection flow (the flow's own screen steps).
  std::function<void()> during_shield;
  std::string gate_name;

 private:
  void note(const std::string& s) {
    std::lock_guard lock(mutex_);
    calls_.push_back(s);
  }
  std::shared_ptr<humanize::HumanChannel> ch_;
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
  bool gate_entered = false;
  bool gate_open = false;
};

class Root : public aegis_widget::ShieldRoot {
 public:
  nlohmann::ordered_json rec = nlohmann::ordered_json::object();
  std::string broken;  // when set, reading the settings fails with it
  nlohmann::ordered_json auto_shield() const override {
    if (!broken.empty()) throw std::runtime_error(broken);
    return rec;
  }
  void set_auto_shield(nlohmann::ordered_json v) override { rec = std::move(v); }
  void _save_settings() override {}
};

inline Json account(const std::string& name, Json more = Json::object()) {
  Json a = {{"hwnd", 77},
            {"title", "MuMu-1"},
            {"label", name},
            {"key", name},
            {"role", {{"name", name}}},
            {"params", {{"level", 8}, {"fallback", {7}}, {"minutes", 3}, {"step_wait", 0.8}}}};
  if (more.is_object()) a.update(more);
  return a;
}

// Red along every edge: the game's alarm glow.
inline void paint_glow(common::Frame& f) {
  cv::rectangle(f, cv::Rect(0, 0, f.cols, f.rows), cv::Scalar(0, 0, 235), 40);
}

struct WorkerRig {
  testkit::ScopedFakeClock clock;
  testkit::ScreenScript script{&*clock};
  std::shared_ptr<humanize::HumanChannel> ch;
  std::shared_ptr<FakeSession> session;
  Root root;
  mutable std::mutex log_mutex;
  std::vector<std::string> logs_;
  std::atomic<bool> running{true};
  std::atomic<int> finished{0};
  std::atomic<int> sessions_made{0};

  explicit WorkerRig(const e2e::RallyWorld& w = {}) {
    e2e::describe_rally(script, w);
    ch = rally_test::exact_channel(script.channel());
    session = std::make_shared<FakeSession>(ch);
  }
  titan_runner::TitanArgs args(std::vector<Json> accounts) {
    titan_runner::TitanArgs a;
    a.hwnd = 77;
    a.title = "MuMu-1";
    a.label = "1";
    a.accounts = std::move(accounts);
    a.log = [this](const std::string& l) {
      std::lock_guard lock(log_mutex);
      logs_.push_back(l);
    };
    a.is_running = [this] { return running.load(); };
    a.session_fn = [this]() -> std::shared_ptr<titan_runner::WorkerSession> {
      ++sessions_made;
      return session;
    };
    a.on_finish = [this](titan_runner::TitanRunner&) { ++finished; };
    a.root = &root;
    return a;
  }
  std::vector<std::string> logs() const {
    std::lock_guard lock(log_mutex);
    return logs_;
  }
  void enable_shield() {
    root.rec = {{"enabled", true}, {"interval", 2}, {"shield_city", true}, {"recall_mine", true}};
  }
};

// Polls in real time (the worker runs on the fake clock) until `pred` holds.
template <class Pred>
bool eventually(Pred pred) {
  return testkit::wait_until(pred);
}

}  // namespace worker_test
