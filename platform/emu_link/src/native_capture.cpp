#include <opencv2/imgproc.hpp>

#include <tuple>

#include "common/text.h"
#include "emu_link/detail/frame_fit.h"
#include "emu_link/module_state.h"
#include "nemu_transport.h"

namespace emu_link::detail {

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

NativeFrame native_frame(const unsigned char* rgba, int width, int height, std::optional<int> max_width,
                         std::optional<std::pair<int, int>> target_size) {
  std::optional<cv::Size> dst;
  if (target_size) {
    int tw = target_size->first, th = target_size->second;
    // A game area measured in the other orientation than the display's would
    // stretch the picture across: the display's own default size is taken,
    // as a screencap frame of that orientation gets.
    if (tw > 0 && th > 0 && (tw < th) != (width < height))
      std::tie(tw, th) = width < height ? DEFAULT_SIZE : LANDSCAPE_DEFAULT_SIZE;
    if (tw > 0 && th > 0 && (tw != width || th != height)) dst = cv::Size(tw, th);
  } else if (max_width && *max_width != 0) {
    int mw = *max_width;
    if (mw > 0 && width > mw) {
      int mh = static_cast<int>(
          std::max<long long>(1, common::round_half_even_int(static_cast<double>(height) * mw / width)));
      dst = cv::Size(mw, mh);
    }
  }
  const std::pair<int, int> device{width, height};
  cv::Mat view(height, width, CV_8UC4, const_cast<unsigned char*>(rgba));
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
    return NativeFrame{std::move(out), device};
  } catch (const cv::Exception&) {
    int mw = dst ? dst->width : 0;
    int step = mw > 0 && width > mw ? std::max(1, width / mw) : 1;
    return NativeFrame{slice_rgba_bottom_up(rgba, width, height, step), device};
  }
}

void NemuTransport::release_buffer() {
  buf_.clear();
  buf_.shrink_to_fit();
  has_buf_ = false;
}

std::optional<NativeFrame> NemuTransport::capture(std::optional<int> max_width,
                                                  std::optional<std::pair<int, int>> target_size) {
  if (!present()) return std::nullopt;
  std::lock_guard<std::mutex> guard(instance_lock());
  return capture_locked(max_width, target_size);
}

std::optional<NativeFrame> NemuTransport::capture_locked(std::optional<int> max_width,
                                                         std::optional<std::pair<int, int>> target_size) {
  int width = 0, height = 0;
  bool ok = false;
  for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
    auto [lib, h] = handle(attempt > 0);
    if (!h || *h == 0) return std::nullopt;
    width = height = 0;
    if (lib->nemu_capture_display(*h, 0, 0, &width, &height, nullptr) != 0) continue;
    // A garbled size must not make a buffer of absurd size or overflow.
    const long long size = static_cast<long long>(width) * height * 4;
    if (width <= 0 || height <= 0 || size > (1LL << 31) - 1) continue;
    if (!has_buf_ || static_cast<long long>(buf_.size()) != size) {
      buf_.assign(static_cast<std::size_t>(size), 0);
      has_buf_ = true;
    }
    int w2 = width, h2 = height;
    if (lib->nemu_capture_display(*h, 0, static_cast<int>(size), &w2, &h2, buf_.data()) != 0) continue;
    // The picture has the size the capture reported; one larger than the
    // buffer cannot be viewed in it.
    if (w2 <= 0 || h2 <= 0 || static_cast<long long>(w2) * h2 * 4 > size) continue;
    width = w2;
    height = h2;
    ok = true;
  }
  if (!ok) return std::nullopt;
  return native_frame(buf_.data(), width, height, max_width, target_size);
}

}  // namespace emu_link::detail
