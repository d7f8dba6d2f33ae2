#pragma once
// Game buttons drawn for the one-scale matchers: a coloured plate with a
// border and a few light glyph blocks, drawn the same at any size, so a
// template cut at the reference size matches the button drawn at any scale.

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace testkit {

inline void draw_button(cv::Mat& img, cv::Rect r, cv::Scalar fill, int glyphs = 3) {
  cv::rectangle(img, r, fill * 0.55, cv::FILLED);
  const int bx = std::max(1, r.width / 14), by = std::max(1, r.height / 8);
  cv::Rect inner(r.x + bx, r.y + by, r.width - 2 * bx, r.height - 2 * by);
  cv::rectangle(img, inner, fill, cv::FILLED);
  for (int i = 0; i < glyphs; ++i) {
    const double x0 = 0.16 + i * (0.7 / glyphs);
    cv::Rect g(r.x + static_cast<int>(x0 * r.width), r.y + static_cast<int>(0.3 * r.height),
               std::max(1, static_cast<int>(0.7 / glyphs * 0.6 * r.width)),
               std::max(1, static_cast<int>((i % 2 ? 0.4 : 0.3) * r.height)));
    cv::rectangle(img, g, cv::Scalar(235, 240, 245), cv::FILLED);
  }
}

// A template of the button at w x h, written as a PNG; returns the path.
inline std::filesystem::path write_button_template(const std::filesystem::path& path, int w, int h, cv::Scalar fill,
                                                   int glyphs = 3) {
  cv::Mat t(h, w, CV_8UC3, fill * 0.55);
  draw_button(t, cv::Rect(0, 0, w, h), fill, glyphs);
  std::filesystem::create_directories(path.parent_path());
  std::vector<unsigned char> png;
  cv::imencode(".png", t, png);
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  return path;
}

// The rectangle of a button placed at (x, y, w, h) of the reference picture
// (rw x rh) in a frame of fw x fh.
inline cv::Rect scaled_rect(int x, int y, int w, int h, int rw, int rh, int fw, int fh) {
  const double sx = static_cast<double>(fw) / rw, sy = static_cast<double>(fh) / rh;
  return cv::Rect(static_cast<int>(x * sx), static_cast<int>(y * sy), static_cast<int>(w * sx + 0.5),
                  static_cast<int>(h * sy + 0.5));
}

// A plain dark game picture to draw on.
inline cv::Mat game_backdrop(int w, int h) {
  cv::Mat f(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y) f.row(y).setTo(cv::Scalar(40 + (y * 30) / h, 50, 45 + (y * 20) / h));
  return f;
}

inline const cv::Scalar BUTTON_BLUE{225, 150, 45};
inline const cv::Scalar BUTTON_ORANGE{40, 140, 235};

}  // namespace testkit
