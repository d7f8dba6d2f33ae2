#include "titan_muster/ocr_frame.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "familiar_reforge/ocr.h"

namespace titan_muster {

common::OcrLines ocr_frame(const common::Frame& bgr, int max_width) {
  common::OcrLines out;
  if (bgr.empty() || bgr.cols <= 0 || bgr.rows <= 0) return out;
  const int w = bgr.cols;
  const int h = bgr.rows;
  int sw = w;
  int sh = h;
  cv::Mat shrunk;
  const cv::Mat* read = &bgr;
  // Only the width is bounded; narrower pictures are read as they are, uncopied.
  if (max_width > 0 && w > max_width) {
    sw = max_width;
    double scaled = static_cast<double>(h) * sw / w;
    sh = std::max(1, static_cast<int>(common::round_half_even_int(scaled)));
    cv::resize(bgr, shrunk, cv::Size(sw, sh), 0, 0, cv::INTER_AREA);
    read = &shrunk;
  }
  for (const familiar_reforge::PatchLine& line : familiar_reforge::ocr_lines(*read)) {
    std::string text = line.text;
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    if (text.empty()) continue;
    out.push_back({std::move(text), line.cx / sw, line.cy / sh});
  }
  return out;
}

PixelBox region_box(int w, int h, common::FracRegion r) {
  auto px = [](double v) { return static_cast<int>(common::round_half_even_int(v)); };
  PixelBox b;
  b.x1 = std::max(0, std::min(w - 1, px(r.x1 * w)));
  b.y1 = std::max(0, std::min(h - 1, px(r.y1 * h)));
  b.x2 = std::max(b.x1 + 1, std::min(w, px(r.x2 * w)));
  b.y2 = std::max(b.y1 + 1, std::min(h, px(r.y2 * h)));
  return b;
}

common::OcrLines ocr_region(const common::Frame& bgr, common::FracRegion region, int max_width) {
  common::OcrLines out;
  if (bgr.empty() || bgr.cols <= 0 || bgr.rows <= 0) return out;
  const int w = bgr.cols;
  const int h = bgr.rows;
  const PixelBox b = region_box(w, h, region);
  const cv::Mat patch = bgr(cv::Range(b.y1, b.y2), cv::Range(b.x1, b.x2));
  if (patch.empty()) return out;
  const double rw = b.x2 - b.x1;
  const double rh = b.y2 - b.y1;
  for (auto& l : ocr_frame(patch, max_width))
    out.push_back({std::move(l.text), (b.x1 + l.x * rw) / w, (b.y1 + l.y * rh) / h});
  return out;
}

}  // namespace titan_muster
