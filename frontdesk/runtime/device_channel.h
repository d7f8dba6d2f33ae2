#pragma once
// Opening a window's background device channel: the one way hosting, the
// standalone tools and the dialogs reach an emulator. Each opening is a
// channel of its own; the caller closes it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/input_channel.h"
#include "emu_link/background_extras.h"
#include "emu_link/emu_channel.h"

namespace frontdesk {

// Throws emu_link::BackgroundUnavailable when the window cannot be driven in
// the background.
std::shared_ptr<common::InputChannel> open_device_channel(common::Hwnd hwnd, common::LogFn log);

// Opens and closes the window's channel: throws as open_device_channel does.
void probe_device_channel(common::Hwnd hwnd);

// The background capture and app calls of a channel this service opened;
// none for another channel (a test's, a foreground one).
emu_link::BackgroundExtras* device_extras(common::InputChannel* channel);

// The window's app in front, on a channel of its own that is closed after;
// none when it cannot be read (the window cannot be reached either).
std::optional<std::string> device_foreground_package(common::Hwnd hwnd);

// The window's user-installed apps, games first, on a channel of its own;
// none when the main space cannot be listed. Throws as open_device_channel does.
std::optional<std::vector<emu_link::AppRecord>> list_device_apps(common::Hwnd hwnd);

}  // namespace frontdesk
