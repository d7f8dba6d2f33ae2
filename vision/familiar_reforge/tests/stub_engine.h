#pragma once
// An engine that answers with prepared items and counts its calls.

#include <atomic>
#include <functional>

#include "familiar_reforge/ocr.h"

namespace familiar_reforge {

class StubEngine : public OcrEngine {
 public:
  std::function<std::vector<OcrItem>(const cv::Mat&)> on_detect = [](const cv::Mat&) { return std::vector<OcrItem>{}; };
  std::function<std::vector<RecItem>(const cv::Mat&)> on_read = [](const cv::Mat&) { return std::vector<RecItem>{}; };
  std::atomic<int> calls{0};

  std::vector<OcrItem> detect_and_read(const cv::Mat& patch) override {
    ++calls;
    return on_detect(patch);
  }
  std::vector<RecItem> read_line(const cv::Mat& patch) override {
    ++calls;
    return on_read(patch);
  }
};

}  // namespace familiar_reforge
