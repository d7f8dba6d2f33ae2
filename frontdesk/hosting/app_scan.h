#pragma once
// The sub-account scan of an emulator's apps: one roles session per app, the
// session now running (for the dialog's stop), and saving what the user chose.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/input_channel.h"
#include "hosting/windows_scan.h"

namespace frontdesk::hosting {

class HostingController;

class AppScan {
 public:
  explicit AppScan(HostingController& owner) : owner_(owner) {}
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
  // Whether a scan session runs; the caller holds the owner's state lock.
  bool running_held() const { return scan_session_ != nullptr; }
  // Saving the scan dialog's result: settings, hosting and the message.
  ScanSaveOutcome save_scan_result(const ScanSelection& selection);
  // A hosting session of this window in the "roles" mode.
  std::shared_ptr<ScanSession> _roles_session(long long hwnd, std::shared_ptr<common::InputChannel> channel);

 private:
  HostingController& owner_;
  std::shared_ptr<ScanSession> scan_session_;  // guarded by the owner's state lock
};

}  // namespace frontdesk::hosting
