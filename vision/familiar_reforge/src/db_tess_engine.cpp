#include "familiar_reforge/db_tess_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "changed_regions.h"
#include "common/paths.h"
#include "common/trace.h"
#include "db_detector.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "machine_memory.h"
#include "ort_runtime.h"
#include "rec_net.h"
#include "spread_lines.h"
#include "tess_reader.h"

namespace familiar_reforge {

namespace {

// Each is said once a run, in the developer's trace (the error log): the
// engine goes on reading, so the player's log has nothing to act on.
std::atomic<bool> fallback_reported{false};
std::atomic<bool> rec_fallback_reported{false};
std::atomic<bool> runtime_fallback_reported{false};

void report_fallback(const std::string& why) {
  if (fallback_reported.exchange(true)) return;
  VEXO_TRACE("文字识别：检测模型不可用，改用 Tesseract 版面分析（" + why + "）", "");
}

void report_rec_fallback(const std::string& why) {
  if (rec_fallback_reported.exchange(true)) return;
  VEXO_TRACE("文字识别：识别模型不可用，改用 Tesseract 逐行识别（" + why + "）", "");
}

void report_runtime_fallback(const std::string& why) {
  if (runtime_fallback_reported.exchange(true)) return;
  VEXO_TRACE("文字识别：ONNX Runtime 不可用，改用 OpenCV 运行模型（" + why + "）", "");
}

// OpenCV's thread count is process-wide, and setting it rebuilds its thread
// pool: doing that while the other engine runs a net is unsafe, so it is set
// only when it changes (every engine of the pool asks for the same count).
void apply_opencv_threads(int threads) {
  static std::mutex lock;
  static int applied = 0;
  std::lock_guard<std::mutex> guard(lock);
  if (threads <= 0 || threads == applied) return;
  cv::setNumThreads(threads);
  applied = threads;
}

cv::Mat to_bgr(const cv::Mat& img) {
  cv::Mat src = img;
  if (src.depth() != CV_8U) src.convertTo(src, CV_8U);
  cv::Mat bgr;
  if (src.channels() == 1)
    cv::cvtColor(src, bgr, cv::COLOR_GRAY2BGR);
  else if (src.channels() == 4)
    cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
  else
    bgr = src;
  return bgr;
}

// The line's upright bounding box with a margin that Tesseract needs around
// glyphs; tilted boxes are straightened first.
cv::Mat crop_line(const cv::Mat& bgr, const TextBox& box) {
  const auto& c = box.corners;
  float width = static_cast<float>(cv::norm(c[1] - c[0]));
  float height = static_cast<float>(cv::norm(c[3] - c[0]));
  if (width < 1 || height < 1) return {};
  float tilt = std::abs(c[1].y - c[0].y) / width;
  if (tilt > 0.1F) {
    cv::Point2f dst[4] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    cv::Mat m = cv::getPerspectiveTransform(c.data(), dst);
    cv::Mat out;
    cv::warpPerspective(bgr, out, m, cv::Size(cvRound(width), cvRound(height)), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    return out;
  }
  float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
  float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
  cv::Rect2f r(x0, y0, x1 - x0, y1 - y0);
  float margin = std::max(2.0F, r.height * 0.1F);
  cv::Rect px(cvFloor(r.x - margin), cvFloor(r.y - margin), cvCeil(r.width + 2 * margin),
              cvCeil(r.height + 2 * margin));
  px &= cv::Rect(0, 0, bgr.cols, bgr.rows);
  if (px.area() <= 0) return {};
  return bgr(px);
}

// Tesseract line readers shared by every engine of the process: a reader
// costs about 40 MB, so the pool holds one per engine rather than a team per
// engine, and a frame read alone borrows every reader that is free. Readers
// beyond what one frame borrows come from frames read at once; one of those
// left free for IDLE_LINE_READER_RELEASE_S goes.
class ReaderPool {
 public:
  ReaderPool(std::string tessdata, std::string languages, int threads)
      : tessdata_(std::move(tessdata)), languages_(std::move(languages)), threads_(threads) {}

  // A free reader, else a new one while under the cap, else the first given
  // back. Throws OcrInitError when none exists and none can be made.
  TessReader* take(std::size_t cap) {
    std::unique_lock<std::mutex> lock(lock_);
    bool tried = false;
    for (;;) {
      if (TessReader* r = take_free()) return r;
      if (!tried && all_.size() + making_ < std::max<std::size_t>(cap, 1)) {
        tried = true;
        if (TessReader* r = make(lock, all_.empty())) return r;
        continue;
      }
      if (all_.empty() && making_ == 0) throw OcrInitError("Tesseract could not start a line reader");
      const auto since = std::chrono::steady_clock::now();
      given_back_.wait(lock);
      detail::_count_wait(std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
    }
  }
  // A free or new reader without waiting; none when all are busy at the cap
  // or a new one cannot be made.
  TessReader* try_take(std::size_t cap) {
    std::unique_lock<std::mutex> lock(lock_);
    if (TessReader* r = take_free()) return r;
    if (all_.size() + making_ >= cap) return nullptr;
    return make(lock, false);
  }
  // One frame of an engine borrows up to `n` readers: that many stay.
  void keep_at_least(std::size_t n) {
    std::lock_guard<std::mutex> lock(lock_);
    keep_ = std::max(keep_, n);
  }
  std::size_t size() {
    std::lock_guard<std::mutex> lock(lock_);
    return all_.size();
  }
  void give(TessReader* r) {
    std::vector<std::unique_ptr<TessReader>> gone;
    {
      std::lock_guard<std::mutex> lock(lock_);
      const double now = common::monotonic();
      free_.push_back(r);
      free_since_.push_back(now);
      gone = take_idle(now);
    }
    given_back_.notify_one();
    if (gone.empty()) return;
    gone.clear();
    detail::give_back_free_memory();
  }

 private:
  // Free readers are taken from the back, so the front ones are those idle
  // longest (under lock_).
  TessReader* take_free() {
    if (free_.empty()) return nullptr;
    TessReader* r = free_.back();
    free_.pop_back();
    free_since_.pop_back();
    return r;
  }
  std::vector<std::unique_ptr<TessReader>> take_idle(double now) {
    std::vector<std::unique_ptr<TessReader>> gone;
    for (std::size_t i = free_.size(); i-- > 0 && all_.size() > keep_;) {
      if (now - free_since_[i] < detail::IDLE_LINE_READER_RELEASE_S) continue;
      auto owner = std::find_if(all_.begin(), all_.end(), [&](const auto& a) { return a.get() == free_[i]; });
      gone.push_back(std::move(*owner));
      all_.erase(owner);
      free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
      free_since_.erase(free_since_.begin() + static_cast<std::ptrdiff_t>(i));
      detail::_count_line_reader(-1);
    }
    return gone;
  }
  // Made outside the lock: starting Tesseract takes a while. The first
  // reader's failure is the caller's (no language data: no engine).
  TessReader* make(std::unique_lock<std::mutex>& lock, bool rethrow) {
    ++making_;
    lock.unlock();
    std::unique_ptr<TessReader> made;
    std::exception_ptr error;
    try {
      made = std::make_unique<TessReader>(tessdata_, languages_, threads_);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    --making_;
    if (!made) {
      given_back_.notify_all();
      if (rethrow && error) std::rethrow_exception(error);
      return nullptr;
    }
    all_.push_back(std::move(made));
    detail::_count_line_reader(1);
    return all_.back().get();
  }

  std::string tessdata_, languages_;
  int threads_;
  std::mutex lock_;
  std::condition_variable given_back_;
  std::vector<std::unique_ptr<TessReader>> all_;
  std::vector<TessReader*> free_;
  std::vector<double> free_since_;  // common::monotonic() each free reader was given back
  std::size_t making_ = 0;
  std::size_t keep_ = 1;
};

// One reader pool per language set and data folder, for the process's life.
ReaderPool& reader_pool(const EngineOptions& options) {
  static std::mutex lock;
  static auto* pools = new std::map<std::pair<std::string, std::string>, std::unique_ptr<ReaderPool>>;
  std::lock_guard<std::mutex> guard(lock);
  const std::string tessdata = options.tessdata.empty() ? default_tessdata_dir() : options.tessdata;
  auto& pool = (*pools)[{tessdata, options.languages}];
  if (!pool) pool = std::make_unique<ReaderPool>(tessdata, options.languages, options.threads);
  return *pool;
}

std::mutex borrowed_hook_lock;
std::function<void()> borrowed_hook;

void readers_borrowed() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(borrowed_hook_lock);
    hook = borrowed_hook;
  }
  if (hook) hook();
}

// Readers borrowed for one call, given back when it ends.
class Borrowed {
 public:
  explicit Borrowed(ReaderPool& pool) : pool_(pool) {}
  ~Borrowed() {
    for (TessReader* r : readers_) pool_.give(r);
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  void add(TessReader* r) {
    if (r) readers_.push_back(r);
  }
  const std::vector<TessReader*>& readers() const { return readers_; }

 private:
  ReaderPool& pool_;
  std::vector<TessReader*> readers_;
};

}  // namespace

struct DbTessEngine::Impl {
  EngineOptions options;
  NetRuntime runtime = NetRuntime::OnnxRuntime;
  std::string runtime_error;
  Recogniser recogniser = Recogniser::Model;
  std::unique_ptr<DbDetector> detector;
  std::string detector_error;
  std::unique_ptr<RecNet> rec;
  std::string rec_error;
  std::vector<std::filesystem::path> model_files;
  ReaderPool* readers = nullptr;
  std::size_t max_readers = 1;  // readers one frame borrows at most
  std::size_t readers_cap = 1;  // readers the shared pool holds at most
  EngineTiming timing;
  // Frames read lately with their lines, the latest first.
  struct Seen {
    cv::Mat frame;
    std::vector<TextBox> boxes;
    std::vector<OcrItem> items;  // items[i] was read in boxes[i]
  };
  std::deque<Seen> seen;

  // The earlier read `bgr` differs least from, with the regions to detect
  // again (empty: nothing changed); seen.end() when the frame is detected whole.
  std::deque<Seen>::iterator like(const cv::Mat& bgr, std::vector<cv::Rect>& regions);
  // `regions` of `bgr` were read again into `replaced`'s frame, or `bgr` was read whole.
  void remember(std::deque<Seen>::iterator replaced, const cv::Mat& bgr, const std::vector<cv::Rect>& regions,
                std::vector<TextBox> boxes, std::vector<OcrItem> items);

  // `done(i)` runs on the reading thread as soon as line i is read.
  std::vector<std::optional<RecItem>> read_all(
      const std::vector<cv::Mat>& crops, const std::function<void(std::size_t, std::optional<RecItem>&)>& done = {});
  std::vector<std::optional<RecItem>> read_with_model(const std::vector<cv::Mat>& crops);
  bool hybrid() const { return recogniser == Recogniser::Hybrid; }
  bool doubted(const std::optional<RecItem>& read) const;
  // A model that fails on a frame is given up for Tesseract, not retried on every read.
  void give_up_model(const std::string& why);
  std::vector<std::optional<RecItem>> read_hybrid(const std::vector<cv::Mat>& crops);
};

namespace {

// A screen polled by several windows through one engine stays matched while
// the others read; each entry holds one frame's pixels.
constexpr std::size_t kSeenFrames = 3;
// Regions whose inputs add up to more than this share of a whole frame's
// input cost about as much as detecting it whole.
constexpr double kRegionInputShare = 0.6;

cv::Rect box_bounds(const TextBox& box) {
  std::vector<cv::Point2f> pts(box.corners.begin(), box.corners.end());
  return cv::boundingRect(pts);
}

}  // namespace

std::deque<DbTessEngine::Impl::Seen>::iterator DbTessEngine::Impl::like(const cv::Mat& bgr,
                                                                        std::vector<cv::Rect>& regions) {
  auto best = seen.end();
  double best_area = 0.0;
  const cv::Size whole = detector->input_size_for(bgr.size());
  for (auto it = seen.begin(); it != seen.end(); ++it) {
    std::vector<cv::Rect> lines;
    for (const TextBox& b : it->boxes) lines.push_back(box_bounds(b));
    auto found = changed_regions(it->frame, bgr, lines);
    if (!found) continue;
    double input_area = 0.0, area = 0.0;
    for (const cv::Rect& r : *found) {
      input_area += detector->input_size_for(r.size()).area();
      area += r.area();
    }
    if (input_area > kRegionInputShare * whole.area()) continue;
    if (best == seen.end() || area < best_area) best = it, best_area = area, regions = std::move(*found);
    if (regions.empty()) break;
  }
  return best;
}

void DbTessEngine::Impl::remember(std::deque<Seen>::iterator replaced, const cv::Mat& bgr,
                                  const std::vector<cv::Rect>& regions, std::vector<TextBox> boxes,
                                  std::vector<OcrItem> items) {
  // Each kept pixel is the one its lines were read from: changes below the
  // noise level that add up over many frames still show in the end.
  cv::Mat frame;
  if (replaced != seen.end()) {
    frame = std::move(replaced->frame);
    for (const cv::Rect& r : regions) bgr(r).copyTo(frame(r));
    seen.erase(replaced);
  } else {
    frame = bgr.clone();
  }
  seen.push_front(Seen{std::move(frame), std::move(boxes), std::move(items)});
  while (seen.size() > kSeenFrames) seen.pop_back();
}

void DbTessEngine::Impl::give_up_model(const std::string& why) {
  rec_error = why;
  rec.reset();
  report_rec_fallback(rec_error);
}

bool DbTessEngine::Impl::doubted(const std::optional<RecItem>& read) const {
  return !read || read->score.value_or(0.0) < options.hybrid_doubt || !rec->alphabet().spells(read->text);
}

// The model's verdict stands for a doubted line, even when it reads nothing:
// it is the better reader, and Tesseract's doubtful reads of specks are what
// it drops. The model reads the doubted lines on its own thread while
// Tesseract goes on with the others, all those doubted meanwhile in one pass.
std::vector<std::optional<RecItem>> DbTessEngine::Impl::read_hybrid(const std::vector<cv::Mat>& crops) {
  std::vector<std::optional<RecItem>> again(crops.size());
  std::vector<std::size_t> queue;
  std::mutex lock;
  std::condition_variable wake;
  bool tesseract_done = false;
  int model_lines = 0;
  std::exception_ptr error;
  std::thread model([&] {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      wake.wait(held, [&] { return !queue.empty() || tesseract_done; });
      if (queue.empty()) return;
      // Every line doubted meanwhile goes in one pass.
      std::vector<std::size_t> taken;
      taken.swap(queue);
      held.unlock();
      try {
        std::vector<cv::Mat> lines;
        for (std::size_t i : taken) lines.push_back(crops[i]);
        auto reads = rec->read_many(lines, static_cast<int>(max_readers));
        for (std::size_t k = 0; k < taken.size(); ++k) again[taken[k]] = std::move(reads[k]);
      } catch (...) {
        held.lock();
        error = std::current_exception();
        queue.clear();
        return;
      }
      held.lock();
      model_lines += static_cast<int>(taken.size());
    }
  });
  auto doubted_to_model = [&](std::size_t i, std::optional<RecItem>& read) {
    if (!doubted(read)) return;
    {
      std::lock_guard<std::mutex> held(lock);
      if (error) return;
      queue.push_back(i);
    }
    wake.notify_one();
  };
  std::vector<std::optional<RecItem>> out;
  std::exception_ptr tesseract_error;
  try {
    out = read_all(crops, doubted_to_model);
  } catch (...) {
    tesseract_error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> held(lock);
    tesseract_done = true;
    if (tesseract_error) queue.clear();
  }
  wake.notify_one();
  model.join();
  if (tesseract_error) std::rethrow_exception(tesseract_error);
  if (error) {
    // Tesseract's reads of the doubted lines stand; the model is given up.
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      give_up_model(e.what());
    } catch (...) {
      give_up_model("unknown error");
    }
    return out;
  }
  for (std::size_t i = 0; i < out.size(); ++i)
    if (doubted(out[i])) out[i] = std::move(again[i]);
  timing.model_lines = model_lines;
  return out;
}

// On OpenCV line by line on the engine's one net: its layers already spread
// over OpenCV's threads, and a net per line reader would cost its memory
// again; lines side by side in one pass read the outlined kind worse when
// the strip is long, and the model alone reads every line. On ONNX Runtime
// as many lines at once as Tesseract's readers would read, each on its own
// thread alone.
std::vector<std::optional<RecItem>> DbTessEngine::Impl::read_with_model(const std::vector<cv::Mat>& crops) {
  if (runtime == NetRuntime::OnnxRuntime) return rec->read_many(crops, static_cast<int>(max_readers));
  std::vector<std::optional<RecItem>> out;
  out.reserve(crops.size());
  for (const cv::Mat& crop : crops) out.push_back(rec->read(crop));
  return out;
}

std::vector<std::optional<RecItem>> DbTessEngine::Impl::read_all(
    const std::vector<cv::Mat>& crops, const std::function<void(std::size_t, std::optional<RecItem>&)>& done) {
  std::vector<std::optional<RecItem>> out(crops.size());
  if (crops.empty()) return out;
  const std::size_t want = std::min(max_readers, crops.size());
  Borrowed borrowed(*readers);
  borrowed.add(readers->take(readers_cap));
  while (borrowed.readers().size() < want) {
    TessReader* more = readers->try_take(readers_cap);
    if (!more) break;
    borrowed.add(more);
  }
  readers_borrowed();
  const auto& team = borrowed.readers();
  detail::spread_lines(crops, team.size(), [&](std::size_t reader, std::size_t i) {
    out[i] = team[reader]->read_line(crops[i]);
    if (done) done(i, out[i]);
  });
  return out;
}

DbTessEngine::DbTessEngine(const EngineOptions& options) : impl_(std::make_unique<Impl>()) {
  apply_opencv_threads(options.threads);
  impl_->options = options;
  impl_->max_readers =
      static_cast<std::size_t>(options.readers > 0 ? std::min(options.readers, 16) : detail::ocr_pool_plan().readers);
  impl_->readers_cap = std::max(impl_->max_readers, detail::ocr_pool_plan().engines);
  impl_->readers = &reader_pool(options);
  impl_->readers->keep_at_least(impl_->max_readers);
  {
    // One reader proves Tesseract starts; it stays in the shared pool.
    Borrowed first(*impl_->readers);
    first.add(impl_->readers->take(impl_->readers_cap));
  }
  impl_->runtime = options.runtime;
  if (impl_->runtime == NetRuntime::OnnxRuntime) {
    try {
      static_cast<void>(detail::ort_env(options.threads > 0 ? options.threads : detail::ocr_pool_plan().threads));
    } catch (const std::exception& e) {
      impl_->runtime_error = e.what();
      impl_->runtime = NetRuntime::OpenCv;
      report_runtime_fallback(impl_->runtime_error);
    }
  } else {
    impl_->runtime_error = "OpenCV chosen";
  }
  // OpenCV reads the rewritten forms, ONNX Runtime the fused ones.
  auto model_for_runtime = [&](const std::filesystem::path& model) {
    if (impl_->runtime == NetRuntime::OpenCv) return opencv_model_for(model);
    return options.fused ? fused_model_for(model) : model;
  };
  impl_->recogniser =
      options.recogniser.value_or(impl_->runtime == NetRuntime::OnnxRuntime ? Recogniser::Model : Recogniser::Hybrid);
  if (impl_->recogniser != Recogniser::Tesseract) {
    std::filesystem::path rec_model = model_for_runtime(options.rec_model.value_or(default_rec_model_path()));
    try {
      if (!std::filesystem::exists(rec_model))
        throw std::runtime_error("no model at " + common::path_utf8(rec_model) + " (run tools/setup.d/ocr-model)");
      // A line is too small a run to spread over a pool: each runs on its
      // reading thread alone, several lines at once.
      impl_->rec = std::make_unique<RecNet>(rec_model, keys_path_for(rec_model), impl_->runtime, 1);
      impl_->model_files.push_back(rec_model);
    } catch (const std::exception& e) {
      impl_->rec_error = e.what();
      report_rec_fallback(impl_->rec_error);
    }
  } else {
    impl_->rec_error = "recognition model switched off";
  }
  if (!options.detection) {
    impl_->detector_error = "detection switched off";
    return;
  }
  std::filesystem::path model = model_for_runtime(options.model.value_or(default_model_path()));
  try {
    if (!std::filesystem::exists(model))
      throw std::runtime_error("no model at " + common::path_utf8(model) + " (run tools/setup.d/ocr-model)");
    impl_->detector = std::make_unique<DbDetector>(
        model, impl_->runtime, options.detect_side > 0 ? options.detect_side : DEFAULT_DETECT_SIDE, options.threads);
    impl_->model_files.insert(impl_->model_files.begin(), model);
  } catch (const std::exception& e) {
    impl_->detector_error = e.what();
    report_fallback(impl_->detector_error);
  }
}

DbTessEngine::~DbTessEngine() = default;

bool DbTessEngine::has_detector() const { return impl_->detector != nullptr; }
const std::string& DbTessEngine::detector_error() const { return impl_->detector_error; }
EngineTiming DbTessEngine::last_timing() const { return impl_->timing; }
bool DbTessEngine::has_rec_model() const { return impl_->rec != nullptr; }
const std::string& DbTessEngine::rec_model_error() const { return impl_->rec_error; }
NetRuntime DbTessEngine::runtime() const { return impl_->runtime; }
Recogniser DbTessEngine::recogniser() const { return impl_->recogniser; }
const std::string& DbTessEngine::runtime_error() const { return impl_->runtime_error; }
const std::vector<std::filesystem::path>& DbTessEngine::model_files() const { return impl_->model_files; }

std::vector<OcrItem> DbTessEngine::detect_and_read(const cv::Mat& patch) {
  cv::Mat bgr = to_bgr(patch);
  if (bgr.empty()) return {};
  using Ms = std::chrono::duration<double, std::milli>;
  impl_->timing = {};
  auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  auto cpu_ms = [](std::clock_t from, std::clock_t to) {
    return 1000.0 * static_cast<double>(to - from) / CLOCKS_PER_SEC;
  };
  if (!impl_->detector) {
    Borrowed one(*impl_->readers);
    one.add(impl_->readers->take(impl_->readers_cap));
    auto items = one.readers().front()->read_layout(bgr);
    impl_->timing.read_ms = Ms(std::chrono::steady_clock::now() - start).count();
    impl_->timing.read_cpu_ms = cpu_ms(cpu_start, std::clock());
    return items;
  }
  std::vector<cv::Rect> regions;
  auto prior = impl_->options.reuse_unchanged ? impl_->like(bgr, regions) : impl_->seen.end();
  const bool whole = prior == impl_->seen.end();
  std::vector<TextBox> boxes;
  if (whole) {
    boxes = impl_->detector->detect(bgr);
    impl_->timing.detected_share = 1.0;
  } else {
    double area = 0.0;
    for (const cv::Rect& r : regions) {
      for (TextBox box : impl_->detector->detect(bgr(r))) {
        for (auto& p : box.corners) p += cv::Point2f(static_cast<float>(r.x), static_cast<float>(r.y));
        boxes.push_back(box);
      }
      area += r.area();
    }
    impl_->timing.detected_share = area / static_cast<double>(bgr.total());
  }
  auto detected = std::chrono::steady_clock::now();
  const std::clock_t cpu_detected = std::clock();
  impl_->timing.detect_ms = Ms(detected - start).count();
  impl_->timing.detect_cpu_ms = cpu_ms(cpu_start, cpu_detected);
  std::vector<TextBox> kept;
  std::vector<cv::Mat> crops;
  for (const TextBox& box : boxes) {
    cv::Mat crop = crop_line(bgr, box);
    if (crop.empty()) continue;
    kept.push_back(box);
    crops.push_back(crop);
  }
  impl_->timing.lines = static_cast<int>(crops.size());
  std::vector<std::optional<RecItem>> reads;
  if (crops.empty()) {
    // Nothing changed, or nothing new to read.
  } else if (impl_->rec && impl_->hybrid()) {
    reads = impl_->read_hybrid(crops);
  } else if (impl_->rec) {
    try {
      reads = impl_->read_with_model(crops);
      impl_->timing.model_lines = impl_->timing.lines;
    } catch (const std::exception& e) {
      impl_->give_up_model(e.what());
    }
  }
  if (!impl_->rec && reads.empty() && !crops.empty()) {
    impl_->timing.model_lines = 0;
    reads = impl_->read_all(crops);
  }
  std::vector<TextBox> line_boxes;
  std::vector<OcrItem> lines;
  if (!whole) {
    // The earlier read's lines outside every region stand as they were read.
    for (std::size_t i = 0; i < prior->boxes.size(); ++i) {
      const cv::Rect at = box_bounds(prior->boxes[i]);
      if (std::any_of(regions.begin(), regions.end(), [&](const cv::Rect& r) { return (r & at).area() > 0; })) continue;
      line_boxes.push_back(prior->boxes[i]);
      lines.push_back(prior->items[i]);
    }
    impl_->timing.reused_lines = static_cast<int>(lines.size());
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!reads[i]) continue;
    OcrItem item;
    for (const auto& p : kept[i].corners) item.outline.emplace_back(p.x, p.y);
    item.text = std::move(reads[i]->text);
    item.score = reads[i]->score;
    line_boxes.push_back(kept[i]);
    lines.push_back(std::move(item));
  }
  if (!whole) {
    std::vector<TextBox> ordered_boxes;
    std::vector<OcrItem> ordered;
    for (std::size_t i : reading_order(line_boxes)) {
      ordered.push_back(std::move(lines[i]));
      ordered_boxes.push_back(line_boxes[i]);
    }
    line_boxes = std::move(ordered_boxes);
    lines = std::move(ordered);
  }
  if (impl_->options.reuse_unchanged) impl_->remember(prior, bgr, regions, line_boxes, lines);
  impl_->timing.read_ms = Ms(std::chrono::steady_clock::now() - detected).count();
  impl_->timing.read_cpu_ms = cpu_ms(cpu_detected, std::clock());
  return lines;
}

std::vector<RecItem> DbTessEngine::read_line(const cv::Mat& patch) {
  cv::Mat bgr = to_bgr(patch);
  if (bgr.empty()) return {};
  // None when the model fails, which gives it up for Tesseract.
  auto by_model = [&]() -> std::optional<std::vector<RecItem>> {
    try {
      auto read = impl_->rec->read(trim_to_ink(bgr));
      if (!read) return std::vector<RecItem>{};
      return std::vector<RecItem>{*read};
    } catch (const std::exception& e) {
      impl_->give_up_model(e.what());
      return std::nullopt;
    }
  };
  if (impl_->rec && !impl_->hybrid())
    if (auto read = by_model()) return *read;
  std::optional<RecItem> read;
  {
    Borrowed one(*impl_->readers);
    one.add(impl_->readers->take(impl_->readers_cap));
    read = one.readers().front()->read_line(bgr);
  }
  if (impl_->rec && impl_->doubted(read))
    if (auto again = by_model()) return *again;
  if (!read) return {};
  return {*read};
}

std::filesystem::path default_model_path() {
#ifdef VEXO_OCR_MODELS_BESIDE_PROGRAM
  // The package ships its models in models/ beside the program file.
  return detail::program_folder() / "models" / "ch_PP-OCRv4_det_infer.onnx";
#else
  return common::utf8_path(VEXO_OCR_DEFAULT_MODEL);
#endif
}

std::filesystem::path default_rec_model_path() {
  return default_model_path().parent_path() / "ch_PP-OCRv4_rec_infer.onnx";
}

std::string default_tessdata_dir() {
#ifdef _WIN32
  return common::path_utf8(detail::program_folder() / "tessdata");
#else
  return {};
#endif
}

namespace {

// "…_infer.onnx" → "…_<form>.onnx" beside it; none for another name.
std::optional<std::filesystem::path> model_form(const std::filesystem::path& model, const std::string& form) {
  const std::string name = common::path_utf8(model.filename());
  const std::string original = "_infer.onnx";
  if (name.size() <= original.size() || name.compare(name.size() - original.size(), original.size(), original) != 0)
    return std::nullopt;
  return model.parent_path() / common::utf8_path(name.substr(0, name.size() - original.size()) + "_" + form + ".onnx");
}

}  // namespace

std::filesystem::path opencv_model_for(const std::filesystem::path& model) {
  return model_form(model, "opencv").value_or(model);
}

std::filesystem::path fused_model_for(const std::filesystem::path& model) {
  auto fused = model_form(model, "fused");
  std::error_code error;
  if (fused && std::filesystem::is_regular_file(*fused, error)) return *fused;
  return model;
}

void settle_opencv_threads() { apply_opencv_threads(detail::ocr_pool_plan().threads); }

std::unique_ptr<OcrEngine> make_default_engine(int threads) {
  return make_default_engine_on(threads, NetRuntime::OnnxRuntime);
}

std::unique_ptr<OcrEngine> make_default_engine_on(int threads, NetRuntime runtime) {
  EngineOptions options;
  options.threads = threads;
  options.runtime = runtime;
  // OpenCV's threads are shared by the whole pool; the line readers are this
  // engine's own, so they stay at the plan's count.
  options.readers = threads > 0 ? std::min(threads, detail::ocr_pool_plan().readers) : 0;
  return std::make_unique<DbTessEngine>(options);
}

namespace detail {

std::size_t _line_readers_of(const EngineOptions& options) { return reader_pool(options).size(); }

void _set_readers_borrowed_hook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(borrowed_hook_lock);
  borrowed_hook = std::move(hook);
}

}  // namespace detail

}  // namespace familiar_reforge
