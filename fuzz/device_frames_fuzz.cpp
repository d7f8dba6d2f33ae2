// The pictures a device hands over: a raw screencap, a `screencap -p` PNG,
// and the native library's bottom-up RGBA buffer of the size it reports, each
// then brought to the game area's size.

#include <algorithm>
#include <string>
#include <vector>

#include "emu_link/detail/device_transport.h"
#include "emu_link/detail/frame_fit.h"
#include "emu_link/detail/native_transport.h"
#include "fuzz_check.h"

namespace {

namespace d = emu_link::detail;

void check_frame(const common::Frame& f) { FUZZ_CHECK(f.type() == CV_8UC3 && f.cols > 0 && f.rows > 0); }

// A game area of a few sizes, as the window reports it (the window's size
// is no device output: it is never empty here).
std::pair<int, int> area(unsigned v) {
  static const std::pair<int, int> sizes[] = {{960, 540}, {540, 960}, {3, 2}, {1, 1}, {7, 1000}};
  return sizes[v % std::size(sizes)];
}

void fit(const common::Frame& f, unsigned v) {
  const auto [w, h] = area(v);
  check_frame(d::fit_frame(f, {w, h}, v & 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const std::string raw(bytes);
  switch (which % 3) {
    case 0:
      if (auto f = d::parse_raw_screencap(raw)) {
        check_frame(*f);
        FUZZ_CHECK(static_cast<std::size_t>(f->cols) * f->rows * 4 + 12 <= raw.size());
        fit(*f, which / 3);
      }
      break;
    case 1:
      if (auto f = d::parse_png_screencap(raw)) {
        check_frame(*f);
        FUZZ_CHECK(static_cast<std::size_t>(f->cols) * f->rows <= std::size_t{1} << 25);
        fit(*f, which / 3);
      }
      break;
    default: {
      // The library's reported size from the first two bytes, its pixels after.
      if (bytes.size() < 2) break;
      const int width = 1 + static_cast<unsigned char>(bytes[0]) % 64;
      const int height = 1 + static_cast<unsigned char>(bytes[1]) % 64;
      std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4, 0);
      std::copy_n(bytes.begin() + 2, std::min(rgba.size(), bytes.size() - 2), rgba.begin());
      const unsigned v = which / 3;
      std::optional<int> max_width;
      std::optional<std::pair<int, int>> target;
      if (v % 3 == 1) max_width = static_cast<int>(v % 70) - 2;
      if (v % 3 == 2) target = std::pair<int, int>{static_cast<int>(v % 90) - 1, static_cast<int>(v / 3 % 50) - 1};
      const d::NativeFrame got = d::native_frame(rgba.data(), width, height, max_width, target);
      check_frame(got.frame);
      FUZZ_CHECK(got.device == std::make_pair(width, height));
      if (target && target->first > 0 && target->second > 0) {
        // A target of the other orientation gives way to the display's default size.
        const bool turned = (target->first < target->second) != (width < height);
        const std::pair<int, int> want = !turned ? *target : width < height ? std::pair{540, 960} : std::pair{960, 540};
        FUZZ_CHECK(got.frame.cols == want.first && got.frame.rows == want.second);
      } else if (max_width && *max_width > 0 && width > *max_width)
        FUZZ_CHECK(got.frame.cols == *max_width);
      else
        FUZZ_CHECK(got.frame.cols == width && got.frame.rows == height);
      // The bottom row of the buffer is the top row of the picture.
      if (!target && !(max_width && *max_width > 0 && width > *max_width)) {
        const unsigned char* last = rgba.data() + static_cast<std::size_t>(height - 1) * width * 4;
        FUZZ_CHECK(got.frame.at<cv::Vec3b>(0, 0) == cv::Vec3b(last[2], last[1], last[0]));
      }
      fit(got.frame, v);
      break;
    }
  }
  return 0;
}
