#pragma once
// DB text detection: the probability map of the PP-OCRv4 detection model
// turned into line boxes in pixels of the patch.

#include <array>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

namespace familiar_reforge {

struct TextBox {
  // Top-left, top-right, bottom-right, bottom-left, in patch pixels.
  std::array<cv::Point2f, 4> corners;
  float score = 0.0F;
};

class DbDetector {
 public:
  // Reads the model and runs it once; throws when either fails. `long_side`
  // bounds the largest input (rounded up to the model's step of 32); the
  // short side follows the game's 9:16 screen.
  explicit DbDetector(const std::filesystem::path& model, int long_side = kLongSide);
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
  // The inputs that have a net (and its working memory) now.
  std::size_t nets() const { return nets_.size(); }
  // Nets made over the detector's life, those dropped since included.
  std::size_t nets_made() const { return made_; }

 private:
  struct Held {
    cv::dnn::Net net;
    double used_at = 0;  // common::monotonic()
  };
  cv::dnn::Net& net_for(cv::Size input);
  // Drops the nets no detection used for their idle time, but the one about
  // to run; true when one went.
  bool drop_idle_nets(cv::Size keep, double now);

  cv::Size largest_;  // landscape
  std::vector<uchar> model_;
  // OpenCV 4.6 fixes a net's resize layers to the first input size they
  // see, so each input size has a net of its own.
  std::map<std::pair<int, int>, Held> nets_;
  std::size_t made_ = 0;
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
