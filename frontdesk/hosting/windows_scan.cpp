// The sub-account scan: one channel for the window, one role-scan session per
// app, the app in front first; runs on the scan dialog's worker thread.
#include "hosting/windows_scan.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "autopilot/roles.h"
#include "runtime/device_channel.h"
#include "hosting/hosting_controller.h"
#include "common/input_channel.h"

namespace frontdesk::hosting {

std::string error_kind(const std::exception& e) {
  const char* raw = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> named(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && named ? named.get() : raw;
  if (auto at = name.rfind("::"); at != std::string::npos) name = name.substr(at + 2);
  return name;
}

std::pair<std::string, std::string> scan_role_key(const RoleRecord& role) {
  std::string kingdom = role.kingdom.value_or("");
  if (kingdom == "0") kingdom.clear();
  return {kingdom, autopilot::role_key_name(role.name)};
}

std::shared_ptr<ScanSession> AppScan::scan_session() const {
  std::lock_guard guard(owner_._state_guard());
  return scan_session_;
}

void AppScan::stop_scan_session() {
  if (auto s = scan_session()) s->stop();
}

ScanResults AppScan::_scan_emulator_apps(long long hwnd, const std::string& title,
                                         const std::vector<ScanApp>& apps_to_scan,
                                         const std::vector<std::string>& close_packages,
                                         const std::shared_ptr<std::atomic<bool>>& cancel_event,
                                         const ScanProgressFn& on_progress, const ScanAppDoneFn& on_app_done,
                                         const ScanChannelFactory& channel_factory,
                                         const ScanSessionFactory& session_factory) {
  std::vector<ScanApp> targets;
  for (const auto& a : apps_to_scan)
    if (!a.package.empty()) targets.push_back(a);
  if (targets.empty()) targets.push_back({"", CURRENT_GAME_APP, true});

  auto log_fn = [this](const std::string& m) { owner_.log(m); };
  std::shared_ptr<common::InputChannel> channel =
      channel_factory ? channel_factory(hwnd, log_fn) : frontdesk::open_device_channel(hwnd, log_fn);
  // The channel is closed however the loop ends.
  struct Closer {
    std::shared_ptr<common::InputChannel>& ch;
    ~Closer() {
      try {
        if (ch) ch->close();
      } catch (...) {
      }
    }
  } closer{channel};

  std::optional<std::string> front;
  if (auto* apps = dynamic_cast<common::AppControl*>(channel.get())) {
    try {
      front = apps->foreground_package();
    } catch (const std::exception&) {
      front.reset();
    }
  }
  if (front && !front->empty())
    std::stable_partition(targets.begin(), targets.end(), [&](const ScanApp& a) { return a.package == *front; });

  std::vector<std::string> pool;
  auto add = [&pool](const std::string& p) {
    if (!p.empty() && std::find(pool.begin(), pool.end(), p) == pool.end()) pool.push_back(p);
  };
  for (const auto& p : close_packages) add(p);
  for (const auto& t : targets) add(t.package);

  const int total = static_cast<int>(targets.size());
  ScanResults results;
  auto cancelled = [&cancel_event] { return cancel_event && cancel_event->load(); };
  for (int i = 0; i < total; ++i) {
    if (cancelled()) break;
    const ScanApp& app = targets[i];
    const int idx = i + 1;
    const std::optional<std::string> pkg = app.package.empty() ? std::nullopt : std::optional(app.package);
    const std::string label = !app.label.empty() ? app.label : pkg ? *pkg : std::string(CURRENT_GAME_APP);
    if (on_progress) on_progress(idx, total, app, "启动游戏并进入角色管理…");

    auto status_msg = std::make_shared<std::string>();
    StateFn on_state = [this, status_msg, idx, total, app, on_progress](const std::string& st, const std::string& m) {
      {
        std::lock_guard guard(owner_._state_guard());
        *status_msg = m;
        if (owner_.active_context()) owner_.active().host_msg = m;
      }
      if (on_progress && st == "running") on_progress(idx, total, app, m);
    };
    std::shared_ptr<ScanSession> session =
        session_factory ? session_factory(hwnd, channel) : _roles_session(hwnd, channel);
    session->set_on_state(on_state);
    session->cooperative = true;
    session->hosting_display_account = {hwnd, title, pkg, total > 1, label};
    std::vector<std::string> others;
    for (const auto& p : pool)
      if (!pkg || p != *pkg) others.push_back(p);
    session->set_app(pkg, pkg ? others : std::vector<std::string>{});
    {
      std::lock_guard guard(owner_._state_guard());
      scan_session_ = session;
      owner_._page_changed();
    }
    RoleList roles;
    bool ok = false;
    std::string msg;
    try {
      session->run_roles();
      roles = session->roles_result();
      ok = !roles.empty();
      if (ok) {
        msg = "扫描到 " + std::to_string(roles.size()) + " 个账号";
      } else {
        std::string host_msg;
        {
          std::lock_guard guard(owner_._state_guard());
          msg = *status_msg;
          if (owner_.active_context()) host_msg = owner_.active().host_msg;
        }
        if (msg.empty()) msg = host_msg;
        if (msg.empty()) msg = "扫描失败，请确认游戏在主界面";
      }
    } catch (const std::exception& e) {
      ok = false;
      msg = error_kind(e) + ": " + e.what();
    }
    {
      std::lock_guard guard(owner_._state_guard());
      if (scan_session_ == session) scan_session_.reset();
      owner_._page_changed();
    }
    if (cancelled() || session->cancelled()) break;
    bool replaced = false;
    for (auto& [k, r] : results)
      if (k == app.package) {
        r = {ok, roles, msg};
        replaced = true;
      }
    if (!replaced) results.emplace_back(app.package, ScanResult{ok, roles, msg});
    if (on_app_done) on_app_done(pkg, ok, roles, msg);
  }
  return results;
}

}  // namespace frontdesk::hosting
