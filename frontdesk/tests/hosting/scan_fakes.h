#pragma once
// A fake channel and a scripted role-scan session for the sub-account scan.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosting/windows_scan.h"
#include "common/input_channel.h"

namespace fdtest {

using frontdesk::hosting::RoleList;
using frontdesk::hosting::RoleRecord;

class FakeChannel : public common::InputChannel, public common::AppControl {
 public:
  FakeChannel() : common::InputChannel(1, {}) {}
  std::optional<std::string> front;
  bool front_throws = false;
  int closes = 0;
  std::optional<common::Rect> rect() override { return std::nullopt; }
  std::optional<common::Frame> grab() override { return std::nullopt; }
  std::optional<common::Frame> grab_foreground() override { return std::nullopt; }
  bool click(common::FracPoint) override { return false; }
  bool key(const std::string&) override { return false; }
  bool swipe(common::FracPoint, common::FracPoint, double, int) override { return false; }
  bool swipe_path(const std::vector<common::FracPoint>&, double) override { return false; }
  void close() override { ++closes; }
  std::optional<std::string> foreground_package() override {
    if (front_throws) throw std::runtime_error("dumpsys failed");
    return front;
  }
  bool launch_app(const std::string&) override { return true; }
  bool stop_app(const std::string&) override { return true; }
};

inline RoleRecord role(const std::string& name, const std::string& kingdom, bool current = false) {
  RoleRecord r;
  r.name = name;
  r.kingdom = kingdom;
  if (current) r.current = true;
  return r;
}

// What one session of the script does: the states it reports, the roles it
// leaves, and a hook run in the middle of its run.
struct SessionScript {
  SessionScript(std::vector<std::pair<autopilot::RunState, std::string>> s = {}, RoleList r = {},
                std::function<void()> d = {}, bool t = false)
      : states(std::move(s)), roles(std::move(r)), during(std::move(d)), throws(t) {}
  std::vector<std::pair<autopilot::RunState, std::string>> states;
  RoleList roles;
  std::function<void()> during;
  bool throws = false;
};

class ScriptedSession : public frontdesk::hosting::ScanSession {
 public:
  explicit ScriptedSession(SessionScript s) : script_(std::move(s)) {}
  std::optional<std::string> expect;
  std::vector<std::string> close;
  void set_on_state(frontdesk::hosting::StateFn fn) override { on_state_ = std::move(fn); }
  frontdesk::hosting::StateFn on_state() const override { return on_state_; }
  void set_app(std::optional<std::string> e, std::vector<std::string> c) override {
    expect = std::move(e);
    close = std::move(c);
  }
  void run_roles() override {
    for (const auto& [st, m] : script_.states)
      if (on_state_) on_state_(st, m);
    if (script_.during) script_.during();
    if (script_.throws) throw std::logic_error("角色页坏了");
    if (!stopped_) roles_ = script_.roles;
  }
  RoleList roles_result() const override { return roles_; }
  void stop() override { stopped_ = true; }
  bool cancelled() const override { return stopped_; }

 private:
  SessionScript script_;
  frontdesk::hosting::StateFn on_state_;
  RoleList roles_;
  std::atomic<bool> stopped_{false};
};

// Hands out one scripted session per app, in order, and keeps them.
struct SessionBook {
  std::vector<SessionScript> scripts;
  std::vector<std::shared_ptr<ScriptedSession>> made;
  // The callback each session holds when it is made; none: it holds none.
  frontdesk::hosting::StateFn own_on_state;
  frontdesk::hosting::ScanSessionFactory factory() {
    return [this](long long, std::shared_ptr<common::InputChannel>) {
      SessionScript s = made.size() < scripts.size() ? scripts[made.size()] : SessionScript{};
      auto session = std::make_shared<ScriptedSession>(s);
      if (own_on_state) session->set_on_state(own_on_state);
      made.push_back(session);
      return session;
    };
  }
};

}  // namespace fdtest
