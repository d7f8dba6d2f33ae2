// The real services: the emulator's background channel, the OCR engine and
// the composed autopilot session behind the controller's session interface.
#include <fmt/format.h>

#include "autopilot/hosting_session.h"
#include "borough_route/router_link.h"
#include "emu_link/keptlive.h"
#include "familiar_reforge/ocr.h"
#include "hosting/hosting_controller.h"
#include "hosting/mining_link.h"
#include "market_runner/merchant_link.h"
#include "os_bridge/window_state.h"
#include "runtime/device_channel.h"
#include "runtime/error_log.h"
#include "runtime/hardware_input.h"
#include "runtime/robust_click.h"
#include "titan_runner/cursor_link.h"
#include "titan_runner/rally_link.h"
#include "ursa_raid/ursa_raider.h"

namespace frontdesk::hosting {

namespace {

class AutopilotSession final : public HostedSession {
 public:
  explicit AutopilotSession(SessionStart start)
      : HostedSession(start.mode), session_(std::make_unique<autopilot::HostingSession>(start.callbacks)) {
    task = start.task;
  }

  void run(autopilot::Mode m) override {
    session_->options = options;
    session_->task = task;
    if (log) session_->log = log;
    if (on_roles) session_->on_roles = on_roles;
    session_->mining_worker = mining_worker;
    session_->mining_allowed = mining_allowed;
    session_->mining_reserve = mining_reserve;
    session_->run(m);
    options = session_->options;
    result = session_->result;
  }
  void stop() override { session_->stop(); }
  bool cancelled() const override { return session_->cancelled.load(); }
  std::shared_ptr<humanize::HumanChannel> channel() override { return session_->ch; }
  std::function<bool()> alive_fn() override {
    auto* s = session_.get();
    return [s] { return s->alive(); };
  }
  std::optional<autopilot::ErrorSnapshot> take_error_snapshot() override {
    std::optional<autopilot::ErrorSnapshot> kept;
    kept.swap(session_->result._error_snapshot);
    return kept;
  }
  std::optional<common::Frame> grab() override {
    if (!session_->ch) return std::nullopt;
    return session_->ch->inner().grab();
  }
  std::optional<autopilot::OcrLines> ocr() override { return session_->ocr(); }

 private:
  std::unique_ptr<autopilot::HostingSession> session_;
};

}  // namespace

void install_run_mode_engines(HostingServices& s) {
  // Each engine library installs itself here with one line. A mode left
  // without its engine fails its start with a clear message and the other
  // tasks go on.
  market_runner::install_merchant_link();
  ursa_raid::install_bear_hunter();
  titan_runner::install_rally_link();
  titan_runner::install_cursor_channel();
  borough_route::install_town_router();
  s.make_miner = make_hosting_miner;
}

autopilot::ClickFn main_window_click(autopilot::LogFn log) {
  return [log = std::move(log)](int x, int y) { return robust_click(x, y, 0.055, 0.035, log); };
}

HostingServices program_services() {
  HostingServices s;
  install_run_mode_engines(s);
  s.record_error = [](std::string_view doing, std::exception_ptr e) { _record_gui_error(doing, e); };
  s.is_window_valid = [](long long hwnd) { return os_bridge::is_window(static_cast<common::Hwnd>(hwnd)); };
  s.ocr_ready = [] { return familiar_reforge::get_ocr() != nullptr; };
  s.ocr_error = [] { return familiar_reforge::ocr_error(); };
  s.keptlive_warning = [](long long hwnd) { return emu_link::keptlive_warning(static_cast<common::Hwnd>(hwnd)); };
  s.open_channel = [](long long hwnd, autopilot::LogFn log) -> std::shared_ptr<common::InputChannel> {
    return frontdesk::open_device_channel(static_cast<common::Hwnd>(hwnd), std::move(log));
  };
  s.foreground_package = [](long long hwnd) {
    return frontdesk::device_foreground_package(static_cast<common::Hwnd>(hwnd));
  };
  s.list_apps = [](long long hwnd) -> std::optional<std::vector<ScanApp>> {
    const auto apps = frontdesk::list_device_apps(static_cast<common::Hwnd>(hwnd));
    if (!apps) return std::nullopt;
    std::vector<ScanApp> out;
    for (const auto& a : *apps) out.push_back({a.package, a.label, a.game});
    return out;
  };
  s.make_session = [](SessionStart start) -> std::shared_ptr<HostedSession> {
    return std::make_shared<AutopilotSession>(std::move(start));
  };
  s.click_fn = main_window_click({});
  s.key_fn = [](const std::string& key) { press_key_hardware(key); };
  return s;
}

}  // namespace frontdesk::hosting
