#pragma once
// Opening a window's background device channel: the one way hosting, the
// standalone tools and the dialogs reach an emulator. Each opening is a
// channel of its own; the caller closes it.

#include <memory>

#include "common/input_channel.h"
#include "emu_link/background_extras.h"

namespace frontdesk {

// Throws emu_link::BackgroundUnavailable when the window cannot be driven in
// the background.
std::shared_ptr<common::InputChannel> open_device_channel(common::Hwnd hwnd, common::LogFn log);

// Opens and closes the window's channel: throws as open_device_channel does.
void probe_device_channel(common::Hwnd hwnd);

// The background capture and app calls of a channel this service opened;
// none for another channel (a test's, a foreground one).
emu_link::BackgroundExtras* device_extras(common::InputChannel* channel);

}  // namespace frontdesk
