// The acceleration tools' per-frame work on generated 540 x 960 frames: the
// one-scale two-stage matcher (median and 99th percentile), one watch-loop
// iteration (grab, match, decide) without its pause, and the reaction from
// the frame where the button appears to the tap.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "sortie_rush/pages.h"
#include "testing/button_art.h"
#include "testing/march_art.h"
#include "warp_finder/fast_matcher.h"
#include "warp_finder/teleport.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Art {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "vexo_accel_bench";
  std::string move = testkit::write_button_template(dir / "move.png", 120, 44, testkit::BUTTON_BLUE).string();
  std::string fortress = testkit::write_button_template(dir / "fortress.png", 130, 46, testkit::BUTTON_ORANGE).string();
  cv::Mat with_move = [] {
    cv::Mat f = testkit::game_backdrop(540, 960);
    testkit::draw_button(f, testkit::scaled_rect(150, 600, 120, 44, 435, 773, 540, 960), testkit::BUTTON_BLUE);
    return f;
  }();
  cv::Mat empty = testkit::game_backdrop(540, 960);
};

Art& art() {
  static Art a;
  return a;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

void BM_FastMatcher540x960(benchmark::State& state) {
  warp_finder::MoveMatcher m(art().move);
  const cv::Mat& f = state.range(0) ? art().with_move : art().empty;
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto r = m.match(f, warp_finder::CONFIDENCE_MIN);
    benchmark::DoNotOptimize(r);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  state.counters["median_ms"] = percentile(ms, 0.5);
  state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_FastMatcher540x960)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One pass of the fortress watch: a fresh frame from the channel (a copy,
// as a capture is), the button match and the page check that decides.
void BM_WatchIteration(benchmark::State& state) {
  sortie_rush::FortressMarchMatcher m(art().fortress);
  cv::Mat source = testkit::dim_march_page();
  for (auto _ : state) {
    cv::Mat frame = source.clone();
    auto hit = m.match(frame, sortie_rush::FORTRESS_CONFIDENCE_MIN);
    bool page = sortie_rush::is_march_page(frame, true);
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_WatchIteration)->Unit(benchmark::kMillisecond);

// A screen that draws a new frame every 16.7 ms; the button appears at a
// random moment. The loop grabs the latest frame, matches and taps; the
// reaction is the time from the button's first frame to the tap.
void BM_ReactionAt60Hz(benchmark::State& state) {
  warp_finder::MoveMatcher m(art().move);
  const double frame_ms = 1000.0 / 60.0;
  std::vector<double> reactions;
  int round = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double appear_ms = 5.0 + (round++ % 7) * 3.1;
    // The frame on screen at a moment: new frames only on the 60 Hz grid.
    auto frame_at = [&](double t_ms, double& shown_at) -> const cv::Mat& {
      const double grid = std::floor(t_ms / frame_ms) * frame_ms;
      const double first = std::ceil(appear_ms / frame_ms) * frame_ms;
      shown_at = first;
      return grid >= first ? art().with_move : art().empty;
    };
    for (;;) {
      const double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      double shown_at = 0;
      cv::Mat f = frame_at(now, shown_at).clone();
      if (m.match(f, warp_finder::CONFIDENCE_MIN).ok) {
        const double tap = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        reactions.push_back(tap - shown_at);
        break;
      }
      if (now > 500) break;
    }
  }
  state.counters["reaction_median_ms"] = percentile(reactions, 0.5);
  state.counters["reaction_p99_ms"] = percentile(reactions, 0.99);
  state.counters["frame_interval_ms"] = frame_ms;
}
BENCHMARK(BM_ReactionAt60Hz)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_ConfirmDialogCheck(benchmark::State& state) {
  cv::Mat f = testkit::confirm_dialog();
  for (auto _ : state) benchmark::DoNotOptimize(warp_finder::is_confirm_dialog_present(f));
}
BENCHMARK(BM_ConfirmDialogCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
