#include "testing/synthetic.h"

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>

namespace testkit {

namespace {
std::mutex font_mutex;

cv::Ptr<cv::freetype::FreeType2>& font() {
  static cv::Ptr<cv::freetype::FreeType2> ft;
  if (!ft) {
    if (!have_cjk_font()) throw std::runtime_error(std::string("font missing: ") + cjk_font_path());
    ft = cv::freetype::createFreeType2();
    ft->loadFontData(cjk_font_path(), 0);
  }
  return ft;
}
}  // namespace

const char* cjk_font_path() { return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"; }
bool have_cjk_font() { return std::filesystem::exists(cjk_font_path()); }

common::Frame blank(int width, int height, Color bgr) { return common::Frame(height, width, CV_8UC3, bgr); }

void fill(common::Frame& f, common::FracRegion r, Color bgr) {
  cv::Rect px = common::to_px(r, f.size());
  if (px.area() > 0) f(px).setTo(bgr);
}

void circle(common::Frame& f, common::FracPoint center, double radius_frac, Color bgr, int thickness) {
  cv::circle(f, common::to_px(center, f.size()), std::max(1, static_cast<int>(radius_frac * f.cols)), bgr, thickness,
             cv::LINE_AA);
}

void gradient(common::Frame& f, common::FracRegion r, Color from, Color to) {
  cv::Rect px = common::to_px(r, f.size());
  for (int x = 0; x < px.width; ++x) {
    double t = px.width > 1 ? static_cast<double>(x) / (px.width - 1) : 0.0;
    Color c = from * (1.0 - t) + to * t;
    f(cv::Rect(px.x + x, px.y, 1, px.height)).setTo(c);
  }
}

void noise(common::Frame& f, int amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  for (int y = 0; y < f.rows; ++y) {
    auto* row = f.ptr<cv::Vec3b>(y);
    for (int x = 0; x < f.cols; ++x)
      for (int c = 0; c < 3; ++c) row[x][c] = cv::saturate_cast<uchar>(row[x][c] + d(rng));
  }
}

cv::Size text_size(const std::string& utf8, int height_px) {
  std::lock_guard<std::mutex> lock(font_mutex);
  int baseline = 0;
  return font()->getTextSize(utf8, height_px, -1, &baseline);
}

void text(common::Frame& f, const std::string& utf8, common::FracPoint pos, int height_px, Color bgr, Anchor anchor) {
  std::lock_guard<std::mutex> lock(font_mutex);
  int baseline = 0;
  cv::Size sz = font()->getTextSize(utf8, height_px, -1, &baseline);
  cv::Point p = common::to_px(pos, f.size());
  if (anchor == Anchor::Center) p -= cv::Point(sz.width / 2, sz.height / 2);
  // putText takes the top-left corner when bottomLeftOrigin is false.
  font()->putText(f, utf8, p, height_px, bgr, -1, cv::LINE_AA, false);
}

}  // namespace testkit
