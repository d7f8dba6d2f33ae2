#pragma once
// The process-wide text recognition service: a lazily made pool of at most two
// engines, each behind its own lock, and three reads of an image patch that
// borrow one engine for exactly one call. Callable from any thread.

#include <functional>
#include <cstddef>
#include <memory>
#include <mutex>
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

namespace detail {
// Test seam: drops the pool and its stored error and makes later engines with
// `factory` (none restores the built-in engine). Never called by the program,
// and only while no read is running.
void reset_ocr_pool(EngineFactory factory);

// An engine of the pool with its lock, held by the taker until it lets go.
// An empty slot (no engine, no lock) means no engine can be had.
struct OcrSlot {
  OcrEngine* engine = nullptr;
  std::unique_lock<std::mutex> lock;
};

// A free engine of the pool, making the second one when the primary is busy,
// else waiting for the primary. The reads call it; nothing else should.
OcrSlot _acquire_ocr_slot();
// A new engine made with the pool's thread count; throws when it cannot be made.
std::unique_ptr<OcrEngine> _new_ocr_instance();
// Threads per engine: half the logical processors, 1 to 4.
int _ocr_threads();
// The same for a given processor count; 0 means the system reports none.
int ocr_threads_for(unsigned logical_processors);
// How many slots the pool holds now.
std::size_t ocr_pool_size();
}  // namespace detail

}  // namespace familiar_reforge
