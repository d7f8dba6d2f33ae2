// One template search over a whole 540x960 frame at the scale ranges the
// chores use, so a change to the matcher shows its cost per call.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "matcher/template_matcher.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace {

struct Scene {
  testkit::TempDir dir;
  std::string path;
  cv::Mat frame;
  Scene() {
    cv::Mat icon(40, 44, CV_8UC3, cv::Scalar(30, 30, 30));
    cv::rectangle(icon, cv::Rect(6, 6, 16, 24), cv::Scalar(40, 200, 240), -1);
    cv::circle(icon, cv::Point(30, 20), 8, cv::Scalar(220, 80, 20), -1);
    path = (dir.path() / "icon.png").string();
    cv::imwrite(path, icon);
    frame = testkit::blank(540, 960, cv::Scalar(80, 100, 60));
    testkit::noise(frame, 30);
    cv::Mat scaled;
    cv::resize(icon, scaled, cv::Size(), 540.0 / 411.0, 540.0 / 411.0);
    scaled.copyTo(frame(cv::Rect(cv::Point(400, 700), scaled.size())));
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

// Plain matcher, badge settings (0.8 to 1.3 in 7 steps).
void BM_TemplateMatcherWholeFrame(benchmark::State& state) {
  matcher::TemplateMatcher m(scene().path, 0.8, 1.3, 7);
  for (auto _ : state) benchmark::DoNotOptimize(m.match_in_region(scene().frame, 0, 0, 540, 960, 0.85));
}
BENCHMARK(BM_TemplateMatcherWholeFrame)->Unit(benchmark::kMillisecond);

// Normalised matcher: intel expert (0.75 to 1.35, 9) and war call (0.55 to 1.35, 17).
void BM_NormalizedMatcherWholeFrame(benchmark::State& state) {
  const double lo = state.range(0) / 100.0;
  const int steps = static_cast<int>(state.range(1));
  matcher::NormalizedTemplateMatcher m(scene().path, 411, lo, 1.35, steps);
  for (auto _ : state) benchmark::DoNotOptimize(m.match_in_region(scene().frame, 0, 0, 540, 960, 0.85));
}
BENCHMARK(BM_NormalizedMatcherWholeFrame)->Args({75, 9})->Args({55, 17})->Unit(benchmark::kMillisecond);

void BM_ViewportMatcherWholeFrame(benchmark::State& state) {
  matcher::ViewportTemplateMatcher m(scene().path, cv::Size(411, 731));
  for (auto _ : state) benchmark::DoNotOptimize(m.match(scene().frame, 0.85));
}
BENCHMARK(BM_ViewportMatcherWholeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
