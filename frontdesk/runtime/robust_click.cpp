#include "runtime/robust_click.h"

#include <stdexcept>

#include <fmt/format.h>

#include "common/clock.h"
#include "runtime/hardware_input.h"
#include "runtime/input_automation.h"

namespace frontdesk {

bool robust_click(int x, int y, double hold, double settle, const std::function<void(const std::string&)>& log) {
  auto say = [&log](const std::string& line) {
    if (log) log(line);
  };
  try {
    if (click_hardware(x, y, hold, settle)) return true;
    say(fmt::format("[点击] 硬件点击被拒绝，回退普通点击 ({}, {})", x, y));
  } catch (const std::exception& e) {
    say(fmt::format("[点击] 硬件点击异常({})，回退普通点击", e.what()));
  }
  InputAutomation& service = input_automation();
  NoServicePause unpaused(service);
  try {
    service.moveTo(x, y);
    common::sleep(0.02);
    service.mouseDown(x, y);
    common::sleep(hold);
    service.mouseUp(x, y);
    return true;
  } catch (const std::exception& e) {
    say(fmt::format("[执行错误] 点击 ({}, {}) 失败: {}", x, y, e.what()));
    return false;
  }
}

}  // namespace frontdesk
