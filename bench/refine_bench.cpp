// Refine screen recognition on generated 540x960 refine screens: the result
// page test that runs on every frame (goal: under 1 ms), and one full read
// of the six attributes against the OCR time of the lines it reads (goal: at
// most 1.5x).
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "familiar_reforge/ocr.h"
#include "familiar_reforge/refine_reading.h"
#include "testing/refine_screens.h"

namespace {

namespace fr = familiar_reforge;
namespace rf = testkit::refine;

const cv::Mat& result_frame() {
  static const cv::Mat f = rf::draw(rf::sample_screen(0));
  return f;
}

// No row shows a change: every row is sampled, the slowest case.
const cv::Mat& still_frame() {
  static const cv::Mat f = [] {
    rf::Screen s = rf::sample_screen(0);
    for (rf::Row& r : s.rows) r.delta.reset();
    return rf::draw(s);
  }();
  return f;
}

void BM_RefineHasResultDeltas(benchmark::State& state) {
  const cv::Mat& f = state.range(0) ? result_frame() : still_frame();
  for (auto _ : state) benchmark::DoNotOptimize(fr::has_result_deltas(f));
  state.SetLabel(state.range(0) ? "first row coloured" : "no row coloured");
}
BENCHMARK(BM_RefineHasResultDeltas)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_RefineReadAllAttrs(benchmark::State& state) {
  if (!fr::get_ocr()) {
    state.SkipWithError("no OCR engine");
    return;
  }
  fr::read_all_attrs_and_ys(result_frame());  // the engines' first use is not timed
  for (auto _ : state) benchmark::DoNotOptimize(fr::read_all_attrs_and_ys(result_frame()));
}
BENCHMARK(BM_RefineReadAllAttrs)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the full read spends in OCR: its one read of the panel region.
void BM_RefinePanelLinesOcr(benchmark::State& state) {
  if (!fr::get_ocr()) {
    state.SkipWithError("no OCR engine");
    return;
  }
  const cv::Rect px = fr::detail::_crop_rect(result_frame().size(), fr::SCAN_PANEL.x1, fr::SCAN_PANEL.y1,
                                             fr::SCAN_PANEL.x2, fr::SCAN_PANEL.y2);
  cv::Mat big;
  cv::resize(result_frame()(px), big, cv::Size(), 2, 2, cv::INTER_CUBIC);
  fr::ocr_lines(big);
  for (auto _ : state) benchmark::DoNotOptimize(fr::ocr_lines(big));
}
BENCHMARK(BM_RefinePanelLinesOcr)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
