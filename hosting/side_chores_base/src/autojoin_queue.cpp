#include <opencv2/imgproc.hpp>

#include "side_chores/autojoin_dialog.h"
#include "titan_muster/ocr_frame.h"

namespace side_chores {

std::optional<int> autojoin_queue_limit(const common::OcrLines& rows, const std::optional<common::Frame>& frame) {
  for (const auto& l : rows) {
    if (!(0.73 <= l.x && l.x <= 0.93 && 0.42 <= l.y && l.y <= 0.51)) continue;
    if (const auto n = parse_autojoin_digit(l.text)) return n;
  }
  if (!frame || frame->empty() || frame->channels() != 3) return std::nullopt;
  const int h = frame->rows;
  const int w = frame->cols;
  const cv::Range rr(static_cast<int>(h * 0.43), static_cast<int>(h * 0.5));
  const cv::Range cc(static_cast<int>(w * 0.74), static_cast<int>(w * 0.9));
  if (rr.empty() || cc.empty()) return std::nullopt;
  cv::Mat big;
  cv::resize((*frame)(rr, cc), big, cv::Size(), 4.0, 4.0, cv::INTER_CUBIC);
  cv::Mat gray;
  cv::cvtColor(big, gray, cv::COLOR_BGR2GRAY);
  cv::Mat bw;
  cv::threshold(gray, bw, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  cv::Mat bw_bgr;
  cv::cvtColor(bw, bw_bgr, cv::COLOR_GRAY2BGR);
  cv::Mat inv_bgr;
  cv::cvtColor(255 - bw, inv_bgr, cv::COLOR_GRAY2BGR);
  for (const cv::Mat& candidate : {big, bw_bgr, inv_bgr}) {
    cv::Mat padded;
    cv::copyMakeBorder(candidate, padded, 30, 30, 30, 30, cv::BORDER_REPLICATE);
    for (const auto& l : titan_muster::ocr_frame(padded)) {
      if (const auto n = parse_autojoin_digit(l.text)) return n;
    }
  }
  return std::nullopt;
}

}  // namespace side_chores
