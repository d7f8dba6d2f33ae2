// The incoming-attack badge: a white watch tower in a red circle in the right
// icon column, with its countdown just below. The rally flag above it is a
// red circle too, so the tower is told from the flag by the white figure
// first and by the whole icon when the figure does not decide.

#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "autopilot/attack_signs.h"
#include "autopilot/recognition.h"
#include "common/text.h"

namespace autopilot {
namespace {

constexpr double COUNTDOWN_DX = 0.07;
constexpr double COUNTDOWN_DY_MIN = 0.015;
constexpr double COUNTDOWN_DY_MAX = 0.09;

}  // namespace

bool _glyph_stage_decides(const GlyphMatch& tower, const GlyphMatch& flag) {
  if (!(tower.score >= SHIELD_GLYPH_SCORE)) return false;
  const bool ambiguous =
      flag.score > tower.score - SHIELD_GLYPH_MARGIN && std::abs(flag.cy - tower.cy) < SHIELD_SAME_ROW_PX;
  return !ambiguous;
}

bool _template_stage_keeps(const matcher::MatchResult& tower, const matcher::MatchResult& flag) {
  if (!tower.ok) return false;
  return !(flag.ok && std::abs(flag.cy - tower.cy) < SHIELD_SAME_ROW_PX && flag.score >= tower.score);
}

double _tower_score_threshold(const common::Frame& frame) {
  return red_alert_seen(frame) ? SHIELD_TOWER_SCORE_ALERT : SHIELD_TOWER_SCORE;
}

std::optional<TowerHit> _find_tower(const common::Frame& input) {
  if (input.empty() || input.dims != 2 || input.depth() != CV_8U) return std::nullopt;
  common::Frame frame;
  if (input.channels() == 4)
    cv::cvtColor(input, frame, cv::COLOR_BGRA2BGR);
  else if (input.channels() == 3)
    frame = input;
  else
    return std::nullopt;
  const PixelBox box = _badge_region(frame);
  const double width = frame.cols;
  const double height = frame.rows;

  const cv::Mat mask = _white_mask(frame(cv::Range(box.y1, box.y2), cv::Range(box.x1, box.x2)));
  const GlyphMatch tower_glyph = _glyph_match(mask, TOWER_GLYPH);
  if (tower_glyph.score >= SHIELD_GLYPH_SCORE) {
    const GlyphMatch flag_glyph = _glyph_match(mask, RALLY_FLAG);
    if (_glyph_stage_decides(tower_glyph, flag_glyph))
      return TowerHit{(box.x1 + tower_glyph.cx) / width, (box.y1 + tower_glyph.cy) / height, tower_glyph.score};
  }

  const double threshold = _tower_score_threshold(frame);
  const auto tower_m = _badge_matcher(TOWER_ICON);
  if (!tower_m->ok()) return std::nullopt;
  const matcher::MatchResult tower = tower_m->match_in_region(frame, box.x1, box.y1, box.x2, box.y2, threshold);
  if (!tower.ok) return std::nullopt;
  const matcher::MatchResult flag =
      _badge_matcher(RALLY_FLAG)->match_in_region(frame, box.x1, box.y1, box.x2, box.y2, threshold);
  if (!_template_stage_keeps(tower, flag)) return std::nullopt;
  return TowerHit{tower.cx / width, tower.cy / height, tower.score};
}

bool incoming_badge_candidate(const common::Frame& frame) { return _find_tower(frame).has_value(); }

std::optional<long long> _badge_countdown(const common::OcrLines& lines, double fx, double fy) {
  static const common::Regex countdown(R"((\d{1,2})[:：](\d{2})[:：](\d{2}))");
  for (const OcrRow& row : _as_rows(lines)) {
    if (std::abs(row.x - fx) > COUNTDOWN_DX) continue;
    const double dy = row.y - fy;
    if (!(COUNTDOWN_DY_MIN < dy && dy < COUNTDOWN_DY_MAX)) continue;
    const auto m = countdown.fullmatch(common::remove_spaces(row.text));
    if (!m) continue;
    const auto h = common::parse_int(m->group(1));
    const auto mi = common::parse_int(m->group(2));
    const auto s = common::parse_int(m->group(3));
    if (!h || !mi || !s || *mi > 59 || *s > 59) continue;
    return *h * 3600 + *mi * 60 + *s;
  }
  return std::nullopt;
}

std::optional<BadgeReading> incoming_badge(const common::Frame& frame, const common::OcrLines& lines) {
  const auto found = _find_tower(frame);
  if (!found) return std::nullopt;
  const auto seconds = _badge_countdown(lines, found->x, found->y);
  if (!seconds) return std::nullopt;
  return BadgeReading{found->x, found->y, *seconds};
}

}  // namespace autopilot
