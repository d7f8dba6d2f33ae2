// OCR over generated game-like frames. Per kind of game text (labels,
// counters, clocks, outlined text, buttons): character accuracy, milliseconds
// per frame (wall and processor), and how that splits into detection and
// reading. A 20-line frame
// is set against its detection alone (goal: at most 1.5x). The plain set runs
// in both engine modes: detection model + Tesseract lines, and Tesseract's own
// layout analysis (the fallback).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <vector>

#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "testdata/game_frames.h"
#include "testing/synthetic.h"

namespace {

namespace fr = familiar_reforge;
namespace td = familiar_reforge::testdata;

constexpr int kFrames = 24;
constexpr int kFramesPerKind = 9;

const std::vector<td::GameFrame>& frames() {
  static const std::vector<td::GameFrame> set = td::game_frames(kFrames);
  return set;
}

const std::vector<td::GameFrame>& kind_frames(td::TextKind kind) {
  static std::map<td::TextKind, std::vector<td::GameFrame>> sets;
  auto& set = sets[kind];
  if (set.empty())
    for (int i = 0; i < kFramesPerKind; ++i) set.push_back(td::kind_frame(kind, i));
  return set;
}

std::unique_ptr<fr::DbTessEngine> engine_for(benchmark::State& state, bool detection) {
  fr::EngineOptions options;
  options.detection = detection;
  options.threads = fr::detail::_ocr_threads();
  auto engine = std::make_unique<fr::DbTessEngine>(options);
  if (detection && !engine->has_detector()) {
    state.SkipWithError(("detection model unavailable: " + engine->detector_error()).c_str());
    return nullptr;
  }
  return engine;
}

void run_set(benchmark::State& state, const std::vector<td::GameFrame>& set, bool detection) {
  auto engine = engine_for(state, detection);
  if (!engine) return;
  td::Score score;
  std::size_t i = 0;
  double detect_ms = 0.0, read_ms = 0.0, lines = 0.0, cpu_ms = 0.0;
  std::chrono::duration<double, std::milli> spent{0};
  for (auto _ : state) {
    const auto& f = set[i++ % set.size()];
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    auto items = engine->detect_and_read(f.image);
    cpu_ms += 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    spent += std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    fr::EngineTiming t = engine->last_timing();
    detect_ms += t.detect_ms;
    read_ms += t.read_ms;
    lines += t.lines;
    score += td::score_frame(f, td::centred_lines(items));
    state.ResumeTiming();
  }
  const double n = static_cast<double>(std::max<std::size_t>(i, 1));
  state.counters["char_accuracy"] = score.accuracy();
  state.counters["ms_per_frame"] = spent.count() / n;
  state.counters["detect_ms"] = detect_ms / n;
  state.counters["read_ms"] = read_ms / n;
  state.counters["boxes"] = lines / n;
  // Every thread's processor time: on a loaded machine the parallel readers
  // share cores with everything else, and this is the work itself.
  state.counters["cpu_ms"] = cpu_ms / n;
}

// Recognition alone of one cut-out line, the fast read of single values.
void BM_OcrReadLine(benchmark::State& state) {
  auto engine = engine_for(state, false);
  const td::GameFrame& f = frames()[0];
  std::vector<cv::Mat> lines;
  for (const auto& t : f.lines) lines.push_back(f.image(t.box & cv::Rect(0, 0, f.image.cols, f.image.rows)));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(engine->read_line(lines[i++ % lines.size()]));
}
BENCHMARK(BM_OcrReadLine)->Unit(benchmark::kMillisecond);

void BM_OcrDetectionAndTesseract(benchmark::State& state) { run_set(state, frames(), true); }
void BM_OcrTesseractLayout(benchmark::State& state) { run_set(state, frames(), false); }

// A whole pass over the set, so the accuracy counts every frame once.
BENCHMARK(BM_OcrDetectionAndTesseract)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OcrTesseractLayout)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

void BM_OcrKind(benchmark::State& state) {
  td::TextKind kind = td::text_kinds()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(td::kind_name(kind));
  run_set(state, kind_frames(kind), true);
}
BENCHMARK(BM_OcrKind)->DenseRange(0, 4)->Iterations(kFramesPerKind)->Unit(benchmark::kMillisecond);

// Every kind at once: the overall figure.
void BM_OcrAllKinds(benchmark::State& state) {
  static const std::vector<td::GameFrame> all = [] {
    std::vector<td::GameFrame> out;
    for (td::TextKind kind : td::text_kinds())
      for (const auto& f : kind_frames(kind)) out.push_back(f);
    return out;
  }();
  run_set(state, all, true);
}
BENCHMARK(BM_OcrAllKinds)->Iterations(5 * kFramesPerKind)->Unit(benchmark::kMillisecond);

// A 540x960 page of 20 lines against its detection alone: reading should add
// at most half of that.
void BM_OcrTwentyLines(benchmark::State& state) {
  auto engine = engine_for(state, true);
  if (!engine) return;
  common::Frame page = testkit::blank(540, 960, {45, 35, 30});
  for (int i = 0; i < 20; ++i) {
    static const char* kTexts[] = {"领取奖励", "体力 86/102", "剩余时间 02:15:33", "联盟帮助", "行军队列 3/5"};
    testkit::text(page, kTexts[i % 5], {0.08 + 0.4 * (i % 2), 0.03 + 0.047 * i}, 22, {250, 250, 250},
                  testkit::Anchor::TopLeft);
  }
  // The line readers start on the first frame that needs them, once per
  // engine; the figure is for the frames after.
  engine->detect_and_read(page);
  double detect_ms = 0.0, total_ms = 0.0;
  int n = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(engine->detect_and_read(page));
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    detect_ms += engine->last_timing().detect_ms;
    ++n;
  }
  state.counters["detect_ms"] = detect_ms / std::max(n, 1);
  state.counters["ms_per_frame"] = total_ms / std::max(n, 1);
  state.counters["x_detection"] = detect_ms > 0 ? total_ms / detect_ms : 0.0;
}
BENCHMARK(BM_OcrTwentyLines)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
