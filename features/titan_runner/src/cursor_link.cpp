#include "titan_runner/cursor_link.h"

#include <memory>
#include <utility>

#include "autopilot/session.h"
#include "titan_runner/cursor_channel.h"
#include "titan_runner/window_queries.h"

namespace titan_runner {

void install_cursor_channel() {
  autopilot::set_foreground_channel_factory([](common::Hwnd hwnd, common::LogFn log, autopilot::ClickFn click_fn,
                                               autopilot::KeyFn key_fn) {
    return std::make_shared<CursorChannel>(hwnd, std::move(log), std::move(click_fn), std::move(key_fn), &game_rect);
  });
}

}  // namespace titan_runner
