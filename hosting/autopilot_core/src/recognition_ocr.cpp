// Whole-frame OCR with the deep retry for the exit-game confirm box, which a
// plain read of the whole frame often misses.

#include <opencv2/imgproc.hpp>

#include "autopilot/recognition.h"
#include "titan_muster/ocr_frame.h"

namespace autopilot {

namespace {

const common::FracRegion DEEP_BAND{0.12, 0.3, 0.88, 0.72};

}  // namespace

common::OcrLines ocr_frame(const common::Frame& bgr, bool deep) {
  if (bgr.empty()) return {};
  common::OcrLines lines = titan_muster::ocr_frame(bgr);
  if (!deep || classify(lines) != "unknown") return lines;

  const int W = bgr.cols, H = bgr.rows;
  const int left = static_cast<int>(W * DEEP_BAND.x1), top = static_cast<int>(H * DEEP_BAND.y1);
  const int right = static_cast<int>(W * DEEP_BAND.x2), bottom = static_cast<int>(H * DEEP_BAND.y2);
  const int bw = right - left, bh = bottom - top;
  if (bw <= 0 || bh <= 0) return lines;
  cv::Mat band = bgr(cv::Rect(left, top, bw, bh));

  cv::Mat enlarged, grey, binary, binarised;
  cv::resize(band, enlarged, cv::Size(bw * 2, bh * 2), 0, 0, cv::INTER_CUBIC);
  auto binarise = [&]() -> const cv::Mat& {
    cv::cvtColor(enlarged, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::cvtColor(binary, binarised, cv::COLOR_GRAY2BGR);
    return binarised;
  };

  for (int variant = 0; variant < 2; ++variant) {
    common::OcrLines found = titan_muster::ocr_frame(variant == 0 ? enlarged : binarise());
    common::OcrLines mapped;
    mapped.reserve(found.size());
    for (const common::OcrLine& l : found) mapped.push_back({l.text, (left + l.x * bw) / W, (top + l.y * bh) / H});
    if (classify(mapped) == "exit_confirm") {
      common::OcrLines out = lines;
      out.insert(out.end(), mapped.begin(), mapped.end());
      return out;
    }
  }
  return lines;
}

}  // namespace autopilot
