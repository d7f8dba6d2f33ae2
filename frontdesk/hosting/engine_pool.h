#pragma once
// The page's windowless engines, one per emulator window: their creation
// and kick, the merge of their state into the page, their closing, and the
// preflight worker that probes the windows first. The page's coordinator
// owns it; engines are controllers themselves; the page's own state it
// reaches through the page controller's kernel and `Host`. The list is
// guarded by the kernel's lock.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "hosting/controller_parts.h"
#include "hosting/presets.h"
#include "rota_engine/hosting_logs.h"

namespace frontdesk::hosting {

class HostingController;
class HostingKernel;
class DailyStateStore;
class IdentityOutcome;
class PauseBook;
class SnapshotBook;
struct BooksRoot;
struct HostingServices;

// What the pool reads and writes of the page beyond its kernel: the
// services and main-window records it hands the engines, the parts the
// merge and the closing write into, and the page's own checks and logs.
struct EnginePoolHost {
  HostingServices& services;
  const BooksRoot& root;
  IdentityOutcome& identities;
  SnapshotBook& snapshots;
  DailyStateStore& daily;
  PauseBook& pause;
  // The page's live engines as the page lists them (tests stand theirs in).
  std::function<std::vector<std::shared_ptr<HostingController>>()> live_engines;
  std::function<void(std::string_view doing, std::exception_ptr error)> record;
  std::function<void(const std::string& text, bool main_window)> warn;
  std::function<bool()> exists;
  std::function<std::string()> title;
  std::function<std::size_t()> window_limit;
  std::function<bool(std::string_view key, const AccountEntry& account)> task_enabled;
  // The parts of an engine of this pool, which the merge, the reaping and
  // the start read and write.
  std::function<ControllerParts(HostingController& engine)> engine_parts;
};

class EnginePool {
 public:
  using Host = EnginePoolHost;
  EnginePool(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  // Joins the preflight; its posted completion and the kicks do not run after.
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // Builds a windowless engine (tests give their own controllers).
  std::function<std::shared_ptr<HostingController>(HostingServices, std::shared_ptr<rota_engine::HostingLogs>)>
      make_engine;
  std::vector<std::shared_ptr<HostingController>> _engines;

  // The engines whose windows still exist; the others wait in the closing set.
  std::vector<std::shared_ptr<HostingController>> _live_engines();
  std::vector<std::shared_ptr<HostingController>> _live_engines_threadsafe() const;
  std::shared_ptr<HostingController> _engine_for(std::string_view title);
  // The engine hosting the account of this context key; none without one.
  std::shared_ptr<HostingController> _engine_for_key(std::string_view ckey);
  bool _engine_paused(std::string_view title);
  void _sync_engines();
  // `skip`: windows that failed their probe.
  void _start_concurrent();
  void _kick_engine(const std::shared_ptr<HostingController>& engine);
  // Runs `push` on each engine under that engine's state lock. An engine
  // whose push throws is logged on the owner; the others still get theirs.
  void push_to_engines(const std::vector<HostingController*>& engines,
                       const std::function<void(HostingController&)>& push);
  PresetOptions _engine_options() const;
  // Closes the engines once all are kicked, off and idle; true when it did.
  bool _close_finished_engines();
  // Engines closed while their sessions still end; dropped once their threads are gone.
  void _reap_closing_engines();
  // Closes every engine now, running or not (the page closes).
  void close_all();

  // Probes the windows off the UI thread, then posts the completion step.
  // Only a keep-alive warning stops the start: opening a channel warms the
  // window's instance and adb up, and one that fails still starts. False
  // while a probe is under way.
  bool start_preflight(std::vector<long long> hwnds);
  void _preflight_worker(std::vector<long long> hwnds);
  void _finish_preflight(const std::optional<std::string>& warn_msg);
  void join_preflight();
  bool preflight_busy() const { return _preflight_busy; }
  // A stop or a close while the windows are checked withdraws that start:
  // the check's answer then builds no engine.
  void withdraw_start() {
    if (_preflight_busy) start_withdrawn_ = true;
  }
  void toast_started();

 private:
  // The parts of one of the engines.
  ControllerParts parts_of(HostingController& engine) const { return host_.engine_parts(engine); }
  // The first engine with an account `match` accepts; read under each
  // engine's own lock, the list copied under the owner's.
  std::shared_ptr<HostingController> engine_where(
      const std::function<bool(HostingController&, const AccountEntry&)>& match);
  HostingKernel& kernel_;
  Host host_;
  // Copies the engine's snapshots into the page; `focus`: the page's focused
  // title, whose context takes the engine's readings.
  void merge_engine(const std::shared_ptr<HostingController>& engine, const std::string* focus);
  std::vector<std::shared_ptr<HostingController>> closing_engines_;
  // The snapshot version of each (engine, context key) the page last merged.
  struct MergedVersion {
    std::weak_ptr<HostingController> engine;
    std::uint64_t version = 0;
  };
  std::map<std::pair<const void*, std::string>, MergedVersion> merged_versions_;
  std::thread preflight_thread_;
  bool _preflight_busy = false;
  bool start_withdrawn_ = false;
  // Posted jobs and timers hold a weak reference: none runs on a dead pool.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace frontdesk::hosting
