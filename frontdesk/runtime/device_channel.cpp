#include "runtime/device_channel.h"

#include "emu_link/emu_channel.h"

namespace frontdesk {

std::shared_ptr<common::InputChannel> open_device_channel(common::Hwnd hwnd, common::LogFn log) {
  return std::make_shared<emu_link::EmuLink>(hwnd, std::move(log));
}

emu_link::BackgroundExtras* device_extras(common::InputChannel* channel) {
  return dynamic_cast<emu_link::BackgroundExtras*>(channel);
}

void probe_device_channel(common::Hwnd hwnd) {
  emu_link::EmuLink(hwnd, [](const std::string&) {}).close();
}

}  // namespace frontdesk
