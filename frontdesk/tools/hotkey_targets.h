#pragma once
// The hotkey targets the main window owns: the target list and its file, one
// global start/stop key per enabled target (acting only while the chosen
// emulator window is in front), one tool at a time, the image monitor that
// fires a target's macro, and the emulator window choice. No widget here:
// the cards render through target_cards.h.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/geometry.h"
#include "os_bridge/keyboard.h"
#include "runtime/window_candidates.h"
#include "tools/image_matcher.h"
#include "tools/image_watch.h"
#include "tools/macro_text.h"
#include "tools/target_file.h"

namespace frontdesk::tools {

class AccelChannel;
class AccelLease;
class AccelMatchers;

// What the component needs of the main window; every member may stay empty.
struct HotkeyHost {
  std::function<void(const std::string&)> log;
  // The run log alone: the line as it is, no time stamp, not on the log page.
  std::function<void(const std::string&)> run_log;
  // UI thread only; reached through post from workers.
  std::function<void(const std::string& text, const std::string& color, bool running)> set_status;
  // Runs fn on the UI thread after ms.
  std::function<void(int ms, std::function<void()> fn)> post;
  // UI thread: runs a key's action once another feature's start checks,
  // running off the UI thread, have answered; none: at once.
  std::function<void(std::function<void()> press)> after_checks;
  std::function<void(const std::string& title, const std::string& text)> warn;
  std::function<void(const std::string& title, const std::string& text)> info;
  std::function<bool()> mining_running;
  std::function<std::string()> confidence_text;
  // The stored scale_min_var and scale_max_var texts; none: not stored.
  std::function<std::pair<std::optional<std::string>, std::optional<std::string>>()> scale_texts;
  // The monitor's verbose logging switch; none: off.
  std::function<bool()> verbose;
  std::function<std::pair<std::string, std::string>()> offset_texts;
  std::function<void()> count_scan;
  std::function<void()> count_trigger;
  // After the list changed: cards are rebuilt from it.
  std::function<void()> render;
  // Input through the real mouse and keyboard; none: the hardware input.
  std::function<bool(int x, int y)> robust_click;
  // Left click at an absolute point; none: the input automation service.
  std::function<bool(int x, int y)> click_screen;
  std::function<bool(const std::string& key)> press_key;
  // Left click wherever the pointer is (cruise clicking).
  std::function<bool()> click_pointer;
  // The chosen window's outer and game rectangles; none: measured by title.
  std::function<std::optional<common::Rect>(const std::string& title)> window_rect;
  std::function<std::optional<common::Rect>(const std::string& title)> game_rect;
  std::function<std::vector<CandidateWindow>()> list_windows;
  // The runs outside the hotkey tools that their stop ends too: each is asked
  // to end and returns at once, with no log or status line of its own.
  std::function<void()> stop_pet_refine;
  std::function<void()> stop_beast_rallies;
  std::function<void()> stop_mining;
};

inline constexpr std::string_view STATUS_READY = "就绪";

class HotkeyTargets {
 public:
  // One started tool: its target, its stop signal and whether it cruises.
  struct Run {
    TargetRecord target;
    common::StopSignal stop;
    std::atomic<bool> cruise{false};
  };
  using RunHandle = std::shared_ptr<Run>;
  // Starts a tool of one `_macro_kind` for a run already made current, on
  // the UI thread.
  using ToolStart = std::function<void(const RunHandle& run)>;

  HotkeyTargets(std::filesystem::path config_file, os_bridge::KeyboardModule& keyboard, HotkeyHost host);
  ~HotkeyTargets();
  HotkeyTargets(const HotkeyTargets&) = delete;
  HotkeyTargets& operator=(const HotkeyTargets&) = delete;

  // ---- the list and its file
  std::vector<TargetRecord> targets;
  const std::vector<TargetRecord>& retired() const { return retired_; }
  // Reads the list (the first run seeds it from the packaged preset). The
  // user's notices go to the log, a preset that cannot be seeded to the run
  // log; returns those lines in order.
  std::vector<std::string> _load_targets();
  // False when the list could not be written (the reason is logged).
  bool _save_targets();
  const std::filesystem::path& config_file() const { return config_file_; }
  void set_render(std::function<void()> render) { host_.render = std::move(render); }
  os_bridge::KeyboardModule& keyboard() { return keyboard_; }

  // ---- editing; each saves, renders and binds
  // Returns the start key, trimmed, of the last record of the name.
  std::string _toggle_target(const std::string& name, bool on);
  void add_target(TargetRecord record);
  // Replaces the record whole; only its start key stays when the new one
  // has none.
  void edit_target(std::size_t index, const TargetRecord& record);
  // Removes the record at `index` (none: it is gone already) and says
  // `name` was deleted.
  void delete_target(std::optional<std::size_t> index, const std::string& name);

  // ---- keys
  void _bind_all_hotkeys();
  std::function<void()> _hk_guard(std::function<void()> fn, std::function<std::string()> title_getter = {});
  bool _emulator_focused(const std::optional<std::string>& title = std::nullopt) const;
  void _on_hotkey(const std::string& target_name);
  void _activate_target(const TargetRecord& t);
  void _stop_active();
  const std::vector<std::pair<std::string, std::string>>& hotkey_map() const { return hotkey_map_; }
  std::string pet_hotkey;
  std::function<void()> pet_toggle;
  // The window the refine key needs in front; none: the chosen window.
  std::function<std::string()> pet_title;
  // The refine tool's way of bringing its window to the front, warning once
  // when it cannot; none: no refine tool.
  std::function<bool()> pet_ensure_foreground;

  // ---- the window choice
  // Lists the windows again; the chosen one stays chosen while it is listed.
  void _refresh_wins(bool show_empty = true);
  void _on_win_sel(const std::string& choice);
  // Hears each window choice with the chosen title (UI thread).
  void on_window_chosen(std::function<void(const std::string& title)> listener);
  std::vector<std::string> window_labels() const;
  // The label of the chosen window in the list; none when it is not listed.
  std::optional<std::string> selected_window_label() const;
  std::string selected_window_title() const;
  void set_selected_window_title(std::string title);

  // ---- the running tool
  std::optional<TargetRecord> active_target() const;
  bool is_monitoring() const { return is_monitoring_; }
  bool macro_running() const { return macro_running_; }
  bool cruise_active() const { return cruise_active_; }
  void _start_monitor(const TargetRecord& t);
  std::pair<long long, long long> _get_click_offset() const;
  // The matcher one start of the monitor watches with (`ok` not checked).
  std::shared_ptr<ImageMatcher> _make_image_matcher(const TargetRecord& t, const std::string& path) const;
  ScaleRange _scale_range() const;
  // Every enabled image target's matcher, by its picture's path.
  void _load_templates();
  ImageTemplates image_templates;
  // The acceleration tools' shared channel and fast matchers, once they
  // exist; they outlive this component.
  void set_accel_shared(AccelChannel* channel, AccelMatchers* matchers);
  // Waits for the tool threads that have ended (tests, closing).
  void join_finished();
  // The program closes: the running tool is stopped, the macros and tool
  // pauses still under way end at once, and every tool thread is joined.
  void close_tools();
  // Requested only while the program closes: a stopped macro otherwise runs
  // to its end, waits included, and would hold the exit.
  common::StopSignal& closing() { return closing_; }

  // ---- the tools of the other kinds, plugged in by kind
  void register_tool(std::string kind, ToolStart start);
  // What a watched target of one `_macro_kind` does when its button shows
  // (the closed loops), in place of its macro text; runs on the watch thread
  // and ends the run itself (finish_run). `bg_channel`: the channel the watch
  // saw the hit through; none when it watched the screen.
  using TriggerAction =
      std::function<void(const RunHandle& run, const WatchHit& hit, const std::shared_ptr<AccelLease>& bg_channel)>;
  // `input_lock`: the lock the action's taps take; the kind's cruise inputs
  // take it too. `on_start`: said once the watch is set up, before it runs.
  void register_trigger_action(std::string kind, TriggerAction action, std::mutex* input_lock = nullptr,
                               std::function<void(const RunHandle& run)> on_start = {});
  // A tool of its own or an action of a watched kind is plugged in.
  bool has_tool(std::string_view kind) const;
  // True while `run` is still the active one.
  bool run_current(const RunHandle& run) const;
  // True once another run has taken `run`'s place; a stopped run with
  // nothing started since is not replaced.
  bool replaced(const RunHandle& run) const;
  // Ends `run` if it is still the active one: flags reset, `why` logged,
  // the ready status posted. A run that was replaced changes nothing.
  void finish_run(const RunHandle& run, const std::string& why) { end_run(run, why); }
  // The end of a macro (a fired target's or the equipment's): as finish_run
  // while `run` is current. A run stopped by its key, with nothing started
  // since, still clears the macro flags: its taps went on until now; its end
  // posts the ready status as any run's does.
  void finish_macro_run(const RunHandle& run);
  // `run` is no longer the active one, if it still was; nothing else changes.
  void drop_run(const RunHandle& run);
  // A worker thread owned by the component, joined when it goes.
  void spawn(std::function<void()> body);
  const HotkeyHost& host() const { return host_; }
  MacroIo tool_macro_io() const { return macro_io(); }
  // `run` sends input (on) or no longer does: a stopped run's late end
  // clears the flag only while no other run has set it since.
  void set_macro_running(const RunHandle& run, bool on);
  bool bear_active() const { return bear_active_; }
  void set_bear_active(bool on) { bear_active_ = on; }
  // Posts the status from any thread; `color` is a palette name.
  void show_status(const std::string& text, const std::string& color, bool running);
  // The whole emulator window (title bar and borders) found by `title`, else
  // by the chosen window's title; none when nothing usable is found.
  std::optional<common::Rect> _cur_window_rect(const std::optional<std::string>& title = std::nullopt) const;
  // The client area (no title bar or borders) and the game picture of the
  // first window found by `title`, else by the chosen window's title,
  // measured now; none when nothing usable is found.
  std::optional<common::Rect> _cur_client_rect(const std::optional<std::string>& title = std::nullopt) const;
  std::optional<common::Rect> _cur_game_rect(const std::optional<std::string>& title = std::nullopt) const;
  // A left click at a screen point (any thread): the hardware click, else,
  // when the system refused it or it failed, the input service's press held
  // `hold` seconds. False when neither went in; every fallback and failure
  // is logged. A host's robust_click stands in for all of it.
  bool _robust_click(int x, int y, double hold = 0.055, double settle = 0.035) const;
  // One more completed trigger on the status bar.
  void count_trigger() const;
  // A watch begins for `run`: the run flags cleared and the target's last
  // trigger time set to 0.
  void begin_watch(const RunHandle& run);
  // Starts the run target's cruise when its block is enabled. Under an
  // acceleration target `input_lock` is the lock its taps take: each cruise
  // input is made under it, only with the emulator in front.
  void start_cruise(const RunHandle& run, std::mutex* input_lock = nullptr);
  // The watch of `run` has seen its button: the cruise braked and ended,
  // the watch ended, the trigger counted and its time kept, the running
  // status and the lines said.
  void watch_fired(const RunHandle& run);
  // When `name` last fired (Unix seconds); 0 from each start of its watch.
  std::optional<double> last_triggered(const std::string& name) const;
  void log_line(const std::string& line) const { say(line); }

 private:
  void changed();
  // The first run's list from the packaged preset; the failure line when
  // there is a preset that could not be seeded.
  std::optional<std::string> seed_from_preset();
  void end_run(const std::shared_ptr<Run>& run, const std::string& why);
  // "就绪", unless a run is active when the job runs.
  void post_ready();
  void monitor_thread(std::shared_ptr<Run> run, std::shared_ptr<ImageMatcher> m);
  void _cruise_loop(std::shared_ptr<Run> run, TargetRecord cruise, std::mutex* input_lock);
  void execute_action(const std::shared_ptr<Run>& run, const WatchHit& hit, const std::shared_ptr<AccelLease>& lease);
  MacroIo macro_io() const;
  void status(const std::string& text, bool running, bool warn = false);
  void say(const std::string& line) const;

  std::filesystem::path config_file_;
  os_bridge::KeyboardModule& keyboard_;
  HotkeyHost host_;
  std::vector<TargetRecord> retired_;
  bool may_save_ = true;
  std::vector<std::pair<std::string, std::string>> hotkey_map_;
  std::vector<CandidateWindow> window_list_;
  AccelChannel* accel_channel_ = nullptr;
  AccelMatchers* accel_matchers_ = nullptr;

  // Posted jobs that read the targets check it first: the window may be gone.
  std::shared_ptr<char> life_ = std::make_shared<char>();
  mutable std::mutex mutex_;  // guards the fields below
  std::string selected_window_title_;
  std::shared_ptr<Run> run_;
  std::vector<std::thread> threads_;
  std::map<std::string, double, std::less<>> last_triggered_;
  common::StopSignal closing_;
  // The run that last set macro_running_.
  std::shared_ptr<Run> macro_owner_;

  std::atomic<bool> is_monitoring_{false};
  std::atomic<bool> macro_running_{false};
  std::atomic<bool> cruise_active_{false};
  std::atomic<bool> cruise_brake_{false};
  std::atomic<bool> bear_active_{false};
  std::map<std::string, ToolStart, std::less<>> tools_;
  struct TriggerKind {
    TriggerAction fire;
    std::mutex* input_lock = nullptr;
    std::function<void(const RunHandle& run)> on_start;
  };
  std::map<std::string, TriggerKind, std::less<>> trigger_actions_;
  std::vector<std::function<void(const std::string&)>> window_listeners_;
};

// A cruise block's interval: none for a negative or endless number of
// seconds (such a block runs no cruise); 0 runs one input after another.
std::optional<double> cruise_interval(const TargetRecord& cruise);
// The key list of a cruise block: split at commas, trimmed, lower case.
std::vector<std::string> cruise_keys(const TargetRecord& cruise);

// A match score as a whole percentage, a half-way value to the even one: 0.875 is "88%".
std::string score_percent(double score);

// The window label of the menu: "title  (WxH)".
std::string window_label(const CandidateWindow& w);

}  // namespace frontdesk::tools
