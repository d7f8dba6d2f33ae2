#include "side_chores/pet_chests.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "common/paths.h"
#include "common/text.h"
#include "matcher/template_matcher.h"
#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"

namespace side_chores {
namespace {

const std::vector<double> FACTORS = {1.0, 0.91, 1.1, 0.83, 1.2};
constexpr int MIN_SIDE = 10;
constexpr double MIN_SCORE = 0.82;
constexpr int PEAKS_PER_SCALE = 6;
constexpr double SAME_CHEST = 0.065;

struct Hit {
  double score;
  double x;
  double y;
};

}  // namespace

std::vector<common::FracPoint> pet_blue_chests(const std::optional<common::Frame>& frame) {
  // The matcher holds the template for every caller; the peaks are ours.
  const auto m = cached_matcher("pet_blue_chest", 1, common::path_utf8(detail::town_assets_dir() / PET_CHEST_TEMPLATE),
                                cv::Size(407, 724), FACTORS, MIN_SIDE);
  if (!m->ok()) {
    note_missing_template(PET_CHEST_TEMPLATE);
    return {};
  }
  if (!frame || frame->empty() || frame->depth() != CV_8U || frame->channels() < 3) return {};
  cv::Mat bgr = *frame;
  if (bgr.channels() == 4) cv::cvtColor(*frame, bgr, cv::COLOR_BGRA2BGR);
  const cv::Mat base = m->base_bgr();
  const int h = bgr.rows;
  const int w = bgr.cols;
  const int y0 = static_cast<int>(h * 0.16);
  const int y1 = static_cast<int>(h * 0.86);
  if (y1 <= y0) return {};
  const cv::Mat band = bgr(cv::Range(y0, y1), cv::Range::all());

  std::vector<Hit> hits;
  for (double f : FACTORS) {
    const int tw = static_cast<int>(common::round_half_even_int(base.cols * static_cast<double>(w) / 407.0 * f));
    const int th = static_cast<int>(common::round_half_even_int(base.rows * static_cast<double>(h) / 724.0 * f));
    if (std::min(tw, th) < MIN_SIDE || tw > band.cols || th > band.rows) continue;
    cv::Mat scaled;
    cv::resize(base, scaled, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
    cv::Mat scores;
    cv::matchTemplate(band, scaled, scores, cv::TM_CCOEFF_NORMED);
    for (int peak = 0; peak < PEAKS_PER_SCALE; ++peak) {
      double best = 0.0;
      cv::Point at;
      cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
      if (!(best >= MIN_SCORE)) break;
      hits.push_back({best, (at.x + tw / 2.0) / w, (y0 + at.y + th / 2.0) / h});
      const int r1 = std::max(0, at.y - th / 2);
      const int r2 = std::min(scores.rows, at.y + th / 2 + 1);
      const int c1 = std::max(0, at.x - tw / 2);
      const int c2 = std::min(scores.cols, at.x + tw / 2 + 1);
      scores(cv::Range(r1, r2), cv::Range(c1, c2)).setTo(-1.0);
    }
  }
  std::sort(hits.begin(), hits.end(),
            [](const Hit& a, const Hit& b) { return std::tie(a.score, a.x, a.y) > std::tie(b.score, b.x, b.y); });
  std::vector<common::FracPoint> kept;
  for (const Hit& hit : hits) {
    const bool far = std::all_of(kept.begin(), kept.end(), [&](const common::FracPoint& p) {
      return std::abs(hit.x - p.x) + std::abs(hit.y - p.y) > SAME_CHEST;
    });
    if (far) kept.push_back({hit.x, hit.y});
  }
  return kept;
}

}  // namespace side_chores
