#pragma once
// The fortress and royal-city runs: blocking calls on the caller's worker
// thread that see the game only through the functions handed in.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/geometry.h"
#include "sortie_rush/pages.h"

namespace sortie_rush {

struct RunIo {
  std::function<Frame()> grab;
  // False: the tap was not sent and the run must end.
  std::function<bool(double x, double y)> click_frac;
  // True: the run must end now. 0 seconds or less returns at once.
  std::function<bool(double seconds)> wait;
  std::function<void(const std::string& name)> key;  // may be empty
  std::function<void(const std::string& text)> log;  // may be empty
  std::function<double()> clock;                     // empty: the program's monotonic clock
};

struct TailOptions {
  bool recover_subpage = false;
  std::string tag = "[加速]";
  bool open_panel_only = false;
};

bool run_accel_tail(const Settings& cfg, const RunIo& io, const TailOptions& options = {});
bool run_fortress(const Settings& cfg, common::FracPoint hit_frac, const RunIo& io,
                  std::optional<double> open_timeout = std::nullopt);

// "clicked", "aborted" or "" (no press could be made).
using GuardedClick = std::function<std::string(common::FracPoint pos, const std::function<bool()>& should_abort)>;

struct CastleOptions {
  GuardedClick guarded_click;
  std::function<std::optional<common::FracPoint>()> target_pos_fn;
  std::function<void(const nlohmann::ordered_json& record)> on_trace;
  bool skip_tail = false;
  bool open_panel_only = false;
};

bool run_castle(const Settings& cfg, const RunIo& io, const CastleOptions& options = {});

}  // namespace sortie_rush
