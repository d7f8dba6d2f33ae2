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

}  // namespace titan_muster
