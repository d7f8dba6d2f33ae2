#include "titan_runner/worker_session.h"

#include "autopilot/hosting_session.h"
#include "autopilot/role_record.h"
#include "common/json_values.h"
#include "humanize/human_channel.h"

namespace titan_runner {
namespace {

std::optional<std::string> text_field(const nlohmann::json& j, const char* name) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return common::python_text(*it);
}

}  // namespace

autopilot::RoleTarget role_switch_target(const nlohmann::json& t) {
  autopilot::RoleTarget r;
  r.name = text_field(t, "name");
  r.kingdom = text_field(t, "kingdom");
  r.power = text_field(t, "power");
  r.account = text_field(t, "account");
  r.shared_account = t.value("shared_account", false);
  for (const auto& role : t.value("other_roles", nlohmann::json::array()))
    r.other_roles.push_back(autopilot::role_from_json(nlohmann::ordered_json::parse(role.dump())));
  return r;
}

namespace {

autopilot::ShieldOptions to_options(const nlohmann::json& o) {
  autopilot::ShieldOptions s;
  s.allow_buy = o.value("allow_buy", false);
  s.fallback = o.value("fallback", std::string("2"));
  s.min_troops = common::json_int(o.value("min_troops", nlohmann::json(0))).value_or(0);
  s.shield_city = o.value("shield_city", true);
  s.recall_mine = o.value("recall_mine", true);
  return s;
}

class HostingWorkerSession final : public WorkerSession {
 public:
  explicit HostingWorkerSession(std::unique_ptr<autopilot::HostingSession> s) : s_(std::move(s)) {}

  std::shared_ptr<humanize::HumanChannel> channel() override { return s_->ch; }
  void stop() override { s_->stop(); }
  void resume() override { s_->cancelled.store(false); }
  bool cancelled() const override { return s_->cancelled.load(); }
  common::TaskResult ensure_app(const std::optional<std::string>& expect,
                                const std::vector<std::string>& close) override {
    s_->options.expect_package = expect;
    s_->options.close_packages = close;
    return s_->_ensure_app();
  }
  bool back_home() override { return s_->back_home(); }
  common::TaskResult switch_role(const nlohmann::json& target) override {
    return s_->switch_role(role_switch_target(target));
  }
  common::TaskResult verify_role(const nlohmann::json& target) override {
    return s_->_verify_role(role_switch_target(target));
  }
  ShieldRun auto_shield(const nlohmann::json& options, std::function<void(const std::string&)> log,
                        std::function<bool()> alive) override {
    struct Restore {
      autopilot::HostingSession& s;
      autopilot::LogFn log;
      std::function<bool()> alive;
      ~Restore() {
        if (log) s.log = std::move(log);
        s.alive_fn = std::move(alive);
      }
    } restore{*s_, s_->log, s_->alive_fn};
    s_->log = std::move(log);
    s_->alive_fn = std::move(alive);
    s_->cancelled.store(false);
    ShieldRun run;
    run.answer = s_->auto_shield(to_options(options));
    run.result = s_->result.shield_result;
    run.glow = s_->result.shield_glow;
    run.recalled = static_cast<int>(s_->result.recalled_coords.size());
    return run;
  }

 private:
  std::unique_ptr<autopilot::HostingSession> s_;
};

}  // namespace

std::shared_ptr<WorkerSession> hosting_worker_session(std::unique_ptr<autopilot::HostingSession> session) {
  return std::make_shared<HostingWorkerSession>(std::move(session));
}

}  // namespace titan_runner
