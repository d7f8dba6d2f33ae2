#include "side_chores/town_hud.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/paths.h"
#include "common/text.h"
#include "matcher/assets.h"
#include "matcher/template_matcher.h"
#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"

namespace side_chores {
namespace {

const std::vector<double> FACTORS = {1.0, 0.9, 1.1, 0.8, 1.2};
constexpr double MIN_SCORE = 0.84;
// Smaller sizes of these icons match any blob.
constexpr int MIN_SIDE = 8;

std::mutex assets_mutex;
std::optional<std::filesystem::path> assets_override;

}  // namespace

namespace detail {

void set_town_assets_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard<std::mutex> lock(assets_mutex);
  assets_override = std::move(dir);
}

std::filesystem::path town_assets_dir() {
  std::lock_guard<std::mutex> lock(assets_mutex);
  if (assets_override) return *assets_override;
  return matcher::assets_dir();
}

}  // namespace detail

std::optional<common::FracPoint> town_opportunity(const common::Frame& frame, std::string_view name) {
  const TownOpportunity& opp = TOWN_OPPORTUNITIES.at(name);
  // The template is loaded (and kept, a missing one too) before the frame is looked at.
  const auto m =
      cached_matcher("town_opportunity", 2, common::path_utf8(detail::town_assets_dir() / std::string(opp.file)),
                     cv::Size(TOWN_TEMPLATE_WIDTH, TOWN_TEMPLATE_HEIGHT), FACTORS, MIN_SIDE);
  if (frame.empty() || frame.depth() != CV_8U) return std::nullopt;
  if (frame.channels() != 3 && frame.channels() != 4) return std::nullopt;
  if (!m->ok()) {
    note_missing_template(opp.file);
    return std::nullopt;
  }
  cv::Mat bgr = frame;
  if (bgr.channels() == 4) cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);

  const cv::Mat base = m->base_bgr();
  const int h = bgr.rows;
  const int w = bgr.cols;
  const int left = static_cast<int>(w * opp.box.x1);
  const int top = static_cast<int>(h * opp.box.y1);
  const int right = std::min(w, static_cast<int>(w * opp.box.x2));
  const int bottom = std::min(h, static_cast<int>(h * opp.box.y2));
  if (right <= left || bottom <= top) return std::nullopt;
  const cv::Mat area = bgr(cv::Range(top, bottom), cv::Range(left, right));

  double best = MIN_SCORE;
  std::optional<common::FracPoint> pos;
  // Every factor is tried; the best one wins, an earlier one on a tie.
  for (double f : FACTORS) {
    const int tw =
        static_cast<int>(common::round_half_even_int(base.cols * static_cast<double>(w) / TOWN_TEMPLATE_WIDTH * f));
    const int th =
        static_cast<int>(common::round_half_even_int(base.rows * static_cast<double>(h) / TOWN_TEMPLATE_HEIGHT * f));
    if (std::min(tw, th) < MIN_SIDE || tw > area.cols || th > area.rows) continue;
    cv::Mat scaled;
    cv::resize(base, scaled, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
    cv::Mat scores;
    cv::matchTemplate(area, scaled, scores, cv::TM_CCOEFF_NORMED);
    double score = 0.0;
    cv::Point at;
    cv::minMaxLoc(scores, nullptr, &score, nullptr, &at);
    if (score > best) {
      best = score;
      pos = common::FracPoint{(left + at.x + tw / 2.0) / w, (top + at.y + th / 2.0) / h};
    }
  }
  return pos;
}

std::optional<common::FracPoint> survivor_welcome_button(const common::OcrLines& rows) {
  if (!point(rows, {"幸存者抵达"}, {0.15, 0.3, 0.85, 0.45})) return std::nullopt;
  return point(rows, {"欢迎新成员"}, {0.25, 0.77, 0.75, 0.91});
}

}  // namespace side_chores
