#pragma once
// The four acceleration tools of the hotkey targets: fortress and frost-burn
// (watch for their button, then one closed run), royal city and teleport
// (one run from the key). Each run takes one background channel lease (or
// works in the foreground), gets its io here and ends through the dispatcher.

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/geometry.h"
#include "rime_rush/rime_rush.h"
#include "sortie_rush/runs.h"
#include "tools/accel_channel.h"
#include "tools/accel_matchers.h"
#include "tools/hotkey_targets.h"
#include "warp_finder/teleport.h"

namespace frontdesk::tools {

// What the runs need of the desktop beyond the dispatcher; every member may stay empty.
struct AccelLinks {
  // Prepared once per follow-mouse run: the mouse pointer over the game
  // picture as ratios; none while it is outside or another window covers it.
  using PointerFrac = std::function<std::optional<common::FracPoint>()>;
  std::function<PointerFrac()> pointer_frac;
  // One mouse record: MOUSEEVENTF_* flags and a point of the 0..65535 desktop; false: refused.
  std::function<bool(unsigned flags, int nx, int ny)> send_mouse;
  // (left, top, width, height) of the virtual desktop.
  std::function<common::Rect()> virtual_screen;
  std::function<std::optional<std::pair<int, int>>()> cursor_pos;
  std::function<void(int x, int y)> set_cursor_pos;
  // Where "castle_stop_trace.jsonl" goes; empty: no trace file.
  std::filesystem::path diagnostics_dir;
};

inline constexpr double ACCEL_BG_HOLD = 0.018;
// Frost-burn and teleport taps hold the emulator's touch a little longer.
inline constexpr double ACCEL_FAST_BG_HOLD = 0.022;
inline constexpr common::FracPoint CASTLE_CANCEL_POS{0.5, 0.72};

// How one tool's run reaches the game.
struct AccelIoStyle {
  bool fast_grab = false;  // background frames at most 540 wide, straight from the device
  double bg_hold = ACCEL_BG_HOLD;
  double fg_settle = 0.025;
  // The game must stay in the hit's rectangle for the whole run: frames
  // and taps are refused once it has moved; otherwise the reference
  // follows the frames.
  bool fixed_rect = false;
  bool warn_every_time = false;  // else the refusal is said once per run
  // A tap measures the game before it asks whether the emulator is in
  // front; else the game is measured only while it is.
  bool measure_first = true;
};

// Frost-burn: the game must stay where the occupation button was seen.
inline AccelIoStyle frost_io_style() {
  AccelIoStyle s;
  s.fast_grab = true;
  s.bg_hold = ACCEL_FAST_BG_HOLD;
  s.fixed_rect = true;
  s.measure_first = false;
  return s;
}

// Teleport: screen clicks settle a little longer, and every refused tap is said.
inline AccelIoStyle teleport_io_style() {
  AccelIoStyle s;
  s.fast_grab = true;
  s.bg_hold = ACCEL_FAST_BG_HOLD;
  s.fg_settle = 0.03;
  s.warn_every_time = true;
  s.measure_first = false;
  return s;
}

// The errors a run says as "已停止：…" (a setting out of range, a value of the
// wrong kind, a system call that failed); any other is a fault of the
// program and goes to the error log.
bool is_stop_error(const std::exception& e);

class AccelRuns {
 public:
  AccelRuns(HotkeyTargets& targets, AccelChannel& channel, AccelMatchers& matchers, AccelLinks links = {});
  ~AccelRuns();
  AccelRuns(const AccelRuns&) = delete;
  AccelRuns& operator=(const AccelRuns&) = delete;

  // Plugs the four tools into the dispatcher by their kind.
  void attach();

  using RunHandle = HotkeyTargets::RunHandle;
  using IoStyle = AccelIoStyle;
  struct Io {
    sortie_rush::RunIo run;
    std::function<void()> close;
    std::shared_ptr<AccelLease> lease;  // none: foreground
    // The game rectangle of the last foreground frame.
    std::shared_ptr<std::optional<common::Rect>> last_rect;
  };
  // Over the chosen window's channel (looked up, said under `tag`), or the
  // screen when there is none.
  Io _make_accel_io(const std::string& tag, const RunHandle& run, const std::string& focus_warn = "",
                    std::optional<common::Rect> initial_rect = std::nullopt, IoStyle style = {});
  // Over the channel given; none: the screen.
  Io _make_accel_io_on(std::shared_ptr<AccelLease> channel, const RunHandle& run, const std::string& focus_warn = "",
                       std::optional<common::Rect> initial_rect = std::nullopt, IoStyle style = {});
  void _run_fortress_sequence(const RunHandle& run, std::optional<common::FracPoint> hit_frac,
                              std::optional<common::Rect> initial_rect = std::nullopt);
  // `bg_channel`: the channel the monitor saw the hit through; none: the screen.
  void _run_frost_sequence(const RunHandle& run, std::optional<common::FracPoint> hit_frac,
                           std::optional<common::Rect> initial_rect = std::nullopt,
                           std::shared_ptr<AccelLease> bg_channel = nullptr);
  void _run_castle_sequence(const RunHandle& run);
  void _run_teleport(const RunHandle& run, const TeleportPair& matchers);
  // A held press that is slid away when should_abort turns true: "clicked",
  // "aborted" or "" (no press). The button is released on every way out.
  // `native`: the emulator's own touch or the real mouse, as the run chose
  // at its start; none: as the channel allows now.
  std::string _castle_guarded_click(const Io& io, const RunHandle& run, common::FracPoint pos,
                                    const std::function<bool()>& should_abort, bool follow_mouse = false,
                                    std::optional<bool> native = std::nullopt);
  // Opens the chosen window's channel, takes a first frame and builds the
  // built-in matchers, silently; nothing when another window is chosen by now.
  void _prewarm_accel_bg(std::optional<common::Hwnd> expected_hwnd);
  int total_triggers() const { return total_triggers_.load(); }
  // Where the royal-city trace goes; empty: nowhere.
  const std::filesystem::path& trace_folder() const { return links_.diagnostics_dir; }

 private:
  // The monitor saw the tool's button: the closed run, on the watch's thread.
  void fire(const RunHandle& run, const WatchHit& hit, const std::shared_ptr<AccelLease>& bg_channel,
            const std::string& kind);
  bool alive(const RunHandle& run) const;
  void log(const std::string& line) const { targets_.log_line(line); }
  void append_trace(const nlohmann::ordered_json& line) const;

  HotkeyTargets& targets_;
  AccelChannel& channel_;
  AccelMatchers& matchers_;
  AccelLinks links_;
  std::atomic<int> total_triggers_{0};
  // One tap at a time across the tools, the guarded press included: a late
  // tap of a run winding down never lands inside another tool's held press.
  std::mutex input_lock_;
  std::mutex warmups_lock_;
  std::vector<std::thread> warmups_;  // joined when the runs go
};

}  // namespace frontdesk::tools
