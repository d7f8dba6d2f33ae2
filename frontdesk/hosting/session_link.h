#pragma once
// What a hosting controller needs from outside to run sessions and engines:
// the main window, the emulator, the OCR engine and the session itself, as
// one bundle of functions. The program fills it with the real services;
// tests give fakes, so no test touches a device or waits for real time.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/mining_worker.h"
#include "autopilot/run_mode.h"
#include "autopilot/session.h"
#include "common/input_channel.h"
#include "ui_kit/scheduler.h"
#include "rota_engine/feature_checks.h"
#include "rota_engine/rota_engine.h"

namespace autopilot {
struct TaskFacts;
}

namespace frontdesk::hosting {

using rota_engine::AccountEntry;
using Json = nlohmann::ordered_json;

// The account's gathering worker as the hosting outcome reads it.
class HostingMiner : public autopilot::MiningWorker {
 public:
  std::optional<int> known_capacity;
  bool all_exhausted = false;
  // Read without a fallback: a worker that left none fails the outcome.
  std::optional<double> next_check;
  double musk_deadline = 0;
  bool musk_pending = false;
  std::optional<Json> params;
  // Set after a shield run recalled gathering marches: no launch before then.
  double hold_until = 0;
  std::size_t recalled = 0;
};

// The constructor arguments of one session.
struct SessionStart {
  long long hwnd = 0;
  autopilot::Mode mode = autopilot::Mode::all;
  // The row a task's run runs; none: the task table's row of the mode.
  const autopilot::TaskFacts* task = nullptr;
  double daily_skip_until = 0;
  bool daily_auto_claim = true;
  std::shared_ptr<common::InputChannel> channel;
  autopilot::SessionArgs callbacks;  // log, click, key and the on_* functions
};

// One hosting session as its controller drives it. The controller fills the
// fields before the thread starts; the session reads them at run and leaves
// its results here.
class HostedSession {
 public:
  explicit HostedSession(autopilot::Mode mode) : mode(mode) {}
  virtual ~HostedSession() = default;
  HostedSession(const HostedSession&) = delete;
  HostedSession& operator=(const HostedSession&) = delete;

  virtual void run(autopilot::Mode mode) = 0;
  // Safe from any thread.
  virtual void stop() = 0;
  virtual bool cancelled() const = 0;
  // The humanised channel and the run test, for the mining worker.
  virtual std::shared_ptr<humanize::HumanChannel> channel() { return nullptr; }
  virtual std::function<bool()> alive_fn() { return {}; }
  // The window of the session's channel; 0 before it has one.
  long long hwnd() {
    auto ch = channel();
    return ch ? static_cast<long long>(ch->inner().hwnd()) : 0;
  }
  // What the session kept of the screen at its last error, taken once.
  virtual std::optional<autopilot::ErrorSnapshot> take_error_snapshot() {
    std::optional<autopilot::ErrorSnapshot> kept;
    kept.swap(result._error_snapshot);
    return kept;
  }
  // A fresh capture and its reading; none when the session has no channel.
  virtual std::optional<common::Frame> grab() { return std::nullopt; }
  virtual std::optional<autopilot::OcrLines> ocr() { return std::nullopt; }

  const autopilot::Mode mode;
  // The task row the session runs; none: the task table's row of the mode.
  const autopilot::TaskFacts* task = nullptr;
  autopilot::SessionOptions options;
  autopilot::LogFn log;
  autopilot::RolesFn on_roles;
  std::shared_ptr<HostingMiner> mining_worker;
  std::function<bool()> mining_allowed;
  std::function<int()> mining_reserve;

  autopilot::SessionResult result;
};

// The name a run goes by in the logs and the records it keeps: its mode's,
// or the key of a row from outside the table, which runs under no mode.
std::string run_name(autopilot::Mode mode, const autopilot::TaskFacts* row);

// The main window's sessions whose hosting window closed while they ran.
class ClosingSessions {
 public:
  void add(const void* session) {
    std::lock_guard lock(mutex_);
    set_.insert(session);
  }
  void remove(const void* session) {
    std::lock_guard lock(mutex_);
    set_.erase(session);
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return set_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::set<const void*> set_;
};

// The bear hunt settings of the main window for one run.
struct BearConfig {
  Json cfg;                     // {"groups": [...], "end": ...}
  bool default_groups = false;  // the main window had none: formation 1
};

struct ScanApp;

struct HostingServices {
  // Timers on the UI thread; every controller of one page shares them.
  std::shared_ptr<ui_kit::Scheduler> scheduler;
  // The main window as the dispatch checks read it.
  std::function<rota_engine::FeatureRoot()> root;
  std::shared_ptr<ClosingSessions> closing = std::make_shared<ClosingSessions>();
  // A warning box titled "提示"; `main_window` picks its parent.
  std::function<void(const std::string& text, bool main_window)> warn;
  std::function<void(const std::string& text, const std::string& kind)> toast;
  // Runs fn on the UI thread while the hosting window exists, else drops it.
  std::function<void(std::function<void()>)> post_ui;
  // UI thread: runs a press that starts hosting work (the page's start and
  // status refresh, the account scan) once another feature's start checks,
  // running off the UI thread, have answered; none: at once.
  std::function<void(std::function<void()> press)> after_checks;
  std::function<void(std::string_view doing, std::exception_ptr error)> record_error;
  std::function<bool(long long hwnd)> is_window_valid;
  // Creates the shared OCR engine on first use; false when it cannot.
  std::function<bool()> ocr_ready;
  std::function<std::optional<std::string>()> ocr_error;
  std::function<std::optional<std::string>(long long hwnd)> keptlive_warning;
  // The background channel; throws emu_link::BackgroundUnavailable.
  std::function<std::shared_ptr<common::InputChannel>(long long hwnd, autopilot::LogFn log)> open_channel;
  // Opens a channel, reads the app in front and closes it; throws on failure.
  std::function<std::optional<std::string>(long long hwnd)> foreground_package;
  // Opens a channel, lists the emulator's apps and closes it; none when they
  // cannot be read. Throws emu_link::BackgroundUnavailable.
  std::function<std::optional<std::vector<ScanApp>>(long long hwnd)> list_apps;
  std::function<std::shared_ptr<HostedSession>(SessionStart start)> make_session;
  std::function<std::shared_ptr<HostingMiner>(const AccountEntry& account, HostedSession& session,
                                              const autopilot::LogFn& main_log)>
      make_miner;
  // The main window's feature settings as the session start reads them.
  std::function<autopilot::ShieldOptions()> shield_options;
  std::function<BearConfig()> bear_cfg;
  // The account as `account_record` gives it.
  std::function<Json(const Json& account)> beast_params;
  autopilot::ClickFn click_fn;
  autopilot::KeyFn key_fn;
  int max_windows = 4;
  // A main-window setting by its settings.json key; null when unknown.
  std::function<Json(std::string_view key)> setting;
};

// The services of the real program: the emulator channel, the OCR engine and
// the composed autopilot session. The window parts stay empty for the page.
HostingServices program_services();
// The main window's click as sessions get it: a hardware click held 0.055 s
// and followed by 0.035 s, the input service's click when that is refused;
// each failure said through `log`.
autopilot::ClickFn main_window_click(autopilot::LogFn log);

// The engines of the run modes that live in libraries of their own (the
// merchant, the bear hunt, the beast rallies, the gathering worker): the one
// place where the program installs them.
void install_run_mode_engines(HostingServices& services);

}  // namespace frontdesk::hosting
