// The shield guard: a thread per hosting controller that watches the hosted
// windows for attack alarms and stops a task that can stop, so that the
// shield flow comes first.
#include <algorithm>
#include <condition_variable>

#include "autopilot/attack_signs.h"
#include "autopilot/recognition.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "hosting/hosting_controller.h"
#include "runtime/error_log.h"

namespace frontdesk::hosting {

struct HostingController::GuardThread {
  std::mutex lock;
  std::condition_variable wake;
  std::atomic<bool> done{false};
  std::jthread thread;
};

namespace {

// Closes every channel the guard opened, whatever ends the loop.
struct ChannelCloser {
  std::map<long long, std::pair<std::shared_ptr<common::InputChannel>, double>>& channels;
  ~ChannelCloser() {
    for (auto& [hwnd, entry] : channels) {
      if (!entry.first) continue;
      try {
        entry.first->close();
      } catch (...) {
        // One channel that fails to close does not keep the others open.
      }
    }
  }
};

bool interruptible(std::string_view mode) {
  return std::find(SHIELD_INTERRUPTIBLE.begin(), SHIELD_INTERRUPTIBLE.end(), mode) != SHIELD_INTERRUPTIBLE.end();
}

}  // namespace

HostingController::GuardSeams HostingController::default_guard_seams() {
  // No open_channel: the guard opens the background channel of the services.
  GuardSeams s;
  s.red_glow = [](const common::Frame& f) { return autopilot::screen_red_glow(f); };
  s.badge_candidate = [](const common::Frame& f) { return autopilot::incoming_badge_candidate(f); };
  s.ocr = [](const common::Frame& f) { return autopilot::ocr_frame(f, false); };
  s.badge = [](const common::Frame& f, const common::OcrLines& lines) {
    return autopilot::incoming_badge(f, lines).has_value();
  };
  s.badge_miss = [](const common::Frame& f, long long hwnd, const std::function<void(const std::string&)>& log) {
    autopilot::log_badge_miss(f, std::to_string(hwnd), log);
  };
  return s;
}

void HostingController::_start_guard_watch() {
  const Json shield = _shield_settings();
  if (!shield.is_object() || !common::json_truthy(shield.value("enabled", Json(false)))) return;
  if (guard_running()) return;
  _stop_guard_watch();
  {
    std::lock_guard guard(_state_guard());
    guard_failures_ = 0;
    guard_health_.clear();
  }
  guard_ = std::make_shared<GuardThread>();
  guard_->thread = std::jthread([this](std::stop_token stop) {
    _guard_loop(stop);
    guard_->done = true;
  });
}

void HostingController::_stop_guard_watch() {
  if (!guard_) return;
  guard_->thread.request_stop();
  {
    std::lock_guard lock(guard_->lock);
    guard_->wake.notify_all();
  }
  if (guard_->thread.joinable()) guard_->thread.join();
  guard_.reset();
}

bool HostingController::guard_running() const { return guard_ && !guard_->done.load(); }

std::string HostingController::guard_health() const {
  std::lock_guard guard(_state_guard());
  return guard_health_;
}

std::map<long long, double> HostingController::shield_alert_times() const {
  std::lock_guard guard(_state_guard());
  std::map<long long, double> out;
  for (const auto& [hwnd, at] : _shield_alerts) out[hwnd] = at.is_number() ? at.get<double>() : 0.0;
  return out;
}

// One pass that throws is logged and the loop goes on: a silent end of the
// guard would leave the accounts without attack protection. After three
// failing passes in a row the page is told.
void HostingController::_guard_loop(std::stop_token stop) {
  std::map<long long, std::pair<std::shared_ptr<common::InputChannel>, double>> channels;
  ChannelCloser closer{channels};
  std::stop_callback wake_on_stop(stop, [this] {
    std::lock_guard lock(guard_->lock);
    guard_->wake.notify_all();
  });
  auto hosting_on = [this] {
    std::lock_guard guard(_state_guard());
    return host_enabled;
  };
  while (!stop.stop_requested() && hosting_on()) {
    double wait = 60.0;
    try {
      const Json shield = _shield_settings();
      if (!shield.is_object() || !common::json_truthy(shield.value("enabled", Json(false)))) break;
      // A pass that captured nothing proves nothing either way.
      if (_guard_pass(channels, wait, shield)) {
        std::lock_guard guard(_state_guard());
        guard_failures_ = 0;
        guard_health_.clear();
      }
    } catch (const std::exception& e) {
      error_log().record(std::string("受袭保护哨兵出错：") + e.what());
      bool tell = false;
      {
        std::lock_guard guard(_state_guard());
        tell = ++guard_failures_ == GUARD_DEGRADED_AFTER;
        if (guard_failures_ >= GUARD_DEGRADED_AFTER) guard_health_ = "受袭保护检测连续出错，自动开罩可能失效";
      }
      if (tell) _log_for_window(NO_WINDOW_TITLE, "受袭保护检测连续出错，自动开罩可能失效，请查看错误日志");
    }
    std::unique_lock lock(guard_->lock);
    common::clock().wait_until_true(
        guard_->wake, lock, [&] { return stop.stop_requested(); }, std::max(0.2, std::min(wait, 0.5)));
  }
}

bool HostingController::_guard_pass(
    std::map<long long, std::pair<std::shared_ptr<common::InputChannel>, double>>& channels, double& wait,
    const Json& shield) {
  bool looked = false;
  std::vector<AccountEntry> accounts;
  {
    std::lock_guard guard(_state_guard());
    accounts = _hosting_accounts;
  }
  double interval_setting = 2;
  if (auto v = shield.find("interval"); v != shield.end() && v->is_number())
    interval_setting = std::clamp(v->get<double>(), 1.0, 60.0);
  for (const auto& account : accounts) {
    {
      std::lock_guard guard(_state_guard());
      if (!host_enabled) break;
    }
    if (host_paused || _title_paused(account) || _is_offline(account)) continue;
    double interval = interval_setting;
    wait = std::min(wait, interval);
    const long long hwnd = account.hwnd;
    auto& [channel, due] = channels[hwnd];
    if (common::now() < due) continue;
    const std::string label = account.label.empty() ? account.title : account.label;
    std::optional<common::Frame> frame;
    try {
      if (!channel) channel = _guard_channel(hwnd);
      frame = channel->grab();
    } catch (const std::exception& e) {
      _log_for_window(label, std::string("受袭保护哨兵截图失败：") + e.what());
      channel.reset();
      frame.reset();
      interval = std::max(interval, GUARD_FAIL_INTERVAL);
    }
    due = common::now() + interval;
    if (!frame || frame->empty()) continue;
    looked = true;
    {
      std::lock_guard guard(_state_guard());
      auto q = _shield_quiet.find(hwnd);
      if (q != _shield_quiet.end() && common::now() < q->second) continue;
    }
    std::vector<HostingController*> controllers{this};
    for (const auto& e : _live_engines_threadsafe()) controllers.push_back(e.get());
    const bool shielding = std::any_of(controllers.begin(), controllers.end(), [&](HostingController* w) {
      auto s = w ? w->host_session() : nullptr;
      return s && s->mode == "shield" && s->hwnd() == hwnd;
    });
    if (shielding) continue;
    if (guard_seams.red_glow(*frame)) {
      _raise_shield_alert(hwnd, label, "自动开罩/防撞：发现屏幕周边红光警报，立即中断回城检查来袭");
      continue;
    }
    if (!guard_seams.badge_candidate(*frame)) {
      guard_seams.badge_miss(*frame, hwnd, [this, &label](const std::string& m) { _log_for_window(label, m); });
      continue;
    }
    common::OcrLines lines;
    try {
      lines = guard_seams.ocr(*frame);
    } catch (...) {
      lines.clear();
    }
    if (guard_seams.badge(*frame, lines)) _raise_shield_alert(hwnd, label, "自动开罩/防撞：发现来袭徽标，优先处理");
  }
  return looked;
}

// The guard's own background channel of the window, never the session's;
// what it logs is dropped.
std::shared_ptr<common::InputChannel> HostingController::_guard_channel(long long hwnd) {
  if (guard_seams.open_channel) return guard_seams.open_channel(hwnd);
  if (!services.open_channel) throw std::runtime_error("后台截图通道未接入");
  return services.open_channel(hwnd, [](const std::string&) {});
}

void HostingController::_raise_shield_alert(long long hwnd, const std::string& label, const std::string& message) {
  bool fresh = false;
  {
    std::lock_guard guard(_state_guard());
    fresh = !_shield_alerts.count(hwnd);
    _shield_alerts[hwnd] = common::now();
  }
  if (fresh) _log_for_window(label, message);
  _interrupt_for_shield(hwnd);
}

void HostingController::_interrupt_for_shield(long long hwnd) {
  std::vector<HostingController*> controllers{this};
  for (const auto& e : _live_engines_threadsafe()) controllers.push_back(e.get());
  for (HostingController* w : controllers) {
    if (!w || w->host_paused || w->_key_paused(w->_account_key())) continue;
    auto session = w->host_session();
    if (!session || session->hwnd() != hwnd) continue;
    if (!interruptible(session->mode) || session->cancelled()) continue;
    w->_shield_interrupted = true;
    session->stop();
    w->_log_for_window(w->_hosting_title(), "自动开罩：暂停当前任务，先开罩");
  }
}

void HostingController::_kick_shield_schedule() {
  {
    std::lock_guard guard(_state_guard());
    if (!host_enabled || host_paused || !_hosting_account) return;
    if (active().host_state == "running") return;
  }
  if (host_session()) return;
  _schedule_accounts();
}

}  // namespace frontdesk::hosting
