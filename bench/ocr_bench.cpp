// OCR over generated game-like frames. Per kind of game text (labels,
// counters, clocks, outlined text, buttons): character accuracy, milliseconds
// per frame (wall and processor), and how that splits into detection and
// reading. The engine as it was before its detection was made smaller
// (`BM_OcrReference`: the model's full 960 input, four threads) runs in the
// same pass over the same frames, and the engine as the pool makes it reports
// its time against that (`x_reference`). A sweep of detection sizes and
// thread counts shows what each costs and reads. A 20-line frame is set
// against its detection alone (goal: at most 1.5x); a region read against a
// frame read. The plain set also runs through Tesseract's own layout analysis
// (the fallback). A polling loop's frames, changed only in a countdown, are
// read by both engines: the reference whole, today's engine where they changed.
// The engine on OpenCV's DNN (`BM_OcrOpenCv`, `BM_OcrPollingOpenCv`: the
// hybrid as it ran before ONNX Runtime) runs in the same pass, and the engine
// as the pool makes it reports its time against that too (`x_opencv`), and
// against itself on the models as they are instead of their fused forms
// (`BM_OcrEngineOriginalModels`, `x_original`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "process_figures.h"
#include "testdata/game_frames.h"
#include "testing/synthetic.h"

namespace {

namespace fr = familiar_reforge;
namespace td = familiar_reforge::testdata;

constexpr int kFrames = 24;
constexpr int kFramesPerKind = 9;

// The engine of before: full-size detection on OpenCV's DNN, half the
// processors up to four, Tesseract reading every line.
constexpr int kReferenceSide = fr::detail::REFERENCE_DETECT_SIDE;
constexpr int kReferenceThreads = 4;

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

// Every kind's frames, 540x960 first, each frame tagged with its kind.
struct KindFrame {
  td::TextKind kind;
  const td::GameFrame* frame;
};
const std::vector<KindFrame>& all_kind_frames() {
  static const std::vector<KindFrame> all = [] {
    std::vector<KindFrame> out;
    for (td::TextKind kind : td::text_kinds())
      for (const auto& f : kind_frames(kind)) out.push_back({kind, &f});
    std::stable_sort(out.begin(), out.end(),
                     [](const KindFrame& a, const KindFrame& b) { return a.frame->image.cols < b.frame->image.cols; });
    return out;
  }();
  return all;
}

std::unique_ptr<fr::DbTessEngine> engine_for(benchmark::State& state, bool detection, int side = 0, int threads = 0,
                                             int readers = 0, std::optional<fr::Recogniser> recogniser = std::nullopt,
                                             bool reuse_unchanged = fr::EngineOptions{}.reuse_unchanged,
                                             fr::NetRuntime runtime = fr::EngineOptions{}.runtime,
                                             bool fused = fr::EngineOptions{}.fused) {
  fr::EngineOptions options;
  options.runtime = runtime;
  options.fused = fused;
  options.recogniser = recogniser;
  options.reuse_unchanged = reuse_unchanged;
  options.detection = detection;
  const fr::detail::PoolPlan plan = fr::detail::ocr_pool_plan();
  options.threads = threads > 0 ? threads : plan.threads;
  options.readers = readers > 0 ? readers : plan.readers;
  options.detect_side = side;
  auto engine = std::make_unique<fr::DbTessEngine>(options);
  if (detection && !engine->has_detector()) {
    state.SkipWithError(("detection model unavailable: " + engine->detector_error()).c_str());
    return nullptr;
  }
  if (engine->runtime() != runtime) {
    state.SkipWithError(("ONNX Runtime unavailable: " + engine->runtime_error()).c_str());
    return nullptr;
  }
  // The nets and readers are made on the first frames that need them, once
  // per engine; the figures are for the frames after.
  for (const KindFrame& f : all_kind_frames())
    if (f.frame->image.cols == 540 || f.frame->image.cols == 720) {
      engine->detect_and_read(f.frame->image);
      if (f.frame->image.cols == 720) break;
    }
  return engine;
}

struct Totals {
  td::Score score;
  std::map<td::TextKind, td::Score> kinds;
  double detect_ms = 0.0, read_ms = 0.0, detect_cpu_ms = 0.0, read_cpu_ms = 0.0, lines = 0.0, cpu_ms = 0.0,
         wall_ms = 0.0, wall_540_ms = 0.0, model_lines = 0.0;
  int frames = 0, frames_540 = 0;
};

Totals read_frame(fr::DbTessEngine& engine, const td::GameFrame& f, Totals& t, td::Score* kind_score) {
  auto start = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();
  auto items = engine.detect_and_read(f.image);
  t.cpu_ms += 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  t.wall_ms += wall;
  if (f.image.cols == 540) {
    t.wall_540_ms += wall;
    ++t.frames_540;
  }
  ++t.frames;
  fr::EngineTiming timing = engine.last_timing();
  t.detect_ms += timing.detect_ms;
  t.read_ms += timing.read_ms;
  t.detect_cpu_ms += timing.detect_cpu_ms;
  t.read_cpu_ms += timing.read_cpu_ms;
  t.lines += timing.lines;
  t.model_lines += timing.model_lines;
  td::Score s = td::score_frame(f, td::centred_lines(items));
  t.score += s;
  if (kind_score) *kind_score += s;
  return t;
}

void report(benchmark::State& state, const Totals& t) {
  const double n = std::max(t.frames, 1);
  state.counters["char_accuracy"] = t.score.accuracy();
  state.counters["ms_per_frame"] = t.wall_ms / n;
  state.counters["ms_per_540"] = t.frames_540 ? t.wall_540_ms / t.frames_540 : 0.0;
  state.counters["detect_ms"] = t.detect_ms / n;
  state.counters["read_ms"] = t.read_ms / n;
  state.counters["detect_cpu_ms"] = t.detect_cpu_ms / n;
  state.counters["read_cpu_ms"] = t.read_cpu_ms / n;
  state.counters["boxes"] = t.lines / n;
  state.counters["model_lines"] = t.model_lines / n;
  // Every thread's processor time: on a loaded machine the parallel readers
  // share cores with everything else, and this is the work itself.
  state.counters["cpu_ms"] = t.cpu_ms / n;
  state.counters["load"] = benchfig::load_average();
  for (const auto& [kind, score] : t.kinds)
    state.counters[std::string("acc_") + td::kind_name(kind)] = score.accuracy();
}

void run_set(benchmark::State& state, const std::vector<td::GameFrame>& set, bool detection) {
  auto engine = engine_for(state, detection);
  if (!engine) return;
  Totals t;
  std::size_t i = 0;
  for (auto _ : state) read_frame(*engine, set[i++ % set.size()], t, nullptr);
  report(state, t);
}

// One pass over every kind's frames; the pass's time per 540x960 frame.
Totals run_kinds(benchmark::State& state, fr::DbTessEngine& engine) {
  Totals t;
  for (auto _ : state)
    for (const KindFrame& f : all_kind_frames()) read_frame(engine, *f.frame, t, &t.kinds[f.kind]);
  report(state, t);
  return t;
}

double reference_ms_per_540 = 0.0;
double reference_cpu_ms = 0.0;
double opencv_ms_per_540 = 0.0;
double opencv_cpu_ms = 0.0;
double original_ms_per_540 = 0.0;
double original_cpu_ms = 0.0;

// This run's time against the engine of before's and the engine on OpenCV's, wall and processor.
void against_earlier(benchmark::State& state, const Totals& t) {
  const double ms = t.frames_540 ? t.wall_540_ms / t.frames_540 : 0.0;
  const double cpu = t.frames ? t.cpu_ms / t.frames : 0.0;
  state.counters["x_reference"] = reference_ms_per_540 > 0 ? ms / reference_ms_per_540 : 0.0;
  // The same in processor time, which other builds on the machine move less.
  state.counters["x_reference_cpu"] = reference_cpu_ms > 0 ? cpu / reference_cpu_ms : 0.0;
  state.counters["x_opencv"] = opencv_ms_per_540 > 0 ? ms / opencv_ms_per_540 : 0.0;
  state.counters["x_opencv_cpu"] = opencv_cpu_ms > 0 ? cpu / opencv_cpu_ms : 0.0;
  state.counters["x_original"] = original_ms_per_540 > 0 ? ms / original_ms_per_540 : 0.0;
  state.counters["x_original_cpu"] = original_cpu_ms > 0 ? cpu / original_cpu_ms : 0.0;
}

// Today's figures against the engine of before, in this run and on these frames.
void BM_OcrReference(benchmark::State& state) {
  auto engine = engine_for(state, true, kReferenceSide, kReferenceThreads, kReferenceThreads, fr::Recogniser::Tesseract,
                           false, fr::NetRuntime::OpenCv);
  if (!engine) return;
  Totals t = run_kinds(state, *engine);
  reference_ms_per_540 = t.frames_540 ? t.wall_540_ms / t.frames_540 : 0.0;
  reference_cpu_ms = t.frames ? t.cpu_ms / t.frames : 0.0;
}
BENCHMARK(BM_OcrReference)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine as the pool makes it, its networks on OpenCV's DNN: the engine
// before ONNX Runtime.
void BM_OcrOpenCv(benchmark::State& state) {
  auto engine =
      engine_for(state, true, 0, 0, 0, std::nullopt, fr::EngineOptions{}.reuse_unchanged, fr::NetRuntime::OpenCv);
  if (!engine) return;
  Totals t = run_kinds(state, *engine);
  opencv_ms_per_540 = t.frames_540 ? t.wall_540_ms / t.frames_540 : 0.0;
  opencv_cpu_ms = t.frames ? t.cpu_ms / t.frames : 0.0;
  const double ms = opencv_ms_per_540;
  state.counters["x_reference"] = reference_ms_per_540 > 0 ? ms / reference_ms_per_540 : 0.0;
}
BENCHMARK(BM_OcrOpenCv)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine as the pool makes it, on the models as they are instead of
// their fused forms: what the fusion gains.
void BM_OcrEngineOriginalModels(benchmark::State& state) {
  auto engine = engine_for(state, true, 0, 0, 0, std::nullopt, fr::EngineOptions{}.reuse_unchanged,
                           fr::NetRuntime::OnnxRuntime, false);
  if (!engine) return;
  Totals t = run_kinds(state, *engine);
  against_earlier(state, t);
  original_ms_per_540 = t.frames_540 ? t.wall_540_ms / t.frames_540 : 0.0;
  original_cpu_ms = t.frames ? t.cpu_ms / t.frames : 0.0;
}
BENCHMARK(BM_OcrEngineOriginalModels)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine as the pool makes it for one reader on this machine.
void BM_OcrEngine(benchmark::State& state) {
  auto engine = engine_for(state, true);
  if (!engine) return;
  Totals t = run_kinds(state, *engine);
  against_earlier(state, t);
  state.SetLabel("threads " + std::to_string(fr::detail::ocr_pool_plan().threads));
}
BENCHMARK(BM_OcrEngine)->Iterations(1)->Unit(benchmark::kMillisecond);

// A polling loop's frames: each kind's screens read again and again with only
// a countdown changed (`polling_frame`), the reference engine reading each
// whole and the engine as the pool makes it detecting what changed. Both
// engines start each screen with a whole read; figures are for every frame.
constexpr int kPollingTicks = 8;
constexpr int kPollingScreens = 3;

Totals run_polling(benchmark::State& state, fr::DbTessEngine& engine, double& detected_share) {
  Totals t;
  double share = 0.0;
  for (auto _ : state)
    for (td::TextKind kind : td::text_kinds())
      for (int index = 0; index < kPollingScreens; ++index)
        for (int tick = 0; tick < kPollingTicks; ++tick) {
          td::GameFrame f = td::polling_frame(kind, index, tick);
          read_frame(engine, f, t, &t.kinds[kind]);
          share += engine.last_timing().detected_share;
        }
  report(state, t);
  detected_share = t.frames ? share / t.frames : 0.0;
  state.counters["detected_share"] = detected_share;
  return t;
}

double polling_reference_ms = 0.0;
double polling_opencv_ms = 0.0;

void BM_OcrPollingReference(benchmark::State& state) {
  auto engine = engine_for(state, true, kReferenceSide, kReferenceThreads, kReferenceThreads, fr::Recogniser::Tesseract,
                           false, fr::NetRuntime::OpenCv);
  if (!engine) return;
  double share = 0.0;
  Totals t = run_polling(state, *engine, share);
  polling_reference_ms = t.frames_540 ? t.wall_540_ms / t.frames_540 : 0.0;
}
BENCHMARK(BM_OcrPollingReference)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OcrPollingOpenCv(benchmark::State& state) {
  auto engine =
      engine_for(state, true, 0, 0, 0, std::nullopt, fr::EngineOptions{}.reuse_unchanged, fr::NetRuntime::OpenCv);
  if (!engine) return;
  double share = 0.0;
  Totals t = run_polling(state, *engine, share);
  polling_opencv_ms = t.frames_540 ? t.wall_540_ms / t.frames_540 : 0.0;
  state.counters["x_reference"] = polling_reference_ms > 0 ? polling_opencv_ms / polling_reference_ms : 0.0;
}
BENCHMARK(BM_OcrPollingOpenCv)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OcrPolling(benchmark::State& state) {
  auto engine = engine_for(state, true);
  if (!engine) return;
  double share = 0.0;
  Totals t = run_polling(state, *engine, share);
  const double ms = t.frames_540 ? t.wall_540_ms / t.frames_540 : 0.0;
  state.counters["x_reference"] = polling_reference_ms > 0 ? ms / polling_reference_ms : 0.0;
  state.counters["x_opencv"] = polling_opencv_ms > 0 ? ms / polling_opencv_ms : 0.0;
}
BENCHMARK(BM_OcrPolling)->Iterations(1)->Unit(benchmark::kMillisecond);

// Detection side x OpenCV threads x line readers of one frame.
void BM_OcrSweep(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const int readers = static_cast<int>(state.range(2));
  auto engine = engine_for(state, true, side, threads, readers);
  if (!engine) return;
  Totals t = run_kinds(state, *engine);
  against_earlier(state, t);
}
BENCHMARK(BM_OcrSweep)
    ->ArgsProduct({{960, 736, 640}, {15}, {4, 8}})
    ->ArgsProduct({{640}, {1, 4}, {4}})
    ->ArgsProduct({{960, 736, 800}, {1, 2, 8}, {4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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

common::Frame twenty_line_page() {
  common::Frame page = testkit::blank(540, 960, {45, 35, 30});
  for (int i = 0; i < 20; ++i) {
    static const char* kTexts[] = {"领取奖励", "体力 86/102", "剩余时间 02:15:33", "联盟帮助", "行军队列 3/5"};
    testkit::text(page, kTexts[i % 5], {0.08 + 0.4 * (i % 2), 0.03 + 0.047 * i}, 22, {250, 250, 250},
                  testkit::Anchor::TopLeft);
  }
  return page;
}

// A 540x960 page of 20 lines against its detection alone: reading should add
// at most half of that.
void BM_OcrTwentyLines(benchmark::State& state) {
  auto engine = engine_for(state, true);
  if (!engine) return;
  common::Frame page = twenty_line_page();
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

// A 200x60 region of a frame against the whole frame, through the pool's
// reads as the readers call them (each read a new picture, so no cache hit);
// then the same region again unchanged, which the cache answers.
void BM_OcrRegionAgainstFrame(benchmark::State& state) {
  if (!fr::get_ocr()) {
    state.SkipWithError("no OCR engine");
    return;
  }
  common::Frame page = twenty_line_page();
  const cv::Rect region(20, 140, 200, 60);
  auto timed = [](auto&& read) {
    auto start = std::chrono::steady_clock::now();
    read();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  fr::ocr_lines(page);
  fr::ocr_lines(page(region).clone());
  double frame_ms = 0.0, region_ms = 0.0, cached_ms = 0.0;
  int n = 0;
  for (auto _ : state) {
    // One pixel changed each time: the same work, never the same picture.
    page.at<cv::Vec3b>(959, 539)[0] = static_cast<uchar>(n);
    frame_ms += timed([&] { benchmark::DoNotOptimize(fr::ocr_lines(page)); });
    cv::Mat patch = page(region).clone();
    patch.at<cv::Vec3b>(59, 199)[0] = static_cast<uchar>(n);
    region_ms += timed([&] { benchmark::DoNotOptimize(fr::ocr_lines(patch)); });
    cached_ms += timed([&] { benchmark::DoNotOptimize(fr::ocr_lines(patch)); });
    ++n;
  }
  n = std::max(n, 1);
  state.counters["frame_ms"] = frame_ms / n;
  state.counters["region_ms"] = region_ms / n;
  state.counters["x_frame"] = frame_ms > 0 ? region_ms / frame_ms : 0.0;
  state.counters["cached_ms"] = cached_ms / n;
}
BENCHMARK(BM_OcrRegionAgainstFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
