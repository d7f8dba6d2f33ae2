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

namespace {

// Closes the link on every way out; a failed close changes nothing for the caller.
struct Closer {
  emu_link::EmuLink& link;
  ~Closer() {
    try {
      link.close();
    } catch (...) {
    }
  }
};

}  // namespace

std::optional<std::string> device_foreground_package(common::Hwnd hwnd) {
  try {
    emu_link::EmuLink link(hwnd, [](const std::string&) {});
    Closer closer{link};
    return link.foreground_package();
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::vector<emu_link::AppRecord>> list_device_apps(common::Hwnd hwnd) {
  emu_link::EmuLink link(hwnd, [](const std::string&) {});
  Closer closer{link};
  return link.list_apps();
}

}  // namespace frontdesk
