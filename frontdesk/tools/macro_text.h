#pragma once
// The action text of a hotkey target: commands cut at ASCII commas, each a
// word and its arguments ("click", "click x y", "clickrel fx fy", "key k",
// "wait s"). Each command is read as it comes: an unknown or incomplete one
// is skipped, a number that does not read ends the run with its error line.
// Nothing stops a run but the program's close: a stopped target's macro runs
// to its end, waits included.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/geometry.h"

namespace frontdesk::tools {

enum class MacroOp { skip, click_hit, click_at, click_rel, key, wait };

struct MacroStep {
  MacroOp op = MacroOp::skip;
  int x = 0;
  int y = 0;
  // `click x y` as written in whole numbers ("+07" is 7); a value past the
  // screen's integers is still a number, said in its line, and its click
  // fails.
  std::string x_text, y_text;
  bool on_screen = true;
  double fx = 0.0;
  double fy = 0.0;
  std::string key;
  double seconds = 0.0;
  bool operator==(const MacroStep&) const = default;
};

// The commands of a text: cut at ASCII commas, trimmed, empty ones dropped.
std::vector<std::string> macro_commands(std::string_view text);
// One command read: `skip` for a word that is no command or one short of its
// arguments. A number that does not read throws std::invalid_argument.
MacroStep read_command(const std::string& command);

// Where a macro's steps go.
struct MacroIo {
  // Left click at an absolute screen point (the automation service).
  std::function<bool(int x, int y)> click_screen;
  // Tap on the background channel at a fraction of the game picture; none:
  // no channel.
  std::function<bool(common::FracPoint)> click_background;
  // The user's click offset (ox, oy).
  std::function<std::pair<long long, long long>()> click_offset;
  // Hardware click with hold and settle.
  std::function<bool(int x, int y)> robust_click;
  // Outer rectangle of the chosen emulator window, or none.
  std::function<std::optional<common::Rect>()> window_rect;
  std::function<bool(const std::string& key)> press_key;
  std::function<void(const std::string& line)> log;
};

enum class MacroEnd { finished, stopped, failed };

// Runs the text on the calling thread. `sx`, `sy` is where the target was
// seen; `hit_frac` the same point as a fraction of the game picture (used
// with the background tap). `closing`, requested when the program closes,
// ends the run at its next step and cuts its wait short.
MacroEnd run_macro(std::string_view text, int sx, int sy, std::optional<common::FracPoint> hit_frac, const MacroIo& io,
                   common::StopSignal& closing);

// Seconds as the log shows them: shortest form with a fraction ("1.0", "0.25", "1e-05").
std::string seconds_text(double s);

}  // namespace frontdesk::tools
