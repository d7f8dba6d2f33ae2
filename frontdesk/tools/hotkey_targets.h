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
#include "tools/image_watch.h"
#include "tools/macro_text.h"
#include "tools/target_file.h"

namespace frontdesk::tools {

// What the component needs of the main window; every member may stay empty.
struct HotkeyHost {
  std::function<void(const std::string&)> log;
  // UI thread only; reached through post from workers.
  std::function<void(const std::string& text, const std::string& color, bool running)> set_status;
  // Runs fn on the UI thread after ms.
  std::function<void(int ms, std::function<void()> fn)> post;
  std::function<void(const std::string& title, const std::string& text)> warn;
  std::function<bool()> mining_running;
  std::function<std::string()> confidence_text;
  std::function<std::pair<std::string, std::string>()> offset_texts;
  std::function<void()> count_scan;
  std::function<void()> count_trigger;
  // After the list changed: cards are rebuilt from it.
  std::function<void()> render;
  // Input through the real mouse and keyboard; none: the hardware input.
  std::function<bool(int x, int y)> robust_click;
  std::function<bool(int x, int y)> click_screen;
  std::function<bool(const std::string& key)> press_key;
  // Left click wherever the pointer is (cruise clicking).
  std::function<bool()> click_pointer;
  // The chosen window's outer and game rectangles; none: measured by title.
  std::function<std::optional<common::Rect>(const std::string& title)> window_rect;
  std::function<std::optional<common::Rect>(const std::string& title)> game_rect;
  std::function<std::vector<CandidateWindow>()> list_windows;
};

inline constexpr std::string_view STATUS_READY = "就绪";

class HotkeyTargets {
 public:
  HotkeyTargets(std::filesystem::path config_file, os_bridge::KeyboardModule& keyboard, HotkeyHost host);
  ~HotkeyTargets();
  HotkeyTargets(const HotkeyTargets&) = delete;
  HotkeyTargets& operator=(const HotkeyTargets&) = delete;

  // ---- the list and its file
  std::vector<TargetRecord> targets;
  const std::vector<TargetRecord>& retired() const { return retired_; }
  std::vector<std::string> _load_targets();  // returns the notices for the user
  void _save_targets();
  const std::filesystem::path& config_file() const { return config_file_; }
  void set_render(std::function<void()> render) { host_.render = std::move(render); }
  os_bridge::KeyboardModule& keyboard() { return keyboard_; }

  // ---- editing; each saves, renders and binds
  void _toggle_target(const std::string& name, bool on);
  void add_target(TargetRecord record);
  // Keeps every key of the old record the new one does not set.
  void edit_target(std::size_t index, const TargetRecord& record);
  void delete_target(std::size_t index);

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

  // ---- the window choice
  void _refresh_wins(bool show_empty = true);
  void _on_win_sel(const std::string& choice);
  std::vector<std::string> window_labels() const;
  std::string selected_window_title() const;
  void set_selected_window_title(std::string title);

  // ---- the running tool
  std::optional<TargetRecord> active_target() const;
  bool is_monitoring() const { return is_monitoring_; }
  bool macro_running() const { return macro_running_; }
  bool cruise_active() const { return cruise_active_; }
  void _start_monitor(const TargetRecord& t);
  std::pair<int, int> _get_click_offset() const;
  // Waits for the tool threads that have ended (tests, closing).
  void join_finished();

 private:
  struct Run;
  void changed();
  void end_run(const std::shared_ptr<Run>& run, const std::string& why);
  void monitor_thread(std::shared_ptr<Run> run, MatchFn match);
  void _cruise_loop(std::shared_ptr<Run> run, TargetRecord cruise);
  void execute_action(const std::shared_ptr<Run>& run, const WatchHit& hit);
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

  mutable std::mutex mutex_;  // guards the fields below
  std::string selected_window_title_;
  std::shared_ptr<Run> run_;
  std::vector<std::thread> threads_;

  std::atomic<bool> is_monitoring_{false};
  std::atomic<bool> macro_running_{false};
  std::atomic<bool> cruise_active_{false};
  std::atomic<bool> cruise_brake_{false};
};

// A cruise block's interval: none for one that is not a positive finite
// number of seconds (such a block runs no cruise).
std::optional<double> cruise_interval(const TargetRecord& cruise);
// The key list of a cruise block: split at commas, trimmed, lower case.
std::vector<std::string> cruise_keys(const TargetRecord& cruise);

// The window label of the menu: "title  (WxH)".
std::string window_label(const CandidateWindow& w);

}  // namespace frontdesk::tools
