#pragma once
// Tesseract behind the engine: single-line reads of detected lines and, as the
// fallback without the detection model, its own layout analysis of a patch.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "familiar_reforge/ocr.h"

namespace tesseract {
class TessBaseAPI;
}

namespace familiar_reforge {

class TessReader {
 public:
  // Throws OcrInitError when the language data cannot be loaded. Tesseract's
  // own loops always run on the calling thread (see limit_threads).
  TessReader(const std::string& tessdata, const std::string& languages, int threads);
  ~TessReader();
  TessReader(const TessReader&) = delete;
  TessReader& operator=(const TessReader&) = delete;

  // One line of text with its confidence (0..1); none when nothing is read.
  std::optional<RecItem> read_line(const cv::Mat& bgr);
  // Lines as Tesseract's layout analysis finds them, in its order.
  std::vector<OcrItem> read_layout(const cv::Mat& bgr);

 private:
  void limit_threads() const;

  std::unique_ptr<tesseract::TessBaseAPI> api_;
  int threads_;
};

// A line crop as Tesseract reads it best: grey, dark text on light ground, at
// least a readable height, with a light border.
cv::Mat prepare_line(const cv::Mat& bgr);

}  // namespace familiar_reforge
