#include "tools/accel_attach.h"

#include <QObject>
#include <QPointer>

#include "common/paths.h"
#include "duty_health/diag_files.h"
#include "emu_link/emu_channel.h"
#include "os_bridge/win32_binding.h"
#include "runtime/folders.h"
#include "runtime/hardware_input.h"
#include "runtime/window_candidates.h"
#include "shell/main_window.h"
#include "tools/accel_runs.h"
#include "tools/target_cards.h"

namespace frontdesk::tools {
namespace {

class AccelHolder : public QObject {
 public:
  explicit AccelHolder(QObject* parent) : QObject(parent) { setObjectName("accelRuns"); }
  ~AccelHolder() override {
    // The runs end with the hotkey targets' threads; the channel goes last.
    if (channel) channel->close();
  }
  std::unique_ptr<AccelChannel> channel;
  std::unique_ptr<AccelMatchers> matchers;
  std::unique_ptr<AccelRuns> runs;
};

os_bridge::User32* user32() {
  const os_bridge::Win32Binding* w = os_bridge::_w32();
  return w ? w->user32 : nullptr;
}

// The top-level window of a handle, or the handle itself.
common::Hwnd root_of(os_bridge::User32& u, common::Hwnd h) {
  const common::Hwnd root = u.GetAncestor(h, os_bridge::wt::ga_root);
  return root ? root : h;
}

}  // namespace

AccelLinks accel_desktop_links(HotkeyTargets& targets) {
  AccelLinks links;
  links.send_mouse = [](unsigned flags, int nx, int ny) { return _send_mouse(flags, nx, ny) == 1; };
  links.virtual_screen = [] { return virtual_screen_rect(); };
  links.cursor_pos = []() -> std::optional<std::pair<int, int>> {
    os_bridge::User32* u = user32();
    os_bridge::wt::POINT p{};
    if (!u || !u->GetCursorPos(&p)) return std::nullopt;
    return std::make_pair(static_cast<int>(p.x), static_cast<int>(p.y));
  };
  links.set_cursor_pos = [](int x, int y) {
    if (os_bridge::User32* u = user32()) u->SetCursorPos(x, y);
  };
  links.pointer_frac = [&targets]() -> AccelLinks::PointerFrac {
    std::optional<common::Hwnd> emu_root;
    try {
      os_bridge::User32* u = user32();
      if (auto own = _beast_hwnd_for_title(targets.selected_window_title()); own && u) emu_root = root_of(*u, *own);
    } catch (const std::exception&) {
      emu_root.reset();
    }
    return [&targets, emu_root]() -> std::optional<common::FracPoint> {
      auto rect = targets._cur_game_rect();
      if (!rect || rect->width <= 0 || rect->height <= 0) return std::nullopt;
      os_bridge::User32* u = user32();
      os_bridge::wt::POINT p{};
      if (!u || !u->GetCursorPos(&p)) return std::nullopt;
      if (p.x < rect->left || p.x >= rect->left + rect->width || p.y < rect->top || p.y >= rect->top + rect->height)
        return std::nullopt;
      // Another program's window over the game under the pointer: no tap point.
      // Without the emulator's own window the rectangle alone decides.
      if (emu_root) {
        try {
          const common::Hwnd hit = u->WindowFromPoint(p);
          if (hit) {
            const common::Hwnd hit_root = root_of(*u, hit);
            if (hit_root && hit_root != *emu_root) return std::nullopt;
          }
        } catch (const std::exception&) {
          // A failed covering test counts as passing.
        }
      }
      return common::FracPoint{static_cast<double>(p.x - rect->left) / rect->width,
                               static_cast<double>(p.y - rect->top) / rect->height};
    };
  };
  return links;
}

AccelRuns* attach_accel_runs(shell::MainWindow& window) {
  HotkeyTargets* targets = hotkey_targets_of(window);
  if (!targets) return nullptr;
  auto* holder = new AccelHolder(&window);
  AccelChannelLinks cl;
  cl.selected_title = [targets] { return targets->selected_window_title(); };
  cl.hwnd_for_title = [](const std::string& title) { return _beast_hwnd_for_title(title); };
  cl.open = [](common::Hwnd hwnd, common::LogFn log) -> std::shared_ptr<common::InputChannel> {
    return std::make_shared<emu_link::EmuLink>(hwnd, std::move(log));
  };
  cl.log = [targets](const std::string& line) { targets->log_line(line); };
  holder->channel = std::make_unique<AccelChannel>(std::move(cl));
  holder->matchers = std::make_unique<AccelMatchers>([](const std::string& name) { return resource_path(name); });
  AccelLinks links = accel_desktop_links(*targets);
  // With the other diagnostics under the per-user logs: an installed
  // program's own folder may not be writable.
  try {
    links.diagnostics_dir = duty_health::diagnostics_dir("diagnostics");
  } catch (const std::exception&) {
    // No folder, no trace; the runs go on without it.
  }
  targets->set_accel_shared(holder->channel.get(), holder->matchers.get());
  holder->runs = std::make_unique<AccelRuns>(*targets, *holder->channel, *holder->matchers, std::move(links));
  holder->runs->attach();
  return holder->runs.get();
}

}  // namespace frontdesk::tools
