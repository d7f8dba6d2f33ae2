#include "emu_link/emu_channel.h"

#include <algorithm>

#include "common/clock.h"
#include "common/text.h"
#include "emu_link/keptlive.h"
#include "titan_runner/window_queries.h"

namespace emu_link {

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
      rect_fn_(rect_fn ? std::move(rect_fn) : RectFn(titan_runner::game_rect)),
      instance_(locate(hwnd)) {
  ensure_keptlive_disabled(hwnd, *instance_);
  _adb_connect();
}

EmuLink::~EmuLink() = default;

std::optional<common::Rect> EmuLink::rect() { return rect_fn_(hwnd()); }

bool EmuLink::is_mac_kind() const { return instance_->kind == "mumu_mac" || instance_->kind == "adb_mac"; }

bool EmuLink::native_possible() const { return !ipc_touch_failed_.load() && instance_->dll.has_value(); }

void EmuLink::set_device(int w, int h) {
  std::lock_guard<std::mutex> guard(state_);
  device_ = std::make_pair(w, h);
}

std::optional<std::pair<int, int>> EmuLink::device_size() const {
  std::lock_guard<std::mutex> guard(state_);
  return device_;
}

bool EmuLink::has_capture_buffer() const {
  std::lock_guard<std::mutex> guard(grab_lock_);
  return has_buf_;
}

std::pair<int, int> EmuLink::_target_size() {
  std::optional<common::Rect> r;
  try {
    r = rect();
  } catch (const std::exception&) {
    r.reset();
  }
  std::lock_guard<std::mutex> guard(state_);
  if (r && r->width >= 200 && r->height >= 200) size_ = std::make_pair(r->width, r->height);
  return size_ ? *size_ : detail::DEFAULT_SIZE;
}

std::optional<cv::Point> EmuLink::_device_xy(common::FracPoint frac_xy) {
  auto dev = device_size();
  if (!dev) {
    if (!grab()) return std::nullopt;
    dev = device_size();
    if (!dev) return std::nullopt;
  }
  auto [w, h] = *dev;
  auto map = [](double f, int side) {
    long long v = common::round_half_even_int(f * side);
    return static_cast<int>(std::min<long long>(side - 1, std::max<long long>(0, v)));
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
  } catch (const std::exception&) {
    set_before_input(std::nullopt);
  }
}

void EmuLink::close() {
  std::lock_guard<std::mutex> guard(grab_lock_);
  buf_.clear();
  buf_.shrink_to_fit();
  has_buf_ = false;
}

}  // namespace emu_link
