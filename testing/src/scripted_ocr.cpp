#include "testing/scripted_ocr.h"

#include "familiar_reforge/detail/ocr_pool.h"

namespace testkit {

std::vector<familiar_reforge::OcrItem> items_for(const common::OcrLines& lines, cv::Size size) {
  std::vector<familiar_reforge::OcrItem> out;
  const double hw = std::max(1.0, size.width * 0.02);
  const double hh = std::max(1.0, size.height * 0.008);
  for (const auto& l : lines) {
    const double cx = l.x * size.width;
    const double cy = l.y * size.height;
    familiar_reforge::OcrItem item;
    item.outline = {{cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh}};
    item.text = l.text;
    item.score = 0.95;
    out.push_back(std::move(item));
  }
  return out;
}

ScriptedOcrEngine::ScriptedOcrEngine(OcrAnswer answer, std::shared_ptr<std::atomic<int>> calls)
    : answer_(std::move(answer)), calls_(std::move(calls)) {}

std::vector<familiar_reforge::OcrItem> ScriptedOcrEngine::detect_and_read(const cv::Mat& bgr_patch) {
  if (calls_) ++*calls_;
  if (!answer_) return {};
  return items_for(answer_(bgr_patch), bgr_patch.size());
}

std::vector<familiar_reforge::RecItem> ScriptedOcrEngine::read_line(const cv::Mat& bgr_patch) {
  if (calls_) ++*calls_;
  if (!answer_) return {};
  std::string text;
  for (const auto& l : answer_(bgr_patch)) text += l.text;
  if (text.empty()) return {};
  return {familiar_reforge::RecItem{text, 0.95}};
}

ScopedScriptedOcr::ScopedScriptedOcr(OcrAnswer answer) : calls_(std::make_shared<std::atomic<int>>(0)) {
  auto shared = std::make_shared<OcrAnswer>(std::move(answer));
  auto calls = calls_;
  familiar_reforge::detail::reset_ocr_pool([shared, calls](int) -> std::unique_ptr<familiar_reforge::OcrEngine> {
    return std::make_unique<ScriptedOcrEngine>(*shared, calls);
  });
}

ScopedScriptedOcr::~ScopedScriptedOcr() { familiar_reforge::detail::reset_ocr_pool(nullptr); }

}  // namespace testkit
