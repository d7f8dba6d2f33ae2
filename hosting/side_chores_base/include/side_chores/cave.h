#pragma once
// The cave expedition ("地心探险") overview: its title and the yellow
// exclamation badges of the stages that can be swept.

#include <optional>
#include <utility>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace side_chores {

inline constexpr const char* CAVE_BADGE = "cave_sweep_badge.png";
inline constexpr const char* CAVE_BADGE_ALT = "cave_sweep_badge_alt.png";
inline constexpr int CAVE_MAX_BADGES = 6;

std::optional<common::FracPoint> cave_hub(const common::OcrLines& rows);

// (badge cropped to its yellow parts, mask of those parts).
using MaskedTemplate = std::pair<cv::Mat, cv::Mat>;
// Both badge pictures prepared, main first. Throws std::runtime_error naming
// the picture while either is missing, undecodable or without yellow; then
// nothing is kept and the next call tries again.
std::vector<MaskedTemplate> cave_masked_templates();
// One badge picture prepared; none when it has no yellow part big enough.
std::optional<MaskedTemplate> cave_mask(const cv::Mat& badge);

// Badge centres as ratios, top to bottom, at most six; empty without a
// frame. Throws as cave_masked_templates does.
std::vector<common::FracPoint> cave_badges(const std::optional<common::Frame>& frame);

// Two badge points of one badge: closer than 0.045 in x and in y.
bool cave_same_badge(common::FracPoint p, common::FracPoint q);

namespace detail {
// Forgets the prepared badge pictures (tests).
void reset_cave_templates();
}  // namespace detail

}  // namespace side_chores
