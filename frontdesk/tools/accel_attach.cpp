#include "tools/accel_attach.h"

#include <QObject>
#include <QPointer>

#include "common/paths.h"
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

std::optional<common::Hwnd> first_hwnd(const std::string& title) {
  for (const auto& w : _find_windows_by_title(title))
    if (w.hwnd()) return w.hwnd();
  return std::nullopt;
}

bool mouse_at(int x, int y, os_bridge::wt::DWORD button) {
  const common::Rect vs = virtual_screen_rect();
  const int nx = static_cast<int>((static_cast<long long>(x - vs.left) * 65535) / std::max(1, vs.width - 1));
  const int ny = static_cast<int>((static_cast<long long>(y - vs.top) * 65535) / std::max(1, vs.height - 1));
  return _send_mouse(os_bridge::wt::mouseeventf_move | os_bridge::wt::mouseeventf_absolute |
                         os_bridge::wt::mouseeventf_virtualdesk | button,
                     nx, ny) == 1;
}

}  // namespace

AccelRuns* attach_accel_runs(shell::MainWindow& window) {
  HotkeyTargets* targets = hotkey_targets_of(window);
  if (!targets) return nullptr;
  auto* holder = new AccelHolder(&window);
  AccelChannelLinks cl;
  cl.selected_title = [targets] { return targets->selected_window_title(); };
  cl.hwnd_for_title = first_hwnd;
  cl.open = [](common::Hwnd hwnd, common::LogFn log) -> std::shared_ptr<common::InputChannel> {
    return std::make_shared<emu_link::EmuLink>(hwnd, std::move(log));
  };
  cl.log = [targets](const std::string& line) { targets->log_line(line); };
  holder->channel = std::make_unique<AccelChannel>(std::move(cl));
  holder->matchers = std::make_unique<AccelMatchers>(
      [](const std::string& name) { return resource_path(name).value_or(common::utf8_path(name)); });
  AccelLinks links;
  links.mouse_button = [](int x, int y, bool down) {
    return mouse_at(x, y, down ? os_bridge::wt::mouseeventf_leftdown : os_bridge::wt::mouseeventf_leftup);
  };
  links.mouse_move = [](int x, int y) { return mouse_at(x, y, 0); };
  links.diagnostics_dir = data_dir() / "diagnostics";
  targets->set_accel_shared(holder->channel.get(), holder->matchers.get());
  holder->runs = std::make_unique<AccelRuns>(*targets, *holder->channel, *holder->matchers, std::move(links));
  holder->runs->attach();
  return holder->runs.get();
}

}  // namespace frontdesk::tools
