#pragma once
// Gives a hosting session built without a channel this library's cursor
// channel over the window's game area (autopilot::set_foreground_channel_factory).

namespace titan_runner {

void install_cursor_channel();

}  // namespace titan_runner
