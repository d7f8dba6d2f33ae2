#pragma once
// The sub-account scan of an emulator's apps: one roles session per app, the
// session now running (for the dialog's stop), and saving what the user chose.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/input_channel.h"
#include "hosting/windows_scan.h"

namespace frontdesk::hosting {

class HostingKernel;
class IdentityOutcome;
class WindowRoster;
struct HostingServices;

class AppScan {
 public:
  // The sessions it starts, the window list and identities a saved result
  // goes into, the role change of a running host, the window's log.
  struct Host {
    const HostingServices& services;
    WindowRoster& roster;
    IdentityOutcome& identities;
    std::function<void(const WindowRecord&)> queue_role_change;
    std::function<void(std::string_view title, std::string_view msg)> log_for_window;
  };
  AppScan(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  AppScan(const AppScan&) = delete;
  AppScan& operator=(const AppScan&) = delete;

  ScanResults _scan_emulator_apps(long long hwnd, const std::string& title, const std::vector<ScanApp>& apps_to_scan,
                                  const std::vector<std::string>& close_packages = {},
                                  const std::shared_ptr<std::atomic<bool>>& cancel_event = nullptr,
                                  const ScanProgressFn& on_progress = {}, const ScanAppDoneFn& on_app_done = {},
                                  const ScanChannelFactory& channel_factory = {},
                                  const ScanSessionFactory& session_factory = {});
  // The scan's session now running; none between apps and outside a scan.
  std::shared_ptr<ScanSession> scan_session() const;
  // Stops the scan's current session, when there is one.
  void stop_scan_session();
  // Whether a scan session runs; the caller holds the kernel's lock.
  bool running_held() const { return scan_session_ != nullptr; }
  // Saving the scan dialog's result: settings, hosting and the message.
  ScanSaveOutcome save_scan_result(const ScanSelection& selection);
  // A hosting session of this window in the "roles" mode.
  std::shared_ptr<ScanSession> _roles_session(long long hwnd, std::shared_ptr<common::InputChannel> channel);

 private:
  HostingKernel& kernel_;
  Host host_;
  std::shared_ptr<ScanSession> scan_session_;  // guarded by the kernel's lock
};

}  // namespace frontdesk::hosting
