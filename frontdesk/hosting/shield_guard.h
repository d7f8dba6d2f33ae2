#pragma once
// The shield guard: a thread that watches the hosted windows for attack
// alarms. It owns its thread, its recogniser seams and the quiet periods
// after a shield run; everything else it asks of its controller through
// `Host`.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/frame.h"
#include "common/input_channel.h"
#include "common/ocr_line.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class ShieldGuard {
 public:
  static constexpr double GUARD_FAIL_INTERVAL = 30;

  // The captures and recognisers; tests put fakes here. Without
  // open_channel the guard opens the host's channel.
  struct Seams {
    std::function<std::shared_ptr<common::InputChannel>(long long hwnd)> open_channel;
    std::function<bool(const common::Frame&)> red_glow;
    std::function<bool(const common::Frame&)> badge_candidate;
    std::function<common::OcrLines(const common::Frame&)> ocr;
    std::function<bool(const common::Frame&, const common::OcrLines&)> badge;
    std::function<void(const common::Frame&, long long hwnd, const std::function<void(const std::string&)>&)>
        badge_miss;
    // Stands in for the whole start, settings check and thread (tests count the starts).
    std::function<void()> start_watch;
  };
  static Seams default_seams();

  // What the guard asks of its controller, from the guard thread.
  struct Host {
    std::function<rota_engine::Json()> shield_settings;
    std::function<bool()> hosting_on;
    std::function<std::vector<rota_engine::AccountEntry>()> accounts;
    // Paused, offline or otherwise not to be watched now.
    std::function<bool(const rota_engine::AccountEntry&)> skip;
    // A shield run of the window is under way.
    std::function<bool(long long hwnd)> shielding;
    std::function<std::shared_ptr<common::InputChannel>(long long hwnd)> open_channel;
    std::function<void(long long hwnd, const std::string& label, const std::string& message)> raise_alert;
    std::function<void(const std::string& title, const std::string& message)> log;
  };

  explicit ShieldGuard(Host host) : host_(std::move(host)) {}
  ~ShieldGuard() { _stop_guard_watch(); }
  ShieldGuard(const ShieldGuard&) = delete;
  ShieldGuard& operator=(const ShieldGuard&) = delete;

  Seams seams = default_seams();

  // Starts the thread when the settings have the guard on and none runs.
  void _start_guard_watch();
  // Asks the guard to end and waits for it.
  void _stop_guard_watch();
  bool guard_running() const;
  // No alarm is raised for the window until `until` (a shield run just ended).
  void set_quiet(long long hwnd, double until);
  std::optional<double> quiet_until(long long hwnd) const;

 private:
  using Channels = std::map<long long, std::pair<std::shared_ptr<common::InputChannel>, double>>;
  struct Thread {
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> done{false};
    std::jthread thread;
  };
  void _guard_loop(std::stop_token stop);
  void _guard_pass(Channels& channels, double& wait, const rota_engine::Json& shield);
  std::shared_ptr<common::InputChannel> _guard_channel(long long hwnd);

  Host host_;
  mutable std::mutex lock_;  // quiet periods
  std::map<long long, double> quiet_;
  std::shared_ptr<Thread> thread_;
};

}  // namespace frontdesk::hosting
