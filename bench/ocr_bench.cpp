// OCR over generated game-like frames, in both engine modes: detection model +
// Tesseract lines, and Tesseract's own layout analysis (the fallback). Reports
// milliseconds per frame and character accuracy over the whole set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "familiar_reforge/db_tess_engine.h"
#include "testdata/game_frames.h"

namespace {

namespace fr = familiar_reforge;
namespace td = familiar_reforge::testdata;

constexpr int kFrames = 24;

const std::vector<td::GameFrame>& frames() {
  static const std::vector<td::GameFrame> set = td::game_frames(kFrames);
  return set;
}

// Text and centre of each item, which is all the scoring looks at.
std::vector<fr::PatchLine> to_lines(const std::vector<fr::OcrItem>& items) {
  std::vector<fr::PatchLine> out;
  for (const auto& item : items) {
    if (item.outline.empty()) continue;
    fr::PatchLine l;
    l.text = item.text;
    for (const auto& p : item.outline) {
      l.cx += p.x / static_cast<double>(item.outline.size());
      l.cy += p.y / static_cast<double>(item.outline.size());
    }
    out.push_back(l);
  }
  return out;
}

void run(benchmark::State& state, bool detection) {
  fr::EngineOptions options;
  options.detection = detection;
  options.threads = fr::detail::_ocr_threads();
  fr::DbTessEngine engine(options);
  if (detection && !engine.has_detector()) {
    state.SkipWithError(("detection model unavailable: " + engine.detector_error()).c_str());
    return;
  }
  td::Score score;
  std::size_t i = 0;
  std::chrono::duration<double, std::milli> spent{0};
  for (auto _ : state) {
    const auto& f = frames()[i++ % frames().size()];
    auto start = std::chrono::steady_clock::now();
    auto items = engine.detect_and_read(f.image);
    spent += std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    score += td::score_frame(f, to_lines(items));
    state.ResumeTiming();
  }
  state.counters["char_accuracy"] = score.accuracy();
  state.counters["ms_per_frame"] = spent.count() / static_cast<double>(std::max<std::size_t>(i, 1));
}

// Recognition alone of one cut-out line, the fast read of single values.
void BM_OcrReadLine(benchmark::State& state) {
  fr::EngineOptions options;
  options.threads = fr::detail::_ocr_threads();
  fr::DbTessEngine engine(options);
  const td::GameFrame& f = frames()[0];
  std::vector<cv::Mat> lines;
  for (const auto& t : f.lines) lines.push_back(f.image(t.box & cv::Rect(0, 0, f.image.cols, f.image.rows)));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(engine.read_line(lines[i++ % lines.size()]));
}
BENCHMARK(BM_OcrReadLine)->Unit(benchmark::kMillisecond);

void BM_OcrDetectionAndTesseract(benchmark::State& state) { run(state, true); }
void BM_OcrTesseractLayout(benchmark::State& state) { run(state, false); }

// A whole pass over the set, so the accuracy counts every frame once.
BENCHMARK(BM_OcrDetectionAndTesseract)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OcrTesseractLayout)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace
