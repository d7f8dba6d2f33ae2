#pragma once
// The refine run: the start checks, one worker thread that taps refine or
// re-roll, waits for the result, reads the picked rows, replaces or rolls
// again, re-reads after each replacement, and stops at the target tier, out
// of stones, at the roll limit, on the stop button or the toggle key, or
// when taps and captures keep failing. No widget here: what the window
// shows is read from the statistics snapshot.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "familiar_reforge/refine_reading.h"

#include "refine/pet_screen.h"
#include "refine/refine_stats.h"

namespace frontdesk::refine {

using Json = nlohmann::ordered_json;

inline constexpr double PET_DEFAULT_DELAY = 0.6;
inline constexpr int PET_GRAB_RETRY = 5;
inline constexpr int MAX_EMPTY_CLICKS = 6;
inline constexpr int STONE_CHECK_EVERY = 20;

// What the run needs of the main window; every member may stay empty.
struct RunHost {
  common::LogFn log;
  // Runs fn on the UI thread.
  std::function<void(std::function<void()> fn)> post;
  // A message box on the UI thread; `info` false: a warning.
  std::function<void(const std::string& title, const std::string& text, bool info)> message;
  std::function<void(const std::string& text, const std::string& color, bool running)> set_status;
  std::function<bool()> mining_busy;
  std::function<bool()> hotkey_tool_running;
  std::function<void()> stop_active;
  // Whether the OCR engine is up, made here when nothing has made it yet
  // (waits while another thread makes it).
  std::function<bool()> ocr_ready;
  std::function<std::string()> ocr_error;
  // The run flag as the rest of the program sees it (UI thread).
  std::function<void(bool on)> on_active;
  std::function<std::string(std::string_view name)> color;  // palette constant to colour
};

// The roll limit of a settings record as an integer: a fraction cut toward
// zero, 0 (no limit) for what is no number; a negative limit ends the run at
// its first round.
long long roll_limit_of(const Json& value);
// The pacing delay of a record, PET_DEFAULT_DELAY when it is not a number.
double delay_of(const Json& params);
// The picked rows of a record: row indices 0..5 in their order, others left out.
std::vector<int> picks_of(const Json& params);

// A reading after a replacement, row by row: the previous record stands in
// for an unreadable one when it was readable. Different row counts: the new
// reading as it is.
familiar_reforge::Attrs merge_with_previous(const familiar_reforge::Attrs& previous,
                                            const familiar_reforge::Attrs& fresh);
// The run's baseline moves to a readable new row with a tier when its own row
// is unreadable or without a tier, or when the new cap rose past the old one by
// more than max(0.04, 12 %). A tier change alone does not move it.
void move_baseline(familiar_reforge::Attrs& baseline, const familiar_reforge::Attrs& reading);

class RefineRun {
 public:
  RefineRun(RunHost host, ToolSources sources, ToolPlatform platform = real_platform());
  ~RefineRun();
  RefineRun(const RefineRun&) = delete;
  RefineRun& operator=(const RefineRun&) = delete;

  // ---- run control (UI thread)
  bool start_familiar_reforge(const Json& params);
  void stop_familiar_reforge();
  // The same stop without its log line, for the hotkey tools' stop of all
  // runs; the loop ends at its next check, nothing waits for it.
  void stop_quietly() { pet_active_.store(false); }
  void _pet_finish(unsigned long long run_id);

  bool pet_active() const { return pet_active_.load(); }
  // The previous worker has not returned yet.
  bool worker_alive() const { return worker_alive_.load(); }
  // Waits up to `seconds` of real time for the worker; true when it ended.
  bool join(double seconds);

  StatsBook& stats() { return stats_; }
  PetScreen& screen() { return screen_; }
  RunHost& host() { return host_; }

 private:
  // The loop's state and steps, in the source.
  struct Loop;

  void _pet_loop(Json t, unsigned long long run_id);
  void loop_body(Loop& loop);
  void log(const std::string& line) const;
  void message(const std::string& title, const std::string& text, bool info) const;

  RunHost host_;
  std::atomic<bool> pet_active_{false};
  std::atomic<bool> worker_alive_{false};
  std::atomic<unsigned long long> run_id_{0};
  StatsBook stats_;
  PetScreen screen_;
  std::mutex thread_mutex_;
  std::thread worker_;
};

}  // namespace frontdesk::refine
