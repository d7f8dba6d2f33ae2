#pragma once
// The process-wide text recognition service: a lazily made pool of engines
// sized by the machine, and three reads of an image patch that borrow one
// engine for exactly one call. Callable from any thread.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace familiar_reforge {

// One detected line as an engine gives it: outline in patch pixels, text, score.
struct OcrItem {
  std::vector<cv::Point2d> outline;
  std::string text;
  std::optional<double> score;
};

// One item of a recognition-only read.
struct RecItem {
  std::string text;
  std::optional<double> score;
};

// A recognition engine. Not safe for concurrent use: the pool serialises it.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // Detection then recognition of every line, in the engine's order.
  virtual std::vector<OcrItem> detect_and_read(const cv::Mat& bgr_patch) = 0;
  // The whole patch read as one line.
  virtual std::vector<RecItem> read_line(const cv::Mat& bgr_patch) = 0;
};

// Makes one engine with the given thread count; throws when it cannot.
using EngineFactory = std::function<std::unique_ptr<OcrEngine>(int threads)>;

// The primary engine, made on first use; none when it cannot be had. Tells
// whether OCR is available; never run it directly: the reads below serialise
// every engine call, a direct call would race them.
OcrEngine* get_ocr();
// Why making the primary engine failed ("Type: message"), or none.
std::optional<std::string> ocr_error();

// Sets OpenCV's process-wide thread count to the one the engines ask for.
// Setting it rebuilds OpenCV's thread pool under any thread running OpenCV
// then, so a program calls this before it starts any thread.
void settle_opencv_threads();

// A line of `ocr_lines`: text, centre (mean of the outline's points) and box,
// all in pixels of the patch as passed, unrounded.
struct PatchLine {
  std::string text;
  double cx = 0.0;
  double cy = 0.0;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

struct RecResult {
  std::string text;
  double min_score = 0.0;
};

// All text of the patch joined with no separator; empty when nothing is read.
std::string ocr_text(const cv::Mat& patch);
std::vector<PatchLine> ocr_lines(const cv::Mat& patch);
// Recognition without detection, for a patch that holds one line.
RecResult ocr_rec_only(const cv::Mat& patch);

// Thrown by an engine factory that does not accept the thread option; the pool
// then makes the engine once more with the engine's own defaults (threads 0).
class OcrOptionsRejected : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace familiar_reforge
