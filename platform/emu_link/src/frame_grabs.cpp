#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "common/text.h"
#include "common/trace.h"
#include "emu_link/detail/device_transport.h"
#include "emu_link/detail/frame_fit.h"
#include "emu_link/detail/native_transport.h"
#include "emu_link/emu_channel.h"

namespace emu_link {

namespace {

bool portrait(int w, int h) { return w < h; }

int scaled_side(int side, int num, int den) {
  return static_cast<int>(std::max<long long>(1, common::round_half_even_int(static_cast<double>(side) * num / den)));
}

}  // namespace

namespace detail {

common::Frame fit_frame(common::Frame frame, std::pair<int, int> size, bool mac) {
  auto [sw, sh] = size;
  const int fw = frame.cols, fh = frame.rows;
  if (fw > 0 && fh > 0) {
    if (mac) {
      sw = portrait(fw, fh) ? 540 : 960;
      sh = scaled_side(fh, sw, fw);
    } else if (portrait(fw, fh) != portrait(sw, sh)) {
      std::tie(sw, sh) = portrait(fw, fh) ? DEFAULT_SIZE : LANDSCAPE_DEFAULT_SIZE;
    }
  }
  if (fw == sw && fh == sh) return frame;
  common::Frame out;
  cv::resize(frame, out, cv::Size(sw, sh), 0, 0, fw >= sw && fh >= sh ? cv::INTER_AREA : cv::INTER_LINEAR);
  return out;
}

}  // namespace detail

std::optional<common::Frame> EmuLink::_grab_ipc(std::optional<int> max_width,
                                                std::optional<std::pair<int, int>> target_size) {
  if (!native_->present()) return std::nullopt;
  auto got = native_->capture(max_width, target_size);
  if (!got) {
    VEXO_TRACE("native capture gave no frame", trace_place("capture"));
    return std::nullopt;
  }
  set_device(got->device.first, got->device.second);
  return std::move(got->frame);
}

std::optional<common::Frame> EmuLink::_grab_adb() {
  auto frame = shell_->screencap();
  if (!frame) VEXO_TRACE("screencap gave no frame", trace_place("screencap"));
  return frame;
}

void EmuLink::_maybe_warn_no_ipc() {
  if (ipc_warned_.exchange(true)) return;
  if (instance_->kind.empty() || instance_->kind == "mumu") log("后台高速截图不可用，已切换备用截图模式");
}

std::optional<common::Frame> EmuLink::_grab_device_frame() {
  auto frame = _grab_ipc();
  if (!frame) {
    _maybe_warn_no_ipc();
    frame = _grab_adb();
    if (!frame) return std::nullopt;
  }
  set_device(frame->cols, frame->rows);
  return frame;
}

std::optional<common::Frame> EmuLink::grab() {
  std::lock_guard<std::mutex> guard(grab_lock_);
  const std::pair<int, int> size = _target_size();
  auto frame = _grab_ipc(std::nullopt, size);
  if (!frame) {
    _maybe_warn_no_ipc();
    frame = _grab_adb();
    if (!frame) return std::nullopt;
    set_device(frame->cols, frame->rows);
  }
  frame = detail::fit_frame(std::move(*frame), size, is_mac_kind());
  {
    std::lock_guard<std::mutex> state(state_);
    // Only the macOS input hook reads the stored frame; it gets its own copy
    // there so that a caller drawing on the returned frame cannot change it.
    last_grab_frame_ = is_mac_kind() ? frame->clone() : *frame;
    last_grab_at_ = common::monotonic();
  }
  return frame;
}

std::optional<common::Frame> EmuLink::grab_raw() {
  std::lock_guard<std::mutex> guard(grab_lock_);
  return _grab_device_frame();
}

std::optional<common::Frame> EmuLink::grab_fast(std::optional<int> max_width) {
  std::lock_guard<std::mutex> guard(grab_lock_);
  if (auto frame = _grab_ipc(max_width)) return frame;
  _maybe_warn_no_ipc();
  auto frame = _grab_adb();
  if (!frame) return std::nullopt;
  set_device(frame->cols, frame->rows);
  if (max_width && *max_width > 0 && frame->cols > *max_width) {
    const int mw = *max_width;
    const int mh = scaled_side(frame->rows, mw, frame->cols);
    try {
      common::Frame out;
      cv::resize(*frame, out, cv::Size(mw, mh), 0, 0, cv::INTER_AREA);
      return out;
    } catch (const cv::Exception& e) {
      VEXO_TRACE("screencap frame not scaled", trace_place("grab_fast") + ": " + e.what());
      return frame;
    }
  }
  return frame;
}

}  // namespace emu_link
