// Template search at the callers' regions and scale ranges, coarse to fine
// against the exhaustive colour search it must agree with. Goal: every case
// within 5 ms in a release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "matcher/detail/exhaustive.h"
#include "matcher/template_matcher.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace {

// An icon of the given size: dark plate, a bright bar, a disc and a rim.
cv::Mat icon(cv::Size size, unsigned seed) {
  cv::Mat m(size, CV_8UC3, cv::Scalar(30 + seed * 7 % 40, 30, 40));
  const int w = size.width, h = size.height;
  cv::rectangle(m, cv::Rect(w / 8, h / 6, w / 4, h * 2 / 3), cv::Scalar(40, 190 + seed % 50, 240), -1);
  cv::circle(m, cv::Point(w * 5 / 8, h / 2), std::min(w, h) / 4, cv::Scalar(210, 80 + seed % 90, 20), -1);
  cv::rectangle(m, cv::Rect(0, 0, w, h), cv::Scalar(230, 230, 230), std::max(1, std::min(w, h) / 16));
  return m;
}

struct Case {
  const char* name;
  cv::Size icon;  // template as cut
  int ref_width;  // 0: plain matcher
  double lo, hi;
  int steps;
  cv::Rect region;  // on a 540x960 frame
  double shown;     // the icon's factor in the frame
};

// The war-call region, the supply can, the intel button, the badge column and
// the image monitor's whole-frame search at its default single scale.
const std::array<Case, 5> CASES = {{
    {"war_call", {64, 60}, 540, 0.55, 1.35, 17, {118, 268, 304, 424}, 0.9},
    {"supply_can", {48, 52}, 450, 0.7, 1.5, 15, {167, 420, 206, 336}, 1.1},
    {"intel_button", {80, 32}, 540, 0.76, 1.32, 9, {210, 300, 119, 461}, 1.1},
    {"badge_column", {36, 36}, 0, 0.8, 1.3, 7, {0, 150, 108, 691}, 1.05},
    {"whole_frame", {96, 40}, 0, 1.0, 1.0, 9, {0, 0, 540, 960}, 1.0},
}};

struct Scene {
  testkit::TempDir dir;
  std::array<std::unique_ptr<matcher::TemplateMatcher>, CASES.size()> matchers;
  std::array<cv::Mat, CASES.size()> frames;
  Scene() {
    for (size_t i = 0; i < CASES.size(); ++i) {
      const Case& c = CASES[i];
      const cv::Mat img = icon(c.icon, static_cast<unsigned>(i));
      const std::string path = (dir.path() / (std::string(c.name) + ".png")).string();
      cv::imwrite(path, img);
      if (c.ref_width > 0) {
        matchers[i] = std::make_unique<matcher::NormalizedTemplateMatcher>(path, c.ref_width, c.lo, c.hi, c.steps);
      } else {
        matchers[i] = std::make_unique<matcher::TemplateMatcher>(path, c.lo, c.hi, c.steps);
      }
      cv::Mat frame = testkit::blank(540, 960, cv::Scalar(80, 100, 60));
      testkit::noise(frame, 40, static_cast<unsigned>(i) + 3);
      const double k = c.ref_width > 0 ? 540.0 / c.ref_width : 1.0;
      cv::Mat shown;
      cv::resize(img, shown, cv::Size(), c.shown * k, c.shown * k, cv::INTER_AREA);
      const cv::Point at(c.region.x + std::max(0, c.region.width - shown.cols) / 2, c.region.y + c.region.height / 2);
      shown.copyTo(frame(cv::Rect(at, shown.size()) & cv::Rect(0, 0, 540, 960)));
      frames[i] = frame;
    }
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

template <bool Exhaustive>
void BM_Match(benchmark::State& state) {
  const size_t i = static_cast<size_t>(state.range(0));
  const auto& m = *scene().matchers[i];
  const cv::Mat& frame = scene().frames[i];
  const cv::Rect r = CASES[i].region;
  matcher::MatchResult res;
  for (auto _ : state) {
    if constexpr (Exhaustive) {
      res = matcher::detail::exhaustive_match_in_region(m, frame, r.x, r.y, r.x + r.width, r.y + r.height, 0.8);
    } else {
      res = m.match_in_region(frame, r.x, r.y, r.x + r.width, r.y + r.height, 0.8);
    }
    benchmark::DoNotOptimize(res);
  }
  state.SetLabel(std::string(CASES[i].name) + " score " + std::to_string(res.score));
}

void cases(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < CASES.size(); ++i) b->Arg(static_cast<int64_t>(i));
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Match<false>)->Name("BM_MatcherCoarseToFine")->Apply(cases);
BENCHMARK(BM_Match<true>)->Name("BM_MatcherExhaustive")->Apply(cases);

}  // namespace
