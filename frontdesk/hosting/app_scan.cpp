// The sub-account scan: one channel for the window, one role-scan session per
// app, the app in front first, on the scan dialog's worker thread; then
// saving the dialog's result: the window's apps and role lists into the
// settings, the hosted list, the log line and the message.
#include "hosting/app_scan.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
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
  // A stored 0 or null kingdom is read as none already; a text is kept as it is.
  return {role.kingdom.value_or(""), autopilot::role_key_name(role.name)};
}

std::shared_ptr<ScanSession> AppScan::scan_session() const {
  std::lock_guard guard(kernel_.lock());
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

  auto log_fn = [this](const std::string& m) { kernel_.log(m); };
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
  // The controller's last state text, which an app that says nothing falls
  // back to: the active account's, or this scan's own where none is active
  // (a first set-up from the window choice).
  auto host_msg = std::make_shared<std::string>();
  for (int i = 0; i < total; ++i) {
    if (cancelled()) break;
    const ScanApp& app = targets[i];
    const int idx = i + 1;
    const std::optional<std::string> pkg = app.package.empty() ? std::nullopt : std::optional(app.package);
    const std::string label = !app.label.empty() ? app.label : pkg ? *pkg : std::string(CURRENT_GAME_APP);
    if (on_progress) on_progress(idx, total, app, "启动游戏并进入角色管理…");

    auto status_msg = std::make_shared<std::string>();
    StateFn on_state = [this, status_msg, host_msg, idx, total, app, on_progress](autopilot::RunState st,
                                                                                  const std::string& m) {
      {
        std::lock_guard guard(kernel_.lock());
        *status_msg = m;
        *host_msg = m;
        if (kernel_.active_context()) kernel_.active().host_msg = m;
      }
      if (on_progress && st == autopilot::RunState::running) on_progress(idx, total, app, m);
    };
    std::shared_ptr<ScanSession> session =
        session_factory ? session_factory(hwnd, channel) : _roles_session(hwnd, channel);
    // A session made elsewhere keeps its own callback, told after the scan's.
    if (StateFn own = session_factory ? session->on_state() : StateFn{})
      on_state = [scan = std::move(on_state), own = std::move(own)](autopilot::RunState st, const std::string& m) {
        scan(st, m);
        own(st, m);
      };
    session->set_on_state(on_state);
    session->cooperative = true;
    session->hosting_display_account = {hwnd, title, pkg, total > 1, label};
    std::vector<std::string> others;
    for (const auto& p : pool)
      if (!pkg || p != *pkg) others.push_back(p);
    session->set_app(pkg, pkg ? others : std::vector<std::string>{});
    {
      std::lock_guard guard(kernel_.lock());
      scan_session_ = session;
      kernel_.changed();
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
        std::string last;
        {
          std::lock_guard guard(kernel_.lock());
          msg = *status_msg;
          last = kernel_.active_context() ? kernel_.active().host_msg : *host_msg;
        }
        if (msg.empty()) msg = last;
        if (msg.empty()) msg = "扫描失败，请确认游戏在主界面";
      }
    } catch (const std::exception& e) {
      ok = false;
      msg = error_kind(e) + ": " + e.what();
    }
    {
      std::lock_guard guard(kernel_.lock());
      if (scan_session_ == session) scan_session_.reset();
      kernel_.changed();
    }
    if (host_.services.closing) host_.services.closing->remove(session.get());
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

namespace {

bool ticked(const ScanSelection& s, const std::string& pkg, const RoleRecord& r) {
  auto p = s.role_picked.find(pkg);
  if (p == s.role_picked.end()) return false;
  auto t = p->second.find(scan_role_key(r));
  return t != p->second.end() && t->second;
}

const RoleList* roles_of(const ScanSelection& s, const std::string& pkg) {
  for (const auto& [p, rs] : s.roles_by_pkg)
    if (p == pkg) return &rs;
  return nullptr;
}

long long selected_count(const Json& record) {
  long long n = 0;
  if (!record.is_object() || !record.contains("roles") || !record["roles"].is_array()) return 0;
  for (const auto& r : record["roles"])
    if (r.is_object() && r.contains("selected") && r["selected"].is_boolean() && r["selected"].get<bool>()) ++n;
  return n;
}

}  // namespace

ScanSaveOutcome AppScan::save_scan_result(const ScanSelection& s) {
  const std::string& title = s.window.title;
  std::vector<const ScanApp*> real;
  for (const auto& a : s.apps)
    if (!a.package.empty()) real.push_back(&a);
  std::vector<std::string> chosen;
  for (const ScanApp* a : real) {
    auto picked = s.picked_apps.find(a->package);
    if (picked == s.picked_apps.end() || !picked->second) continue;
    const RoleList* rs = roles_of(s, a->package);
    bool any = !rs || rs->empty();
    if (rs)
      for (const auto& r : *rs)
        if (ticked(s, a->package, r)) any = true;
    if (any) chosen.push_back(a->package);
  }
  const std::set<std::string> chosen_set(chosen.begin(), chosen.end());
  const std::set<std::string> before(s.saved_packages.begin(), s.saved_packages.end());
  const bool has_loose = roles_of(s, "") != nullptr;

  long long role_total = 0;
  bool something = !chosen.empty();
  if (kernel_.presets) {
    std::lock_guard lock(kernel_.presets->lock);
    Json& apps_store = kernel_.presets->hosting_apps;
    Json& roles_store = kernel_.presets->hosting_roles;
    if (!apps_store.is_object()) apps_store = Json::object();
    if (!roles_store.is_object()) roles_store = Json::object();
    Json payload = Json::array();
    for (const ScanApp* a : real)
      if (a->game || chosen_set.count(a->package) || before.count(a->package))
        payload.push_back(
            Json{{"package", a->package}, {"label", a->label}, {"selected", chosen_set.count(a->package) > 0}});
    apps_store[title] = Json{{"apps", payload}};
    for (const auto& [pkg, rs] : s.roles_by_pkg) {
      const bool app_on = pkg.empty() || chosen_set.count(pkg);
      Json out = Json::array();
      for (const auto& r : rs) {
        RoleRecord item = r;
        item.selected = app_on && ticked(s, pkg, r);
        item.exception_key = autopilot::role_exception_key(item);
        out.push_back(autopilot::role_json(item));
      }
      roles_store[pkg.empty() ? title : title + "@" + pkg] = Json{{"roles", out}};
    }
    if (chosen.size() == 1) {
      const std::string app_key = title + "@" + chosen.front();
      if (roles_store.contains(app_key))
        roles_store[title] = roles_store[app_key];
      else
        roles_store.erase(title);
    } else if (!chosen.empty() || !has_loose) {
      roles_store.erase(title);
    }
    for (const auto& p : chosen_set) {
      auto it = roles_store.find(title + "@" + p);
      if (it != roles_store.end()) role_total += selected_count(*it);
    }
    if (chosen.empty() && has_loose && roles_store.contains(title)) role_total = selected_count(roles_store[title]);
    if (roles_store.contains(title) && selected_count(roles_store[title]) > 0) something = true;
  }
  if (kernel_.presets && kernel_.presets->save_settings) kernel_.presets->save_settings();

  ScanSaveOutcome out;
  bool hosted = false;
  std::set<long long> windows;
  {
    std::lock_guard guard(kernel_.lock());
    for (const auto& a : kernel_.accounts()) {
      if (a.hwnd == s.window.hwnd) hosted = true;
      if (a.hwnd) windows.insert(a.hwnd);
    }
  }
  if (hosted) {
    host_.queue_role_change(s.window);
    out.queued = true;
  } else if (!s.has_on_saved && something) {
    if (static_cast<int>(windows.size()) < host_.roster.window_limit()) {
      const auto entries = host_.roster._expand_roles(s.window);
      {
        std::lock_guard guard(kernel_.lock());
        std::vector<AccountEntry> extended = kernel_.accounts();
        for (const auto& e : entries) {
          extended.push_back(e.entry);
          host_.identities.set_entry_role(e.entry, e.role, e.game_account_id);
        }
        kernel_.set_accounts(extended);
      }
      if (kernel_.presets) {
        {
          std::lock_guard lock(kernel_.presets->lock);
          Json wins = kernel_.presets->hosting_windows.is_array() ? kernel_.presets->hosting_windows : Json::array();
          if (std::find(wins.begin(), wins.end(), Json(title)) == wins.end()) wins.push_back(title);
          kernel_.presets->hosting_windows = wins;
        }
        if (kernel_.presets->save_settings) kernel_.presets->save_settings();
      }
      out.added = true;
    } else {
      out.over_limit = true;
    }
  }
  kernel_.changed();
  {
    // The save draws the table itself; the new revision has the page's
    // view of the accounts built afresh.
    std::lock_guard guard(kernel_.lock());
    kernel_.changed();
  }

  const std::string apps_n = std::to_string(chosen.size());
  // The two texts that say the window's apps are hosted now.
  bool says_hosted = false;
  if (!chosen.empty() && role_total > 0) {
    out.msg = title + "：已保存 " + apps_n + " 个 App · " + std::to_string(role_total) + " 个子账号";
  } else if (chosen.size() > 1) {
    out.msg = title + "：" + apps_n + " 个游戏 App 轮流托管";
    says_hosted = true;
  } else if (chosen.size() == 1) {
    out.msg = title + "：已绑定游戏 App，闪退会自动重开";
    says_hosted = true;
  } else if (role_total > 0) {
    out.msg = title + "：已保存 " + std::to_string(role_total) + " 个子账号";
  } else {
    out.msg = title + "：已保存配置（未选定 App/账号）";
  }
  // The window did not join: a text that says its apps are hosted tells
  // why they are not.
  if (out.over_limit && says_hosted)
    out.msg += "；已达 " + std::to_string(host_.roster.window_limit()) + " 个窗口上限，「" + title + "」未加入托管";
  host_.log_for_window(title, out.msg);
  return out;
}

}  // namespace frontdesk::hosting
