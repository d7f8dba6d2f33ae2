// The hosting session as the account scan drives it: the "roles" run on a
// channel the scan opened, and the running session as the strip shows it.
#include <atomic>
#include <mutex>

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

namespace {

class RolesScan final : public ScanSession {
 public:
  RolesScan(HostingKernel& kernel, const HostingServices& services, long long hwnd,
            std::shared_ptr<common::InputChannel> channel)
      : kernel_(kernel), services_(services), hwnd_(hwnd), channel_(std::move(channel)) {}

  void set_on_state(StateFn on_state) override { on_state_ = std::move(on_state); }
  void set_app(std::optional<std::string> expect_package, std::vector<std::string> close_packages) override {
    expect_ = std::move(expect_package);
    close_ = std::move(close_packages);
  }
  void run_roles() override {
    if (!services_.make_session) throw std::logic_error("没有可用的托管会话");
    SessionStart start;
    start.hwnd = hwnd_;
    start.mode = autopilot::Mode::roles;
    start.channel = channel_;
    start.callbacks.hwnd = static_cast<common::Hwnd>(hwnd_);
    start.callbacks.mode = autopilot::Mode::roles;
    start.callbacks.channel = channel_;
    start.callbacks.log = [this](const std::string& m) { kernel_.log(m); };
    start.callbacks.on_state = [this](autopilot::RunState st, const std::string& m) {
      if (on_state_) on_state_(st, m);
    };
    std::shared_ptr<HostedSession> session = services_.make_session(std::move(start));
    session->options.expect_package = expect_;
    session->options.close_packages = close_;
    session->options.cooperative = cooperative.load();
    {
      std::lock_guard lock(mutex_);
      session_ = session;
      // A stop that came before the session existed still holds.
      if (stopped_) session->stop();
    }
    session->run(autopilot::Mode::roles);
    std::lock_guard lock(mutex_);
    roles_ = session->result.roles_result;
  }
  RoleList roles_result() const override {
    std::lock_guard lock(mutex_);
    return roles_;
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (session_) session_->stop();
  }
  bool cancelled() const override {
    std::lock_guard lock(mutex_);
    return stopped_ || (session_ && session_->cancelled());
  }

 private:
  HostingKernel& kernel_;
  const HostingServices& services_;
  const long long hwnd_;
  const std::shared_ptr<common::InputChannel> channel_;
  StateFn on_state_;
  std::optional<std::string> expect_;
  std::vector<std::string> close_;
  mutable std::mutex mutex_;
  std::shared_ptr<HostedSession> session_;
  bool stopped_ = false;
  RoleList roles_;
};

}  // namespace

std::shared_ptr<ScanSession> AppScan::_roles_session(long long hwnd, std::shared_ptr<common::InputChannel> channel) {
  return std::make_shared<RolesScan>(kernel_, host_.services, hwnd, std::move(channel));
}

std::optional<RunningSession> HostingController::host_session_view() const {
  const std::shared_ptr<HostedSession> s = host_session();
  if (!s) return std::nullopt;
  return RunningSession{s.get(), s->mode, s->cancelled(), s};
}

}  // namespace frontdesk::hosting
