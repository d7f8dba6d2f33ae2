#pragma once
// The built-in engine: DB text detection (the PP-OCRv4 detection model on
// ONNX Runtime) finds the lines, Tesseract reads each one and the PP-OCRv4
// recognition model reads again those it doubts (Tesseract alone when that
// model is missing). Without ONNX Runtime both models run on OpenCV's DNN;
// without the detection model it falls back to Tesseract's own layout
// analysis.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "familiar_reforge/ocr.h"

namespace familiar_reforge {

// Tesseract could not be started (no language data, say): no engine at all.
class OcrInitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What runs the two networks.
enum class NetRuntime {
  OnnxRuntime,  // the models as they are
  // OpenCV 4.6's DNN on the forms the set-up rewrites them into: the engine
  // of before, kept for a machine without ONNX Runtime and for the
  // benchmarks' side-by-side figures.
  OpenCv,
};

// What reads the detected lines.
enum class Recogniser {
  // The recognition model; Tesseract when it cannot be had. The default on
  // ONNX Runtime, where it reads best at about Tesseract's time a line.
  Model,
  Tesseract,  // Tesseract line by line
  // Tesseract line by line, the model again for each line Tesseract reads in
  // doubt (below EngineOptions::hybrid_doubt, nothing, or a character the
  // model's keys do not hold); Tesseract alone when the model cannot be had.
  // The default on OpenCV, whose model reads a line in five times
  // Tesseract's time: nearly as accurate as the model, about as fast as
  // Tesseract.
  Hybrid,
};

// Tesseract's confidence below which the hybrid has the model read a line
// again. Measured on the generated frames: the fastest that reads every kind
// at least as well as Tesseract alone and 99 % of all characters.
inline constexpr double DEFAULT_HYBRID_DOUBT = 0.7;

struct EngineOptions {
  // OpenCV's thread count (process-wide); 0 leaves OpenCV's default. ONNX
  // Runtime's pool is process-wide too, sized by the first engine's count;
  // an engine asking another count runs its networks on threads of its own.
  // Each Tesseract reader runs serially on its own thread: its OpenMP loops
  // cannot be capped at a count, and measured serial is the fastest.
  int threads = 0;
  // Tesseract line readers that read a frame's lines side by side, and the
  // lines the model alone reads at once on ONNX Runtime; 0: the pool plan's
  // (half the processors, 1 to 4). The engine still serves one caller at a time.
  int readers = 0;
  // False skips the detection model: Tesseract's layout analysis finds the lines.
  bool detection = true;
  // The long side of the detector's largest input; a larger frame is shrunk
  // to it for detection only (lines are read from the frame as it is).
  // 0: DEFAULT_DETECT_SIDE.
  int detect_side = 0;
  // ONNX Runtime unless its library cannot be opened, then OpenCV (said once
  // in the log, naming the file).
  NetRuntime runtime = NetRuntime::OnnxRuntime;
  // The detection model; none: default_model_path(). On OpenCV its
  // rewritten form (opencv_model_for).
  std::optional<std::filesystem::path> model;
  // On ONNX Runtime both models in their fused forms (fused_model_for)
  // where the set-up wrote them: the same outputs in about 0.7 of the time.
  // False reads the models as named (the benchmarks' side-by-side figures).
  bool fused = true;
  // None: the model on ONNX Runtime, the hybrid on OpenCV.
  std::optional<Recogniser> recogniser;
  // The recognition model, its keys file beside it; none: default_rec_model_path().
  std::optional<std::filesystem::path> rec_model;
  double hybrid_doubt = DEFAULT_HYBRID_DOUBT;
  // A frame that differs from one this engine read lately only in small
  // parts (a clock, a counter) is detected and read there alone, the other
  // lines kept from that read; false detects every frame whole. A line
  // beside a change is boxed from the region, so its reading can differ by
  // a character from a whole read of the same pixels.
  bool reuse_unchanged = true;
  // Tesseract's data folder (UTF-8); empty: default_tessdata_dir().
  std::string tessdata;
  std::string languages = "chi_sim+eng";
};

// Where the last detect_and_read spent its time, in milliseconds.
struct EngineTiming {
  double detect_ms = 0.0;
  double read_ms = 0.0;
  // The process's processor time in each part (std::clock; the C library of
  // Windows counts wall time there): every thread's, so it is the engine's
  // own only while no other engine of the process runs.
  double detect_cpu_ms = 0.0;
  double read_cpu_ms = 0.0;
  int lines = 0;         // crops read
  int model_lines = 0;   // of them, read by the recognition model
  int reused_lines = 0;  // lines kept from an earlier read of the same screen
  // The share of the frame's area that went through the detector: 1 for a
  // whole frame, 0 when nothing changed since an earlier read.
  double detected_share = 0.0;
};

// Smaller sides detect faster (640 in about half the time) but lose outlined
// text and small button labels: measured on the generated frames, only the
// model's full 960 keeps every kind's accuracy.
inline constexpr int DEFAULT_DETECT_SIDE = 960;

class DbTessEngine : public OcrEngine {
 public:
  // Throws OcrInitError when Tesseract cannot start; a missing or unusable
  // model only switches to the layout fallback.
  explicit DbTessEngine(const EngineOptions& options = {});
  ~DbTessEngine() override;
  DbTessEngine(const DbTessEngine&) = delete;
  DbTessEngine& operator=(const DbTessEngine&) = delete;

  std::vector<OcrItem> detect_and_read(const cv::Mat& bgr_patch) override;
  std::vector<RecItem> read_line(const cv::Mat& bgr_patch) override;

  // True when lines come from the detection model.
  bool has_detector() const;
  // Why the model was not used; empty when it is.
  const std::string& detector_error() const;
  EngineTiming last_timing() const;
  // True when lines are read (or read again) by the recognition model.
  bool has_rec_model() const;
  // Why the recognition model is not used; empty when it is.
  const std::string& rec_model_error() const;
  // What reads the lines, as chosen (the model's fallback to Tesseract aside).
  Recogniser recogniser() const;
  // What runs the networks; why not ONNX Runtime (empty when it does).
  NetRuntime runtime() const;
  const std::string& runtime_error() const;
  // The network files the engine runs: the detection model's first, then
  // the recognition model's (either missing when it is not used).
  const std::vector<std::filesystem::path>& model_files() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The detection model the set-up writes into the checkout's cache. Tests and
// benchmarks name another through EngineOptions::model, never the environment.
std::filesystem::path default_model_path();

// The recognition model the set-up writes beside the detection model.
std::filesystem::path default_rec_model_path();

// Tesseract's data folder when EngineOptions names none: on Windows tessdata/
// in the program's folder, where the build and the package put it; elsewhere
// empty, Tesseract's own (TESSDATA_PREFIX, else the folder it was built with).
std::string default_tessdata_dir();

// The model OpenCV's DNN reads in place of `model`: the set-up's rewrite
// beside it ("…_infer.onnx" → "…_opencv.onnx"), else the file itself.
std::filesystem::path opencv_model_for(const std::filesystem::path& model);

// The model ONNX Runtime reads in place of `model`: the set-up's fused form
// beside it ("…_infer.onnx" → "…_fused.onnx") where that file is, else the
// file itself.
std::filesystem::path fused_model_for(const std::filesystem::path& model);

// The pool's default factory: a DbTessEngine with the default model.
std::unique_ptr<OcrEngine> make_default_engine(int threads);
// The same on `runtime`: the benchmarks set OpenCV's beside it.
std::unique_ptr<OcrEngine> make_default_engine_on(int threads, NetRuntime runtime);

// Tesseract's text made to read as the callers expect: one line, no blanks
// between CJK characters, single blanks elsewhere, trimmed; a colon after a
// Han character is the full-width "：" the game writes.
std::string tidy_ocr_text(const std::string& raw);

namespace detail {
// Line readers the shared pool of `options`' data folder and languages holds now.
std::size_t _line_readers_of(const EngineOptions& options);
// Runs on the reading thread once a frame has borrowed its line readers,
// before it reads a line: tests hold frames there so that they overlap.
void _set_readers_borrowed_hook(std::function<void()> hook);
}  // namespace detail

}  // namespace familiar_reforge
