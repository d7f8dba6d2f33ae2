// The mining page's input channel: the emulator's own capture and adb taps
// with the humanising layer around them, the path hosting uses in
// background mode. There is no foreground variant.

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "common/json_values.h"
#include "emu_link/emu_channel.h"
#include "emu_link/instances.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

std::shared_ptr<humanize::HumanChannel> HostingController::_mining_channel(const Json& hwnd, common::LogFn log) {
  const std::optional<long long> handle = common::json_int(hwnd);
  if (!handle) throw std::invalid_argument("窗口句柄无法识别：" + hwnd.dump());
  std::shared_ptr<common::InputChannel> link;
  try {
    link = std::make_shared<emu_link::EmuLink>(*handle, std::move(log));
  } catch (const emu_link::BackgroundUnavailable& e) {
    throw std::runtime_error(std::string("后台模式不可用：") + e.what());
  }
  return std::make_shared<humanize::HumanChannel>(std::move(link), [](double seconds) {
    if (seconds > 0 && std::isfinite(seconds)) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return true;
  });
}

}  // namespace frontdesk::hosting
