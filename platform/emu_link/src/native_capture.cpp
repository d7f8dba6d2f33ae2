#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"

namespace emu_link {

namespace detail {

common::Frame slice_rgba_bottom_up(const unsigned char* rgba, int width, int height, int step) {
  step = std::max(1, step);
  const int out_h = (height + step - 1) / step;
  const int out_w = (width + step - 1) / step;
  common::Frame out(out_h, out_w, CV_8UC3);
  for (int r = 0; r < out_h; ++r) {
    const unsigned char* src = rgba + static_cast<std::size_t>(height - 1 - r * step) * width * 4;
    unsigned char* dst = out.ptr<unsigned char>(r);
    for (int c = 0; c < out_w; ++c) {
      const unsigned char* p = src + static_cast<std::size_t>(c) * step * 4;
      dst[c * 3 + 0] = p[2];
      dst[c * 3 + 1] = p[1];
      dst[c * 3 + 2] = p[0];
    }
  }
  return out;
}

}  // namespace detail

std::pair<NativeLibPtr, std::optional<int>> EmuLink::_ipc_handle(bool reconnect) {
  const auto& inst = *instance_;
  if (!inst.dll) return {nullptr, std::nullopt};
  NativeLibPtr lib = detail::_load_dll(*inst.dll);  // takes _lock itself
  const detail::InstanceKey key{inst.root, inst.index};
  std::lock_guard<std::mutex> guard(detail::_lock);
  std::optional<int> handle;
  if (auto it = detail::_ipc.find(key); it != detail::_ipc.end()) handle = it->second;
  if (reconnect && handle && *handle != 0) {
    try {
      lib->nemu_disconnect(*handle);
    } catch (const std::exception&) {
    }
    handle.reset();
  }
  if (!handle || *handle == 0) {
    int got = lib->nemu_connect(to_wide(inst.root).c_str(), inst.index);
    handle = got == 0 ? std::nullopt : std::optional<int>(got);
    detail::_ipc[key] = handle;
  }
  return {lib, handle};
}

std::optional<common::Frame> EmuLink::_grab_ipc(std::optional<int> max_width,
                                                std::optional<std::pair<int, int>> target_size) {
  std::mutex& ipc = detail::ipc_lock(instance_->root, instance_->index);
  std::lock_guard<std::mutex> guard(ipc);
  return _grab_ipc_locked(max_width, target_size);
}

std::optional<common::Frame> EmuLink::_grab_ipc_locked(std::optional<int> max_width,
                                                       std::optional<std::pair<int, int>> target_size) {
  int width = 0, height = 0;
  bool ok = false;
  for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
    auto [lib, handle] = _ipc_handle(attempt > 0);
    if (!handle || *handle == 0) return std::nullopt;
    width = height = 0;
    if (lib->nemu_capture_display(*handle, 0, 0, &width, &height, nullptr) != 0) continue;
    // A garbled size must not make a buffer of absurd size or overflow.
    const long long size = static_cast<long long>(width) * height * 4;
    if (width <= 0 || height <= 0 || size > (1LL << 31) - 1) continue;
    if (!has_buf_ || static_cast<long long>(buf_.size()) != size) {
      buf_.assign(static_cast<std::size_t>(size), 0);
      has_buf_ = true;
    }
    int w2 = width, h2 = height;
    if (lib->nemu_capture_display(*handle, 0, static_cast<int>(size), &w2, &h2, buf_.data()) != 0) continue;
    // The library may report another size with the pixels; only a size that
    // still fits the buffer is trusted.
    if (static_cast<long long>(w2) * h2 * 4 != size || w2 <= 0 || h2 <= 0) continue;
    width = w2;
    height = h2;
    ok = true;
  }
  if (!ok) return std::nullopt;
  set_device(width, height);

  std::optional<cv::Size> dst;
  if (target_size) {
    int tw = target_size->first, th = target_size->second;
    if (tw > 0 && th > 0 && (tw != width || th != height)) dst = cv::Size(tw, th);
  } else if (max_width && *max_width != 0) {
    int mw = *max_width;
    if (mw > 0 && width > mw) {
      int mh = static_cast<int>(
          std::max<long long>(1, common::round_half_even_int(static_cast<double>(height) * mw / width)));
      dst = cv::Size(mw, mh);
    }
  }
  cv::Mat view(height, width, CV_8UC4, buf_.data());
  try {
    common::Frame out;
    if (dst) {
      int interp = dst->width <= width && dst->height <= height ? cv::INTER_AREA : cv::INTER_LINEAR;
      cv::Mat small;
      cv::resize(view, small, *dst, 0, 0, interp);
      cv::cvtColor(small, out, cv::COLOR_RGBA2BGR);
    } else {
      cv::cvtColor(view, out, cv::COLOR_RGBA2BGR);
    }
    cv::flip(out, out, 0);
    return out;
  } catch (const cv::Exception&) {
    int mw = dst ? dst->width : 0;
    int step = mw > 0 && width > mw ? std::max(1, width / mw) : 1;
    return detail::slice_rgba_bottom_up(buf_.data(), width, height, step);
  }
}

}  // namespace emu_link
