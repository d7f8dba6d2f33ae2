#pragma once
// Line recognition with the PP-OCRv4 recognition model on ONNX Runtime (or
// OpenCV's DNN, its rewritten form): a line crop scaled to the model's
// height, its CTC output decoded with the keys file kept beside the model.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ctc.h"
#include "familiar_reforge/ocr.h"

namespace familiar_reforge {

class OrtNet;

// The input of one line: BGR as the model was trained on, scaled to
// kHeight with its aspect kept (at most `max_width` wide), values in
// [-1, 1], padded on the right with 0 up to `min_width` and to a multiple of
// the model's step of 8 columns.
cv::Mat rec_blob(const cv::Mat& bgr, int min_width, int max_width);

// A patch cut down to its ink with a margin of a quarter of the ink's height:
// a caller's box around a value holds wide plain ground, on which the model
// reads characters that are not there. The patch as it is when it holds no ink.
cv::Mat trim_to_ink(const cv::Mat& bgr);

class RecNet {
 public:
  // Reads the model and its keys file and reads one probe line on
  // `runtime`; throws std::runtime_error naming the file that failed.
  // `threads`: ONNX Runtime's threads (its shared pool when 0 or its count).
  RecNet(const std::filesystem::path& model, const std::filesystem::path& keys, NetRuntime runtime, int threads = 0);
  ~RecNet();
  RecNet(const RecNet&) = delete;
  RecNet& operator=(const RecNet&) = delete;
  // One line's text with the mean of its characters' probabilities; none
  // when nothing is read.
  std::optional<RecItem> read(const cv::Mat& bgr);
  // Several lines, each scaled as `read` scales it. On OpenCV they go side
  // by side in passes up to kMaxStrip wide, each decoded over its own
  // columns (fewer passes cost less); on ONNX Runtime each is read alone,
  // up to `at_once` of them side by side on threads of their own.
  std::vector<std::optional<RecItem>> read_many(const std::vector<cv::Mat>& lines, int at_once = 1);
  const detail::CtcAlphabet& alphabet() const { return alphabet_; }

  static constexpr int kHeight = 48;
  static constexpr int kStep = 8;
  // Lines are padded only to the model's step: padding to the 320 of its
  // training read no better on the generated frames and costs its width.
  static constexpr int kMinWidth = 8;
  // Wider lines are squeezed to it: 40 characters of the game's height.
  static constexpr int kMaxWidth = 1920;
  // Blank columns between lines read in one pass, and the widest pass: in
  // wider ones a line's reading changes with its neighbours.
  static constexpr int kGap = 32;
  static constexpr int kMaxStrip = kMaxWidth;

 private:
  // The model's class probabilities for one blob: [1, blob width / kStep, classes].
  std::optional<RecItem> decode(const float* steps, std::size_t count) const;
  std::vector<std::optional<RecItem>> read_strips(const std::vector<cv::Mat>& lines);
  std::optional<RecItem> read_alone(const cv::Mat& line);

  cv::dnn::Net net_;
  std::unique_ptr<OrtNet> ort_;
  detail::CtcAlphabet alphabet_;
};

// The keys file the set-up keeps beside a recognition model.
std::filesystem::path keys_path_for(const std::filesystem::path& model);

}  // namespace familiar_reforge
