#pragma once
// DB text detection: the probability map of the PP-OCRv4 detection model
// turned into line boxes in pixels of the patch. The model runs on ONNX
// Runtime, or on OpenCV's DNN (its rewritten form) where that is missing.

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "familiar_reforge/db_tess_engine.h"

namespace familiar_reforge {

class OrtNet;

struct TextBox {
  // Top-left, top-right, bottom-right, bottom-left, in patch pixels.
  std::array<cv::Point2f, 4> corners;
  float score = 0.0F;
};

class DbDetector {
 public:
  // Reads the model and runs it once on `runtime`; throws when either fails.
  // `long_side` bounds the largest input (rounded up to the model's step of
  // 32); the short side follows the game's 9:16 screen. `threads`: the
  // runtime's threads (ONNX Runtime's shared pool when 0 or its count).
  DbDetector(const std::filesystem::path& model, NetRuntime runtime, int long_side = kLongSide, int threads = 0);
  ~DbDetector();
  DbDetector(const DbDetector&) = delete;
  DbDetector& operator=(const DbDetector&) = delete;
  // Boxes top to bottom, then left to right within a row.
  std::vector<TextBox> detect(const cv::Mat& bgr);

  // The largest input at full size; patches that fit smaller ones of the same
  // orientation (256x128, 480x256 and their portrait turns) use those.
  static constexpr int kLongSide = 960;
  static constexpr float kBinaryThreshold = 0.3F;
  static constexpr float kBoxThreshold = 0.6F;
  static constexpr float kUnclipRatio = 1.6F;
  // How much more than its own a patch may be shrunk to use the other
  // orientation's largest net instead of making one.
  static constexpr double kOtherNetScale = 0.9;

  // The net input a patch of this size is detected at.
  cv::Size input_size_for(cv::Size patch) const;
  // The inputs that have a net (and its working memory) now; on ONNX Runtime
  // one session serves every input and frees its working memory after each.
  std::size_t nets() const { return ort_ ? 1 : nets_.size(); }
  // Nets made over the detector's life, those dropped since included.
  std::size_t nets_made() const { return made_; }

 private:
  struct Held {
    cv::dnn::Net net;
    double used_at = 0;  // common::monotonic()
  };
  cv::dnn::Net& net_for(cv::Size input);
  // The probability map of a blob of `input` (N=1, C=1), as the net gives it.
  cv::Mat forward(const cv::Mat& blob, cv::Size input);
  // Drops the nets no detection used for their idle time, but the one about
  // to run; true when one went.
  bool drop_idle_nets(cv::Size keep, double now);

  cv::Size largest_;  // landscape
  std::vector<uchar> model_;
  // OpenCV 4.6 fixes a net's resize layers to the first input size they
  // see, so each input size has a net of its own.
  std::map<std::pair<int, int>, Held> nets_;
  std::size_t made_ = 0;
  std::unique_ptr<OrtNet> ort_;
};

// Reading order of boxes: by top edge, and left to right for boxes whose tops
// lie within `row_tolerance` pixels of each other.
void sort_reading_order(std::vector<TextBox>& boxes, float row_tolerance = 10.0F);
// The same order as indices into `boxes`, which stay as they are.
std::vector<std::size_t> reading_order(const std::vector<TextBox>& boxes, float row_tolerance = 10.0F);

// Upright boxes of one row whose gap is under `gap_ratio` of their height
// become one: the model splits a label at a wide mark (a full-width colon, a
// blank), and the halves read worse than the whole.
void join_row_boxes(std::vector<TextBox>& boxes, float gap_ratio = 0.5F);

}  // namespace familiar_reforge
