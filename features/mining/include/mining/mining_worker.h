#pragma once
// The gathering engine: one worker per emulator window keeps its march
// queues gathering, and a group serves its workers in turn on one thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "autopilot/queue_item.h"
#include "common/clock.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "humanize/human_channel.h"
#include "mining/mining_params.h"

namespace mining {

// Where the engine taps, as ratios of the game picture.
inline constexpr common::FracPoint BTN_SEARCH{0.07, 0.80};       // magnifier of the world map
inline constexpr common::FracPoint BTN_LEVEL_MINUS{0.25, 0.70};  // on the search panel
inline constexpr common::FracPoint BTN_LEVEL_PLUS{0.75, 0.70};
inline constexpr common::FracPoint MAP_CENTRE{0.5, 0.5};   // the tile the search centred
inline constexpr common::FracPoint BTN_BOOST{0.93, 0.30};  // gathering speed-up of the city buffs
inline constexpr common::FracRegion TOGGLE_BAND{0.75, 0.9, 1.0, 1.0};
inline constexpr common::FracRegion SEARCH_TABS{0.0, 0.45, 1.0, 0.62};
inline constexpr common::FracRegion SEARCH_LEVEL{0.3, 0.64, 0.7, 0.76};
inline constexpr common::FracRegion SEARCH_GO{0.25, 0.78, 0.75, 0.9};
// The formation page's march button, the only text its wait needs.
inline constexpr common::FracRegion FORMATION_MARCH{0.35, 0.85, 0.98, 0.99};
// Seconds of a musk-ox skill's cooldown when the panel shows none.
inline constexpr double MUSK_COOLDOWN = 8 * 3600.0;
// How long a failed speed-up attempt is left alone.
inline constexpr double BOOST_RETRY = 1800;

// The main window as the engine sees it.
struct MiningRoot {
  std::function<void(const std::string&)> log;
  // Called on the mining thread when a group's run has returned.
  std::function<void()> on_finished;
};

struct WindowRecord {
  std::string title;
  int width = 0;
  int height = 0;
  long long hwnd = 0;
};

struct MiningStats {
  std::string state = "等待开始";
  std::string queue = "—";  // "gathering/target"
  std::vector<double> finish_at;
  int avoided = 0;
  int launched = 0;
  // The travel time the formation page showed for the last march sent
  // ("00:05:00"); empty when it was not read.
  std::string march_time;
  bool all_exhausted = false;
};

// What the page shows of a worker, copied under the worker's lock.
struct WorkerView {
  long long hwnd = 0;
  std::string title;
  MiningStats stats;
  bool musk_pending = false;
  double musk_deadline = 0;
  std::optional<double> next_check;
  bool active = true;  // still served by its group
  bool musk = false;   // the musk-ox option is on
};

using KeyFn = std::function<void(const std::string&)>;
using OcrFn = std::function<common::OcrLines(const common::Frame&)>;

class MiningWorker {
 public:
  MiningWorker(WindowRecord window, const Json& params, MiningRoot root, KeyFn key_fn, std::filesystem::path asset_dir,
               std::shared_ptr<humanize::HumanChannel> channel);

  // One round: read the queues, refill them while `allow_launch`, keep the
  // speed-up and the musk-ox skill, and leave the status.
  void step(bool allow_launch);
  // Ends every wait at once; no input follows.
  void stop();
  WorkerView view() const;
  const std::filesystem::path& asset_dir() const { return asset_dir_; }
  const KeyFn& key_fn() const { return key_fn_; }

  // Set before a round (the hosting run sets them for each of its rounds).
  std::shared_ptr<humanize::HumanChannel> channel;
  long long hwnd = 0;
  MiningParams params;
  std::function<bool()> alive_fn;
  std::function<bool()> launch_allowed;
  int reserve_slots = 0;
  std::function<void(const std::string&)> log;
  // A wild-tab reading of the hosting run; used while younger than a minute.
  autopilot::QueueItems wild_items;
  double wild_scanned_at = 0;
  std::optional<int> known_capacity;
  // Screen reading; the whole-frame OCR by default.
  OcrFn ocr_fn;

  // Left by a round; read under the lock through view() from other threads.
  MiningStats stats;
  std::optional<double> live_next_free_at;
  std::optional<double> next_check;
  bool kicked_offline = false;
  bool queue_full = false;
  bool queue_unreadable = false;
  bool musk_pending = false;
  double musk_deadline = 0;
  bool active = true;

  mutable std::mutex mutex;

 private:
  struct Reading {
    common::Frame frame;
    common::OcrLines lines;
  };
  struct Queues {
    std::optional<std::pair<int, int>> count;  // used, capacity
    int gathering = 0;
    std::vector<double> finish_at;
    bool alliance_busy = false;
  };
  enum class Search { Found, Empty, Failed };

  bool alive() const;
  bool wait(double seconds);
  bool tap(common::FracPoint p);
  // `region`: read only that box of the frame, positions still on the whole frame.
  std::optional<Reading> read(std::optional<common::FracRegion> region = std::nullopt);
  bool attacked(const Reading& r);
  std::optional<Reading> to_world_map();
  Queues queues(const Reading& r) const;
  std::optional<Reading> wait_for(const std::function<bool(const Reading&)>& ok, int tries = 8,
                                  std::optional<common::FracRegion> region = std::nullopt);
  bool launch_one(const std::string& target, const Queues& before);
  Search search(const std::string& target, int level);
  bool set_level(int level);
  bool gather_found_tile();
  void keep_boost();
  void use_musk();
  void set_state(const std::string& text);
  void say(const std::string& line) const;
  std::vector<std::string> targets() const;
  double next_hour(double now) const;

  WindowRecord window_;
  MiningRoot root_;
  KeyFn key_fn_;
  std::filesystem::path asset_dir_;
  common::StopSignal stop_;
  std::size_t rotation_ = 0;
  // Resource name to the Unix time its searches come up again.
  std::vector<std::pair<std::string, double>> exhausted_;
  double boost_until_ = 0;
  double boost_retry_at_ = 0;
  // The travel time read on the formation page of the march being sent.
  std::string formation_time_;
};

class MiningGroup {
 public:
  MiningGroup(std::vector<std::shared_ptr<MiningWorker>> workers, MiningRoot root);
  ~MiningGroup();
  MiningGroup(const MiningGroup&) = delete;
  MiningGroup& operator=(const MiningGroup&) = delete;

  // The mining thread's body: every worker in turn, then a stoppable wait.
  void run();
  // Returns at once; also after the run ended.
  void stop();
  bool active() const { return active_.load(); }
  const std::vector<std::shared_ptr<MiningWorker>>& workers() const { return workers_; }
  // The worker operating now, or none.
  std::shared_ptr<MiningWorker> current_worker() const;
  // Every worker's view and the handle of the current one, taken together.
  std::pair<std::vector<WorkerView>, std::optional<long long>> snapshot() const;
  // Unix time the run started; 0 before.
  double started_at() const { return started_at_.load(); }

 private:
  std::vector<std::shared_ptr<MiningWorker>> workers_;
  MiningRoot root_;
  std::atomic<bool> active_{true};
  std::atomic<double> started_at_{0};
  common::StopSignal stop_;
  mutable std::mutex mutex_;
  std::shared_ptr<MiningWorker> current_;
};

}  // namespace mining
