#pragma once
// A scripted OCR engine for flow tests: installed as the OCR service's engine
// factory, it answers every read with lines a test prepares, so recognisers
// and sessions run their real OCR path without a model.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "common/ocr_line.h"
#include "familiar_reforge/ocr.h"

namespace testkit {

// The lines to give for one patch, as ratios of that patch.
using OcrAnswer = std::function<common::OcrLines(const cv::Mat& patch)>;

// Engine items for ratio lines on a patch of `size`: each line becomes a small
// box centred on its point, so the reads give back exactly that centre.
std::vector<familiar_reforge::OcrItem> items_for(const common::OcrLines& lines, cv::Size size);

class ScriptedOcrEngine : public familiar_reforge::OcrEngine {
 public:
  explicit ScriptedOcrEngine(OcrAnswer answer, std::shared_ptr<std::atomic<int>> calls = {});
  std::vector<familiar_reforge::OcrItem> detect_and_read(const cv::Mat& bgr_patch) override;
  // The patch's lines joined without separator, as one line.
  std::vector<familiar_reforge::RecItem> read_line(const cv::Mat& bgr_patch) override;

 private:
  OcrAnswer answer_;
  std::shared_ptr<std::atomic<int>> calls_;
};

// Makes the OCR service use scripted engines for the life of the object and
// restores the built-in engine afterwards. Install it while no read runs.
class ScopedScriptedOcr {
 public:
  explicit ScopedScriptedOcr(OcrAnswer answer);
  ~ScopedScriptedOcr();
  ScopedScriptedOcr(const ScopedScriptedOcr&) = delete;
  ScopedScriptedOcr& operator=(const ScopedScriptedOcr&) = delete;
  // Engine calls made so far (both kinds of read).
  int calls() const { return calls_->load(); }

 private:
  std::shared_ptr<std::atomic<int>> calls_;
};

}  // namespace testkit
