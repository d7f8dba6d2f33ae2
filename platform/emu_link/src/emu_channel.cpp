#include "emu_link/emu_channel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/clock.h"
#include "common/text.h"
#include "common/trace.h"
#include "emu_link/detail/device_transport.h"
#include "emu_link/detail/native_transport.h"
#include "emu_link/keptlive.h"
#include "os_bridge/window_rects.h"
#include "channel_detail.h"

namespace emu_link {

namespace detail {

std::string trace_place(const EmulatorInstance& inst, std::string_view call) {
  std::string out =
      "device " + inst.serial + " (" + inst.kind + " " + inst.root + "#" + std::to_string(inst.index) + "), ";
  out.append(call);
  return out;
}

void require_finite(common::FracPoint p) {
  // A NaN would become the corner pixel and be tapped there.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::invalid_argument("point is not a number");
}

std::string current_error_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace detail

const char* to_string(GuardedTap outcome) {
  switch (outcome) {
    case GuardedTap::clicked:
      return "clicked";
    case GuardedTap::aborted:
      return "aborted";
    case GuardedTap::failed:
      break;
  }
  return "false";
}

EmuLink::EmuLink(common::Hwnd hwnd, common::LogFn log, RectFn rect_fn)
    : common::InputChannel(hwnd, std::move(log)),
      rect_fn_(rect_fn ? std::move(rect_fn) : RectFn(os_bridge::game_rect)),
      instance_(locate(hwnd)),
      native_(detail::make_native_transport(instance_)),
      shell_(detail::make_device_transport(instance_, log_fn())) {
  ensure_keptlive_disabled(hwnd, *instance_);
  shell_->connect();
}

EmuLink::~EmuLink() = default;

std::optional<common::Rect> EmuLink::rect() { return rect_fn_(hwnd()); }

bool EmuLink::is_mac_kind() const { return instance_->kind == "mumu_mac" || instance_->kind == "adb_mac"; }

bool EmuLink::native_possible() const { return !ipc_touch_failed_.load() && native_->present(); }

std::string EmuLink::trace_place(const char* call) const { return detail::trace_place(*instance_, call); }

void EmuLink::set_device(int w, int h) {
  std::lock_guard<std::mutex> guard(state_);
  device_ = std::make_pair(w, h);
}

std::optional<std::pair<int, int>> EmuLink::device_size() const {
  std::lock_guard<std::mutex> guard(state_);
  return device_;
}

std::pair<int, int> EmuLink::_target_size() {
  std::optional<common::Rect> r;
  try {
    r = rect();
  } catch (const std::exception& e) {
    VEXO_TRACE("game area unreadable", trace_place("rect") + ": " + e.what());
    r.reset();
  }
  std::lock_guard<std::mutex> guard(state_);
  if (r && r->width >= 200 && r->height >= 200) size_ = std::make_pair(r->width, r->height);
  return size_ ? *size_ : detail::DEFAULT_SIZE;
}

std::optional<cv::Point> EmuLink::_device_xy(common::FracPoint frac_xy) {
  auto dev = device_size();
  if (!dev) {
    if (!grab()) {
      VEXO_TRACE("device size unknown, input not sent", trace_place("device_xy"));
      return std::nullopt;
    }
    dev = device_size();
    if (!dev) return std::nullopt;
  }
  detail::require_finite(frac_xy);
  auto [w, h] = *dev;
  // Clamped before rounding: a huge fraction has no integer to round to.
  auto map = [](double f, int side) {
    return static_cast<int>(common::round_half_even_int(std::clamp(f * side, 0.0, side - 1.0)));
  };
  return cv::Point(map(frac_xy.x, w), map(frac_xy.y, h));
}

void EmuLink::_before() {
  const double prev = last_input();
  const double now = common::monotonic();
  set_last_input(now);
  try {
    if (is_mac_kind()) {
      std::optional<common::Frame> cached;
      double cached_at = 0.0;
      {
        std::lock_guard<std::mutex> guard(state_);
        cached = last_grab_frame_;
        cached_at = last_grab_at_;
      }
      // A frame taken after the previous input and still fresh shows the
      // picture before this one; macOS captures are slow.
      if (cached && cached_at >= prev && now - cached_at <= 8.0) {
        set_before_input(cached);
        return;
      }
    }
    set_before_input(grab());
  } catch (const std::exception& e) {
    VEXO_TRACE("before-input capture failed", trace_place("before") + ": " + e.what());
    set_before_input(std::nullopt);
  }
}

void EmuLink::close() {
  std::lock_guard<std::mutex> guard(grab_lock_);
  native_->release_buffer();
}

}  // namespace emu_link
