// The guard thread: one pass over the hosted windows every second or two;
// a pass that throws goes to the error log and the loop goes on, since a
// silent end would leave the accounts without attack protection.
#include "hosting/shield_guard.h"

#include <algorithm>
#include <stdexcept>

#include "autopilot/attack_signs.h"
#include "autopilot/recognition.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "runtime/error_log.h"

namespace frontdesk::hosting {

using rota_engine::Json;

namespace {

// Closes every channel the guard opened, whatever ends the loop.
template <typename Channels>
struct ChannelCloser {
  Channels& channels;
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

bool enabled(const Json& shield) {
  return shield.is_object() && common::json_truthy(shield.value("enabled", Json(false)));
}

}  // namespace

ShieldGuard::Seams ShieldGuard::default_seams() {
  // No open_channel: the guard opens the host's background channel.
  Seams s;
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

void ShieldGuard::_start_guard_watch() {
  if (seams.start_watch) {
    seams.start_watch();
    return;
  }
  if (!enabled(host_.shield_settings())) return;
  if (guard_running()) return;
  _stop_guard_watch();
  thread_ = std::make_shared<Thread>();
  thread_->thread = std::jthread([this, t = thread_](std::stop_token stop) {
    _guard_loop(stop);
    t->done = true;
  });
}

void ShieldGuard::_stop_guard_watch() {
  if (!thread_) return;
  thread_->thread.request_stop();
  {
    std::lock_guard lock(thread_->lock);
    thread_->wake.notify_all();
  }
  if (thread_->thread.joinable()) thread_->thread.join();
  thread_.reset();
}

bool ShieldGuard::guard_running() const { return thread_ && !thread_->done.load(); }

void ShieldGuard::set_quiet(long long hwnd, double until) {
  std::lock_guard guard(lock_);
  quiet_[hwnd] = until;
}

std::optional<double> ShieldGuard::quiet_until(long long hwnd) const {
  std::lock_guard guard(lock_);
  auto it = quiet_.find(hwnd);
  if (it == quiet_.end()) return std::nullopt;
  return it->second;
}

void ShieldGuard::_guard_loop(std::stop_token stop) {
  Channels channels;
  ChannelCloser<Channels> closer{channels};
  // Woken by _stop_guard_watch(), which notifies under the wait's lock. No
  // std::stop_callback: with MinGW's libstdc++ its destructor can wait for
  // ever on a release it missed, and the stop never ends.
  const std::shared_ptr<Thread> t = thread_;
  while (!stop.stop_requested() && host_.hosting_on()) {
    double wait = 60.0;
    try {
      const Json shield = host_.shield_settings();
      if (!enabled(shield)) break;
      _guard_pass(channels, wait, shield);
    } catch (const std::exception& e) {
      error_log().record(std::string("受袭保护哨兵出错：") + e.what());
    }
    std::unique_lock lock(t->lock);
    common::clock().wait_until_true(
        t->wake, lock, [&] { return stop.stop_requested(); }, std::clamp(wait, 0.2, 0.5));
  }
}

void ShieldGuard::_guard_pass(Channels& channels, double& wait, const Json& shield) {
  const std::vector<rota_engine::AccountEntry> accounts = host_.accounts();
  double interval_setting = 2;
  if (auto v = shield.find("interval"); v != shield.end() && v->is_number())
    interval_setting = std::clamp(v->get<double>(), 1.0, 60.0);
  for (const auto& account : accounts) {
    if (!host_.hosting_on()) break;
    if (host_.skip(account)) continue;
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
      host_.log(label, std::string("受袭保护哨兵截图失败：") + e.what());
      channel.reset();
      frame.reset();
      interval = std::max(interval, GUARD_FAIL_INTERVAL);
    }
    due = common::now() + interval;
    if (!frame || frame->empty()) continue;
    if (auto quiet = quiet_until(hwnd); quiet && common::now() < *quiet) continue;
    if (host_.shielding(hwnd)) continue;
    if (seams.red_glow(*frame)) {
      host_.raise_alert(hwnd, label, "自动开罩/防撞：发现屏幕周边红光警报，立即中断回城检查来袭");
      continue;
    }
    if (!seams.badge_candidate(*frame)) {
      seams.badge_miss(*frame, hwnd, [this, &label](const std::string& m) { host_.log(label, m); });
      continue;
    }
    common::OcrLines lines;
    try {
      lines = seams.ocr(*frame);
    } catch (...) {
      lines.clear();
    }
    if (seams.badge(*frame, lines)) host_.raise_alert(hwnd, label, "自动开罩/防撞：发现来袭徽标，优先处理");
  }
}

// The guard's own background channel of the window, never the session's.
std::shared_ptr<common::InputChannel> ShieldGuard::_guard_channel(long long hwnd) {
  if (seams.open_channel) return seams.open_channel(hwnd);
  if (!host_.open_channel) throw std::runtime_error("后台截图通道未接入");
  return host_.open_channel(hwnd);
}

}  // namespace frontdesk::hosting
