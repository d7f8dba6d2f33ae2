#pragma once
// The acceleration tools as the program builds them: one background channel,
// one matcher cache and the four runs, owned by the main window and plugged
// into its hotkey targets.

namespace frontdesk::shell {
class MainWindow;
}

namespace frontdesk::tools {

class HotkeyTargets;
class AccelRuns;
struct AccelLinks;

// The real desktop's mouse, cursor and pointer for the runs (through the
// Win32 binding in force); the diagnostics folder is left empty.
AccelLinks accel_desktop_links(HotkeyTargets& targets);

// After attach_hotkey_targets; none when the window has no hotkey targets.
AccelRuns* attach_accel_runs(shell::MainWindow& window);

}  // namespace frontdesk::tools
