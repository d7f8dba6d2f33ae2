// Line recognition: the recognition model and the hybrid (Tesseract, the
// model for the lines it doubts), each with both networks on ONNX Runtime and on OpenCV's DNN, against Tesseract line
// by line, behind the same detection on the same
// generated frames (every kind's frames and the mixed set). Per kind of game text: character accuracy; per line:
// milliseconds of reading (wall and processor) and the ratio to Tesseract measured in the same run (`x_tesseract`). A
// sweep of detection sides shows what the model reads when detection is made smaller, and the resident memory an engine
// adds is measured with each recogniser.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "process_figures.h"
#include "testdata/game_frames.h"

namespace {

namespace fr = familiar_reforge;
namespace td = familiar_reforge::testdata;

constexpr int kFramesPerKind = 9;
constexpr int kMixedFrames = 24;

struct Tagged {
  const char* kind;
  td::GameFrame frame;
};

const std::vector<Tagged>& all_frames() {
  static const std::vector<Tagged> set = [] {
    std::vector<Tagged> out;
    for (td::TextKind kind : td::text_kinds())
      for (int i = 0; i < kFramesPerKind; ++i) out.push_back({td::kind_name(kind), td::kind_frame(kind, i)});
    for (auto& f : td::game_frames(kMixedFrames)) out.push_back({"mixed", std::move(f)});
    return out;
  }();
  return set;
}

std::unique_ptr<fr::DbTessEngine> make(benchmark::State& state, fr::Recogniser recogniser, int side = 0,
                                       double doubt = fr::DEFAULT_HYBRID_DOUBT,
                                       fr::NetRuntime runtime = fr::NetRuntime::OnnxRuntime) {
  fr::EngineOptions options;
  options.runtime = runtime;
  options.hybrid_doubt = doubt;
  const fr::detail::PoolPlan plan = fr::detail::ocr_pool_plan();
  options.threads = plan.threads;
  options.readers = plan.readers;
  options.detect_side = side;
  options.recogniser = recogniser;
  auto engine = std::make_unique<fr::DbTessEngine>(options);
  if (!engine->has_detector()) {
    state.SkipWithError(("detection model unavailable: " + engine->detector_error()).c_str());
    return nullptr;
  }
  if (engine->runtime() != runtime) {
    state.SkipWithError(("ONNX Runtime unavailable: " + engine->runtime_error()).c_str());
    return nullptr;
  }
  if (recogniser != fr::Recogniser::Tesseract && !engine->has_rec_model()) {
    state.SkipWithError(("recognition model unavailable: " + engine->rec_model_error()).c_str());
    return nullptr;
  }
  // Nets and readers are made on first need; the figures are for the reads after.
  engine->detect_and_read(all_frames().front().frame.image);
  return engine;
}

struct Pass {
  std::map<std::string, td::Score> kinds;
  td::Score total;
  double read_ms = 0.0, read_cpu_ms = 0.0, lines = 0.0, model_lines = 0.0, frame_ms = 0.0;
  int frames = 0;
};

Pass run_pass(fr::DbTessEngine& engine) {
  Pass p;
  for (const Tagged& f : all_frames()) {
    auto start = std::chrono::steady_clock::now();
    const double cpu = benchfig::cpu_seconds();
    auto items = engine.detect_and_read(f.frame.image);
    p.frame_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const fr::EngineTiming timing = engine.last_timing();
    // Processor time of the reading alone: the whole read's share by wall time.
    const double total_cpu_ms = 1000.0 * (benchfig::cpu_seconds() - cpu);
    const double wall = timing.detect_ms + timing.read_ms;
    p.read_cpu_ms += wall > 0 ? total_cpu_ms * timing.read_ms / wall : 0.0;
    p.read_ms += timing.read_ms;
    p.lines += timing.lines;
    p.model_lines += timing.model_lines;
    ++p.frames;
    td::Score s = td::score_frame(f.frame, td::centred_lines(items));
    p.kinds[f.kind] += s;
    p.total += s;
  }
  return p;
}

void report(benchmark::State& state, const Pass& p) {
  state.counters["char_accuracy"] = p.total.accuracy();
  for (const auto& [kind, score] : p.kinds) state.counters["acc_" + kind] = score.accuracy();
  const double lines = std::max(p.lines, 1.0);
  state.counters["ms_per_line"] = p.read_ms / lines;
  state.counters["cpu_ms_per_line"] = p.read_cpu_ms / lines;
  state.counters["ms_per_frame"] = p.frame_ms / std::max(p.frames, 1);
  state.counters["lines"] = p.lines;
  state.counters["model_share"] = p.model_lines / lines;
  state.counters["load"] = benchfig::load_average();
}

double tesseract_ms_per_line = 0.0, tesseract_cpu_per_line = 0.0;

const fr::Recogniser kRecognisers[] = {fr::Recogniser::Tesseract, fr::Recogniser::Model, fr::Recogniser::Hybrid};
const std::string kRecogniserNames[] = {"tesseract", "model", "hybrid"};

void against_tesseract(benchmark::State& state, const Pass& p) {
  const double lines = std::max(p.lines, 1.0);
  state.counters["x_tesseract"] = tesseract_ms_per_line > 0 ? p.read_ms / lines / tesseract_ms_per_line : 0.0;
  state.counters["x_tesseract_cpu"] = tesseract_cpu_per_line > 0 ? p.read_cpu_ms / lines / tesseract_cpu_per_line : 0.0;
}

const fr::NetRuntime kRuntimes[] = {fr::NetRuntime::OpenCv, fr::NetRuntime::OnnxRuntime};
std::string runtime_name(std::int64_t arg) { return arg == 0 ? " on OpenCV" : " on ONNX Runtime"; }

// 0: Tesseract line by line (the engine of before), 1: the recognition
// model, 2: Tesseract with the model for the lines it doubts; the networks
// on 0: OpenCV's DNN, 1: ONNX Runtime.
void BM_Recogniser(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(0));
  auto engine = make(state, kRecognisers[which], 0, fr::DEFAULT_HYBRID_DOUBT,
                     kRuntimes[static_cast<std::size_t>(state.range(1))]);
  if (!engine) return;
  Pass p;
  for (auto _ : state) p = run_pass(*engine);
  report(state, p);
  const double lines = std::max(p.lines, 1.0);
  if (which == 0 && state.range(1) == 0) {
    tesseract_ms_per_line = p.read_ms / lines;
    tesseract_cpu_per_line = p.read_cpu_ms / lines;
  } else {
    against_tesseract(state, p);
  }
  state.SetLabel(kRecogniserNames[which] + runtime_name(state.range(1)));
}
// Tesseract alone first: the others' figures are against it.
BENCHMARK(BM_Recogniser)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The hybrid's doubt threshold (Tesseract's confidence in percent) behind
// each detection side: the share of lines the model reads again against what
// each kind gains.
void BM_RecogniserHybridDoubt(benchmark::State& state) {
  auto engine = make(state, fr::Recogniser::Hybrid, static_cast<int>(state.range(0)),
                     static_cast<double>(state.range(1)) / 100.0);
  if (!engine) return;
  Pass p;
  for (auto _ : state) p = run_pass(*engine);
  report(state, p);
  against_tesseract(state, p);
}
BENCHMARK(BM_RecogniserHybridDoubt)
    ->ArgsProduct({{960, 736, 640}, {0, 50, 60, 70, 80, 90}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The model and the hybrid behind smaller detection sides: whether a better
// reader lets detection shrink without losing a kind.
void BM_RecogniserDetectSide(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(1));
  auto engine = make(state, kRecognisers[which], static_cast<int>(state.range(0)));
  if (!engine) return;
  Pass p;
  for (auto _ : state) p = run_pass(*engine);
  report(state, p);
  state.SetLabel(kRecogniserNames[which]);
}
BENCHMARK(BM_RecogniserDetectSide)->ArgsProduct({{736, 640}, {1, 2}})->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory one more engine adds once it has read every kind of frame
// (the networks on 0: OpenCV's DNN, 1: ONNX Runtime, the runtime's library
// included when the engine is the process's first). Run each in a process of
// its own for the first engine's figure.
void BM_RecogniserEngineMemory(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(0));
  long grown_kb = 0;
  for (auto _ : state) {
    const long before = benchfig::rss_kb();
    auto engine = make(state, kRecognisers[which], 0, fr::DEFAULT_HYBRID_DOUBT,
                       kRuntimes[static_cast<std::size_t>(state.range(1))]);
    if (!engine) return;
    for (const Tagged& f : all_frames()) engine->detect_and_read(f.frame.image);
    grown_kb = benchfig::rss_kb() - before;
  }
  state.counters["engine_mb"] = static_cast<double>(grown_kb) / 1024.0;
  state.SetLabel(kRecogniserNames[which] + runtime_name(state.range(1)));
}
BENCHMARK(BM_RecogniserEngineMemory)->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
